/*
 * Checks a published output directory the way a launcher would before taking it. publish_check
 * reads the manifest, plain or gzip, and verifies its signature against the given public keys and
 * the serial record. It refuses a version 1 signature line where the target uses current ones,
 * then checks that every hashed entry names an acceptable file whose size and SHA-256 digest
 * match. Each problem is printed and counted in one findings value passed down to the helpers, so
 * checking goes on past the first problem, and the final count decides the exit code.
 */
#include "tools/publish_check.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <sstream>

#include "quen_manifest/mzu_file_manifest_entry.h"
#include "quen_trust/manifest_expiry.h"
#include "quen_trust/manifest_signature_verifier.h"
#include "quen_trust/manifest_trusted_keys.h"
#include "quen_trust/manifest_text_codes.h"
#include "quen_trust/update_serial_file.h"
#include "tools/publish_releases.h"
#include "tools/publish_report.h"

namespace {

// Exit codes of publish_check: 0 when a launcher would take the directory, 1 when it would not or
// the key file is unreadable, 2 when the manifest cannot be read.
const int kExitTaken = 0;
const int kExitRefused = 1;
const int kExitIo = 2;
// What a launcher takes at most, as text.
const size_t kManifestMostBytes = size_t{64} << 20;
// How a signature line for launchers of the previous release begins.
const char kVersionOneLine[] = "#tessel-signature v1 ";

// The problems found, counted as they are printed.
struct findings {
  int problems = 0;
};

void problem(findings* f, const std::string& text) {
  printf("problem: %s\n", text.c_str());
  ++f->problems;
}

// Reads the whole file at path into *text, at most most bytes, never
// through a symbolic link (inflated when it is gzip data). 1, or 0 after
// reporting.
int read_manifest(const std::string& path, std::string* text) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  // gzdopen takes the descriptor over, so from here on gzclose closes it; only when gzdopen fails
  // is it closed directly. zlib's gzread passes data that is not gzip through unchanged.
  gzFile file = fd < 0 ? nullptr : gzdopen(fd, "rb");
  if (!file) {
    publish_report_errno("cannot read the published manifest '%s'", path.c_str());
    if (fd >= 0) close(fd);
    return 0;
  }
  char block[65536];
  int got = 0;
  // The size is tested before each read, so reading stops once the text passes the limit,
  // overshooting by at most one block; publish_check then counts it as too long instead of this
  // function failing.
  while (text->size() <= kManifestMostBytes && (got = gzread(file, block, sizeof block)) > 0) {
    text->append(block, static_cast<size_t>(got));
  }
  int error = Z_OK;
  const char* reason = gzerror(file, &error);
  // When the loop stopped at the limit, got is still positive and the read counts as successful; a
  // negative got or a zlib error fails it.
  const bool ok = got >= 0 && error == Z_OK;
  if (!ok) publish_report("cannot read the published manifest '%s': %s", path.c_str(), reason);
  gzclose(file);
  return ok;
}

// Checks the signature of text with the keys of key_path. 1 when checked
// (problems counted in *f), 0 when the key file cannot be read.
int check_signature(const std::string& out, const publish_target& target, const std::string& key_path,
                    const std::string& text, findings* f) {
  int fd = open(key_path.c_str(), O_RDONLY | O_CLOEXEC);
  char keys_text[4096];
  // A single read of at most 4095 bytes, leaving room for the terminating NUL written below.
  ssize_t got = fd < 0 ? -1 : read(fd, keys_text, sizeof keys_text - 1);
  if (fd >= 0) close(fd);
  manifest_public_key keys[kManifestTrustedKeysMost];
  keys_text[got > 0 ? got : 0] = '\0';
  const int count = got > 0 ? manifest_trusted_keys_parse(keys_text, keys, kManifestTrustedKeysMost) : -1;
  if (count <= 0) {
    publish_report("cannot read public keys from '%s'", key_path.c_str());
    return 0;
  }
  int64_t issued = 0;
  const std::string record = out + "/" + target.serial_file_name;
  // A damaged serial record is counted as a problem, but the check goes on with whatever issued
  // holds.
  if (update_serial_file_read(record.c_str(), &issued) == UPDATE_SERIAL_READ_DAMAGED) {
    problem(f, "the serial record '" + record + "' is damaged");
  }
  const int64_t now = static_cast<int64_t>(time(nullptr));
  manifest_signature_verifier verifier;
  // The verifier gets the manifest name, the current time and the highest serial issued here, so
  // it can report expiry and roll-back as well as a bad signature.
  verifier.start(keys, count, {target.manifest_name, now, issued, -1});
  verifier.feed(text.data(), text.size());
  const manifest_signature_result verdict = verifier.finish();
  const manifest_signature_fields& signature = verifier.signature();
  if (verdict == MANIFEST_SIGNATURE_EXPIRED) {
    Buffer account;
    manifest_expiry_explain(signature, now, &account);
    problem(f, account.text);
  } else if (verdict == MANIFEST_SIGNATURE_ROLLED_BACK) {
    problem(f, "the manifest's serial " + std::to_string(signature.serial) + " is below " + std::to_string(issued) +
                   ", the highest issued here: launchers that took that one refuse it");
  } else if (verdict != MANIFEST_SIGNATURE_OK) {
    problem(f, manifest_signature_sentence(verdict));
  } else {
    // Whole days left, truncated: a manifest expiring 36 hours from now gives 1.
    const int64_t days = (signature.expires - now) / 86400;
    printf("signed by key %s, serial %lld, expires %s (in %lld days)\n", signature.key_id,
           static_cast<long long>(signature.serial), publish_utc(signature.expires).c_str(),
           static_cast<long long>(days));
    if (days < kPublishCheckWarnDays) {
      printf("warning: the manifest expires in %lld days: publish again before %s\n", static_cast<long long>(days),
             publish_utc(signature.expires).c_str());
    }
  }
  // Returns 1 whatever the verdict; problems reach the caller only through *f.
  return 1;
}

