// The download kept in part: kept for one entry, taken again only for that
// entry and only when both files are what keep left; anything else found
// at their names is removed without being followed or waited on.

#include "quen_updater/quen_partial_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quen_core/quen_string.h"
#include "tests/support/given_entry.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::Given;
using quen_test::read_file;
using quen_test::TempDir;
using quen_test::write_file;

// kOtherDigest differs from kDigest in its first character only, so the "another digest" case is
// refused on the hash text alone while name and size still match.
const char kDigest[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const char kOtherDigest[] = "aa7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// The quotes belong to the validator's text; the info file stores it unchanged, quotes included,
// as the expected info text below shows.
const char kValidator[] = "\"6571d5a3-100\"";
const char kKept[] = "first bytes";

// Rewinds to offset 0 before reading, so the result does not depend on where open_for left the
// descriptor; reads 256-byte blocks until read returns 0 or -1, and a read error just ends the
// text early.
std::string read_descriptor(int fd) {
  std::string text;
  char block[256];
  ssize_t n;
  lseek(fd, 0, SEEK_SET);
  while ((n = read(fd, block, sizeof block)) > 0) text.append(block, static_cast<size_t>(n));
  return text;
}

class PartialDownloadTest : public ::testing::Test {
 protected:
  // Only the data path is given; the tests expect the info file beside it, with ".info" appended
  // to that name.
  void SetUp() override { partial_.set_path(data().c_str()); }

  std::string data() const { return dir_.file("download.partial"); }
  std::string info() const { return dir_.file("download.partial.info"); }

  // A private file in the directory, as a download's temporary file is.
  std::string download(const std::string& contents) {
    // Each call rewrites the same fixed name, so at most one download file is in the directory at
    // a time.
    std::string path = dir_.write("download.tmp.abcdefgh", contents);
    // Mode 0600 is what open_for requires of the kept data; the "data readable by others" case is
    // refused.
    chmod(path.c_str(), 0600);
    return path;
  }

  // Keeps kKept for the client entry.
  void keep() { ASSERT_EQ(1, partial_.keep(download(kKept).c_str(), client_.entry, kValidator)); }

  // Names of the directory's entries, used to show which files keep created, moved or removed.
  std::vector<std::string> names() const { return quen_test::directory_names(dir_.path()); }

  TempDir dir_;
  quen_partial_download partial_;
  // The entry that keep() stores: name, hash text and a size of 100 bytes.
  Given client_{"tessel_client_1.096", kDigest, 100};
};

TEST_F(PartialDownloadTest, KeptBytesAreTakenAgainForTheirEntry) {
  keep();
  // The temporary file is gone: keep moved it to the data name rather than copying it.
  EXPECT_EQ(std::vector<std::string>({"download.partial", "download.partial.info"}), names());
  // One "key value" line each for name, size, hash and validator, each ending in a line feed.
  EXPECT_EQ(std::string("name tessel_client_1.096\nsize 100\nhash ") + kDigest + "\nvalidator " + kValidator + "\n",
            read_file(info()));
  struct stat status;
  ASSERT_EQ(0, lstat(info().c_str(), &status));
  // Masking with 07777 drops the file-type bits so only the permission bits are compared.
  EXPECT_EQ(0600u, status.st_mode & 07777);

  Buffer validator;
  int fd = partial_.open_for(client_.entry, &validator);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(kKept, read_descriptor(fd));
  EXPECT_STREQ(kValidator, validator.text);
  close(fd);

  // Kept again in place, after a response with a new validator.
  ASSERT_EQ(1, partial_.keep(data().c_str(), client_.entry, "\"new\""));
  // The keep just above took the data file as its own source and still returned 1; open_for now
  // returns that keep's validator, so the info was rewritten while the data stayed put.
  fd = partial_.open_for(client_.entry, &validator);
  ASSERT_GE(fd, 0);
  EXPECT_STREQ("\"new\"", validator.text);
  close(fd);

  // done removes only the info file; data left without its info is not taken again, as the "no
  // info file" case below shows.
  partial_.done();
  EXPECT_EQ(std::vector<std::string>({"download.partial"}), names());
}

// Whatever differs from what keep left for the entry asked for, nothing is
// taken and both names are cleared; a file a link points at is untouched.
TEST_F(PartialDownloadTest, AnythingButTheKeptBytesOfTheEntryIsRemoved) {
  // Each of these three differs from client_ in one field only: name, digest or size.
  Given other_name{"tessel_client_1.097", kDigest, 100};
  Given other_digest{"tessel_client_1.096", kOtherDigest, 100};
  Given other_size{"tessel_client_1.096", kDigest, 101};
  // Target for the planted links; it must still read "precious" after every case, so nothing was
  // written through a link.
  const std::string victim = dir_.write("victim", "precious");
  struct Case {
    const char* name;
    const Given& asked;
    std::function<void()> spoil;
  };
  // Removes whatever is at the path and makes something else there; a failed ASSERT inside returns
  // from the lambda only, and the case goes on marked as failed.
  auto replace = [](const std::string& path, const std::function<int(const char*)>& make) {
    unlink(path.c_str());
    ASSERT_EQ(0, make(path.c_str()));
  };
  const Case cases[] = {
      {"another entry", other_name, [] {}},
      {"another digest", other_digest, [] {}},
      {"another size", other_size, [] {}},
      {"data as long as the entry", client_,
       [&] {
         // kKept is 11 bytes; 89 more make 100, the entry's full size, which open_for refuses to
         // take as kept bytes.
         int fd = open(data().c_str(), O_WRONLY | O_APPEND);
         ASSERT_EQ(89, write(fd, std::string(89, 'x').data(), 89));
         close(fd);
       }},
      {"no info file", client_, [&] { unlink(info().c_str()); }},
      {"no data file", client_, [&] { unlink(data().c_str()); }},
      {"empty data file", client_, [&] { ASSERT_EQ(0, truncate(data().c_str(), 0)); }},
      {"info cut short", client_,
       [&] { ASSERT_TRUE(write_file(info(), read_file(info()).substr(0, 60))); }},
      {"info with a line more", client_,
       [&] { ASSERT_TRUE(write_file(info(), read_file(info()) + "extra 1\n")); }},
      {"info with a NUL byte", client_,
       [&] {
         std::string text = read_file(info());
         // Index 5 is the first character of the entry name after "name ", so the length stays the
         // same and only the NUL byte differs.
         text[5] = '\0';
         ASSERT_TRUE(write_file(info(), text));
       }},
      {"data readable by others", client_, [&] { chmod(data().c_str(), 0644); }},
      {"data with a second name", client_,
       [&] { ASSERT_EQ(0, link(data().c_str(), dir_.file("other").c_str())); }},
      {"link planted at the data file", client_,
       [&] {
         replace(data(), [&](const char* p) { return symlink(victim.c_str(), p); });
       }},
      {"link planted at the info file", client_,
       [&] {
         // The copy holds the exact info text, so only the link itself can be the reason for
         // refusal.
         std::string copy = dir_.write("info copy", read_file(info()));
         replace(info(), [&](const char* p) { return symlink(copy.c_str(), p); });
       }},
      {"pipe at the data file", client_,
       [&] { replace(data(), [](const char* p) { return mkfifo(p, 0600); }); }},
      {"pipe at the info file", client_,
       [&] { replace(info(), [](const char* p) { return mkfifo(p, 0600); }); }},
  };
  // The victim gets the same private mode as kept data, so its mode alone gives open_for no reason
  // to refuse.
  chmod(victim.c_str(), 0600);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case keeps afresh; this works because the case before left neither name behind.
    keep();
    c.spoil();
    Buffer validator;
    EXPECT_EQ(-1, partial_.open_for(c.asked.entry, &validator));
    struct stat status;
    // lstat rather than stat, so a planted link, even a dangling one, still counts as present.
    EXPECT_NE(0, lstat(data().c_str(), &status));
    EXPECT_NE(0, lstat(info().c_str(), &status));
    EXPECT_EQ("precious", read_file(victim));
    // Clears the second name made by "data with a second name"; in the other cases there is
    // nothing to unlink.
    unlink(dir_.file("other").c_str());
  }
}

