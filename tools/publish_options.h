// The publishing tool's command line.
//
//   tessel_publish [--patches N] [--key PRIVATE [--valid-days N] [--serial N]] SOURCE_DIR OUT_DIR
//
// Options come before the two directories, each followed by its value as
// the next argument. --patches (0 to kPublishMostPatches, 0: no patches;
// kPublishDefaultPatches when not given) is how many previous versions of
// each kind are patched (tools/publish_patches.h). --valid-days (1 to kPublishMostValidDays, 30 when not
// given) and --serial (1 to 2^63-1, 0 when not given: one above the serial
// already published) need --key. Pure functions; any thread.

#ifndef TOOLS_PUBLISH_OPTIONS_H
#define TOOLS_PUBLISH_OPTIONS_H

#include <stdint.h>

#include <string>

#include "tools/publish_patches.h"

// The longest validity a signature may be given, in days (ten years).
const int64_t kPublishMostValidDays = 3650;

struct publish_options {
  std::string source;
  std::string out;
  std::string key_path;  // empty: publish unsigned
  int64_t valid_days = 30;
  int64_t serial = 0;    // 0: one above the serial already in out
  int64_t patches = kPublishDefaultPatches;
};

// Fills *options from the argc - 1 arguments after the program's name.
// Returns 1; 0 after reporting what is wrong (the caller prints the usage).
int publish_parse_options(int argc, char** argv, publish_options* options);

#endif  // TOOLS_PUBLISH_OPTIONS_H
