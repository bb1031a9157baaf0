/*
 * Tests quen_xml_writer and its file subclass. start_tag writes a tag and pushes its name,
 * optionally indenting two spaces per level, and end_tag pops and writes the closing tag.
 * write_string escapes '&', '<' and '>', and write_cdata writes bytes as hex. RecordingWriter
 * overrides internal_print_function, through which output passes here, so tests can check both the
 * full text and its separate pieces.
 */
#include "quen_core/quen_xml_writer.h"

#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/notify_capture.h"
#include "tests/support/temp_dir.h"

namespace {

// Keeps every piece handed to the print function.
class RecordingWriter : public quen_xml_writer {
 public:
  int internal_print_function(const char* text) override {
    pieces.push_back(text);
    // Returns the piece's length as the printed count.
    return static_cast<int>(pieces.back().size());
  }
  std::string output() const {
    std::string all;
    for (const std::string& piece : pieces) all += piece;
    return all;
  }
  std::vector<std::string> pieces;
};

TEST(XmlWriterTest, WritesContainerWithLeaves) {
  quen_test::TempDir dir;
  std::string path = dir.file("launcher.cfg");
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, file);
  {
    quen_xml_file_writer writer(file);
    EXPECT_GT(writer.print_standard_header(), 0);
    writer.start_tag("launcher_config", 1, nullptr);
    writer.start_tag("launcher_version", 0, nullptr);
    writer.write_string("1.0");
    writer.end_tag(nullptr, 0);
    writer.start_tag("group", 1);
    writer.start_tag("beta_test_enable", 0);
    writer.write_string("1");
    // Naming the tag being closed is accepted when it matches the top entry.
    writer.end_tag("beta_test_enable", 0);
    writer.end_tag(nullptr, 1);
    writer.end_tag(nullptr, 1);
    writer.print_blank_line();
    EXPECT_EQ(0, writer.indent_level);
    EXPECT_EQ(nullptr, writer.tag_stack);
    fclose(file);
  }
  // Leaves opened with indent 0 stay on one line, while containers put each of their tags on a
  // line of its own.
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
      "<launcher_config>\n"
      "  <launcher_version>1.0</launcher_version>\n"
      "  <group>\n"
      "    <beta_test_enable>1</beta_test_enable>\n"
      "  </group>\n"
      "</launcher_config>\n"
      "\n",
      quen_test::read_file(path));
}

TEST(XmlWriterTest, EscapesNamesAndTextButNotAttributes) {
  RecordingWriter writer;
  // Attribute text is written raw, and quotes and bytes above 127 in text are not escaped. A null
  // attribute list gives '<j />'.
  writer.start_tag("a&b", 0, "x=\"<1>\"");
  writer.write_string("Fish & Chips <b> \"q\" 'a' \xe9");
  writer.end_tag(nullptr, 0);
  writer.write_isolated_tag("i<", "k='v'");
  writer.write_isolated_tag("j", nullptr);
  EXPECT_EQ(
      "<a&amp;b x=\"<1>\">Fish &amp; Chips &lt;b&gt; \"q\" 'a' \xe9</a&amp;b>\n"
      "<i&lt; k='v' />\n"
      "<j />\n",
      writer.output());
  EXPECT_EQ(0, writer.indent_level);
}

TEST(XmlWriterTest, EscapedCharacterIsAPieceOfItsOwn) {
  RecordingWriter writer;
  std::string long_text(600, 'x');
  writer.write_string(("ab&cd" + long_text + "<").c_str());
  // The long run may be split into any pieces, so only the first two and the last are checked;
  // each escape is a piece of its own.
  ASSERT_GE(writer.pieces.size(), 4u);
  EXPECT_EQ("ab", writer.pieces[0]);
  EXPECT_EQ("&amp;", writer.pieces[1]);
  EXPECT_EQ("&lt;", writer.pieces.back());
  EXPECT_EQ("ab&amp;cd" + long_text + "&lt;", writer.output());
}

