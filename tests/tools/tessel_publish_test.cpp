// Runs the real tessel_publish program on directories made by the test and
// checks what it leaves behind with independent tools: gzip to inflate the
// manifest, sha256sum for the digests, openssl to check signatures.

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/gzip_text.h"
#include "tests/support/release_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_test_keys.h"
#include "tests/support/tree_paths.h"

namespace {

using quen_test::compress_text;
using quen_test::read_file;
using quen_test::run_command;
using quen_test::TempDir;
using quen_test::update_test_key;

const char kManifest[] = "manifest_macos_executables.txt.gz";
const char kLauncherManifest[] = "manifest_macos_launcher.txt.gz";

struct Outcome {
  int status;
  std::string output;  // standard output and error
};

std::string tool_path() {
  return quen_test::built_path("tools/tessel_publish");
}

Outcome publish(std::vector<std::string> args) {
  args.insert(args.begin(), tool_path());
  Outcome run;
  run.status = run_command(args, &run.output, true);
  return run;
}

// The manifest of directory, inflated by gzip.
std::string inflated_manifest(const std::string& directory, const std::string& manifest = kManifest) {
  std::string text;
  EXPECT_EQ(0, run_command({"gzip", "-dc", directory + "/" + manifest}, &text));
  return text;
}

std::string sha256sum_of(const std::string& path) {
  std::string output;
  EXPECT_EQ(0, run_command({"sha256sum", path}, &output));
  return output.substr(0, 64);
}

// Every entry of directory: a regular file's contents, "<dir>" for a
// directory, "<other>" otherwise.
std::map<std::string, std::string> snapshot(const std::string& directory) {
  std::map<std::string, std::string> entries;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return entries;
  while (struct dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = directory + "/" + name;
    struct stat info;
    lstat(path.c_str(), &info);
    entries[name] = S_ISREG(info.st_mode) ? read_file(path) : S_ISDIR(info.st_mode) ? "<dir>" : "<other>";
  }
  closedir(dir);
  return entries;
}

// The fields of a signature line ("key", "serial", ...) by name.
std::map<std::string, std::string> signature_fields(const std::string& line) {
  std::map<std::string, std::string> fields;
  std::istringstream words(line);
  std::string word;
  words >> word;
  fields["#"] = word;
  while (words >> word) {
    size_t equals = word.find('=');
    fields[word.substr(0, equals)] = equals == std::string::npos ? "" : word.substr(equals + 1);
  }
  return fields;
}

bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

class TesselPublishTest : public testing::Test {
 protected:
  std::string source() const { return dir_.file("source"); }
  std::string out() const { return dir_.file("out"); }
  void add(const std::string& name, const std::string& contents) { dir_.write("source/" + name, contents); }

  // Checks that out() holds byte-identical copies of the source files
  // named, in this order, in a manifest of lines "%s %10d %s\n" with the
  // SHA-256 digest, the size and the name, and nothing else.
  void expect_published(const std::vector<std::string>& newest_first) {
    std::string expected;
    std::map<std::string, std::string> expected_files;
    for (const std::string& name : newest_first) {
      std::string contents = read_file(source() + "/" + name);
      char size[16];
      snprintf(size, sizeof(size), " %10d ", static_cast<int>(contents.size()));
      expected += sha256sum_of(source() + "/" + name) + size + name + "\n";
      expected_files[name] = contents;
    }
    EXPECT_EQ(expected, inflated_manifest(out()));
    std::map<std::string, std::string> files = snapshot(out());
    files.erase(kManifest);
    EXPECT_EQ(expected_files, files);
  }

  TempDir dir_;
};

TEST_F(TesselPublishTest, PublishesCopiesAndAManifestWithEachKindsNewestNameFirst) {
  std::string large(200000, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 % 251);
  add("tessel_client_1.095", "old plain client");
  add("tessel_client_1.096", large);
  add("tessel_client_beta_1.096", "older beta");
  add("tessel_client_beta_1.097", "");
  add("notes/readme.txt", "not at the top level");
  ASSERT_EQ(0, symlink("tessel_client_1.096", (source() + "/latest").c_str()));

  Outcome run = publish({source(), out()});
  ASSERT_EQ(0, run.status) << run.output;
  // The launcher takes the first name with "beta" and the first without it
  // as the newest of each kind.
  expect_published({"tessel_client_beta_1.097", "tessel_client_beta_1.096", "tessel_client_1.096",
                    "tessel_client_1.095"});
  EXPECT_NE(std::string::npos, run.output.find("skipping 'latest'")) << run.output;

  // A new release and a rebuilt file replace their old versions and the
  // manifest; a file gone from the source stays, unlisted.
  add("tessel_client_1.097", "new plain client");
  add("tessel_client_1.096", "rebuilt");
  ASSERT_EQ(0, unlink((source() + "/tessel_client_1.095").c_str()));
  run = publish({source(), out()});
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_EQ("old plain client", read_file(out() + "/tessel_client_1.095"));
  ASSERT_EQ(0, unlink((out() + "/tessel_client_1.095").c_str()));
  expect_published({"tessel_client_beta_1.097", "tessel_client_beta_1.096", "tessel_client_1.097",
                    "tessel_client_1.096"});
}

TEST_F(TesselPublishTest, AnEmptySourceGivesAnEmptyManifest) {
  ASSERT_TRUE(quen_test::make_dirs(source()));
  Outcome run = publish({source(), out()});
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_EQ("", inflated_manifest(out()));
}

TEST_F(TesselPublishTest, BadUsageIsRefusedWithoutWriting) {
  add("tessel_client_1", "x");
  std::vector<std::vector<std::string>> cases = {
      {}, {source()}, {source(), out(), out()}, {"", out()}, {source(), ""}};
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.size());
    Outcome run = publish(args);
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.output.find("usage: tessel_publish SOURCE_DIR OUT_DIR")) << run.output;
    EXPECT_FALSE(exists(out()));
  }
}

