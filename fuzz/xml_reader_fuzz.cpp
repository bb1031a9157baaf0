// Feeds arbitrary bytes to the XML file reader the way its users walk a
// file: the first line goes to the header check, then tags are read one by
// one and each is read as text, as a number, as CDATA, skipped, or entered.
// Destinations are heap blocks of exactly the size passed, so that any
// write beyond them is caught. The walk must end at the end of the input.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_xml_reader.h"

namespace {

// Each read consumes at least one byte until the end, where every call
// returns at once: the walk needs no more steps than bytes, plus a margin.
const int kExtraSteps = 16;

void walk(quen_xml_file_reader& reader, FILE* file, size_t input_size) {
  for (size_t step = 0; step < input_size + kExtraSteps && !feof(file); ++step) {
    const int tag_size = 1 + static_cast<int>(step % 7 == 0 ? 3 : 1000);
    char* tag = static_cast<char*>(malloc(static_cast<size_t>(tag_size)));
    int opened = reader.read_tag(tag, tag_size);
    unsigned choice = opened ? static_cast<unsigned char>(tag[0]) % 5 : 4;
    if (opened) {
      const int size = 1 + static_cast<int>((strlen(tag) * 7 + static_cast<unsigned char>(tag[0])) % 40);
      switch (choice) {
        case 0: {
          char* text = static_cast<char*>(malloc(static_cast<size_t>(size)));
          reader.read_data(text, size);
          free(text);
          break;
        }
        case 1: {
          int number = 0;
          reader.read_data(&number);
          break;
        }
        case 2: {
          unsigned char* bytes = static_cast<unsigned char*>(malloc(static_cast<size_t>(size)));
          reader.read_cdata(bytes, size);
          free(bytes);
          break;
        }
        case 3:
          reader.skip_data();
          break;
        default:
          break;  // a container: its children come next
      }
    }
    free(tag);
  }
  if (!feof(file)) abort();  // the walk did not reach the end of the input
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  disable_library_code_notify();

  // The header line, NUL-terminated, as a line reader would pass it.
  size_t line_length = 0;
  while (line_length < size && data[line_length] != '\n' && data[line_length] != '\r') ++line_length;
  char* line = static_cast<char*>(malloc(line_length + 1));
  memcpy(line, data, line_length);
  line[line_length] = '\0';
  quen_xml_reader::check_xml_header_string(line);
  free(line);

  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!file) return 0;  // an empty input cannot be opened
  {
    quen_xml_file_reader reader(file);
    walk(reader, file, size);
  }
  fclose(file);
  return 0;
}
