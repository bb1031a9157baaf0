// Whole-program tests of hostile names from the update server and of links
// planted in the launcher's own directory.
//
// The real launcher runs on the harness of tests/support/launcher_harness.h
// with a good client installed. The server offers a newer client beside a
// remote list the test writes: entries named like the launcher's own files,
// carriage returns inside a name or at the line ends. Links planted at the
// download temporaries' names and at bootname.txt point at files outside
// the configuration directory. Each case asserts the client that boots and
// that nothing outside the configuration directory changed.

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/gzip_text.h"
#include "tests/support/launcher_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_order.h"
#include "tests/support/tool_program.h"

namespace {

using quen_test::ChildProcess;
using quen_test::read_file;
using quen_test::run_command;
using quen_test::write_file;

const char kInstalled[] = "tessel_client_1.096";
const char kOffered[] = "tessel_client_1.097";

// Every entry below a directory, by path: its kind and contents (a link's
// target). Filled by nftw, which is given no user pointer.
std::map<std::string, std::string>* walked = nullptr;

int walk_entry(const char* path, const struct stat* info, int, struct FTW*) {
  std::string what = "other";
  if (S_ISREG(info->st_mode)) what = "file:" + read_file(path);
  if (S_ISDIR(info->st_mode)) what = "directory";
  if (S_ISLNK(info->st_mode)) {
    char target[4096];
    ssize_t length = readlink(path, target, sizeof target);
    what = "link:" + std::string(target, length > 0 ? static_cast<size_t>(length) : 0);
  }
  (*walked)[path] = what;
  return 0;
}

class UpdateNamesTest : public quen_test::LauncherHarness {
 protected:
  // The test's files outside the configuration directory, the files the
  // harness itself writes there (client record, launcher output) left out.
  std::map<std::string, std::string> outside() const {
    std::map<std::string, std::string> entries;
    walked = &entries;
    nftw(dir().path().c_str(), walk_entry, 16, FTW_PHYS);
    walked = nullptr;
    const std::string configuration = config("");
    std::map<std::string, std::string> kept;
    for (const auto& entry : entries) {
      const std::string& path = entry.first;
      if (path.compare(0, configuration.size(), configuration) == 0) continue;
      if (path == record_path() || path.find("/launcher_output_") != std::string::npos) continue;
      kept.insert(entry);
    }
    return kept;
  }

  // The published remote list, inflated.
  std::string published_list() const {
    std::string text;
    EXPECT_EQ(0, run_command({"gzip", "-dc", published(quen_test::kRemoteListName)}, &text));
    return text;
  }

  // Replaces the served remote list with text, compressed.
  void serve_list(const std::string& text) {
    ASSERT_TRUE(write_file(published(quen_test::kRemoteListName), quen_test::compress_text(text)));
  }

  // The manifest line of the offered client, with line_end after its name.
  std::string offered_line(const std::string& name, const std::string& line_end = "\n") const {
    quen_test::ManifestEntry entry = published_entry(kOffered);
    return entry.hash + " " + std::to_string(entry.size) + " " + name + line_end;
  }

  // Runs the launcher to its end and checks that it booted the client
  // booted and changed nothing outside the configuration directory.
  void run_expecting(const std::string& booted) {
    const std::map<std::string, std::string> before = outside();
    ChildProcess launcher;
    start(&launcher);
    const pid_t pid = launcher.pid();
    EXPECT_EQ(0, wait_exit(&launcher));
    EXPECT_TRUE(client_booted(pid, booted));
    EXPECT_EQ(before, outside());
  }

  // The names in the executables directory that begin with prefix.
  std::vector<std::string> executables_beginning(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& name : quen_test::directory_names(config("executables"))) {
      if (name.compare(0, prefix.size(), prefix) == 0) found.push_back(name);
    }
    return found;
  }

  int homes_ = 0;
};