// Asked for, the usage goes to the standard output and counts as success.
TEST_F(TesselPublishTest, HelpPrintsTheUsageOnTheStandardOutput) {
  for (const char* option : {"-h", "--help"}) {
    SCOPED_TRACE(option);
    std::string output;
    EXPECT_EQ(0, run_command({tool_path(), option}, &output));
    EXPECT_EQ(0u, output.find("usage: tessel_publish SOURCE_DIR OUT_DIR\n")) << output;
  }
}

TEST_F(TesselPublishTest, UnsafeNamesAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    const char* shown;
  } cases[] = {
      {"two words", "two\\x20words"},
      {"tab\tname", "tab\\x09name"},
      {"line\nfeed", "line\\x0afeed"},
      {"ends_in_cr\r", "ends_in_cr\\x0d"},
      {"bell\a", "bell\\x07"},
      {"del\x7f", "del\\x7f"},
      {"a..b", "a..b"},
      {"#1", "#1"},
      {kManifest, kManifest},
      {"update_manifest.lst", "update_manifest.lst"},
      {"update_manifest.lst.tmp", "update_manifest.lst.tmp"},
      {"download.tmp", "download.tmp"},
      {"download.tmp.k3j9x0qa", "download.tmp.k3j9x0qa"},
      {"download.partial.info", "download.partial.info"},
      {"lock.tmp", "lock.tmp"},
      {"LOCK.TMP", "LOCK.TMP"},
  };
  add("tessel_client_1", "fine");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    add(c.name, "bad");
    Outcome run = publish({source(), out()});
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.output.find(std::string("refusing '") + c.shown + "'")) << run.output;
    EXPECT_FALSE(exists(out()));
    ASSERT_EQ(0, unlink((source() + "/" + c.name).c_str()));
  }
}

TEST_F(TesselPublishTest, AFileTooLargeForTheManifestIsRefused) {
  std::string path = dir_.write("source/tessel_client_huge", "");
  ASSERT_EQ(0, truncate(path.c_str(), 2147483648LL));  // sparse: no disk space used
  Outcome run = publish({source(), out()});
  EXPECT_EQ(1, run.status);
  EXPECT_NE(std::string::npos, run.output.find("refusing 'tessel_client_huge'")) << run.output;
  EXPECT_FALSE(exists(out()));
}

TEST_F(TesselPublishTest, InputAndOutputErrorsLeaveTheOutputAsItWas) {
  dir_.write("out/manifest_macos_executables.txt.gz", "old manifest");
  dir_.write("out/tessel_client_0", "old client");
  dir_.write("blocker", "a regular file");
  add("tessel_client_1", "new client");
  struct Case {
    std::string source;
    std::string out;
    const char* message;
  } cases[] = {
      {dir_.file("missing"), out(), "cannot open source directory"},
      {dir_.file("missing"), dir_.file("new_out"), "cannot open source directory"},
      {dir_.file("blocker"), out(), "cannot open source directory"},
      {source(), dir_.file("blocker"), "cannot use output directory"},
      {source(), dir_.file("blocker/out"), "cannot use output directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " " + c.out);
    std::map<std::string, std::string> before = snapshot(dir_.path());
    std::map<std::string, std::string> out_before = snapshot(out());
    Outcome run = publish({c.source, c.out});
    EXPECT_EQ(2, run.status);
    EXPECT_NE(std::string::npos, run.output.find(c.message)) << run.output;
    EXPECT_EQ(before, snapshot(dir_.path()));
    EXPECT_EQ(out_before, snapshot(out()));
  }
}

TEST_F(TesselPublishTest, AFailedCopyKeepsTheOldManifestAndLeavesNoTemporaryFile) {
  dir_.write("out/manifest_macos_executables.txt.gz", "old manifest");
  ASSERT_TRUE(quen_test::make_dirs(out() + "/tessel_client_1/in_the_way"));
  add("tessel_client_1", "cannot replace a directory");
  add("tessel_client_2", "published before the failure");
  Outcome run = publish({source(), out()});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos, run.output.find("cannot move")) << run.output;
  std::map<std::string, std::string> expected = {
      {kManifest, "old manifest"},
      {"tessel_client_1", "<dir>"},
      {"tessel_client_2", "published before the failure"},
  };
  EXPECT_EQ(expected, snapshot(out()));
}

// ---------------------------------------------------------------------------
// Signed publishing.

class TesselPublishSignedTest : public TesselPublishTest {
 protected:
  void SetUp() override { add("tessel_client_1.001", "the client"); }

  // Publishes with the first test key and the extra arguments.
  Outcome publish_signed(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--key", update_test_key("first.pem")};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(source());
    args.push_back(out());
    return publish(args);
  }

