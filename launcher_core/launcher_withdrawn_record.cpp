/*
 * Reads and writes the record of withdrawn releases as a text of withdrawal lines. Writing builds
 * the text from a plan's withdrawn names only, skips the disk when the file already says the same,
 * and otherwise replaces the file through an atomic file. Reading accepts the file only when every
 * line parses as a withdrawal, and otherwise empties the result. read_text applies the size limit
 * on both paths.
 */
#include "launcher_core/launcher_withdrawn_record.h"

#include <errno.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "quen_core/quen_atomic_file.h"
#include "quen_core/quen_small_file.h"

namespace {

// The record's lines for the withdrawals of plan.
std::string record_text(const update_release_plan& plan) {
  // Only the withdrawn names of plan are copied into a fresh plan, whose text() becomes the
  // record, so plan's other lines are left out.
  update_release_plan withdrawals;
  for (const std::string& name : plan.withdrawn()) {
    update_release_line line;
    line.name = name;
    withdrawals.add(line);
  }
  return withdrawals.text();
}

// The bytes of the file at path into *text: ok, none, or unreadable (also
// for a file longer than a record may be).
quen_small_file_result read_text(const char* path, std::string* text) {
  // One byte beyond the limit is read, so that a longer file shows up as a length above the limit,
  // which is reported as unreadable.
  std::vector<char> bytes(static_cast<size_t>(launcher_withdrawn_record_most_bytes) + 1);
  size_t length = 0;
  const quen_small_file_result read = quen_small_file_read(path, bytes.data(), bytes.size(), &length);
  if (read == quen_small_file_result::ok && length > static_cast<size_t>(launcher_withdrawn_record_most_bytes)) {
    return quen_small_file_result::unreadable;
  }
  if (read == quen_small_file_result::ok) text->assign(bytes.data(), length);
  return read;
}

}  // namespace

launcher_withdrawn_record_read_result launcher_withdrawn_record_read(const char* path,
                                                                     update_release_plan* withdrawn) {
  withdrawn->clear();
  std::string text;
  switch (read_text(path, &text)) {
    case quen_small_file_result::ok:
      break;
    case quen_small_file_result::none:
      return launcher_withdrawn_record_read_result::none;
    case quen_small_file_result::unreadable:
      return launcher_withdrawn_record_read_result::damaged;
  }
  // Every line must end in a newline: a last line without one (end is npos), or any line that is
  // not a withdrawal, empties *withdrawn and marks the record damaged. An empty file gives ok with
  // no names.
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    update_release_line line;
    if (end == std::string::npos ||
        update_release_line_parse(text.data() + start, end - start, &line) != update_release_line_result::ok ||
        line.kind != update_release_line_kind::withdrawn) {
      withdrawn->clear();
      return launcher_withdrawn_record_read_result::damaged;
    }
    withdrawn->add(line);
    start = end + 1;
  }
  return launcher_withdrawn_record_read_result::ok;
}

int launcher_withdrawn_record_write(const char* path, const update_release_plan& plan) {
  const std::string text = record_text(plan);
  // A record over the limit is refused with errno set to EFBIG, and the old file stays.
  if (text.size() > static_cast<size_t>(launcher_withdrawn_record_most_bytes)) {
    errno = EFBIG;
    return 0;
  }
  std::string kept;
  const quen_small_file_result read = read_text(path, &kept);
  // No write is needed when the file already holds this text, or when there is no file and the
  // text is empty, since a missing file also withdraws nothing.
  if ((read == quen_small_file_result::ok && kept == text) || (read == quen_small_file_result::none && text.empty())) {
    return 1;
  }
  // The replacement is created with mode 0600.
  FILE* file = quen_atomic_file_open(path, 0600);
  if (!file) return 0;
  fwrite(text.data(), 1, text.size(), file);
  return quen_atomic_file_commit(file, path);
}
