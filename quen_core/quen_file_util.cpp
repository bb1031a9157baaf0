/*
 * Answers questions about a path with one stat call each, so symbolic links are followed and any
 * stat failure, such as a missing file or a denied search, reads as "not there".
 * quen_split_directory works on the text alone and fills the caller's Buffer.
 */
#include "quen_core/quen_file_util.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quen_core/quen_notify.h"

int quen_filename_in_use(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 ? 1 : 0;
}

int quen_filename_is_directory(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int quen_filename_is_regular_file(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

int quen_filename_get_file_info(const char* path, quen_file_stat_info* info) {
  // The null check comes before stat, so a null destination is reported even for a path that does
  // not exist.
  if (info == nullptr) {
    library_code_notify("Error in quen_filename_get_file_info(), NULL dest.", 4, 1);
    return 0;
  }
  struct stat st;
  if (stat(path, &st) != 0) return 0;
  info->is_directory = S_ISDIR(st.st_mode) ? 1 : 0;
  info->is_regular_file = S_ISREG(st.st_mode) ? 1 : 0;
  info->file_size = static_cast<int64_t>(st.st_size);
  info->modify_time = static_cast<int64_t>(st.st_mtime);
  return 1;
}

int quen_file_unlink(const char* path) { return unlink(path) == 0 ? 0 : -1; }

const char* quen_split_directory(const char* path, Buffer* directory) {
  directory->clear();
  // Traced: "a/b/c" leaves "a/b" and returns "c"; "/x" leaves "/" and returns "x"; "dir/" leaves
  // "dir" and returns an empty last component.
  const char* slash = strrchr(path, '/');
  if (slash == nullptr) {
    directory->append(".");
    return path;
  }
  // The root directory keeps its slash.
  const char* end = slash == path ? slash + 1 : slash;
  for (const char* p = path; p < end; ++p) directory->append_char(*p);
  return slash + 1;
}
