// The remote manifest fetch against real peers on loopback: nginx serving
// compressed manifests written by the test, and a canned server for bodies
// nginx does not send (no length, chunked, cut short). The inflate and
// line splitting is also fed directly in blocks of every size.

#include "quen_updater/http_fetch_remote_manifest.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quen_manifest/update_file_name.h"
#include "quen_manifest/update_protocol.h"
#include "quen_trust/manifest_ed25519.h"
#include "quen_trust/manifest_signer.h"
#include "tests/support/canned_http_server.h"
#include "tests/support/free_port.h"
#include "tests/support/gzip_text.h"
#include "tests/support/log_capture.h"
#include "tests/support/nginx_server.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::CannedEnd;
using quen_test::CannedHttpServer;
using quen_test::CannedStep;
using quen_test::compress_text;
using quen_test::LogCapture;
using quen_test::NginxServer;
using quen_test::TempDir;
using quen_test::Wrapper;

const char kInflateFailed[] = "Error in http_fetch_remote_manifest_data::download_data_callback(), ZLip inflate failed?";
const char kEndedEarly[] = "Error in http_fetch_remote_manifest_data::fetch(), compressed data ended early.";

// "hash size name" of every entry, in list order, once the list is let
// out.
std::vector<std::string> listed(const http_fetch_remote_manifest_data& fetch) {
  std::vector<std::string> lines;
  mzu_file_manifest_entry e;
  const mzu_entry_arena* entries = fetch.verified_entries();
  for (mzu_entry_cursor cursor; entries && entries->walk(&cursor, &e);) {
    lines.push_back(std::string(e.hash) + " " + std::to_string(e.size) + " " + e.name);
  }
  return lines;
}

// The entries of a text passed in through the data callbacks, once it is
// ended as fetch ends it.
std::vector<std::string> finished(http_fetch_remote_manifest_data& fetch) {
  fetch.finish_text();
  return listed(fetch);
}

const char kText[] =
    "# published manifest\n"
    "0123456789abcdef0123 120 game_3\n"
    "\n"
    "  \t# indented comment\n"
    "\t\n"
    "aaaaaaaaaa0000000000 64 game_beta_4\n"
    "bbbbbbbbbb 7 game 2 \n"
    "cccccccccc 9 last_without_line_feed";
const std::vector<std::string> kListed = {
    "0123456789abcdef0123 120 game_3",
    "aaaaaaaaaa0000000000 64 game_beta_4",
    "bbbbbbbbbb 7 game 2 ",
    "cccccccccc 9 last_without_line_feed",
};

// The time a test verifier is started at.
const int64_t kSigningTime = 1800000000;

// content signed with a new key (serial 7, valid for a minute after
// kSigningTime), the signature line first; the key's public half goes to
// *trusted.
std::string signed_manifest(const std::string& content, manifest_public_key* trusted) {
  EVP_PKEY* key = manifest_ed25519_generate();
  EXPECT_EQ(1, manifest_ed25519_public_key(key, trusted));
  Buffer line;
  EXPECT_EQ(1, manifest_sign(key, {update_manifest_name, 7, kSigningTime, kSigningTime + 60},
                             manifest_signature_lines::with_previous_release, content.data(), content.size(), &line));
  EVP_PKEY_free(key);
  return line.text + content;
}

// content signed by signed_manifest, and the same text changed after it
// was signed; trusted: the key that signed it.
struct SignedTexts {
  explicit SignedTexts(const std::string& content) : signed_text(signed_manifest(content, &trusted)) {
    altered = signed_text;
    altered[altered.size() - 2] = '8';
  }
  manifest_public_key trusted;
  std::string signed_text;
  std::string altered;
};

// The entries of checked manifests carry SHA-256 digests.
const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A retry schedule without retries.
int no_retries(int) { return -1; }

