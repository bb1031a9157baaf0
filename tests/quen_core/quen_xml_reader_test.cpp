/*
 * Tests quen_xml_file_reader, a pull reader: read_tag returns the next tag's text and pushes it on
 * tag_stack. Then read_data (text or int), read_cdata (hex bytes) or skip_data consume the
 * element's content and its closing tag, which pops the top entry with a warning if its text
 * differs. Besides return values, each test checks the stack depth and the captured warning and
 * error text. The first test reads a file made by quen_xml_file_writer; the rest feed small, often
 * damaged inputs through XmlInput.
 */
#include "quen_core/quen_xml_reader.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quen_core/quen_word_match.h"
#include "quen_core/quen_xml_writer.h"
#include "tests/support/notify_capture.h"
#include "tests/support/stream_file.h"

namespace {

const char kHeader[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";

// A file reader on a temporary file holding the given bytes.
class XmlInput {
 public:
  // input_ is declared before reader, so it is built first and its file exists when the reader
  // takes it.
  explicit XmlInput(const std::string& bytes) : input_(bytes), reader(input_.file) {}

  // The rest of the input, unread.
  std::string rest() { return input_.rest(); }

  int depth() const {
    int n = 0;
    // tag_stack is a singly linked list of open tags, and the depth is its length.
    for (const quen_xml_tag_stack_entry* e = reader.tag_stack; e; e = e->next) ++n;
    return n;
  }

 private:
  quen_test::StreamFile input_;

 public:
  quen_xml_file_reader reader;
};

TEST(XmlReaderTest, ReadsWhatTheWriterWrote) {
  FILE* file = tmpfile();
  ASSERT_NE(nullptr, file);
  {
    // The writer ends with its block, before the file is rewound for reading.
    quen_xml_file_writer writer(file);
    writer.print_standard_header();
    writer.start_tag("launcher_config", 1);
    writer.start_tag("launcher_version", 0);
    writer.write_string("1.0");
    writer.end_tag(nullptr, 0);
    writer.start_tag("Beta_Test_Enable", 0);
    writer.write_string("2");
    writer.end_tag(nullptr, 0);
    writer.start_tag("note", 0);
    writer.write_string("Fish & Chips <b>");
    writer.end_tag(nullptr, 0);
    writer.start_tag("unknown", 1);
    writer.start_tag("deep", 0);
    writer.write_string("x");
    writer.end_tag(nullptr, 0);
    writer.end_tag(nullptr, 1);
    writer.end_tag(nullptr, 1);
    writer.print_blank_line();
  }
  rewind(file);

  quen_test::NotifyCapture log(1);
  char line[1000];
  // The header line is read with fgets and stripped of its newline, so the reader starts at the
  // first tag.
  ASSERT_NE(nullptr, fgets(line, sizeof line, file));
  line[strcspn(line, "\n")] = '\0';
  quen_xml_file_reader reader(file);
  ASSERT_EQ(1, reader.check_xml_header_string(line));

  char tag[1000];
  char text[1000];
  int beta = 0;
  std::vector<std::string> seen;
  ASSERT_EQ(1, reader.read_tag(tag, sizeof tag));
  EXPECT_STREQ("launcher_config", tag);
  // read_tag returns 0 at the root's closing tag, which ends the loop with the stack empty.
  // wordcmp ignores case, so 'beta_test_enable' finds the 'Beta_Test_Enable' that was written.
  while (reader.read_tag(tag, sizeof tag)) {
    seen.push_back(tag);
    if (wordcmp(tag, "launcher_version")) {
      ASSERT_EQ(1, reader.read_data(text, sizeof text));
      EXPECT_STREQ("1.0", text);
    } else if (wordcmp(tag, "beta_test_enable")) {
      ASSERT_EQ(1, reader.read_data(&beta));
    } else if (wordcmp(tag, "note")) {
      ASSERT_EQ(1, reader.read_data(text, sizeof text));
      EXPECT_STREQ("Fish & Chips <b>", text);
    } else {
      // skip_data consumes 'unknown' together with its nested 'deep' element.
      reader.skip_data();
    }
  }
  EXPECT_EQ(nullptr, reader.tag_stack);
  EXPECT_EQ(2, beta);
  EXPECT_EQ((std::vector<std::string>{"launcher_version", "Beta_Test_Enable", "note", "unknown"}), seen);
  EXPECT_EQ(0, reader.read_tag(tag, sizeof tag));  // end of input
  fclose(file);
  EXPECT_EQ("", log.text());
}

TEST(XmlReaderTest, ChecksHeaderLine) {
  // '<?xml' must open the line, in any case. Both version and encoding are needed, in either order
  // and double-quoted, with optional blanks and closing '?>'. Attribute names are case-sensitive.
  struct Case {
    const char* line;
    int accepted;
    const char* warning;  // after "Warning in quen_xml_reader::check_xml_header_string(), "
  } cases[] = {
      {kHeader, 1, nullptr},
      {"<?XML version = \"1\" encoding=\"x\"?>", 1, nullptr},
      {"<?xml encoding=\"x\" version=\"1\"", 1, nullptr},
      {"<?xml\tversion=\"1\"encoding=\"x\" ?>", 1, nullptr},
      {"<?xml version=\"1.0\"?>", 0, "didn't get encoding."},
      {"<?xml encoding=\"1.0\"?>", 0, "didn't get version."},
      {"<?xml", 0, "didn't get either version or encoding."},
      {"<?xml ?>", 0, "didn't get either version or encoding."},
      {"<?xml version='1.0' encoding='x'?>", 0, "'version' tag found, but no opening version quote."},
      {"<?xml version=\"1.0 encoding=\"x", 0, nullptr},  // the value runs to the next quote
      {"<?xml version=\"1.0", 0, "'version' tag found, but no closing version quote."},
      {"<?xml version", 0, "'version' tag found, but no version."},
      {"<?xml versions=\"1\"", 0, "'version' tag found, but no version."},
      {"<?xml version=\"1\" encoding", 0, "'encoding' tag found, but no encoding."},
      {"<?xml version=\"1\" encoding=x", 0, "'encoding' tag found, but no opening encoding quote."},
      {"<?xml version=\"1\" encoding=\"x", 0, "'encoding' tag found, but no closing encoding quote."},
      {"<?xml standalone=\"yes\"?>", 0, "unknown tag found."},
      {"<?xml VERSION=\"1\"?>", 0, "unknown tag found."},
      {"<?xmlx version=\"1\"?>", 0, "missing opening '<?xml' tag."},
      {" <?xml version=\"1\" encoding=\"x\"?>", 0, "missing opening '<?xml' tag."},
      {"", 0, "missing opening '<?xml' tag."},
      {nullptr, 0, "missing opening '<?xml' tag."},
  };
  for (const auto& c : cases) {
    quen_test::NotifyCapture log(1);
    EXPECT_EQ(c.accepted, quen_xml_reader::check_xml_header_string(c.line)) << c.line;
    // Rows with a null warning, accepted ones included, skip the log check.
    if (c.warning) {
      EXPECT_EQ(std::string("Warning in quen_xml_reader::check_xml_header_string(), ") + c.warning + "\n", log.text())
          << c.line;
    }
  }
}

TEST(XmlReaderTest, DecodesEntitiesAndKeepsUnknownOnes) {
  quen_test::NotifyCapture log(1);
  // &amp;, &lt; and &gt; are decoded in tag names and text. '&quot;', '&amp' with no semicolon and
  // a lone '&' are kept as written with one warning each, giving three. The closing tag decodes
  // the same way, so it matches and the stack empties.
  XmlInput in("<a&amp;b>x &lt;&gt;&amp;&quot;&amp &</a&amp;b>");
  char tag[100];
  char text[100];
  ASSERT_EQ(1, in.reader.read_tag(tag, sizeof tag));
  EXPECT_STREQ("a&b", tag);
  ASSERT_EQ(1, in.reader.read_data(text, sizeof text));
  EXPECT_STREQ("x <>&&quot;&amp &", text);
  EXPECT_EQ(0, in.depth());
  const std::string unknown = "Warning in quen_xml_reader::compact_string(), unknown '&' conversion found?\n";
  EXPECT_EQ(unknown + unknown + unknown, log.text());
}

TEST(XmlReaderTest, ControlCharacterFailsTheReadAndLeavesElementOpen) {
  // Tab, newline, carriage return, 0x7f and bytes above 127 each make read_data fail, leaving
  // 'leaf' open.
  for (const char* bad : {"a\tb", "a\nb", "a\rb", "\x7f", "\xe9t\xe9"}) {
    quen_test::NotifyCapture log(1);
    XmlInput in(std::string("<outer><leaf>") + bad + "</leaf><next>v</next></outer>");
    char tag[100];
    char text[100];
    ASSERT_EQ(1, in.reader.read_tag(tag, sizeof tag));
    ASSERT_EQ(1, in.reader.read_tag(tag, sizeof tag));
    EXPECT_EQ(0, in.reader.read_data(text, sizeof text)) << bad;
    EXPECT_EQ(2, in.depth());
    // The closing tag's '<' is gone: the next tag read is the one after it.
    ASSERT_EQ(1, in.reader.read_tag(tag, sizeof tag));
    EXPECT_STREQ("next", tag);
    ASSERT_EQ(1, in.reader.read_data(text, sizeof text));
    // '</outer>' pops the still-open 'leaf' entry, giving the mismatch warning and leaving 'outer'
    // on the stack.
    EXPECT_EQ(0, in.reader.read_tag(tag, sizeof tag));
    EXPECT_EQ(1, in.depth()) << "one entry more than the file has open";
    EXPECT_EQ("Warning in quen_xml_reader::pop_stack_entry() - popped tag 'outer' did not match expected tag 'leaf'.\n",
              log.text());
  }
}

TEST(XmlReaderTest, ReadsNumbers) {
  // Leading digits are read with an optional sign, so '12abc' gives 12 and '+' gives 0. '-x',
  // values beyond the int range and a leading space fail and leave value at 77. The element is
  // closed either way, with nothing read past '</count>'.
  struct Case {
    const char* text;
    int result;
    int value;
  } cases[] = {
      {"12abc", 1, 12},          {"-5", 1, -5},           {"+", 1, 0},
      {"2147483647", 1, 2147483647}, {"-2147483648", 1, -2147483647 - 1},
      {"abc", 0, 77},            {"", 0, 77},             {"-x", 0, 77},
      {"2147483648", 0, 77},     {"99999999999999999999", 0, 77}, {" 5", 0, 77},
  };
  for (const auto& c : cases) {
    quen_test::NotifyCapture log(1);
    XmlInput in(std::string("<count>") + c.text + "</count><after>");
    char tag[100];
    int value = 77;
    ASSERT_EQ(1, in.reader.read_tag(tag, sizeof tag));
    EXPECT_EQ(c.result, in.reader.read_data(&value)) << c.text;
    EXPECT_EQ(c.value, value) << c.text;
    EXPECT_EQ(0, in.depth()) << c.text;  // closed either way
    EXPECT_EQ("<after>", in.rest());
    std::string expected_log =
        c.result ? "" : std::string("Warning in quen_xml_reader::read_data(int) - got non-number'") + c.text + "'.\n";
    EXPECT_EQ(expected_log, log.text()) << c.text;
  }
}

TEST(XmlReaderTest, NumberTextIsCutTo99Characters) {
  // 98 zeros followed by '12' make 100 characters; cut to 99 they keep only the '1', so the value
  // is 1.
  XmlInput in("<n>" + std::string(98, '0') + "12</n>");
  char tag[10];
  int value = 0;
  ASSERT_EQ(1, in.reader.read_tag(tag, sizeof tag));
  EXPECT_EQ(1, in.reader.read_data(&value));
  EXPECT_EQ(1, value);
}

TEST(XmlReaderTest, ClosingTagsAreMatchedByWholeText) {
  // A closing tag is compared with the stored opening text as a whole, attributes and case
  // included; a mismatch warns but still pops.
  struct Case {
    const char* input;
    const char* warnings;
  } cases[] = {
      {"<a></a>", ""},
      {"<a></b>", "Warning in quen_xml_reader::pop_stack_entry() - popped tag 'b' did not match expected tag 'a'.\n"},
      {"<a x=\"1\"></a>",
       "Warning in quen_xml_reader::pop_stack_entry() - popped tag 'a' did not match expected tag 'a x=\"1\"'.\n"},
      {"<a></A>", "Warning in quen_xml_reader::pop_stack_entry() - popped tag 'A' did not match expected tag 'a'.\n"},
  };
  for (const auto& c : cases) {
    quen_test::NotifyCapture log(1);
    XmlInput in(c.input);
    char tag[100];
    EXPECT_EQ(1, in.reader.read_tag(tag, sizeof tag));
    EXPECT_EQ(0, in.reader.read_tag(tag, sizeof tag));
    EXPECT_EQ(0, in.depth());
    EXPECT_EQ(c.warnings, log.text()) << c.input;
  }
}

TEST(XmlReaderTest, StrayClosingTagPopsNothing) {
  quen_test::NotifyCapture log(1);
  XmlInput in("</stray><a>text</a>");
  char tag[100];
  char text[100];
  // A closing tag with nothing open pops nothing, warns and makes read_tag return 0.
  EXPECT_EQ(0, in.reader.read_tag(tag, sizeof tag));
  EXPECT_EQ(0, in.depth());
  EXPECT_EQ(1, in.reader.read_tag(tag, sizeof tag));
  EXPECT_EQ(1, in.reader.read_data(text, sizeof text));
  EXPECT_EQ(0, in.reader.read_data(text, sizeof text));  // nothing open, end of input
  EXPECT_EQ("Warning in quen_xml_reader::pop_stack_entry() - got closing tag 'stray' with no open tag.\n"
            "Warning in quen_xml_reader::read_block(), file corruption - got EOF before trailing bracket.\n",
            log.text());
}

TEST(XmlReaderTest, LongTagsAreCut) {
  quen_test::NotifyCapture log(1);
  std::string name(1200, 'n');
  XmlInput in("<abcdefgh>x</abcdefgh><" + name + ">");
  char tag[5];
  char big[2000];
  // A 5-byte buffer cuts both the returned tag and the stored name to four characters.
  ASSERT_EQ(1, in.reader.read_tag(tag, sizeof tag));
  EXPECT_STREQ("abcd", tag);
  EXPECT_STREQ("abcd", in.reader.tag_stack->name);
  char text[2];
  EXPECT_EQ(1, in.reader.read_data(text, sizeof text));
  // With a large buffer the 1200-character name is returned whole, but the stack keeps only 999
  // characters.
  ASSERT_EQ(1, in.reader.read_tag(big, sizeof big));
  EXPECT_EQ(name, big);
  EXPECT_EQ(name.substr(0, 999), in.reader.tag_stack->name);
}

TEST(XmlReaderTest, BracketsInsideBlocksAreWarnedAbout) {
  const std::string second_open = "Warning in quen_xml_reader::read_block(), got second open bracket?\n";
  {
    quen_test::NotifyCapture log(1);
    XmlInput in("<a<b>");
    char tag[100];
    EXPECT_EQ(1, in.reader.read_tag(tag, sizeof tag));
    EXPECT_STREQ("a", tag);  // ended by the '<' of "b", which is consumed
    EXPECT_EQ(0, in.reader.read_tag(tag, sizeof tag));
    EXPECT_EQ(second_open, log.text());
  }
  quen_test::NotifyCapture log(1);
  XmlInput in("<a>te>xt</a>");
  char tag[100];
  char text[100];
  EXPECT_EQ(1, in.reader.read_tag(tag, sizeof tag));
  // The stray '>' ends the text at 'te'. 'xt', up to the next '<', is then read as a closing tag,
  // so 'a' is popped with further warnings.
  EXPECT_EQ(1, in.reader.read_data(text, sizeof text));
  EXPECT_STREQ("te", text);
  EXPECT_EQ(0, in.depth());
  EXPECT_EQ("Warning in quen_xml_reader::read_block(), got second closing bracket?\n" + second_open +
                "Warning in quen_xml_reader::pop_stack_entry() - got bad closing tag 'xt'?\n"
                "Warning in quen_xml_reader::pop_stack_entry() - popped tag 'xt' did not match expected tag 'a'.\n",
            log.text());
}

TEST(XmlReaderTest, IsolatedTagReadsAsStartTag) {
  // A self-closing tag is returned with its attributes and '/' and stays open like a start tag,
  // hence depth 2 after '<b>'.
  XmlInput in("<a x=\"1\" /><b>");
  char tag[100];
  EXPECT_EQ(1, in.reader.read_tag(tag, sizeof tag));
  EXPECT_STREQ("a x=\"1\" /", tag);
  EXPECT_EQ(1, in.reader.read_tag(tag, sizeof tag));
  EXPECT_EQ(2, in.depth());
}

TEST(XmlReaderTest, SkipsNestedElementsAndComments) {
  quen_test::NotifyCapture log(1);
  XmlInput in(
      "<skip>\n  <!-- note -->\n  <in a=\"1\">t</in>\n  <deeper><x>y</x></deeper>\n</skip>\n<next>v</next>");
  char tag[100];
  ASSERT_EQ(1, in.reader.read_tag(tag, sizeof tag));
  // skip_data passes the comment, the whitespace and the nested elements and closes 'skip'. The
  // only warning comes from '</in>' not matching the stored 'in a="1"'.
  in.reader.skip_data();
  EXPECT_EQ(0, in.depth());
  ASSERT_EQ(1, in.reader.read_tag(tag, sizeof tag));
  EXPECT_STREQ("next", tag);
  EXPECT_EQ("Warning in quen_xml_reader::pop_stack_entry() - popped tag 'in' did not match expected tag 'in a=\"1\"'.\n",
            log.text());
}

TEST(XmlReaderTest, CommentIsReturnedByReadTag) {
  XmlInput in("<!-- note --><a>");
  char tag[100];
  ASSERT_EQ(1, in.reader.read_tag(tag, sizeof tag));
  // A comment comes back as the text between its brackets.
  EXPECT_STREQ("!-- note --", tag);
}

TEST(XmlReaderTest, SkipOnDamagedInputStopsAtTheEnd) {
  // Each damaged input makes skip_data stop with its own warnings instead of reading on.
  struct Case {
    const char* input;
    const char* warnings;
  } cases[] = {
      {"<a>text", "Warning in quen_xml_reader::skip_data() - unable to read chunk?\n"},
      {"<a>x > y</a>", "Warning in quen_xml_reader::skip_chunk(), got closing bracket?\n"},
      {"<a><b",
       "Warning in quen_xml_reader::read_block(), file corruption - got EOF before trailing bracket.\n"
       "Warning in quen_xml_reader::skip_data() - unable to read block?\n"},
      {"<a><b\tc></a>", "Warning in quen_xml_reader::skip_data() - unable to read block?\n"},
  };
  for (const auto& c : cases) {
    quen_test::NotifyCapture log(1);
    XmlInput in(c.input);
    char tag[100];
    ASSERT_EQ(1, in.reader.read_tag(tag, sizeof tag));
    in.reader.skip_data();
    EXPECT_EQ(c.warnings, log.text()) << c.input;
  }
}

TEST(XmlReaderTest, ReadsCdata) {
  unsigned char bytes[33];
  // Values wrap at 256: i = 8 gives 256, stored as 0, so the bytes cover both high and low values.
  for (int i = 0; i < 33; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 200);
  FILE* file = tmpfile();
  {
    quen_xml_file_writer writer(file);
    writer.start_tag("data", 1);
    writer.write_cdata(bytes, 33);
    writer.end_tag(nullptr, 1);
    // 'next' is left open, since the reads only need its start tag.
    writer.start_tag("next", 0);
  }
  // A destination smaller than 33 bytes stores only its size. The rest of the CDATA is skipped
  // with one warning before 'next' is reached.
  struct Case {
    int size;
    int stored;
    const char* warnings;
  } cases[] = {
      {64, 33, ""},
      {33, 33, "Warning in quen_xml_reader::skip_chunk(), got closing bracket?\n"},
      {4, 4, "Warning in quen_xml_reader::skip_chunk(), got closing bracket?\n"},
      {1, 1, "Warning in quen_xml_reader::skip_chunk(), got closing bracket?\n"},
  };
  for (const auto& c : cases) {
    rewind(file);
    quen_test::NotifyCapture log(1);
    // A fresh reader after the rewind starts each row with an empty stack.
    quen_xml_file_reader reader(file);
    char tag[100];
    std::vector<unsigned char> dest(static_cast<size_t>(c.size));
    ASSERT_EQ(1, reader.read_tag(tag, sizeof tag));
    EXPECT_EQ(c.stored, reader.read_cdata(dest.data(), c.size)) << c.size;
    EXPECT_EQ(0, memcmp(bytes, dest.data(), static_cast<size_t>(c.stored))) << c.size;
    EXPECT_EQ(nullptr, reader.tag_stack);
    ASSERT_EQ(1, reader.read_tag(tag, sizeof tag));
    EXPECT_STREQ("next", tag);
    EXPECT_EQ(c.warnings, log.text()) << c.size;
  }
  fclose(file);
}

TEST(XmlReaderTest, CdataFailures) {
  // A missing '![CDATA[' header warns, while cut-off input stores 0 without a warning.
  struct Case {
    const char* input;
    int stored;
    const char* warnings;
  } cases[] = {
      {"<d><0a0B0a0b0></d>", 0, "Warning in quen_xml_reader::read_cdata(), did not get ![CDATA[ header.\n"},
      {"<d><![CDATA", 0, ""},
      {"<d><![CDATA[0a", 0, ""},
      {"<d>", 0, ""},
      {"<d><![CDATA[ 0 a\n B-c 1]]></d>", 2, ""},  // one digit left over is dropped
  };
  for (const auto& c : cases) {
    quen_test::NotifyCapture log(1);
    XmlInput in(c.input);
    char tag[100];
    unsigned char dest[8] = {0};
    ASSERT_EQ(1, in.reader.read_tag(tag, sizeof tag));
    EXPECT_EQ(c.stored, in.reader.read_cdata(dest, sizeof dest)) << c.input;
    EXPECT_EQ(c.warnings, log.text()) << c.input;
    // Blanks, newlines and '-' between hex digits are skipped and case is ignored: '0a' gives
    // 0x0a, 'Bc' gives 0xbc, and the lone '1' is dropped.
    if (c.stored == 2) {
      EXPECT_EQ(0x0a, dest[0]);
      EXPECT_EQ(0xbc, dest[1]);
    }
  }
}

TEST(XmlReaderTest, MisuseIsReported) {
  quen_test::NotifyCapture log(1);
  XmlInput in("<a>1</a>");
  char tag[10];
  unsigned char bytes[10];
  // Each bad argument is reported and consumes no input, and skip_data before any tag is refused,
  // so the whole input is still unread.
  EXPECT_EQ(0, in.reader.read_tag(nullptr, 10));
  EXPECT_EQ(0, in.reader.read_tag(tag, 0));
  EXPECT_EQ(0, in.reader.read_data(nullptr, 10));
  EXPECT_EQ(0, in.reader.read_data(tag, -1));
  EXPECT_EQ(0, in.reader.read_data(nullptr));
  EXPECT_EQ(0, in.reader.read_cdata(nullptr, 10));
  EXPECT_EQ(0, in.reader.read_cdata(bytes, 0));
  in.reader.skip_data();
  EXPECT_EQ("<a>1</a>", in.rest()) << "nothing was read";
  EXPECT_EQ(
      "Error in quen_xml_reader::read_tag(), NULL dest?\n"
      "Error in quen_xml_reader::read_tag(), dest is too small?\n"
      "Error in quen_xml_reader::read_data(char[]), NULL dest?\n"
      "Error in quen_xml_reader::read_data(char[]), dest is too small?\n"
      "Error in quen_xml_reader::read_data(int), NULL dest?\n"
      "Error in quen_xml_reader::read_cdata(), NULL dest?\n"
      "Error in quen_xml_reader::read_cdata(), dest is too small?\n"
      "Error in quen_xml_reader::skip_data() - you must read at least the opening tag before skipping data.\n",
      log.text());
}

TEST(XmlReaderTest, NullStreamReadsAsEmptyInput) {
  quen_test::NotifyCapture log(1);
  // A null stream is reported when the reader is built and then reads as empty input.
  quen_xml_file_reader reader(nullptr);
  char tag[10];
  EXPECT_EQ(0, reader.read_tag(tag, sizeof tag));
  EXPECT_EQ("Error in quen_xml_file_reader::quen_xml_file_reader(), NULL file handle.\n", log.text());
}

TEST(XmlReaderTest, OpenTagsAreFreedWithTheReader) {
  XmlInput in("<a><b><c>");
  char tag[10];
  // The input ends with three tags open, so the loop stops at the end of input with all three
  // still on the stack.
  while (in.reader.read_tag(tag, sizeof tag)) {
  }
  EXPECT_EQ(3, in.depth());
}

}  // namespace