TEST(XmlWriterTest, EndTagIndentsOnlyAboveLevelZero) {
  RecordingWriter writer;
  writer.start_tag("a", 1);
  writer.start_tag("b", 1);
  writer.start_tag("c", 1);
  writer.end_tag(nullptr, 1);  // level 2
  writer.end_tag(nullptr, 0);  // indentation not asked for
  writer.end_tag(nullptr, 1);  // level 0
  // With indentation off, '</b>' starts at the margin but still ends its line.
  EXPECT_EQ("<a>\n  <b>\n    <c>\n    </c>\n</b>\n</a>\n", writer.output());
}

TEST(XmlWriterTest, MisuseIsReported) {
  quen_test::NotifyCapture log(1);
  RecordingWriter writer;
  // A null tag writes nothing and leaves the level unchanged. write_isolated_tag with a null name
  // still writes '< />' and logs write_string's error.
  writer.start_tag(nullptr, 1);
  EXPECT_EQ("", writer.output());
  EXPECT_EQ(0, writer.indent_level);
  writer.write_string(nullptr);
  writer.write_isolated_tag(nullptr, nullptr);
  writer.start_tag("open", 0);
  // A mismatched name warns but still closes 'open'. Closing on an empty stack writes a
  // placeholder tag and drops the level to -1.
  writer.end_tag("other", 0);
  writer.end_tag(nullptr, 1);
  EXPECT_EQ("< />\n<open></open>\n</_BOGUS_ENDING_TAG_>\n", writer.output());
  EXPECT_EQ(-1, writer.indent_level);
  EXPECT_EQ(
      "Error in quen_xml_writer::write_tag(), NULL tag.\n\n"
      "Error in quen_xml_writer::write_string(), NULL data.\n\n"
      "Error in quen_xml_writer::write_string(), NULL data.\n\n"
      "Warning in quen_xml_writer::end_tag(), tried to close wrong tag.\n\n"
      "Error in quen_xml_writer::end_tag(), tag stack empty.\n\n",
      log.text());
}

TEST(XmlWriterTest, WritesCdataInLinesOf32Bytes) {
  // Each line holds 32 bytes as lowercase hex. A zero or negative length, or null data, gives an
  // empty framed block.
  struct Case {
    int length;
    std::string body;
  } cases[] = {
      {0, ""},
      {-3, ""},
      {1, "00\n"},
      {32, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\n"},
      {33, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\n20\n"},
  };
  unsigned char data[40];
  for (int i = 0; i < 40; ++i) data[i] = static_cast<unsigned char>(i);
  for (const Case& c : cases) {
    RecordingWriter writer;
    writer.write_cdata(data, c.length);
    EXPECT_EQ("<![CDATA[\n" + c.body + "]]>\n", writer.output()) << c.length;
  }
  RecordingWriter writer;
  const unsigned char high[] = {0xff, 0xa0};
  writer.write_cdata(high, 2);
  writer.write_cdata(nullptr, 5);
  EXPECT_EQ("<![CDATA[\nffa0\n]]>\n<![CDATA[\n]]>\n", writer.output());
}

TEST(XmlWriterTest, NullStreamIsReportedAndFailsEveryPrint) {
  quen_test::NotifyCapture log(1);
  quen_xml_file_writer writer(nullptr);
  // The header print returns 0, and only the constructor logs an error.
  EXPECT_EQ(0, writer.print_standard_header());
  writer.start_tag("a", 1);
  writer.end_tag(nullptr, 1);
  EXPECT_EQ("Error in quen_xml_file_writer::quen_xml_file_writer(), NULL file handle.\n\n", log.text());
}

TEST(XmlWriterTest, LongNameIsWrittenWholeAndCutOnTheStack) {
  RecordingWriter writer;  // its end frees the open entries
  std::string name(1500, 'n');
  writer.start_tag("a", 1);
  writer.start_tag(name.c_str(), 0);
  // The tag is written whole, but the stack keeps only 999 characters, so end_tag writes the cut
  // name.
  EXPECT_EQ(name.substr(0, 999), writer.tag_stack->name);
  writer.end_tag(nullptr, 0);
  EXPECT_EQ("<a>\n  <" + name + "></" + name.substr(0, 999) + ">\n", writer.output());
}

}  // namespace