// count numbered entries: a body of many network blocks.
std::string many_entries(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += kDigest + " " + std::to_string(i) + " directory/" + std::string(60, 'n') + std::to_string(i) + "\n";
  }
  return text;
}

TEST(RemoteManifestSplitting, AnyBlockSizeGivesTheSameEntries) {
  std::string gz = compress_text(kText);
  for (size_t block : {size_t{1}, size_t{2}, size_t{7}, size_t{100}, gz.size()}) {
    http_fetch_remote_manifest_data fetch;
    ASSERT_EQ(1, fetch.reset());
    for (size_t at = 0; at < gz.size(); at += block) {
      int length = static_cast<int>(std::min(block, gz.size() - at));
      ASSERT_EQ(1, http_fetch_remote_manifest_data::download_data_callback(&fetch, gz.data() + at, length)) << block;
    }
    EXPECT_EQ(1, fetch.stream_ended);
    EXPECT_EQ(4, fetch.entry_count);
    EXPECT_EQ(kListed, finished(fetch)) << "block size " << block;
  }
}

// The rest of an overlong line is dropped, not read as a line of its own.
TEST(RemoteManifestSplitting, OverlongLineKeepsItsFirst5999Characters) {
  http_fetch_remote_manifest_data fetch;
  ASSERT_EQ(1, fetch.reset());
  std::string head = "# " + std::string(5997, 'x');
  const std::string gz = compress_text(head + " 0123456789 1 tail\n0123456789 1 next\n");
  ASSERT_EQ(1, http_fetch_remote_manifest_data::download_data_callback(&fetch, gz.data(), static_cast<int>(gz.size())));
  EXPECT_EQ(std::vector<std::string>{"0123456789 1 next"}, finished(fetch));
}

TEST(RemoteManifestSplitting, BytesAfterTheEndOfTheStreamAreIgnored) {
  std::string gz = compress_text("0123456789 1 a\n") + "trailing garbage";
  http_fetch_remote_manifest_data fetch;
  ASSERT_EQ(1, fetch.reset());
  EXPECT_EQ(1, http_fetch_remote_manifest_data::download_data_callback(&fetch, gz.data(), static_cast<int>(gz.size())));
  EXPECT_EQ(1, http_fetch_remote_manifest_data::download_data_callback(&fetch, "more", 4));
  EXPECT_EQ(std::vector<std::string>{"0123456789 1 a"}, finished(fetch));
}

// ---------------------------------------------------------------------------
// Against nginx: the body's length is announced.

class RemoteManifestNginx : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(nginx_.start(root_.path())); }

  int fetch(const std::string& name, const std::string& body) {
    root_.write("m/" + name, body);
    return fetch_.fetch("127.0.0.1", nginx_.port(), 0, ("/m/" + name).c_str());
  }

  TempDir root_;
  NginxServer nginx_;
  http_fetch_remote_manifest_data fetch_;
};

// A line's carriage return is dropped only at its end, where CR LF line
// ends put it; one inside a name is refused with the whole list.
TEST(RemoteManifestSplitting, CarriageReturnsAtLineEndsAreDropped) {
  struct Case {
    const char* what;
    std::string text;
    int result;
    std::vector<std::string> listed;
  } cases[] = {
      {"CR LF line ends", "# list\r\n0123456789 1 a\r\n\r\n0123456789 2 b\r\n", 1,
       {"0123456789 1 a", "0123456789 2 b"}},
      {"last line ended by CR alone at the end of the text", "0123456789 1 a\r", 1, {"0123456789 1 a"}},
      {"CR inside a name", "0123456789 1 a\rb\n", 0, {}},
      {"two CRs at the end", "0123456789 1 a\r\r\n", 0, {}},
  };
  for (const Case& c : cases) {
    LogCapture log;
    http_fetch_remote_manifest_data fetch;
    ASSERT_EQ(1, fetch.reset());
    std::string gz = compress_text(c.text);
    EXPECT_EQ(c.result, http_fetch_remote_manifest_data::download_data_callback(&fetch, gz.data(),
                                                                                static_cast<int>(gz.size())))
        << c.what;
    EXPECT_EQ(c.listed, finished(fetch)) << c.what;
    if (c.result == 0) {
      EXPECT_NE(std::string::npos, log.text().find("Syntax error in downloaded data - unsafe file name")) << c.what;
    }
  }
}