  // The published manifest's current signature line (for the clients'
  // manifest the second, the first being for launchers of the previous
  // release, which ask for no other), checked with independent tools
  // against the rest of the text and the public key, as fields.
  std::map<std::string, std::string> checked_signature(const std::string& manifest = kManifest) {
    const std::string text = inflated_manifest(out(), manifest);
    const bool previous_release = manifest == kManifest;
    EXPECT_EQ(previous_release, text.find("#tessel-signature v1 ") == 0);
    const size_t first_feed = previous_release ? text.find('\n') : std::string::npos;
    const size_t feed = text.find('\n', first_feed + 1);
    EXPECT_NE(std::string::npos, feed);
    const std::string line = text.substr(first_feed + 1, feed - first_feed - 1);
    std::map<std::string, std::string> fields = signature_fields(line);
    EXPECT_EQ("#tessel-signature", fields["#"]);
    EXPECT_EQ(0u, line.find("#tessel-signature v2 "));
    EXPECT_EQ(manifest, fields["manifest"]);
    dir_.write("content", text.substr(feed + 1));
    EXPECT_EQ(sha256sum_of(dir_.file("content")), fields["sha256"]);
    dir_.write("statement", "tessel manifest v2\nkey " + fields["key"] + "\nmanifest " + fields["manifest"] +
                                "\nserial " + fields["serial"] + "\nsigned " + fields["signed"] + "\nexpires " +
                                fields["expires"] + "\nsha256 " + fields["sha256"] + "\n");
    dir_.write("signature.b64", fields["sig"] + "\n");
    std::string output;
    EXPECT_EQ(0, run_command({"sh", "-c",
                              "base64 -d \"$0/signature.b64\" > \"$0/signature\" && "
                              "openssl pkey -in \"$1\" -pubout -out \"$0/public.pem\" && "
                              "openssl pkeyutl -verify -pubin -inkey \"$0/public.pem\" -rawin "
                              "-in \"$0/statement\" -sigfile \"$0/signature\"",
                              dir_.path(), update_test_key("first.pem")},
                             &output, true))
        << output;
    return fields;
  }
};

TEST_F(TesselPublishSignedTest, TheSignatureLineComesFirstAndTheSerialOnlyGrows) {
  Outcome run = publish_signed();
  ASSERT_EQ(0, run.status) << run.output;
  std::map<std::string, std::string> fields = checked_signature();
  EXPECT_EQ("1", fields["serial"]);
  const long long now = static_cast<long long>(time(nullptr));
  const long long expires = std::stoll(fields["expires"]);
  EXPECT_LE(now + 30 * 86400 - 600, expires);
  EXPECT_GE(now + 30 * 86400, expires);
  EXPECT_LE(now - 600, std::stoll(fields["signed"]));
  EXPECT_GE(now, std::stoll(fields["signed"]));
  EXPECT_EQ(sha256sum_of(source() + "/tessel_client_1.001") + "         10 tessel_client_1.001\n",
            read_file(dir_.file("content")));

  // Each run takes the next serial, or the one asked for when it is above.
  const struct {
    std::vector<std::string> extra;
    int status;
    const char* serial;  // in the manifest afterwards
  } runs[] = {
      {{}, 0, "2"},
      {{"--serial", "10", "--valid-days", "1"}, 0, "10"},
      {{"--serial", "10"}, 1, "10"},
      {{"--serial", "4"}, 1, "10"},
      {{}, 0, "11"},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.extra.empty() ? std::string("next") : r.extra[1]);
    const std::string before = inflated_manifest(out());
    run = publish_signed(r.extra);
    EXPECT_EQ(r.status, run.status) << run.output;
    fields = checked_signature();
    EXPECT_EQ(r.serial, fields["serial"]);
    if (r.status != 0) {
      EXPECT_EQ(before, inflated_manifest(out()));
      EXPECT_NE(std::string::npos, run.output.find("the serial must be above 10, the highest serial issued"))
          << run.output;
    }
    if (r.extra.size() > 2) {
      EXPECT_GE(static_cast<long long>(time(nullptr)) + 86400, std::stoll(fields["expires"]));
    }
  }

}

// An unsigned publication, a restored backup or a lost manifest never
// lowers the serial: the tool's record keeps the highest one issued, and an
// unsigned publication over a signed one needs the option that says so.
TEST_F(TesselPublishSignedTest, NoPublicationLowersTheSerial) {
  ASSERT_EQ(0, publish_signed({"--serial", "41"}).status);
  const std::string signed_manifest = read_file(out() + "/" + kManifest);
  Outcome run = publish({source(), out()});
  EXPECT_EQ(1, run.status);
  EXPECT_NE(std::string::npos, run.output.find("holds signed publications (serial 41)")) << run.output;
  EXPECT_EQ(signed_manifest, read_file(out() + "/" + kManifest));
  run = publish({"--replace-signed-with-unsigned", source(), out()});
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_EQ(0u, inflated_manifest(out()).find(sha256sum_of(source() + "/tessel_client_1.001")));
  EXPECT_EQ("41\n", read_file(out() + "/.tessel_publish serial"));
  ASSERT_EQ(0, publish_signed().status);
  EXPECT_EQ("42", checked_signature()["serial"]);
  // A lost manifest, then an old one restored.
  unlink((out() + "/" + kManifest).c_str());
  ASSERT_EQ(0, publish_signed().status);
  EXPECT_EQ("43", checked_signature()["serial"]);
  dir_.write("out/" + std::string(kManifest), signed_manifest);
  ASSERT_EQ(0, publish_signed().status);
  EXPECT_EQ("44", checked_signature()["serial"]);
  EXPECT_EQ("44\n", read_file(out() + "/.tessel_publish serial"));
  // The highest serial the tool issues ends the serials of a directory.
  ASSERT_EQ(0, publish_signed({"--serial", "9007199254740992"}).status);
  run = publish_signed();
  EXPECT_EQ(1, run.status);
  EXPECT_NE(std::string::npos, run.output.find("have reached 9007199254740992")) << run.output;
}

