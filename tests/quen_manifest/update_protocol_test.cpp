#include "quen_manifest/update_protocol.h"

#include <gtest/gtest.h>

namespace {

// The names no published file may have: the manifest's own and the files
// the launcher keeps beside the executables (the writability probe's test
// file among them), in any letter case, and every
// download's temporary file and the download kept in part with its info
// file, and the patch files; near misses are ordinary.
TEST(UpdateProtocolTest, ReservedNames) {
  struct Case {
    const char* name;
    int reserved;
  } cases[] = {
      {"manifest_macos_executables.txt.gz", 1},
      {"MANIFEST_macos_launcher.txt.gz", 1},
      {"update_manifest.lst", 1},
      {"update_manifest.lst.tmp", 1},
      {"download.tmp", 1},
      {"lock.tmp", 1},
      {"download.tmp.k3j9x0qa", 1},
      {"download.tmp.", 1},
      {"download.partial", 1},
      {"download.partial.info", 1},
      {"Download.Partial.Info.tmp", 1},
      {"Download.tmp", 1},
      {"UPDATE_MANIFEST.LST", 1},
      {"patch.0123abcd.4567ef89", 1},
      {"Patch.x", 1},
      {"xx-rw-test.qqq", 1},
      {"XX-RW-Test.QQQ", 1},
      {"tessel_client_1.096", 0},
      {"update_manifest.lst.old", 0},
      {"download.tmpx", 0},
      {"download.tm", 0},
      {"download.partialx", 0},
      {"xdownload.tmp.1", 0},
      {"lock.tmp ", 0},
      {"patch", 0},
      {"patches.1", 0},
      {"tessel_client_patch.1", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.reserved, update_is_reserved_name(c.name)) << "'" << c.name << "'";
}

TEST(UpdateProtocolTest, BetaBuildsHoldBeta) {
  struct Case {
    const char* name;
    int beta;
  } cases[] = {{"tessel_client_beta_1.097", 1}, {"beta", 1}, {"client-betatest", 1},
               {"tessel_client_1.097", 0}, {"tessel_client_Beta", 0}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(c.beta, update_is_beta_name(c.name)) << c.name;
}

}  // namespace