TEST(RemoteManifestSplitting, ANameListedAgainKeepsItsFirstEntry) {
  http_fetch_remote_manifest_data fetch;
  ASSERT_EQ(1, fetch.reset());
  std::string text =
      "aaaaaaaaaa 1 client\n"
      "bbbbbbbbbb 2 other\n"
      "cccccccccc 3 client\n"
      "dddddddddd 4 client\n";
  for (int i = 0; i < 5000; ++i) text += "eeeeeeeeee 5 flood\n";
  const std::string gz = compress_text(text);
  ASSERT_EQ(1, http_fetch_remote_manifest_data::download_data_callback(&fetch, gz.data(), static_cast<int>(gz.size())));
  EXPECT_EQ((std::vector<std::string>{"aaaaaaaaaa 1 client", "bbbbbbbbbb 2 other", "eeeeeeeeee 5 flood"}),
            finished(fetch));
  EXPECT_EQ(3, fetch.entry_count);
  EXPECT_EQ(5001, fetch.repeated_count);
}

TEST_F(RemoteManifestNginx, GzipAndZlibBodiesGiveTheEntriesInOrder) {
  for (Wrapper wrapper : {Wrapper::gzip, Wrapper::zlib}) {
    LogCapture log;
    EXPECT_EQ(4, fetch("list.gz", compress_text(kText, wrapper)));
    EXPECT_EQ(kListed, listed(fetch_));
    EXPECT_EQ("", log.text());
  }
}

TEST_F(RemoteManifestNginx, ABlockThatInflatesBeyond64KiBIsParsedCompletely) {
  const std::string padding = "# " + std::string(70, 'n') + "\n";
  std::string text = "0123456789abcdef 100 first\n";
  for (int i = 0; i < 1500; ++i) text += padding;
  text += "0123456789abcdef 50 middle\n";
  for (int i = 0; i < 1500; ++i) text += padding;
  text += "0123456789abcdef 7 last";
  std::string gz = compress_text(text);
  ASSERT_LT(gz.size(), 4096u);  // one network read
  ASSERT_GT(text.size(), 3 * 65536u);
  EXPECT_EQ(3, fetch("many.gz", gz));
  EXPECT_EQ((std::vector<std::string>{"0123456789abcdef 100 first", "0123456789abcdef 50 middle",
                                      "0123456789abcdef 7 last"}),
            listed(fetch_));
}

TEST_F(RemoteManifestNginx, EmptyOrCommentOnlyManifestHasNoEntries) {
  EXPECT_EQ(0, fetch("empty.gz", compress_text("")));
  EXPECT_EQ(0, fetch("comments.gz", compress_text("# nothing yet\n\n")));
  EXPECT_TRUE(listed(fetch_).empty());
}

struct FailureCase {
  const char* name;
  std::string body;
  const char* message;  // expected in the log
  bool list_empty;      // the list after the failure
};