TEST_F(TesselPublishSignedTest, BadOptionsAndKeysAreRefusedBeforeAnythingIsWritten) {
  dir_.write("not_a_key.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"--valid-days", "0"}, 1, "--valid-days takes a whole number from 1 to 3650"},
      {{"--valid-days", "3651"}, 1, "--valid-days takes a whole number from 1 to 3650"},
      {{"--valid-days", "07"}, 1, "--valid-days takes"},
      {{"--serial", "0"}, 1, "--serial takes a whole number from 1 to 9007199254740992"},
      {{"--serial", "9007199254740993"}, 1, "--serial takes"},
      {{"--replace-signed-with-unsigned"}, 1, "does not go with --key"},
      {{"--serial", "-1"}, 1, "--serial takes"},
      {{"--serial", "9223372036854775808"}, 1, "--serial takes"},
      {{"--serial", "2x"}, 1, "--serial takes"},
      {{"--frobnicate", "1"}, 1, "unknown option '--frobnicate'"},
      {{"--patches", "101"}, 1, "--patches takes a whole number from 0 to 100"},
      {{"--patches", "-1"}, 1, "--patches takes"},
      {{"--key", ""}, 1, "--key needs a file name"},
      {{"--key", dir_.file("missing.pem")}, 2, "cannot read an Ed25519 private key"},
      {{"--key", update_test_key("first.pub")}, 2, "cannot read an Ed25519 private key"},
      {{"--key", dir_.file("not_a_key.pem")}, 2, "cannot read an Ed25519 private key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = c.args;
    if (args[0] != "--key") args.insert(args.begin(), {"--key", update_test_key("first.pem")});
    args.push_back(source());
    args.push_back(out());
    Outcome run = publish(args);
    EXPECT_EQ(c.status, run.status);
    EXPECT_NE(std::string::npos, run.output.find(c.message)) << run.output;
    EXPECT_FALSE(exists(out()));
  }
  // The numbers sign nothing without a key; an option needs its value.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--serial", "3", source(), out()}, {"--valid-days", "3", source(), out()}, {source(), out(), "--key"},
           {"--key"}}) {
    Outcome run = publish(args);
    EXPECT_EQ(1, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("usage: tessel_publish")) << run.output;
    EXPECT_FALSE(exists(out()));
  }
}

