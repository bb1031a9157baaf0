// The file updater's fetch of an entry through a patch: the installed file
// it starts from, the patch's download, its application into the
// download's temporary file, and the way back to the whole file.

#include <fcntl.h>
#include <unistd.h>

#include "quen_core/quen_string.h"
#include "quen_updater/patch_apply.h"
#include "quen_updater/patch_base.h"
#include "quen_updater/quen_file_updater.h"

namespace {

// The checked patch is read back in blocks of this size.
const int kPatchBlock = 64 * 1024;

// The manifest entry of the file patch advertises: checked like any download.
void describe_patch_file(const update_patch_line& patch, mzu_file_manifest_entry* entry) {
  entry->name = quen_string_dup(patch.patch_name);
  entry->hash = quen_string_dup(patch.patch_sha256);
  entry->size = patch.patch_size;
}

}  // namespace

int quen_file_updater::fetch_by_patch(const quen_http_endpoint& server, const mzu_file_manifest_entry* entry,
                                      double* counted) {
  if (!patches || !is_sha256_hash_text(entry->hash)) return 0;
  patch_base base;
  if (!patch_base_find(local_manifest, download_target_directory, *patches, entry->name, &base)) return 0;
  const update_patch_line& patch = *base.patch;
  mzu_file_manifest_entry patch_file;
  describe_patch_file(patch, &patch_file);
  // The progress counts the patch's bytes in place of the file's.
  const double spared = static_cast<double>(entry->size) - patch.patch_size;
  total_bytes -= spared;
  Buffer problem;
  const char* failure = nullptr;
  if (fetch_into_tmp(server, patch.patch_name, &patch_file, &problem)) {
    Buffer patch_path;
    patch_path.append(sink.path());
    sink.release();
    failure = apply_patch(patch_path.text, base, entry);
    unlink(patch_path.text);
  } else {
    failure = problem.length > 0 ? "it does not match its manifest line" : "it could not be downloaded";
  }
  close(base.fd);
  if (failure) {
    total_bytes += spared;
    print_entry_formatted("The patch for '%s' could not be used: %s; downloading the whole file.", entry->name,
                          failure);
    return 0;
  }
  *counted = patch.patch_size;
  print_entry_formatted("Patched '%s' to '%s': %d of %d bytes downloaded.", base.name.text, entry->name,
                        patch.patch_size, entry->size);
  return 1;
}

const char* quen_file_updater::apply_patch(const char* patch_path, const patch_base& base,
                                           const mzu_file_manifest_entry* entry) {
  const int patch_fd = open(patch_path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (patch_fd < 0) return "the downloaded patch could not be read";
  if (!sink.open(download_tmp_filename, entry->size)) {
    close(patch_fd);
    return "no temporary file could be created for it";
  }
  sink_write_failed = 0;
  patch_applier applier(base.fd, base.size, entry->size, download_data_callback, this);
  char block[kPatchBlock];
  ssize_t got = 0;
  int going = 1;
  while (going && (got = read(patch_fd, block, sizeof block)) > 0) going = applier.feed(block, static_cast<int>(got));
  close(patch_fd);
  const patch_apply_result applied = applier.finish();
  const int on_disk = sink.finish();
  const char* failure = nullptr;
  if (got < 0) {
    failure = "the downloaded patch could not be read";
  } else if (applied != patch_apply_result::ok) {
    failure = patch_apply_result_text(applied);
  } else if (!on_disk) {
    failure = "the patched file could not be written";
  } else if (!sink.matches_sha256(entry->hash)) {
    failure = "the patched file does not match its SHA-256 digest";
  }
  if (failure) sink.discard();
  return failure;
}
