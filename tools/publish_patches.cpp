/*
 * Makes zstd patches that turn previously published files into the newest client of each kind,
 * beta or not, and writes them beside the published files. publish_make_patches takes, for each
 * kind, the first entry of that kind as the newest and checks that its file still has the listed
 * digest. patch_from_previous walks the previous entries by name, newest first, and hands each
 * usable one to publish_patch. publish_patch compresses with the old bytes as a prefix, drops a
 * patch larger than half the new file, and appends a manifest line to *text and a name to *names.
 * publish_remove_stale_patches deletes every patch-named file that is not in such a list.
 */
#include "tools/publish_patches.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <openssl/evp.h>
#include <zstd.h>

#include "quen_manifest/update_patch_line.h"
#include "quen_manifest/update_protocol.h"
#include "quen_trust/manifest_text_codes.h"
#include "tools/publish_output_file.h"
#include "tools/publish_report.h"

namespace {

// Patches are made once and fetched by every player: spend time on size.
const int kCompressionLevel = 19;

// The whole regular file at path (not through a link) into *bytes.
// Returns 1; -1 when there is no such regular file; 0 after reporting a
// failure to read it.
int read_whole_file(const std::string& path, std::string* bytes) {
  // O_NOFOLLOW together with the fstat on the open descriptor counts a link or a non-regular file
  // as no file at all (-1), not as a failure.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) close(fd);
    return -1;
  }
  bytes->clear();
  char chunk[65536];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      publish_report_errno("cannot read '%s'", path.c_str());
      close(fd);
      return 0;
    }
    if (got == 0) break;
    bytes->append(chunk, static_cast<size_t>(got));
  }
  close(fd);
  return 1;
}

std::string sha256_hex(const std::string& bytes) {
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // On failure the empty result fails the callers' comparisons with a listed digest.
  if (EVP_Digest(bytes.data(), bytes.size(), value, &length, EVP_sha256(), nullptr) != 1) return "";
  Buffer hex;
  manifest_append_hex(&hex, value, static_cast<int>(length));
  return std::string(hex.text, static_cast<size_t>(hex.length));
}

// The smallest window log whose window holds bytes, within zstd's bounds
// and the most a launcher takes.
int window_log_covering(size_t bytes) {
  ZSTD_bounds bounds = ZSTD_cParam_getBounds(ZSTD_c_windowLog);
  int log = bounds.lowerBound;
  while (log < bounds.upperBound && (1ULL << log) < bytes && (2LL << log) <= update_patch_most_window_bytes) ++log;
  return log;
}

// newer compressed with older as its prefix into *patch. 1, or 0 after
// reporting.
int compress_patch(const std::string& older, const std::string& newer, std::string* patch) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  if (context == nullptr) {
    publish_report("cannot make a patch: out of memory");
    return 0;
  }
  // ZSTD_compressBound is the worst-case size, so one ZSTD_compress2 call always has room; the
  // buffer is trimmed to made afterwards.
  patch->resize(ZSTD_compressBound(newer.size()));
  const int settings[][2] = {{ZSTD_c_compressionLevel, kCompressionLevel},
                             {ZSTD_c_enableLongDistanceMatching, 1},
                             {ZSTD_c_windowLog, window_log_covering(older.size() + newer.size())},
                             {ZSTD_c_checksumFlag, 1}};
  // made carries the first error through the chain: each later step runs only while no earlier one
  // failed, and the check after freeing the context reports that error.
  size_t made = 0;
  for (const auto& setting : settings) {
    if (!ZSTD_isError(made)) made = ZSTD_CCtx_setParameter(context, static_cast<ZSTD_cParameter>(setting[0]), setting[1]);
  }
  // The prefix is only referenced, not copied, so older must stay alive until ZSTD_compress2
  // returns. The window was sized over old plus new bytes so that matches can reach back into it.
  if (!ZSTD_isError(made)) made = ZSTD_CCtx_refPrefix(context, older.data(), older.size());
  if (!ZSTD_isError(made)) made = ZSTD_compress2(context, &(*patch)[0], patch->size(), newer.data(), newer.size());
  ZSTD_freeCCtx(context);
  if (ZSTD_isError(made)) {
    publish_report("cannot make a patch: %s", ZSTD_getErrorName(made));
    return 0;
  }
  patch->resize(made);
  return 1;
}

// What the patches of one newest client are made from.
struct Target {
  // Points into the caller's entries, which must outlive the Target.
  const publish_manifest_entry* newest;
  // The newest file's contents as read back and checked against its listed digest.
  std::string bytes;
};

