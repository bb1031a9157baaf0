#include "quen_updater/quen_partial_download.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quen_core/quen_atomic_file.h"
#include "quen_socket/quen_http_range.h"
#include "quen_updater/quen_download_sink.h"

namespace {

// The kept bytes are the user's alone, as every download is.
const int kPrivateMode = 0600;

// Room for the longest info file (a 255-byte name and validator, a
// 64-digit hash), and one byte more to see a longer file.
const int kInfoMost = 1024;

// Opens path for reading and writing (only_read 0) or reading, never
// through a link and never waiting for a writer; -1 unless it is a
// regular file. *info gets its status.
int open_regular(const char* path, int only_read, struct stat* info) {
  int fd = open(path, (only_read ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, info) == 0 && S_ISREG(info->st_mode) && fcntl(fd, F_SETFL, 0) == 0) return fd;
  close(fd);
  return -1;
}

// The first three lines of the info file and the key of the fourth.
void info_head(const mzu_file_manifest_entry& entry, Buffer* text) {
  char size[32];
  snprintf(size, sizeof size, "%d", entry.size);
  text->append("name ");
  text->append(entry.name);
  text->append("\nsize ");
  text->append(size);
  text->append("\nhash ");
  text->append(entry.hash);
  text->append("\nvalidator ");
}

}  // namespace

void quen_partial_download::set_path(const char* data_path) {
  data_path_.clear();
  data_path_.append(data_path);
  info_path_.clear();
  info_path_.append(data_path);
  info_path_.append(".info");
}

void quen_partial_download::info_text(const mzu_file_manifest_entry& entry, const char* validator, Buffer* text) {
  info_head(entry, text);
  text->append(validator);
  text->append_char('\n');
}

int quen_partial_download::info_describes(const mzu_file_manifest_entry& entry, Buffer* validator) const {
  struct stat info;
  int fd = open_regular(info_path_.text, 1, &info);
  if (fd < 0) return 0;
  char text[kInfoMost + 1];
  int length = 0;
  ssize_t got = 0;
  while (length < kInfoMost && (got = read(fd, text + length, kInfoMost - length)) > 0) length += got;
  close(fd);
  if (got < 0 || length == kInfoMost || length == 0 || text[length - 1] != '\n') return 0;
  text[length - 1] = '\0';
  Buffer head;
  info_head(entry, &head);
  if (strlen(text) != static_cast<size_t>(length - 1) || strncmp(text, head.text, head.length) != 0) return 0;
  const char* kept = text + head.length;
  if (!quen_http_range_validator_usable(kept)) return 0;
  validator->clear();
  validator->append(kept);
  return 1;
}

int quen_partial_download::open_data(const mzu_file_manifest_entry& entry) const {
  struct stat info;
  int fd = open_regular(data_path_.text, 0, &info);
  if (fd < 0) return -1;
  if (info.st_uid == geteuid() && (info.st_mode & 07777) == kPrivateMode && info.st_nlink == 1 &&
      info.st_size > 0 && info.st_size < entry.size) {
    return fd;
  }
  close(fd);
  return -1;
}

int quen_partial_download::open_for(const mzu_file_manifest_entry& entry, Buffer* validator) {
  if (data_path_.length == 0) return -1;
  int fd = info_describes(entry, validator) ? open_data(entry) : -1;
  if (fd < 0) forget();
  return fd;
}

int quen_partial_download::keep(const char* from, const mzu_file_manifest_entry& entry, const char* validator) {
  if (data_path_.length == 0) return 0;
  // The info file goes first: it never describes bytes it was not written
  // for.
  unlink(info_path_.text);
  int kept = is_sha256_hash_text(entry.hash) && quen_http_range_validator_usable(validator);
  if (kept && strcmp(from, data_path_.text) != 0) kept = quen_atomic_file_move_into_place(from, data_path_.text) == 1;
  Buffer text;
  info_text(entry, validator, &text);
  FILE* file = kept ? quen_atomic_file_open(info_path_.text, kPrivateMode) : nullptr;
  if (file) {
    kept = fputs(text.text, file) >= 0;
    kept = quen_atomic_file_commit(file, info_path_.text) && kept;
  }
  if (file && kept) return 1;
  forget();
  return 0;
}

void quen_partial_download::done() {
  if (info_path_.length > 0) unlink(info_path_.text);
}

void quen_partial_download::forget() {
  if (data_path_.length == 0) return;
  unlink(info_path_.text);
  unlink(data_path_.text);
}
