// Feeds arbitrary bytes to the record-file readers: the record list and
// user-entered list loaders, and a walk over the bounded line readers and
// number readers chosen by the input itself. Small buffers are heap blocks
// of exactly the size passed, so that any write beyond them is caught.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_extra_desc.h"
#include "quen_core/quen_number_array.h"

namespace {

// Runs body on a stream over the input; nothing for an empty input, which
// cannot be opened.
template <class Body>
void with_stream(const uint8_t* data, size_t size, Body body) {
  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!file) return;
  body(file);
  fclose(file);
}

void load_lists(FILE* file) {
  extra_desc* list = nullptr;
  fget_extra_list(file, &list);
  rewind(file);
  fget_user_entered_string_list(file, &list);
  free_string_list(&list);
}

// Every step reads at least one byte until the end of the input.
void walk_readers(FILE* file, size_t size) {
  char* fixed = static_cast<char*>(malloc(FGET_POUND_STRING_SIZE));
  for (size_t step = 0; step <= size && !feof(file); ++step) {
    const int small = 1 + static_cast<int>(step % 5);
    char* buf = static_cast<char*>(malloc(static_cast<size_t>(small)));
    int values[13] = {0};
    char chars[7] = {0};
    switch (step % 10) {
      case 0: fget_line(file, buf, small); break;
      case 1: fget_tag(file, buf, small); break;
      case 2: fget_long(file, buf, small); break;
      case 3: fget_tilde_string(file, fixed); break;
      case 4: fget_semi_string(file, fixed); break;
      case 5: fget_pound_string(file, fixed); break;
      case 6: {
        fblock block;
        fget_block(file, &block);
        break;
      }
      case 7: {
        dblock block;
        fget_dblock(file, &block);
        break;
      }
      case 8:
        fget_line(file, fixed, 12);
        file_array_read(file, fixed, values, 13);
        break;
      default:
        fget_line(file, fixed, 12);
        file_array_read(file, fixed, chars, 7);
        break;
    }
    free(buf);
  }
  free(fixed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  disable_library_code_notify();
  with_stream(data, size, load_lists);
  with_stream(data, size, [size](FILE* file) { walk_readers(file, size); });
  return 0;
}