// The check sees a published tree as a launcher would: each alteration
// after publishing is one problem line and a refusing exit status.
TEST_F(TesselPublishSignedTest, TheCheckFindsWhatWasAlteredAfterPublishing) {
  add("tessel_client_1.002", "the next client");
  const std::string first_pub = update_test_key("first.pub");
  const std::string second_pub = update_test_key("second.pub");
  const std::string manifest_path = out() + "/" + kManifest;
  const struct {
    const char* what;
    std::function<void()> alter;
    std::string key_file;
    const char* problem;  // null: taken
  } cases[] = {
      {"as published", [] {}, first_pub, nullptr},
      {"file changed", [&] { dir_.write("out/tessel_client_1.001", "the cliEnt"); }, first_pub,
       "'tessel_client_1.001' differs from the manifest's SHA-256 digest"},
      {"file grown", [&] { dir_.write("out/tessel_client_1.002", "the next client!"); }, first_pub,
       "'tessel_client_1.002' has 16 bytes, the manifest lists 15"},
      {"file removed", [&] { unlink((out() + "/tessel_client_1.001").c_str()); }, first_pub,
       "'tessel_client_1.001' is listed but is no readable file"},
      {"key not trusted", [] {}, second_pub, "signed by a key this launcher does not trust"},
      {"manifest altered",
       [&] {
         std::string text = inflated_manifest(out());
         text.replace(text.rfind("tessel_client_1.001"), 19, "tessel_client_1.000");
         dir_.write("out/" + std::string(kManifest), compress_text(text));
         dir_.write("out/tessel_client_1.000", "the client");
       },
       first_pub, "altered after it was signed"},
      {"older manifest restored",
       [&] { dir_.write("out/.tessel_publish serial", "99\n"); }, first_pub, "below 99, the highest issued here"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(0, publish_signed().status);
    c.alter();
    Outcome run = publish({"--check", out(), "--public-key", c.key_file});
    EXPECT_EQ(c.problem ? 1 : 0, run.status) << run.output;
    if (c.problem) {
      EXPECT_NE(std::string::npos, run.output.find("problem: ")) << run.output;
      EXPECT_NE(std::string::npos, run.output.find(c.problem)) << run.output;
    } else {
      EXPECT_NE(std::string::npos, run.output.find("a launcher would take")) << run.output;
    }
    quen_test::remove_tree(out());
  }
  // A short validity is taken, with a warning; an expired one is not.
  ASSERT_EQ(0, publish_signed({"--valid-days", "3"}).status);
  Outcome run = publish({"--check", out(), "--public-key", first_pub});
  EXPECT_EQ(0, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("warning: the manifest expires in ")) << run.output;
}

// The serial already published must be read; a manifest that is not what
// this tool writes stops a signed publication rather than restarting the
// serials.
TEST_F(TesselPublishSignedTest, APublishedManifestThatCannotBeReadStopsSigning) {
  const struct {
    const char* name;
    std::string manifest;
  } cases[] = {
      {"malformed signature line", compress_text("#tessel-signature v1 key=00 serial=5\n")},
      {"corrupt gzip", compress_text("some text\n").substr(0, 12) + std::string(40, '\xff')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.write("out/" + std::string(kManifest), c.manifest);
    Outcome run = publish_signed();
    EXPECT_EQ(2, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("published manifest")) << run.output;
    EXPECT_EQ(c.manifest, read_file(out() + "/" + kManifest));
  }
}

// Launcher builds go into a manifest of their own beside the clients',
// signed for its own name with a serial of its own, and checked with it;
// neither publication touches the other's manifest or files.
TEST_F(TesselPublishSignedTest, LauncherBuildsArePublishedBesideTheClients) {
  ASSERT_EQ(0, publish_signed().status);
  ASSERT_EQ(0, publish_signed().status);  // the clients are at serial 2
  const std::string clients_manifest = read_file(out() + "/" + kManifest);
  const std::string launchers = dir_.file("launchers");
  dir_.write("launchers/tessel_launcher_1.097", "the next launcher");
  dir_.write("launchers/tessel_launcher_1.096", "the launcher");
  const std::vector<std::string> launcher_run = {"--launchers", "--key", update_test_key("first.pem"), launchers,
                                                 out()};
  Outcome run = publish(launcher_run);
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.output.find(kLauncherManifest)) << run.output;
  std::map<std::string, std::string> fields = checked_signature(kLauncherManifest);
  EXPECT_EQ("1", fields["serial"]);
  EXPECT_EQ(sha256sum_of(launchers + "/tessel_launcher_1.097") + "         17 tessel_launcher_1.097\n" +
                sha256sum_of(launchers + "/tessel_launcher_1.096") + "         12 tessel_launcher_1.096\n",
            read_file(dir_.file("content")));
  EXPECT_EQ("1\n", read_file(out() + "/.tessel_publish launcher serial"));
  EXPECT_EQ("2\n", read_file(out() + "/.tessel_publish serial"));
  EXPECT_EQ("the next launcher", read_file(out() + "/tessel_launcher_1.097"));
  ASSERT_EQ(0, publish(launcher_run).status);
  EXPECT_EQ("2", checked_signature(kLauncherManifest)["serial"]);
  EXPECT_EQ(clients_manifest, read_file(out() + "/" + kManifest));
  ASSERT_EQ(0, publish_signed().status);
  EXPECT_EQ("3", checked_signature()["serial"]);

  // A name the other manifest lists is refused, both ways, before writing.
  const std::map<std::string, std::string> before = snapshot(out());
  dir_.write("launchers/tessel_client_1.001", "not the client");
  run = publish(launcher_run);
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("refusing 'tessel_client_1.001': the client executables")) << run.output;
  unlink((launchers + "/tessel_client_1.001").c_str());
  add("tessel_launcher_1.096", "the launcher");
  run = publish_signed();
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("refusing 'tessel_launcher_1.096': the launcher builds")) << run.output;
  EXPECT_EQ(before, snapshot(out()));

  // The check takes both manifests, and finds a launcher build altered.
  run = publish({"--check", out(), "--public-key", update_test_key("first.pub")});
  EXPECT_EQ(0, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("checking the launcher builds")) << run.output;
  dir_.write("out/tessel_launcher_1.096", "the launcheR");
  run = publish({"--check", out(), "--public-key", update_test_key("first.pub")});
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("problem: 'tessel_launcher_1.096' differs")) << run.output;
}

// A launcher build becomes a folder of its name beside the launcher's own
// files in it, so the launcher's rule for a build's name is the tool's too;
// launcher builds get no patches; and the check finds a launcher manifest
// that launchers of the previous release would take for the clients'.
TEST_F(TesselPublishSignedTest, LauncherBuildsFollowTheBuildNameRuleWithoutPatches) {
  const std::string launchers = dir_.file("launchers");
  const std::vector<std::string> launcher_run = {"--launchers", "--key", update_test_key("first.pem"), launchers,
                                                 out()};
  dir_.write("launchers/launcher_trial.txt", "a build named as its trial record");
  Outcome run = publish(launcher_run);
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_NE(std::string::npos,
            run.output.find("refusing 'launcher_trial.txt': the launcher keeps this name for a file of its own"))
      << run.output;
  EXPECT_FALSE(exists(out()));
  unlink((launchers + "/launcher_trial.txt").c_str());

  run = publish({"--launchers", "--patches", "2", launchers, out()});
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("launcher builds are published without patches")) << run.output;

  const std::string v096 = quen_test::build_bytes(150000, 1);
  dir_.write("launchers/tessel_launcher_1.096", v096);
  ASSERT_EQ(0, publish(launcher_run).status);
  dir_.write("launchers/tessel_launcher_1.097", quen_test::next_build(v096, 2));
  ASSERT_EQ(0, publish(launcher_run).status);
  EXPECT_EQ(std::string::npos, inflated_manifest(out(), kLauncherManifest).find("#patch ")) << run.output;
  for (const auto& entry : snapshot(out())) EXPECT_NE(0u, entry.first.find("patch.")) << entry.first;

  // The check, as a launcher without keys, of launcher manifests written
  // by hand: one with a version 1 line, one listing a name of a build's
  // folder.
  ASSERT_EQ(0, publish_signed().status);
  const std::string launcher_manifest = out() + "/" + kLauncherManifest;
  const std::string digest = sha256sum_of(out() + "/tessel_launcher_1.096");
  const struct {
    std::string text;
    const char* problem;
  } cases[] = {
      {inflated_manifest(out()), "the manifest begins with a version 1 signature line"},
      {digest + "     150000 launcher_trial.txt\n",
       "'launcher_trial.txt' is a name a launcher refuses there: the launcher keeps this name for a file of its own"},
  };
  for (const auto& c : cases) {
    dir_.write("out/" + std::string(kLauncherManifest), compress_text(c.text));
    run = publish({"--check", out()});
    EXPECT_EQ(1, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(std::string("problem: ") + c.problem)) << run.output;
  }
}