TEST_F(RemoteManifestNginx, BadBodiesFail) {
  std::string good = compress_text("0123456789 1 first\n0123456789 2 second\n");
  const FailureCase cases[] = {
      {"plain text", "0123456789 1 first\n", kInflateFailed, true},
      {"reserved block type", good.substr(0, 10) + std::string(8, '\xff') + good.substr(18), kInflateFailed, true},
      {"wrong checksum", good.substr(0, good.size() - 8) + "\x01\x02\x03\x04" + good.substr(good.size() - 4),
       kInflateFailed, false},
      {"stream cut short", good.substr(0, good.size() - 10), kEndedEarly, false},
      {"bad line in the middle", compress_text("0123456789 1 first\nABCDEF0123 2 bad\n0123456789 3 third\n"),
       "Syntax error in downloaded data - bad or missing hash field for line:\nABCDEF0123 2 bad\n", true},
      {"name leaving the directory", compress_text("0123456789 1 ../escape\n"),
       "Syntax error in downloaded data - unsafe file name", true},
  };
  for (const FailureCase& c : cases) {
    LogCapture log;
    EXPECT_EQ(-1, fetch("bad.gz", c.body)) << c.name;
    EXPECT_NE(std::string::npos, log.text().find(c.message)) << c.name << "\n" << log.text();
    if (c.list_empty) {
      EXPECT_TRUE(listed(fetch_).empty()) << c.name;
    }
  }
}

// Of a flood of repeated names one entry stays, and the log gets one line.
TEST_F(RemoteManifestNginx, RepeatedNamesAreCountedInOneWarning) {
  std::string text = "0123456789 1 first\n";
  for (int i = 0; i < 3000; ++i) text += "0123456789 2 first\n";
  LogCapture log;
  EXPECT_EQ(1, fetch("repeated.gz", compress_text(text)));
  EXPECT_EQ(std::vector<std::string>{"0123456789 1 first"}, listed(fetch_));
  EXPECT_EQ(
      "Warning in http_fetch_remote_manifest_data::fetch(), 3000 entries repeated a name listed before; the first "
      "entry of each name is kept.\n",
      log.text());
}

TEST_F(RemoteManifestNginx, MissingFileFails) {
  LogCapture log;
  EXPECT_EQ(-1, fetch_.fetch("127.0.0.1", nginx_.port(), 0, "/m/none.gz"));
  EXPECT_NE(std::string::npos, log.text().find("download failed in callback mode")) << log.text();
}

TEST_F(RemoteManifestNginx, ProgressGoesFromZeroToTheAnnouncedLength) {
  std::string gz = compress_text(many_entries(20000));
  std::vector<std::pair<int, int>> seen;
  fetch_.progress_user_data = &seen;
  fetch_.progress_callback = [](void* user, int received, int total) {
    static_cast<std::vector<std::pair<int, int>>*>(user)->push_back({received, total});
  };
  ASSERT_EQ(20000, fetch("progress.gz", gz));
  int total = static_cast<int>(gz.size());
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(std::make_pair(0, total), seen.front());
  EXPECT_EQ(std::make_pair(total, total), seen.back());
}

TEST_F(RemoteManifestNginx, ANewFetchStartsFromAnEmptyList) {
  ASSERT_EQ(4, fetch("a.gz", compress_text(kText)));
  EXPECT_EQ(1, fetch("b.gz", compress_text("0123456789 5 only\n")));
  EXPECT_EQ(std::vector<std::string>{"0123456789 5 only"}, listed(fetch_));
}

