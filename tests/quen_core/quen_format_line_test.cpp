#include "quen_core/quen_format_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quen_core/quen_string.h"

namespace {

void collect(void* lines, const char* line) { static_cast<std::vector<std::string>*>(lines)->push_back(line); }

void format_into(std::vector<std::string>* lines, const char* format, ...) __attribute__((format(printf, 2, 3)));
void format_into(std::vector<std::string>* lines, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  quen_format_line_v(collect, lines, format, arguments);
  va_end(arguments);
}

// Each call hands exactly one line to the sink with the caller's context;
// a line longer than a Buffer is cut to what a Buffer holds.
TEST(QuenFormatLineTest, OneLinePerCallCutToABuffer) {
  std::vector<std::string> lines;
  format_into(&lines, "Retrieved %d records from '%s'.", 3, "server");
  format_into(&lines, "%s", "");
  const std::string longer(Buffer::kSize + 100, 'x');
  format_into(&lines, "<%s>", longer.c_str());
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ("Retrieved 3 records from 'server'.", lines[0]);
  EXPECT_EQ("", lines[1]);
  EXPECT_EQ("<" + longer.substr(0, Buffer::kSize - 2), lines[2]);
}

}  // namespace