// ---------------------------------------------------------------------------
// Patches.

class TesselPublishPatchTest : public TesselPublishSignedTest {
 protected:
  void SetUp() override {}

  // The patch lines of the published manifest, as their five fields, after
  // the signature line and every entry.
  std::vector<std::vector<std::string>> patch_lines() {
    std::vector<std::vector<std::string>> lines;
    std::istringstream text(inflated_manifest(out()));
    std::string line;
    bool entries_seen = false;
    while (std::getline(text, line)) {
      if (line.compare(0, 7, "#patch ") != 0) {
        EXPECT_TRUE(lines.empty()) << "entry after a patch line: " << line;
        entries_seen = entries_seen || line[0] != '#';
        continue;
      }
      EXPECT_TRUE(entries_seen);
      std::istringstream words(line.substr(7));
      std::vector<std::string> fields;
      for (std::string word; words >> word;) fields.push_back(word);
      EXPECT_EQ(5u, fields.size()) << line;
      lines.push_back(fields);
    }
    return lines;
  }

  // Checks each patch line against its files with independent tools (the
  // patch's size and digest, and zstd turning the old file into the new
  // one) and returns "<old name> -> <new name>" for each.
  std::vector<std::string> checked_patches() {
    std::map<std::string, std::string> name_of;  // digest -> published name
    for (const auto& entry : snapshot(out())) {
      if (entry.first != kManifest) name_of[sha256sum_of(out() + "/" + entry.first)] = entry.first;
    }
    std::vector<std::string> patches;
    for (const std::vector<std::string>& f : patch_lines()) {
      if (f.size() != 5) continue;
      const std::string patch_path = out() + "/" + f[4];
      EXPECT_EQ("patch." + f[0] + "." + sha256sum_of(out() + "/" + f[1]), f[4]);
      EXPECT_EQ(f[2], sha256sum_of(patch_path));
      EXPECT_EQ(f[3], std::to_string(read_file(patch_path).size()));
      EXPECT_LE(read_file(patch_path).size() * 2, read_file(out() + "/" + f[1]).size());
      std::string output;
      EXPECT_EQ(0, run_command({"zstd", "-q", "-d", "-f", "--patch-from=" + out() + "/" + name_of[f[0]], patch_path,
                                "-o", dir_.file("patched")},
                               &output, true))
          << output;
      EXPECT_TRUE(read_file(dir_.file("patched")) == read_file(out() + "/" + f[1])) << f[4];
      patches.push_back(name_of[f[0]] + " -> " + f[1]);
    }
    return patches;
  }

  // The names of the patch files in out().
  std::vector<std::string> patch_files() {
    std::vector<std::string> names;
    for (const auto& entry : snapshot(out())) {
      if (entry.first.compare(0, 6, "patch.") == 0) names.push_back(entry.first);
    }
    return names;
  }
};

// Each kind's newest client is patched from the newest previous versions of
// its kind that launchers may hold (listed before, still in OUT_DIR); a
// first publication has none, a patch over half the file is left out, and
// patches nobody advertises any more are removed.
TEST_F(TesselPublishPatchTest, PatchesTheNewestOfEachKindFromItsPreviousVersions) {
  const std::string v094 = quen_test::build_bytes(150000, 1);
  const std::string v095 = quen_test::next_build(v094, 2), v096 = quen_test::next_build(v095, 3);
  const std::string beta096 = quen_test::next_build(v096, 4);
  add("tessel_client_1.094", v094);
  add("tessel_client_1.095", v095);
  add("tessel_client_1.096", v096);
  add("tessel_client_beta_1.096", beta096);
  Outcome run = publish({source(), out()});
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_EQ(std::vector<std::string>{}, checked_patches());

  add("tessel_client_1.097", quen_test::next_build(v096, 5));
  add("tessel_client_beta_1.097", quen_test::next_build(beta096, 6));
  run = publish_signed({"--patches", "2"});
  ASSERT_EQ(0, run.status) << run.output;
  checked_signature();
  EXPECT_EQ((std::vector<std::string>{"tessel_client_1.096 -> tessel_client_1.097",
                                      "tessel_client_1.095 -> tessel_client_1.097",
                                      "tessel_client_beta_1.096 -> tessel_client_beta_1.097"}),
            checked_patches());
  EXPECT_EQ(3u, patch_files().size());

  // A release unlike the one before: no patch pays; the beta's stay, the
  // same file as before.
  const std::string beta_patch_path = out() + "/" + patch_lines().back()[4];
  struct stat beta_patch;
  ASSERT_EQ(0, stat(beta_patch_path.c_str(), &beta_patch)) << beta_patch_path;
  add("tessel_client_1.098", quen_test::build_bytes(150000, 9));
  run = publish_signed();
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("over half the file")) << run.output;
  EXPECT_EQ((std::vector<std::string>{"tessel_client_beta_1.096 -> tessel_client_beta_1.097"}), checked_patches());
  EXPECT_EQ(1u, patch_files().size());
  struct stat kept;
  ASSERT_EQ(0, stat(beta_patch_path.c_str(), &kept)) << beta_patch_path;
  EXPECT_EQ(beta_patch.st_ino, kept.st_ino);

  run = publish_signed({"--patches", "0"});
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_EQ(std::vector<std::string>{}, checked_patches());
  EXPECT_EQ(std::vector<std::string>{}, patch_files());
}