// A verifier set on the fetch sees the inflated text: a signed manifest
// gives its entries; a refused one gives kRefused with an empty list, and
// an unsigned one stops the download at its first line.
TEST_F(RemoteManifestNginx, AVerifierDecidesWhetherTheEntriesAreKept) {
  const std::string content = many_entries(20000);
  const SignedTexts texts(content);
  const manifest_public_key& trusted = texts.trusted;
  const struct {
    const char* name;
    std::string text;
    int result;
    manifest_signature_result verdict;
    bool whole_body;
  } cases[] = {
      {"signed", texts.signed_text, 20000, MANIFEST_SIGNATURE_OK, true},
      {"altered", texts.altered, http_fetch_remote_manifest_data::kRefused, MANIFEST_SIGNATURE_BAD_SIGNATURE, true},
      {"unsigned", content, http_fetch_remote_manifest_data::kRefused, MANIFEST_SIGNATURE_UNSIGNED, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    manifest_signature_verifier verifier;
    ASSERT_EQ(1, verifier.start(&trusted, 1, {update_manifest_name, kSigningTime, 0, -1}));
    fetch_.verifier = &verifier;
    int received = 0;
    fetch_.progress_user_data = &received;
    fetch_.progress_callback = [](void* user, int got, int) { *static_cast<int*>(user) = got; };
    std::string gz = compress_text(c.text, Wrapper::gzip, 0);
    EXPECT_EQ(c.result, fetch("signed.gz", gz));
    EXPECT_EQ(c.verdict, verifier.finish());
    EXPECT_EQ(c.result < 0, fetch_.verified_entries() == nullptr);
    EXPECT_EQ(c.whole_body, received == static_cast<int>(gz.size())) << received << " of " << gz.size();
  }
}

// A line of a checked manifest that the reader refuses refuses the
// manifest, but the verifier reads the text to its end: the fetch names
// the line (escaped) and the rule's reason, and the verdict tells whether
// the line was signed or put in after signing.
TEST_F(RemoteManifestNginx, ARefusedLineOfACheckedManifestIsNamedWithItsReason) {
  const char kPrefix[] = "The update server's manifest is signed, but ";
  const struct {
    const char* name;
    std::string line;
    bool launcher_rule;
    std::string refusal;
  } cases[] = {
      {"name leaving the folder", kDigest + " 5 bin/../x", false,
       "lists a name this launcher refuses: 'bin/../x' (the name has an empty, '.' or '..' component)."},
      {"name with an escape", kDigest + " 5 cli\x1b[2Jent'", false,
       "lists a name this launcher refuses: 'cli%1b[2Jent%27' (the name holds a control character)."},
      {"entry without a digest", "0123456789 5 short", false,
       "lists an entry without a SHA-256 digest: 'short'."},
      {"launcher build in a folder", kDigest + " 5 tessel_launcher_9/x", true,
       "lists a name this launcher refuses: 'tessel_launcher_9/x' (a launcher build's name is one file name, "
       "without '/' or '\\')."},
      {"launcher build named as its trial record", kDigest + " 5 launcher_trial.txt", true,
       "lists a name this launcher refuses: 'launcher_trial.txt' (the launcher keeps this name for a file of its "
       "own)."},
      {"unreadable line", kDigest + " five x", false,
       "has a line this launcher cannot read: '" + kDigest + " five x' (bad or missing file size)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before;
    std::string after;
    for (int i = 0; i < 3000; ++i) (i < 2 ? before : after) += kDigest + " 5 build_" + std::to_string(i) + "\n";
    const SignedTexts texts(before + c.line + "\n" + after);
    for (const bool altered : {false, true}) {
      manifest_signature_verifier verifier;
      ASSERT_EQ(1, verifier.start(&texts.trusted, 1, {update_manifest_name, kSigningTime, 0, -1}));
      fetch_.verifier = &verifier;
      fetch_.name_rule = c.launcher_rule ? update_launcher_build_name_refusal : nullptr;
      const int refused = http_fetch_remote_manifest_data::kRefused;
      EXPECT_EQ(refused, fetch("refused.gz", compress_text(altered ? texts.altered : texts.signed_text)));
      EXPECT_EQ(altered ? MANIFEST_SIGNATURE_BAD_SIGNATURE : MANIFEST_SIGNATURE_OK, verifier.finish());
      EXPECT_EQ(nullptr, fetch_.verified_entries());
      ASSERT_NE(nullptr, fetch_.content_refusal());
      EXPECT_EQ(std::string(kPrefix) + c.refusal, fetch_.content_refusal());
    }
  }
  // Without the launcher's rule, a launcher build's name is a client's.
  fetch_.verifier = nullptr;
  fetch_.name_rule = nullptr;
  EXPECT_EQ(1, fetch("client.gz", compress_text(kDigest + " 5 tessel_launcher_9/x\n")));
  EXPECT_EQ(nullptr, fetch_.content_refusal());
}

// Patch and release lines are collected as the text streams in and go
// out only with the entries of a manifest that was believed; a malformed
// one (signed with the rest, so no alteration) is left out with one line.
TEST_F(RemoteManifestNginx, PatchAndReleaseLinesGoOutOnlyWithTheVerifiedEntries) {
  const std::string patch_name = "patch." + kDigest + "." + kDigest;
  const std::string content = many_entries(3) + "#patch " + kDigest + " directory/new " + kDigest + " 1234 " +
                              patch_name + "\n#patch " + kDigest + " directory/new " + kDigest + " 01234 " +
                              patch_name + "\n#patch a later form of the line\n" +
                              "#rollout directory/new 1800000000 3\n#withdrawn directory/old\n"
                              "#rollout directory/new 1800000000 0\n#withdrawn a later form\n#withdrawn \n";
  const SignedTexts texts(content);
  const struct {
    const char* case_name;
    const std::string& text;
    int patches;  // -1: none handed out
    const char* said;
  } cases[] = {
      {"signed", texts.signed_text, 1,
       "The update server's manifest has 2 malformed patch lines; they were left out.\n"
       "The update server's manifest has 3 malformed release lines; they were left out.\n"},
      {"altered", texts.altered, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.case_name);
    manifest_signature_verifier verifier;
    ASSERT_EQ(1, verifier.start(&texts.trusted, 1, {update_manifest_name, kSigningTime, 0, -1}));
    fetch_.verifier = &verifier;
    LogCapture log;
    fetch("patched.gz", compress_text(c.text));
    const std::vector<update_patch_line>* patches = fetch_.verified_patches();
    const update_release_plan* releases = fetch_.verified_releases();
    ASSERT_EQ(c.patches < 0, patches == nullptr);
    ASSERT_EQ(c.patches < 0, releases == nullptr);
    if (patches) {
      ASSERT_EQ(static_cast<size_t>(c.patches), patches->size());
      EXPECT_EQ(std::string("directory/new"), patches->front().new_name);
      EXPECT_EQ(1234, patches->front().patch_size);
      EXPECT_EQ(patch_name, patches->front().patch_name);
      EXPECT_EQ("#withdrawn directory/old\n#rollout directory/new 1800000000 3\n", releases->text());
    }
    EXPECT_EQ(c.said, log.text());
  }
  // Fed by hand, nothing goes out before the text has ended and been judged.
  http_fetch_remote_manifest_data fed;
  ASSERT_EQ(1, fed.reset());
  ASSERT_EQ(1, fed.download_data_callback_uncompressed(content.data(), static_cast<int>(content.size())));
  EXPECT_EQ(nullptr, fed.verified_patches());
  EXPECT_EQ(nullptr, fed.verified_releases());
  // Release lines count against the cap on entries with the others.
  LogCapture log;
  http_fetch_remote_manifest_data capped;
  capped.max_entries = 5;
  ASSERT_EQ(1, capped.reset());
  EXPECT_EQ(0, capped.download_data_callback_uncompressed(content.data(), static_cast<int>(content.size())));
  EXPECT_EQ("The update server's manifest was refused: it has more than 5 entries (the limit).\n", log.text());
}

TEST(RemoteManifestFetch, ServerDownFails) {
  LogCapture log;
  http_fetch_remote_manifest_data fetch;
  fetch.reach.retry_delay = no_retries;
  int port = quen_test::pick_free_port();
  ASSERT_NE(0, port);
  EXPECT_EQ(-1, fetch.fetch("127.0.0.1", port, 0, "/m.gz"));
  EXPECT_NE(std::string::npos, log.text().find("connect failed")) << log.text();
}

// ---------------------------------------------------------------------------
// Against the canned server: bodies framed otherwise, and cut short.

TEST(RemoteManifestCanned, BodiesWithoutALengthEndWithTheirStream) {
  std::string gz = compress_text(kText);
  std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  for (size_t at = 0; at < gz.size(); at += 10) {
    std::string piece = gz.substr(at, 10);
    char size[16];
    snprintf(size, sizeof size, "%zx\r\n", piece.size());
    chunked += size + piece + "\r\n";
  }
  chunked += "0\r\n\r\n";
  CannedHttpServer server;
  server.set_response("/close-delimited", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + gz);
  server.set_response("/chunked", chunked);
  for (const char* path : {"/close-delimited", "/chunked"}) {
    http_fetch_remote_manifest_data fetch;
    EXPECT_EQ(4, fetch.fetch("127.0.0.1", server.port(), 0, path)) << path;
    EXPECT_EQ(kListed, listed(fetch)) << path;
  }
}

// A manifest changes under its name at each publication, so its request
// asks the caches on its way to check with the server.
TEST(RemoteManifestCanned, RequestNamesThePathAndTheHostWithItsPortAndAsksCachesToCheck) {
  CannedHttpServer server;
  server.set_response("/downloads/tessel_v3/manifest_macos_executables.txt.gz",
                      CannedHttpServer::ok_response(compress_text("0123456789 1 a\n")));
  http_fetch_remote_manifest_data fetch;
  ASSERT_EQ(1, fetch.fetch("127.0.0.1", server.port(), 0, "/downloads/tessel_v3/manifest_macos_executables.txt.gz"));
  ASSERT_EQ(1u, server.requests().size());
  EXPECT_EQ(0u, server.requests()[0].find("GET /downloads/tessel_v3/manifest_macos_executables.txt.gz HTTP/1.1\r\n"
                                          "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"
                                          "Cache-Control: no-cache\r\nPragma: no-cache\r\n"))
      << server.requests()[0];
}

TEST(RemoteManifestCanned, AFetchCutInTheMiddleOfALineLeavesNothingForTheNext) {
  // A stored block keeps the text as it is after the gzip header (10
  // bytes) and the block header (5 bytes), so the cut falls inside the
  // second line.
  std::string text = "0123456789 1 first\n0123456789 2 sec";
  std::string full = compress_text(text + "ond\n", Wrapper::gzip, 0);
  CannedHttpServer server;
  std::string response = CannedHttpServer::ok_response(full);
  server.set_response("/cut", response.substr(0, response.size() - full.size() + 15 + text.size()));
  server.set_response("/good", CannedHttpServer::ok_response(compress_text("0123456789 3 third\n")));
  LogCapture log;
  http_fetch_remote_manifest_data fetch;
  fetch.reach.retry_delay = no_retries;
  EXPECT_EQ(-1, fetch.fetch("127.0.0.1", server.port(), 0, "/cut"));
  EXPECT_EQ(1, fetch.fetch("127.0.0.1", server.port(), 0, "/good"));
  EXPECT_EQ(std::vector<std::string>{"0123456789 3 third"}, listed(fetch));
}

// A connection that breaks in the middle of a signed manifest: the fetch
// starts over, and the second attempt's entries are the only ones, checked
// by the verifier from the first byte again.
TEST(RemoteManifestCanned, ABodyCutShortIsFetchedAgainFromTheStart) {
  manifest_public_key trusted;
  const std::string response =
      CannedHttpServer::ok_response(compress_text(signed_manifest(many_entries(3000), &trusted), Wrapper::gzip, 0));
  CannedHttpServer server;
  server.set_script_once("/m.gz", {CannedStep{response.substr(0, response.size() / 2)}}, CannedEnd::close);
  server.set_response("/m.gz", response);
  manifest_signature_verifier verifier;
  ASSERT_EQ(1, verifier.start(&trusted, 1, {update_manifest_name, kSigningTime, 0, -1}));
  LogCapture log;
  http_fetch_remote_manifest_data fetch;
  fetch.reach.retry_delay = [](int attempt) { return attempt == 1 ? 0 : -1; };
  fetch.verifier = &verifier;
  EXPECT_EQ(3000, fetch.fetch("127.0.0.1", server.port(), 0, "/m.gz"));
  EXPECT_EQ(MANIFEST_SIGNATURE_OK, verifier.finish());
  EXPECT_EQ(3000u, listed(fetch).size());
  EXPECT_EQ(0, fetch.repeated_count);
  EXPECT_EQ(2u, server.requests().size());
  EXPECT_NE(std::string::npos, log.text().find("the connection broke during the body, which starts over"))
      << log.text();
}

// ---------------------------------------------------------------------------
// Limits: caps on the text and the entries, and the time of the fetch.

std::string refused(const std::string& what) {
  return "The update server's manifest was refused: it has more than " + what + " (the limit).\n";
}

TEST(RemoteManifestLimits, CapsOnTextAndEntries) {
  const std::string gz = compress_text(kText);
  const long long text_size = static_cast<long long>(sizeof kText - 1);
  struct Case {
    const char* name;
    long long max_text;
    int max_entries;
    int result;
    std::string log;
  };
  const Case cases[] = {
      {"text as long as its cap", text_size, 4, 1, ""},
      {"text one byte longer", text_size - 1, 4, 0, refused(std::to_string(text_size - 1) + " bytes of text")},
      {"entries one more than the cap", text_size, 3, 0, refused("3 entries")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    http_fetch_remote_manifest_data fetch;
    fetch.max_inflated_bytes = c.max_text;
    fetch.max_entries = c.max_entries;
    ASSERT_EQ(1, fetch.reset());
    EXPECT_EQ(c.result,
              http_fetch_remote_manifest_data::download_data_callback(&fetch, gz.data(), static_cast<int>(gz.size())));
    EXPECT_EQ(c.log, log.text());
    EXPECT_EQ(c.result ? kListed : std::vector<std::string>{}, finished(fetch)) << "a refused list is freed";
  }
}

// Servers that would hold the fetch or fill memory end it within the
// limits: an endless manifest, an entry flood, a drip under the time limit.
TEST(RemoteManifestLimits, HostileServersFailTheFetch) {
  const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
  const std::vector<std::string> endless = quen_test::endless_gzip("# " + std::string(1000, 'c') + "\n");
  struct Case {
    const char* name;
    std::vector<CannedStep> steps;
    std::string log;  // the line naming the limit
  };
  const Case cases[] = {
      {"endless text", {{head + endless[0]}, {endless[1], 0, CannedStep::kForever}},
       refused("1048576 bytes of text")},
      {"entry flood", {{head + compress_text(many_entries(2000))}}, refused("1000 entries")},
      {"drip", {{"HTTP/1.1 200 OK\r\nX-Drip: "}, {"a", 100, CannedStep::kForever}},
       "The download of '/m.gz' from 127.0.0.1 stopped: it took longer than 0.5 seconds (the time limit).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CannedHttpServer server;
    server.set_script("/m.gz", c.steps, CannedEnd::close);
    LogCapture log;
    http_fetch_remote_manifest_data fetch;
    fetch.max_inflated_bytes = 1 << 20;
    fetch.max_entries = 1000;
    fetch.limits.total_ms = 500;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, fetch.fetch("127.0.0.1", server.port(), 0, "/m.gz"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(0u, log.text().find(c.log)) << log.text();
  }
}

TEST(RemoteManifestLimits, Defaults) {
  http_fetch_remote_manifest_data fetch;
  EXPECT_EQ(60000, fetch.limits.total_ms);
  EXPECT_EQ(30000, fetch.limits.idle_ms);
  EXPECT_EQ(64LL << 20, fetch.max_inflated_bytes);
  EXPECT_EQ(100000, fetch.max_entries);
}

}  // namespace