// A list naming one of the launcher's own files is refused as a whole: the
// installed client boots, and the launcher's file is left as it was.
TEST_F(UpdateNamesTest, ReservedNamesFromTheServerAreRefused) {
  publish({kOffered});
  serve();
  for (const char* reserved : {"update_manifest.lst", "update_manifest.lst.tmp", "download.tmp",
                               "download.tmp.k3j9x0qa", "lock.tmp", "LOCK.TMP",
                               "manifest_macos_executables.txt.gz"}) {
    SCOPED_TRACE(reserved);
    use_home("home_" + std::to_string(++homes_));
    install({kInstalled});
    const std::string offered = read_file(published(kOffered));
    if (std::string(reserved) != quen_test::kRemoteListName) {
      ASSERT_TRUE(write_file(published(reserved), offered));
    }
    serve_list(offered_line(reserved) + offered_line(kOffered));
    const std::string manifest_before = read_file(config("executables/update_manifest.lst"));

    run_expecting(kInstalled);
    EXPECT_FALSE(quen_test::path_exists(executable(kOffered)));
    EXPECT_NE(offered, read_file(executable(reserved)));
    EXPECT_EQ(manifest_before, read_file(config("executables/update_manifest.lst")));
    EXPECT_EQ(std::vector<std::string>{}, executables_beginning("download.tmp"));
    EXPECT_TRUE(quen_test::contains(log(),
                                    "Syntax error in downloaded data - unsafe file name (the launcher keeps this name "
                                    "for a file of its own) for line:\n"));
  }
}

TEST_F(UpdateNamesTest, CarriageReturnsOnlyEndLines) {
  publish({kOffered});
  serve();
  struct Case {
    const char* what;
    bool crlf;             // the whole list with CR LF line ends
    const char* booted;
  } cases[] = {
      {"CR LF line ends", true, kOffered},
      {"a CR inside a name", false, kInstalled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use_home("home_" + std::to_string(++homes_));
    install({kInstalled});
    if (c.crlf) {
      std::string text;
      for (char ch : published_list()) text += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
      serve_list(text);
    } else {
      serve_list(offered_line(std::string(kOffered) + "\rx") + offered_line(kOffered));
    }

    run_expecting(c.booted);
    // No name of the executables directory holds a CR.
    for (const std::string& name : quen_test::directory_names(config("executables"))) {
      EXPECT_EQ(std::string::npos, name.find('\r')) << name;
    }
    if (std::string(c.booted) == kOffered) {
      EXPECT_EQ(read_file(published(kOffered)), read_file(executable(kOffered)));
    }
  }
}

// Links at the names the launcher writes point outside its directory: the
// files they point at stay as they were, and the right client boots.
TEST_F(UpdateNamesTest, PlantedLinksAreNeverWrittenThrough) {
  const std::string victim = dir().write("victim/precious.txt", "precious\n");
  struct Case {
    const char* what;
    std::vector<std::string> links;  // relative to the configuration directory
  } cases[] = {
      {"download temporaries",
       {"executables/download.tmp", "executables/download.tmp.k3j9x0qa", "executables/download.tmp.00000000"}},
      {"crash-detect file", {"bootname.txt"}},
  };
  publish({kOffered});
  serve();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use_home("home_" + std::to_string(++homes_));
    install({kInstalled});
    for (const std::string& link : c.links) ASSERT_EQ(0, symlink(victim.c_str(), config(link).c_str())) << link;

    run_expecting(kOffered);
    EXPECT_EQ("precious\n", read_file(victim));
    EXPECT_EQ(read_file(published(kOffered)), read_file(executable(kOffered)));
    EXPECT_EQ(std::vector<std::string>{}, executables_beginning("download.tmp"));
    struct stat info;
    ASSERT_EQ(0, lstat(config("bootname.txt").c_str(), &info));
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "bootname.txt is written as a file of its own";
    EXPECT_EQ(std::string(kOffered) + "\n", read_file(config("bootname.txt")));
  }
}

}  // namespace
