// A temporary stdio stream for tests of stream readers and writers.
//
// A StreamFile is an anonymous temporary file (tmpfile), open for reading
// and writing, optionally filled with bytes and rewound; it is closed and
// gone with the object. Use from one thread.

#ifndef TESTS_SUPPORT_STREAM_FILE_H
#define TESTS_SUPPORT_STREAM_FILE_H

#include <stdio.h>

#include <string>

namespace quen_test {

class StreamFile {
 public:
  // An empty file, or one holding bytes, positioned at its start.
  explicit StreamFile(const std::string& bytes = "") : file(tmpfile()) {
    fwrite(bytes.data(), 1, bytes.size(), file);
    rewind(file);
  }
  ~StreamFile() { fclose(file); }
  StreamFile(const StreamFile&) = delete;
  StreamFile& operator=(const StreamFile&) = delete;

  // The bytes from the current position to the end (read, so consumed).
  std::string rest() {
    std::string text;
    int c;
    while ((c = fgetc(file)) != EOF) text += static_cast<char>(c);
    return text;
  }

  // The whole file; the position is at its start afterwards.
  std::string contents() {
    rewind(file);
    std::string text = rest();
    rewind(file);
    return text;
  }

  FILE* file;
};

}  // namespace quen_test

#endif  // TESTS_SUPPORT_STREAM_FILE_H