// A client may not take a patch file's name, so no launcher takes a patch
// for a client.
TEST_F(TesselPublishPatchTest, RefusesAClientNamedLikeAPatch) {
  add("patch.tessel_client_1.097", "x");
  Outcome run = publish({source(), out()});
  EXPECT_EQ(1, run.status);
  EXPECT_NE(std::string::npos, run.output.find("the name is kept for patch files")) << run.output;
  EXPECT_FALSE(exists(out()));
}

// ---------------------------------------------------------------------------
// Releases: withdrawn and staged.

class TesselPublishReleaseTest : public TesselPublishSignedTest {
 protected:
  void SetUp() override {
    for (const char* name : {"tessel_client_1.096", "tessel_client_1.097", "tessel_client_1.098",
                             "tessel_client_beta_1.001"}) {
      add(name, std::string("bytes of ") + name);
    }
  }

  // The names the published manifest lists, in order, after checking its
  // signature (which covers the release lines).
  std::vector<std::string> listed() {
    checked_signature();
    std::vector<std::string> names;
    std::istringstream text(read_file(dir_.file("content")));
    for (std::string line; std::getline(text, line);) {
      if (line[0] != '#') names.push_back(line.substr(line.rfind(' ') + 1));
    }
    return names;
  }

  // The release lines of the published manifest, after every entry.
  std::string release_lines() {
    std::string lines;
    bool entries_over = false;
    std::istringstream text(inflated_manifest(out()));
    for (std::string line; std::getline(text, line);) {
      const bool release = line.compare(0, 9, "#rollout ") == 0 || line.compare(0, 11, "#withdrawn ") == 0;
      if (release) lines += line + "\n";
      EXPECT_FALSE(entries_over && !release) << "after a release line: " << line;
      entries_over = entries_over || release;
    }
    return lines;
  }
};

// A withdrawn release is neither copied nor listed, and stays withdrawn in
// later publications until it is restored; names come one by one or from
// a file.
TEST_F(TesselPublishReleaseTest, AWithdrawnReleaseStaysOutUntilRestored) {
  const std::vector<std::string> all = {"tessel_client_beta_1.001", "tessel_client_1.098", "tessel_client_1.097",
                                        "tessel_client_1.096"};
  ASSERT_EQ(0, publish_signed({"--withdraw", "tessel_client_1.098"}).status);
  EXPECT_EQ((std::vector<std::string>{"tessel_client_beta_1.001", "tessel_client_1.097", "tessel_client_1.096"}),
            listed());
  EXPECT_FALSE(exists(out() + "/tessel_client_1.098"));
  EXPECT_EQ("#withdrawn tessel_client_1.098\n", release_lines());

  Outcome run = publish_signed();
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("withdrawn: 'tessel_client_1.098'")) << run.output;
  EXPECT_EQ("#withdrawn tessel_client_1.098\n", release_lines());

  dir_.write("names", "# pulled on Tuesday\r\n\ntessel_client_1.097\r\n");
  ASSERT_EQ(0, publish_signed({"--withdraw-file", dir_.file("names")}).status);
  EXPECT_EQ((std::vector<std::string>{"tessel_client_beta_1.001", "tessel_client_1.096"}), listed());
  EXPECT_EQ("#withdrawn tessel_client_1.097\n#withdrawn tessel_client_1.098\n", release_lines());

  run = publish_signed({"--restore", "tessel_client_1.098", "--restore", "tessel_client_1.097"});
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("restored 'tessel_client_1.098'")) << run.output;
  EXPECT_EQ(all, listed());
  EXPECT_EQ("", release_lines());
}

