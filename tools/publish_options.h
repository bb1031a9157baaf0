// The publishing tool's command line.
//
//   tessel_publish [--launchers | --patches N] [--key PRIVATE [--valid-days N] [--serial N]] SOURCE_DIR OUT_DIR
//   tessel_publish [--launchers | --patches N] --replace-signed-with-unsigned SOURCE_DIR OUT_DIR
//   tessel_publish --check OUT_DIR [--public-key FILE]
// with, for clients, any of [--rollout-days N] [--withdraw NAME]
// [--withdraw-file FILE] [--restore NAME] before the directories.
//
// Options come before the two directories, each but the flags followed by
// its value as the next argument. --patches (0 to kPublishMostPatches, 0:
// no patches; kPublishDefaultPatches when not given) is how many previous
// versions of each kind are patched (tools/publish_patches.h). Launcher
// builds get no patches (0, and --patches is refused with --launchers):
// a launcher keeps its builds in folders of their own, where no patch of
// its update run looks for a base, and the build a player installed is
// not a file of the player's, so a patch would only cost the publication
// its time and the server its space.
// --valid-days (1 to kPublishMostValidDays, 30 when not given) and
// --serial (1 to kPublishMostSerial, 0 when not given: one above the
// serial already published) need --key, which
// --replace-signed-with-unsigned excludes. --check takes the directory as
// its value and --public-key, in either order. --launchers publishes the
// launcher builds of SOURCE_DIR instead of client executables
// (tools/publish_target.h). --rollout-days (0 to
// update_rollout_most_days) and --withdraw, --withdraw-file and --restore
// (each as often as needed) say what becomes of the clients' releases
// (tools/publish_releases.h); they do not go with --launchers. Pure
// functions; any thread.

#ifndef TOOLS_PUBLISH_OPTIONS_H
#define TOOLS_PUBLISH_OPTIONS_H

#include <stdint.h>

#include <string>

#include "tools/publish_patches.h"
#include "tools/publish_releases.h"
#include "tools/publish_target.h"

// The longest validity a signature may be given, in days (ten years).
const int64_t kPublishMostValidDays = 3650;

// The highest serial the tool issues (2^53): far beyond any number of
// publications, and far enough below the launcher's limit (2^63-1) that
// serials can always go on, even after a mistaken --serial.
const int64_t kPublishMostSerial = int64_t{1} << 53;

struct publish_options {
  std::string source;
  std::string out;
  std::string key_path;  // empty: publish unsigned
  int64_t valid_days = 30;
  int64_t serial = 0;    // 0: one above the serial already in out
  bool replace_signed_with_unsigned = false;
  const publish_target* target = &kPublishClients;  // --launchers: &kPublishLaunchers
  bool check = false;           // check out, publish nothing
  std::string public_key_path;  // --check: the keys a launcher trusts
  int64_t patches = kPublishDefaultPatches;
  publish_release_request releases;
};

// Fills *options from the argc - 1 arguments after the program's name.
// Returns 1; 0 after reporting what is wrong (the caller prints the usage).
int publish_parse_options(int argc, char** argv, publish_options* options);

#endif  // TOOLS_PUBLISH_OPTIONS_H