// Makes and writes the patch from old (whose bytes are older) to target.
// Returns 1 (also when the patch is too large to publish), or 0 after
// reporting.
int publish_patch(const std::string& directory, const Target& target, const publish_manifest_entry& old,
                  const std::string& older, std::string* text, std::vector<std::string>* names) {
  std::string patch;
  if (!compress_patch(older, target.bytes, &patch)) return 0;
  const std::string& new_name = target.newest->name;
  // A 20,000,000-byte file gets no patch larger than 10,000,000 bytes; returning 1 lets the caller
  // go on to the next old version.
  if (patch.size() > target.bytes.size() / 2) {
    printf("no patch from '%s' to '%s': at %zu bytes it is over half the file\n", publish_printable(old.name).c_str(),
           publish_printable(new_name).c_str(), patch.size());
    return 1;
  }
  update_patch_line line;
  // snprintf fills the fixed-size fields and truncates rather than overrunning them.
  snprintf(line.old_sha256, sizeof line.old_sha256, "%s", old.sha256_hex.c_str());
  snprintf(line.new_name, sizeof line.new_name, "%s", new_name.c_str());
  snprintf(line.patch_sha256, sizeof line.patch_sha256, "%s", sha256_hex(patch).c_str());
  line.patch_size = static_cast<int>(patch.size());
  // The name is built from the prefix and the old and new digests only, so the same pair always
  // gives the same name and different bytes give a different one.
  snprintf(line.patch_name, sizeof line.patch_name, "%s.%s.%s", update_patch_name_prefix, old.sha256_hex.c_str(),
           target.newest->sha256_hex.c_str());
  char formatted[update_patch_line_most_bytes];
  if (update_patch_line_format(line, formatted, sizeof formatted) < 0) {
    publish_report("cannot advertise the patch to '%s'", publish_printable(new_name).c_str());
    return 0;
  }
  // A patch already published with these bytes stays as it is, so that
  // its downloads in progress can resume.
  std::string published;
  // Any outcome but an identical file (missing, different, or a read failure, which is reported)
  // leads to writing the patch anew.
  if (read_whole_file(directory + "/" + line.patch_name, &published) != 1 || published != patch) {
    publish_output_file out;
    if (!out.open(directory, line.patch_name) || !out.write(patch.data(), patch.size()) || !out.commit()) return 0;
  }
  *text += formatted;
  names->push_back(line.patch_name);
  printf("patch from '%s' to '%s': %zu of %zu bytes\n", publish_printable(old.name).c_str(),
         publish_printable(new_name).c_str(), patch.size(), target.bytes.size());
  return 1;
}

// Makes the patches of target from up to most of the previous versions
// (newest first). Returns 1, or 0 after reporting.
int patch_from_previous(const std::string& directory, const Target& target,
                        const std::vector<const publish_manifest_entry*>& previous, int most, std::string* text,
                        std::vector<std::string>* names) {
  const publish_manifest_entry& newest = *target.newest;
  std::vector<std::string> patched;  // old digests done
  for (const publish_manifest_entry* old : previous) {
    // most counts the old files a patch was attempted from, including those dropped later for
    // being over half the size.
    if (static_cast<int>(patched.size()) >= most) break;
    // Skips an old entry of the other kind, one whose name sorts after the newest, one with the
    // newest's own bytes, and a digest already handled, since a patch depends only on the two
    // digests.
    if (update_is_beta_name(old->name.c_str()) != update_is_beta_name(newest.name.c_str()) ||
        old->name > newest.name || old->sha256_hex == newest.sha256_hex ||
        std::find(patched.begin(), patched.end(), old->sha256_hex) != patched.end()) {
      continue;
    }
    std::string older;
    int read = read_whole_file(directory + "/" + old->name, &older);
    if (read == 0) return 0;
    // A missing or altered old file only skips that version; a read error stops everything.
    if (read < 0 || sha256_hex(older) != old->sha256_hex) {
      printf("no patch from '%s': its file in '%s' is gone or changed\n", publish_printable(old->name).c_str(),
             directory.c_str());
      continue;
    }
    patched.push_back(old->sha256_hex);
    if (!publish_patch(directory, target, *old, older, text, names)) return 0;
  }
  return 1;
}

}  // namespace

int publish_make_patches(const std::string& directory, const std::vector<publish_manifest_entry>& entries,
                         const std::vector<publish_manifest_entry>& previous, int most, std::string* text,
                         std::vector<std::string>* names) {
  // With most of 0 no patch is made and neither text nor names changes.
  if (most <= 0) return 1;
  std::vector<const publish_manifest_entry*> newest_first;
  for (const publish_manifest_entry& e : previous) newest_first.push_back(&e);
  // Names in descending byte-wise order are taken as newest first.
  std::sort(newest_first.begin(), newest_first.end(),
            [](const publish_manifest_entry* a, const publish_manifest_entry* b) { return a->name > b->name; });
  // beta is 0 for the regular kind and 1 for the beta kind, compared with update_is_beta_name's
  // result.
  for (int beta = 0; beta <= 1; ++beta) {
    auto newest = std::find_if(entries.begin(), entries.end(), [beta](const publish_manifest_entry& e) {
      return update_is_beta_name(e.name.c_str()) == beta;
    });
    if (newest == entries.end()) continue;
    Target target{&*newest, ""};
    const std::string path = directory + "/" + newest->name;
    // The newest file was written earlier in the run; reading it back and checking its digest
    // makes the patches from the bytes actually served.
    if (read_whole_file(path, &target.bytes) != 1 || sha256_hex(target.bytes) != newest->sha256_hex) {
      publish_report("'%s' changed after it was published", path.c_str());
      return 0;
    }
    if (!patch_from_previous(directory, target, newest_first, most, text, names)) return 0;
  }
  return 1;
}

int publish_remove_stale_patches(const std::string& directory, const std::vector<std::string>& names) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) {
    publish_report_errno("cannot read '%s'", directory.c_str());
    return 0;
  }
  int ok = 1;
  // Files whose names update_is_patch_name refuses are never removed, whatever names holds.
  while (struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (!update_is_patch_name(name) || std::find(names.begin(), names.end(), name) != names.end()) continue;
    // A file that is already gone counts as removed. One failure does not stop the scan; the
    // result is 0 if any removal failed.
    if (unlinkat(dirfd(dir), name, 0) != 0 && errno != ENOENT) {
      publish_report_errno("cannot remove the old patch '%s/%s'", directory.c_str(), name);
      ok = 0;
    }
  }
  closedir(dir);
  return ok;
}