// What cannot be withdrawn, or asked, is refused before anything is
// written: the last client of a kind, a name no client may have, a file of
// names that cannot be read, release options for launcher builds.
TEST_F(TesselPublishReleaseTest, RefusesWhatWouldLeaveAKindWithoutAClient) {
  ASSERT_EQ(0, publish_signed({"--withdraw", "tessel_client_1.096"}).status);
  const std::map<std::string, std::string> before = snapshot(out());
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"--withdraw", "tessel_client_1.097", "--withdraw", "tessel_client_1.098"},
       1,
       "refusing to withdraw 'tessel_client_1.098': no other plain client would be left"},
      {{"--withdraw", "tessel_client_beta_1.001"}, 1, "no other beta client would be left"},
      {{"--withdraw", "../tessel_client_1.097"}, 1, "cannot withdraw '../tessel_client_1.097'"},
      {{"--restore", "#x"}, 1, "cannot restore '#x'"},
      {{"--withdraw-file", "/nonexistent/names"}, 2, "cannot read the names to withdraw from '/nonexistent/names'"},
      {{"--rollout-days", "31"}, 1, "--rollout-days takes a whole number from 0 to 30"},
      {{"--launchers", "--rollout-days", "3"}, 1, "are for clients"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    Outcome run = publish_signed(c.args);
    EXPECT_EQ(c.status, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(c.says)) << run.output;
    EXPECT_EQ(before, snapshot(out()));
  }
}

// --rollout-days stages the newest plain client from the signing time; the
// roll-out goes on in later publications with its start until it is over
// or ended, and a client everyone has been offered is not staged again.
TEST_F(TesselPublishReleaseTest, StagesTheNewestPlainClientAndCarriesItsRollOutOn) {
  unlink((source() + "/tessel_client_1.098").c_str());
  ASSERT_EQ(0, publish_signed().status);
  add("tessel_client_1.098", "the new client");
  add("tessel_client_beta_1.002", "the new beta");
  Outcome run = publish_signed({"--rollout-days", "3"});
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("rolling out 'tessel_client_1.098' over 3 days: step 1 of 3 now"))
      << run.output;
  const std::string lines = release_lines();
  const std::string mark = "#rollout tessel_client_1.098 ";
  ASSERT_EQ(0u, lines.find(mark)) << lines;
  const std::string start = lines.substr(mark.size(), lines.find(' ', mark.size()) - mark.size());
  EXPECT_EQ(mark + start + " 3\n", lines);
  const long long signed_at = std::stoll(checked_signature()["signed"]);
  EXPECT_LE(std::stoll(start), signed_at);
  EXPECT_GE(std::stoll(start), signed_at - 600);

  ASSERT_EQ(0, publish_signed().status);
  EXPECT_EQ(lines, release_lines());
  ASSERT_EQ(0, publish_signed({"--rollout-days", "5"}).status);
  EXPECT_EQ(mark + start + " 5\n", release_lines());
  add("tessel_client_1.099", "the next client");
  ASSERT_EQ(0, publish_signed({"--rollout-days", "2"}).status);
  const std::string both = release_lines();
  EXPECT_EQ(0u, both.find("#rollout tessel_client_1.098 " + start + " 5\n#rollout tessel_client_1.099 ")) << both;

  ASSERT_EQ(0, publish_signed({"--rollout-days", "0"}).status);
  EXPECT_EQ("", release_lines());
  run = publish_signed({"--rollout-days", "3"});
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("'tessel_client_1.099' was published before without a roll-out"))
      << run.output;
  EXPECT_EQ("", release_lines());

  // A roll-out whose last step has come is over: its line goes.
  const long long now = static_cast<long long>(time(nullptr));
  std::string text = inflated_manifest(out());
  text = text.substr(text.find('\n', text.find('\n') + 1) + 1);
  dir_.write("out/" + std::string(kManifest),
             compress_text(text + "#rollout tessel_client_1.099 " + std::to_string(now - 3 * 86400) + " 3\n" +
                           "#rollout tessel_client_1.098 " + std::to_string(now - 86400) + " 3\n"));
  ASSERT_EQ(0, publish_signed().status);
  EXPECT_EQ("#rollout tessel_client_1.098 " + std::to_string(now - 86400) + " 3\n", release_lines());
}

// The check shows the roll-outs, the step each is at and when it ends, and
// the withdrawn names; it warns of what launchers would not read as meant.
TEST_F(TesselPublishReleaseTest, TheCheckShowsRollOutsAndWithdrawnNames) {
  ASSERT_EQ(0, publish_signed({"--withdraw", "tessel_client_1.096"}).status);
  const std::string text = inflated_manifest(out());
  const long long now = static_cast<long long>(time(nullptr));
  dir_.write("out/" + std::string(kManifest),
             compress_text(text.substr(text.find('\n', text.find('\n') + 1) + 1) +
                           "#rollout tessel_client_1.098 " + std::to_string(now - 86400 - 60) + " 3\n" +
                           "#rollout tessel_client_1.097 " + std::to_string(now - 3 * 86400) + " 2\n" +
                           "#withdrawn tessel_client_1.097\n#rollout tessel_client_1.098 soon 3\n"));
  Outcome run = publish({"--check", out()});
  EXPECT_EQ(0, run.status) << run.output;
  for (const char* line : {
           "roll-out: 'tessel_client_1.098' at step 2 of 3 since ",
           "roll-out: 'tessel_client_1.097' has reached every player since ",
           "withdrawn: 'tessel_client_1.096'\n",
           "withdrawn: 'tessel_client_1.097'\nwarning: 'tessel_client_1.097' is withdrawn but listed",
           "warning: launchers leave out a release line they cannot read: #rollout\\x20tessel_client_1.098",
       }) {
    EXPECT_NE(std::string::npos, run.output.find(line)) << line << "\n" << run.output;
  }
}

}  // namespace
