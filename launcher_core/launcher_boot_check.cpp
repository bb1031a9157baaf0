/*
 * Decides whether a client file may boot by hashing it through a descriptor opened with
 * quen_open_private_file and comparing the digest with the manifest entry's SHA-256 text. It also
 * turns a refusal into a log line. launcher_check_boot_file fills the candidate, and the describe
 * functions read only its check and file fields.
 */
#include "launcher_core/launcher_boot_check.h"

#include <unistd.h>

#include "quen_core/quen_string.h"
#include "quen_trust/file_sha256.h"

launcher_boot_candidate launcher_check_boot_file(const char* path, const char* hash_text) {
  launcher_boot_candidate candidate;
  // The digest text is checked first, so a bad entry never opens the file.
  if (!is_sha256_hash_text(hash_text)) {
    candidate.check = launcher_boot_check::no_digest;
    return candidate;
  }
  int fd = -1;
  candidate.file = quen_open_private_file(path, &fd);
  // A refused open keeps check at its default file_refused, with file giving the reason.
  if (candidate.file != quen_private_file_check::ok) return candidate;
  unsigned char digest[file_sha256_bytes];
  if (file_sha256_of_descriptor(fd, digest) != file_sha256_result::ok) {
    candidate.check = launcher_boot_check::unreadable;
  } else if (!sha256_matches_hash_text(digest, hash_text)) {
    candidate.check = launcher_boot_check::mismatch;
  } else {
    candidate.check = launcher_boot_check::ok;
    // Only on success does the descriptor leave this function; every other path closes it.
    candidate.fd = fd;
    return candidate;
  }
  close(fd);
  return candidate;
}

void launcher_describe_boot_check(const launcher_boot_candidate& candidate, Buffer* reason) {
  switch (candidate.check) {
    case launcher_boot_check::file_refused:
      reason->append("its file ");
      reason->append(quen_private_file_check_text(candidate.file));
      break;
    case launcher_boot_check::no_digest:
      reason->append("its manifest entry has no SHA-256 digest");
      break;
    case launcher_boot_check::unreadable:
      reason->append("its file could not be read");
      break;
    case launcher_boot_check::mismatch:
    // ok is not expected here, because callers pass a failed candidate. It shares the mismatch
    // wording so that every value appends some reason.
    case launcher_boot_check::ok:
      reason->append("its bytes do not match the SHA-256 digest of its manifest entry");
      break;
  }
}

void launcher_describe_boot_refusal(const char* name, const launcher_boot_candidate& candidate, Buffer* line) {
  line->append("Not booting '");
  line->append(name);
  line->append("': ");
  launcher_describe_boot_check(candidate, line);
  line->append("; it is dropped from the local manifest and will be fetched again.\n");
}
