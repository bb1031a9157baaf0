/*
 * Parses the command line into publish_options. A --check anywhere hands the whole line to
 * parse_check, which accepts only the check's arguments. Otherwise options are read from the front
 * until the first argument not starting with "--", flags taking one argument and the rest two. The
 * combinations are checked afterwards, and exactly two non-empty directories must remain.
 */
#include "tools/publish_options.h"

#include <string.h>

#include "quen_trust/manifest_text_codes.h"
#include "tools/publish_report.h"

namespace {

// Reads value as a number from least to most into *out. 1, or 0 after
// reporting.
int take_number(const char* option, const char* value, int64_t least, int64_t most, int64_t* out) {
  int64_t number = 0;
  // manifest_decode_decimal is given the lower bound and the upper one is checked here; either
  // failure gives the same message naming the whole range.
  if (!manifest_decode_decimal(value, strlen(value), least, &number) || number > most) {
    publish_report("%s takes a whole number from %lld to %lld", option, static_cast<long long>(least),
                   static_cast<long long>(most));
    return 0;
  }
  *out = number;
  return 1;
}

const char kReplaceFlag[] = "--replace-signed-with-unsigned";
const char kLaunchersFlag[] = "--launchers";

// The arguments after --check: OUT_DIR and --public-key FILE in either order.
int parse_check(int argc, char** argv, publish_options* options) {
  options->check = true;
  for (int at = 1; at < argc; ++at) {
    // Each of the two may appear once and needs a non-empty value; a repeat, an empty value or any
    // other argument is refused with the message below.
    if (strcmp(argv[at], "--check") == 0 && at + 1 < argc && options->out.empty() && argv[at + 1][0] != '\0') {
      options->out = argv[++at];
    } else if (strcmp(argv[at], "--public-key") == 0 && at + 1 < argc && options->public_key_path.empty() &&
               argv[at + 1][0] != '\0') {
      options->public_key_path = argv[++at];
    } else {
      publish_report("--check takes OUT_DIR and at most --public-key FILE");
      return 0;
    }
  }
  // Returns 0 without a report when --check was only taken as a value: "--public-key --check" sets
  // public_key_path to "--check" and leaves out empty.
  return !options->out.empty();
}

}  // namespace

int publish_parse_options(int argc, char** argv, publish_options* options) {
  for (int i = 1; i < argc; ++i) {
    // A --check anywhere, even where a value stands, switches to the check's syntax.
    if (strcmp(argv[i], "--check") == 0) return parse_check(argc, argv, options);
  }
  int at = 1;
  bool numbers_given = false;
  bool patches_given = false;
  bool launchers = false;
  // Steps by two so that each value is skipped unread; a value beginning with "--" is therefore
  // still taken as a value.
  for (; at < argc && strncmp(argv[at], "--", 2) == 0; at += 2) {
    const char* option = argv[at];
    if (strcmp(option, kReplaceFlag) == 0 || strcmp(option, kLaunchersFlag) == 0) {
      bool* flag = strcmp(option, kReplaceFlag) == 0 ? &options->replace_signed_with_unsigned : &launchers;
      *flag = true;
      --at;  // a flag: no value
      continue;
    }
    if (at + 1 >= argc) {
      publish_report("%s needs a value", option);
      return 0;
    }
    const char* value = argv[at + 1];
    if (strcmp(option, "--key") == 0) {
      options->key_path = value;
      if (options->key_path.empty()) {
        publish_report("--key needs a file name");
        return 0;
      }
    } else if (strcmp(option, "--patches") == 0) {
      if (!take_number(option, value, 0, kPublishMostPatches, &options->patches)) return 0;
      patches_given = true;
    } else if (strcmp(option, "--valid-days") == 0) {
      if (!take_number(option, value, 1, kPublishMostValidDays, &options->valid_days)) return 0;
      numbers_given = true;
    } else if (strcmp(option, "--rollout-days") == 0) {
      if (!take_number(option, value, 0, update_rollout_most_days, &options->releases.rollout_days)) return 0;
    } else if (strcmp(option, "--withdraw") == 0) {
      options->releases.withdraw.push_back(value);
    } else if (strcmp(option, "--withdraw-file") == 0) {
      options->releases.withdraw_files.push_back(value);
    } else if (strcmp(option, "--restore") == 0) {
      options->releases.restore.push_back(value);
    } else if (strcmp(option, "--serial") == 0) {
      if (!take_number(option, value, 1, kPublishMostSerial, &options->serial)) return 0;
      numbers_given = true;
    } else {
      publish_report("unknown option '%s'", publish_printable(option).c_str());
      return 0;
    }
  }
  // numbers_given tracks only --valid-days and --serial; --patches has its own flag because it is
  // refused with --launchers, not without --key.
  if (numbers_given && options->key_path.empty()) {
    publish_report("--valid-days and --serial need --key");
    return 0;
  }
  if (options->replace_signed_with_unsigned && !options->key_path.empty()) {
    publish_report("%s publishes unsigned: it does not go with --key", kReplaceFlag);
    return 0;
  }
  if (launchers && publish_release_request_given(options->releases)) {
    publish_report("--rollout-days, --withdraw, --withdraw-file and --restore are for clients: a launcher build is "
                   "taken back by publishing a build with a higher name");
    return 0;
  }
  if (launchers && patches_given) {
    publish_report("launcher builds are published without patches: --patches does not go with %s", kLaunchersFlag);
    return 0;
  }
  // Exactly SOURCE_DIR and OUT_DIR must remain, both non-empty; an option placed after a directory
  // stops the loop above and leaves more than two, for example "src --key k out" leaves four. The
  // 0 comes without a report, so the caller prints the usage.
  if (argc - at != 2 || argv[at][0] == '\0' || argv[at + 1][0] == '\0') return 0;
  if (launchers) {
    options->target = &kPublishLaunchers;
    // The check above refuses only an explicit --patches, so the default count is cleared here.
    options->patches = 0;
  }
  options->source = argv[at];
  options->out = argv[at + 1];
  return 1;
}