// The SHA-256 digest of the regular file at path as hexadecimal digits, and
// its size; 0 when it is not a regular file or cannot be read.
int digest_file(const std::string& path, std::string* hex, long long* size) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info;
  // O_NOFOLLOW and the S_ISREG test make symbolic links, directories and devices count as
  // unreadable files.
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) close(fd);
    return 0;
  }
  EVP_MD_CTX* digest = EVP_MD_CTX_new();
  bool ok = digest && EVP_DigestInit_ex(digest, EVP_sha256(), nullptr) == 1;
  char block[65536];
  ssize_t got = 0;
  *size = 0;
  while (ok && (got = read(fd, block, sizeof block)) > 0) {
    ok = EVP_DigestUpdate(digest, block, static_cast<size_t>(got)) == 1;
    *size += got;
  }
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // got is 0 only after end of file; a read error leaves it negative and fails the digest.
  ok = ok && got == 0 && EVP_DigestFinal_ex(digest, value, &length) == 1;
  EVP_MD_CTX_free(digest);
  close(fd);
  Buffer text;
  if (ok) manifest_append_hex(&text, value, static_cast<int>(length));
  hex->assign(text.text);
  return ok;
}

// Checks each line of text, the manifest of target, as a launcher reads
// it, and each listed file. Returns the number of entries.
int check_entries(const std::string& out, const publish_target& target, const std::string& text, findings* f) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  int entries = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    mzu_manifest_fields fields;
    // The strlen comparison refuses a line with an embedded NUL byte, which the parser would see
    // cut short.
    if (!parse_manifest_fields("published manifest", line.c_str(), &fields) || line.size() != strlen(line.c_str())) {
      problem(f, "line " + std::to_string(number) + " is one a launcher refuses: " + publish_printable(line));
      continue;
    }
    // Lines that parse but carry no hash are accepted without being counted or checked against a
    // file.
    if (!fields.hash) continue;
    ++entries;
    const std::string name = publish_printable(fields.name);
    if (const char* refusal = target.name_refusal(fields.name)) {
      problem(f, "'" + name + "' is a name a launcher refuses there: " + refusal);
      continue;
    }
    std::string hex;
    long long size = 0;
    // The checks run in order: a readable regular file, then its size, then its digest, so only an
    // entry's first mismatch is reported.
    if (!digest_file(out + "/" + fields.name, &hex, &size)) {
      problem(f, "'" + name + "' is listed but is no readable file in '" + out + "'");
    } else if (size != fields.size) {
      problem(f, "'" + name + "' has " + std::to_string(size) + " bytes, the manifest lists " +
                     std::to_string(fields.size));
    } else if (hex != std::string(fields.hash, static_cast<size_t>(fields.hash_length))) {
      // The digest text is compared byte for byte, so it must be in the same case as the one
      // manifest_append_hex writes.
      problem(f, "'" + name + "' differs from the manifest's SHA-256 digest: it changed after publishing");
    }
  }
  return entries;
}

}  // namespace

int publish_check(const std::string& out, const publish_target& target, const std::string& public_key_path) {
  printf("checking the %s of '%s' (%s)\n", target.files, out.c_str(), target.manifest_name);
  std::string text;
  if (!read_manifest(out + "/" + target.manifest_name, &text)) return kExitIo;
  findings found;
  // read_manifest stops past the limit instead of failing, so the oversize case is counted here
  // and checking still goes on.
  if (text.size() > kManifestMostBytes) problem(&found, "the manifest is longer than a launcher takes");
  if (public_key_path.empty()) {
    printf("no --public-key given: checked as a launcher built without update keys, which checks no signature\n");
  } else if (!check_signature(out, target, public_key_path, text, &found)) {
    return kExitRefused;
  }
  // rfind at position 0 tests whether the text begins with the version 1 prefix.
  if (target.signature_lines == manifest_signature_lines::current && text.rfind(kVersionOneLine, 0) == 0) {
    problem(&found, "the manifest begins with a version 1 signature line, which names no manifest: launchers of "
                    "the previous release would take it for the clients' manifest. Publish it again with this tool");
  }
  const int entries = check_entries(out, target, text, &found);
  publish_describe_releases(text, static_cast<int64_t>(time(nullptr)));
  if (found.problems > 0) {
    printf("%d problems: a launcher would not take '%s'\n", found.problems, out.c_str());
    return kExitRefused;
  }
  printf("a launcher would take '%s': %d files listed\n", out.c_str(), entries);
  return kExitTaken;
}
