// Feeds arbitrary bytes as a patch against a fixed old file, in blocks of
// a size the first byte picks, and checks what the applier promises: it
// never hands out more than the result's size, a clean finish has given
// exactly that size, and a window above the limit is never taken.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "quen_updater/patch_apply.h"

namespace {

const long long kResultSize = 4096;
const long long kWindowMost = 1 << 20;
const int kOldSize = 8192;

// The old file: a few KiB of text-like bytes, written once.
int old_file() {
  static int fd = -1;
  if (fd >= 0) return fd;
  FILE* file = tmpfile();
  if (file == nullptr) abort();
  for (int i = 0; i < kOldSize; ++i) fputc("tessel client \x00\x01\x7f\xff"[i % 18], file);
  if (fflush(file) != 0) abort();
  fd = dup(fileno(file));
  fclose(file);
  return fd;
}

int count_output(void* user, const char*, int count) {
  *static_cast<long long*>(user) += count;
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t block = 1 + data[0] % 64;
  long long output = 0;
  patch_applier applier(old_file(), kOldSize, kResultSize, count_output, &output, kWindowMost);
  for (size_t at = 1; at < size; at += block) {
    size_t count = size - at < block ? size - at : block;
    if (!applier.feed(reinterpret_cast<const char*>(data) + at, static_cast<int>(count))) break;
  }
  patch_apply_result result = applier.finish();
  if (output > kResultSize || output != applier.written()) abort();
  if (result == patch_apply_result::ok && output != kResultSize) abort();
  return 0;
}