// keep writes nothing through a link planted at either name, and keeps
// nothing a digest will not check or an If-Range cannot carry.
TEST_F(PartialDownloadTest, KeepReplacesPlantedLinksAndRefusesBytesItCannotVouchFor) {
  const std::string victim = dir_.write("victim", "precious");
  // Both names start as links to the victim, before anything has been kept.
  ASSERT_EQ(0, symlink(victim.c_str(), data().c_str()));
  ASSERT_EQ(0, symlink(victim.c_str(), info().c_str()));
  keep();
  EXPECT_EQ("precious", read_file(victim));
  EXPECT_EQ(kKept, read_file(data()));
  struct stat status;
  ASSERT_EQ(0, lstat(data().c_str(), &status));
  // lstat shows the data name is now a regular file, so keep replaced the link instead of writing
  // through it.
  EXPECT_TRUE(S_ISREG(status.st_mode));

  // A hash of 20 characters rather than the 64 hex digits of kDigest.
  Given token{"tessel_client_1.096", "0123456789abcdef0123", 100};
  struct Case {
    const char* name;
    const mzu_file_manifest_entry& entry;
    const char* validator;
  } cases[] = {
      {"hash text that is no digest", token.entry, kValidator},
      {"no validator", client_.entry, ""},
      {"validator with a line feed", client_.entry, "\"a\"\nname x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string from = download(kKept);
    // Each refused keep returns 0.
    EXPECT_EQ(0, partial_.keep(from.c_str(), c.entry, c.validator));
    // A refused keep leaves the download file where it is and removes the pair kept earlier in
    // this test.
    EXPECT_EQ(std::vector<std::string>({"download.tmp.abcdefgh", "victim"}), names());
  }
}

}  // namespace
