// tessel_publish [--launchers | --patches N] [--key PRIVATE [--valid-days N] [--serial N]] SOURCE_DIR OUT_DIR
// tessel_publish [--launchers | --patches N] --replace-signed-with-unsigned SOURCE_DIR OUT_DIR
// tessel_publish --check OUT_DIR [--public-key FILE]
//
// The operators' tool that publishes client executables for the launcher:
// copies the regular files at the top level of SOURCE_DIR into OUT_DIR and
// writes OUT_DIR/manifest_macos_executables.txt.gz, the gzip-compressed
// manifest that names each file with its SHA-256 digest and size, newest
// names first. For the newest client of each kind it also publishes
// patches from the previous versions (tools/publish_patches.h; --patches
// sets how many, 0 none) and advertises them in the manifest. OUT_DIR is
// then served as is below the update server's root path. Every file is
// checked before anything is written, and each file, the manifest last,
// replaces its old version in one rename.
//
// With --key, the manifest is signed with the Ed25519 private key in the
// PEM file PRIVATE (tools/tessel_keygen makes one): its text begins with a
// signature line for a serial one above the serial of the manifest already
// in OUT_DIR (or the --serial given, which must be above it) that expires
// --valid-days days (30 when not given) from now. The serial issued is kept
// in the tool's own file of OUT_DIR as well, so no publication lowers it;
// an unsigned publication into an OUT_DIR that has been signed is refused
// unless --replace-signed-with-unsigned says so.
//
// With --launchers, SOURCE_DIR holds launcher builds, published the same
// way into the launchers' manifest with a serial of its own
// (tools/publish_target.h), but without patches (tools/publish_options.h)
// and under the launcher's rule for a build's name; a name the other
// manifest lists is refused, so that neither publication overwrites a file
// the other describes. Patch files either manifest advertises are kept.
//
// For clients, --rollout-days stages the newest client over days and
// --withdraw, --withdraw-file and --restore withdraw releases and take them
// back, in release lines of the manifest (tools/publish_releases.h).
//
// --check checks OUT_DIR as a launcher would (tools/publish_check.h), the
// launchers' manifest too when there is one, and publishes nothing.
//
// -h or --help alone prints the usage on the standard output.
// Exit codes: 0 done (or the usage asked for); 1 bad usage or a file that cannot be published;
// 2 an input or output error.

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quen_trust/manifest_key_files.h"
#include "quen_manifest/update_protocol.h"
#include "tools/publish_check.h"
#include "tools/publish_copy.h"
#include "tools/publish_manifest.h"
#include "tools/publish_options.h"
#include "tools/publish_patches.h"
#include "tools/publish_previous.h"
#include "tools/publish_releases.h"
#include "tools/publish_report.h"
#include "tools/publish_rules.h"
#include "tools/publish_signing.h"
#include "tools/publish_source.h"

namespace {

const int kExitUsage = 1;
const int kExitIo = 2;

// Prints the usage to out.
void print_usage(FILE* out) {
  fprintf(out,
          "usage: tessel_publish SOURCE_DIR OUT_DIR\n"
          "       tessel_publish [--launchers | --patches N] [--key PRIVATE [--valid-days N] [--serial N]]\n"
          "                      SOURCE_DIR OUT_DIR\n"
          "       tessel_publish [--launchers | --patches N] --replace-signed-with-unsigned SOURCE_DIR OUT_DIR\n"
          "       tessel_publish --check OUT_DIR [--public-key FILE]\n"
          "Clients only, before the directories: [--rollout-days N] [--withdraw NAME]\n"
          "       [--withdraw-file FILE] [--restore NAME]\n"
          "Copies the client executables (the regular files directly in SOURCE_DIR)\n"
          "into OUT_DIR and writes OUT_DIR/%s.\n"
          "--launchers publishes launcher builds instead, into OUT_DIR/%s,\n"
          "with a serial of their own and without patches.\n"
          "Newer executables and launchers must have names that sort after older ones.\n"
          "--key signs the manifest with the private key file PRIVATE, valid for N days\n"
          "(default 30), with a serial above any issued in OUT_DIR (default: one above).\n"
          "An OUT_DIR that was signed is published unsigned only with\n"
          "--replace-signed-with-unsigned (launchers built with keys then refuse it).\n"
          "--patches N publishes patches to the newest executable of each kind from its\n"
          "N previous versions (default %d; 0: no patches).\n"
          "--rollout-days N brings the newest client to players in N daily steps from\n"
          "now (1 to %d; 0 ends every roll-out at once).\n"
          "--withdraw NAME (or a FILE of names, one a line) withdraws the release NAME:\n"
          "launchers never boot it again; it stays withdrawn until --restore NAME.\n"
          "--check checks OUT_DIR as a launcher would, with the public keys of FILE;\n"
          "one line per problem, exit 0 only when a launcher would take it.\n"
          "Exit codes: 0 done, 1 bad usage, a file that cannot be published or a check\n"
          "that found problems, 2 input or output error.\n",
          update_manifest_name, update_launcher_manifest_name, kPublishDefaultPatches, update_rollout_most_days);
}

// -h or --help as the only argument.
bool asks_help(int argc, char** argv) {
  return argc == 2 && (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0);
}

// 1 when every file may be published into the manifest of target;
// otherwise reports each refusal.
int check_files(const std::vector<publish_source_file>& files, const publish_target& target) {
  int ok = 1;
  for (const publish_source_file& f : files) {
    const char* refusal = publish_refusal(f.name.c_str(), f.size, target);
    if (refusal) {
      publish_report("refusing '%s': %s", publish_printable(f.name).c_str(), refusal);
      ok = 0;
    }
  }
  return ok;
}

// 1 when no file has a name that others, the entries of the manifest of
// the other target, list; otherwise reports each such name.
int check_names_free(const std::vector<publish_source_file>& files, const std::vector<publish_manifest_entry>& others,
                     const publish_target& other) {
  int ok = 1;
  for (const publish_source_file& f : files) {
    if (std::any_of(others.begin(), others.end(), [&f](const publish_manifest_entry& e) { return e.name == f.name; })) {
      publish_report("refusing '%s': the %s published there list a file of that name",
                     publish_printable(f.name).c_str(), other.files);
      ok = 0;
    }
  }
  return ok;
}

// Creates directory when it does not exist. Returns 1 when it is a
// directory afterwards, else 0 after reporting.
int ensure_directory(const std::string& directory) {
  if (mkdir(directory.c_str(), 0755) == 0) return 1;
  struct stat info;
  if (errno == EEXIST && stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return 1;
  if (errno == EEXIST) errno = ENOTDIR;
  publish_report_errno("cannot use output directory '%s'", directory.c_str());
  return 0;
}

// The key of --key, owned by the caller (null after reporting).
EVP_PKEY* read_key(const std::string& path) {
  EVP_PKEY* key = manifest_private_key_file_read(path.c_str());
  if (!key) publish_report("cannot read an Ed25519 private key from '%s'", path.c_str());
  return key;
}

// The serial to sign with (key given): the one asked for, or one above the
// highest issued; 0 for an unsigned publication, which an OUT_DIR that has
// been signed takes only when the options say so. 1, or 0 after reporting
// (exit code in *exit_code).
int choose_serial(const publish_options& options, bool signing, int64_t* serial, int* exit_code) {
  int64_t previous = 0;
  *exit_code = kExitUsage;
  if (!publish_previous_serial(options.out, *options.target, &previous)) {
    *exit_code = kExitIo;
    return 0;
  }
  if (!signing) {
    *serial = 0;
    if (previous == 0 || options.replace_signed_with_unsigned) return 1;
    publish_report("'%s' holds signed publications (serial %lld): launchers built with update keys refuse an "
                   "unsigned manifest. Publish with --key, or give --replace-signed-with-unsigned to publish "
                   "unsigned anyway (the serial is kept for the next signed publication)",
                   options.out.c_str(), static_cast<long long>(previous));
    return 0;
  }
  if (previous >= kPublishMostSerial) {
    publish_report("the serials of '%s' have reached %lld, the highest this tool issues", options.out.c_str(),
                   static_cast<long long>(previous));
    return 0;
  }
  if (options.serial != 0 && options.serial <= previous) {
    publish_report("the serial must be above %lld, the highest serial issued in '%s'",
                   static_cast<long long>(previous), options.out.c_str());
    return 0;
  }
  *serial = options.serial != 0 ? options.serial : previous + 1;
  return 1;
}

// Publishes the files of options.source into options.out, signed with key
// when it is not null. Returns the exit code.
int publish(const publish_options& options, EVP_PKEY* key) {
  // A roll-out begun now starts no later than the signing time.
  const int64_t now = static_cast<int64_t>(time(nullptr));
  const std::string& source = options.source;
  const std::string& out = options.out;
  const publish_target& target = *options.target;
  const publish_target& other = publish_other_target(target);
  std::vector<publish_source_file> files;
  if (!publish_list_source(source, &files)) return kExitIo;
  if (!check_files(files, target)) return kExitUsage;
  if (!ensure_directory(out)) return kExitIo;
  update_release_plan releases;
  if (&target == &kPublishClients) {
    const int refused = publish_plan_withdrawals(out, options.releases, &releases, &files);
    if (refused != 0) return refused;
  }
  if (files.empty()) publish_report("no %s in '%s': the manifest lists no files", target.files, source.c_str());
  // Names the other manifest lists can only be there when out already was.
  std::vector<publish_manifest_entry> others;
  if (!publish_previous_entries(out, other.manifest_name, &others)) return kExitIo;
  if (!check_names_free(files, others, other)) return kExitUsage;
  int64_t serial = 0;
  int exit_code = 0;
  if (!choose_serial(options, key != nullptr, &serial, &exit_code)) return exit_code;

  std::vector<publish_manifest_entry> previous;
  if (!publish_previous_entries(out, target.manifest_name, &previous)) return kExitIo;

  std::vector<publish_manifest_entry> entries;
  for (const publish_source_file& f : files) {
    publish_manifest_entry entry;
    entry.name = f.name;
    if (!publish_copy_file(source + "/" + f.name, out, f.name, &entry.sha256_hex, &entry.size)) return kExitIo;
    entries.push_back(entry);
  }
  std::string text = publish_manifest_text(entries);
  std::vector<std::string> patches;
  if (!publish_make_patches(out, entries, previous, static_cast<int>(options.patches), &text, &patches)) {
    return kExitIo;
  }
  if (&target == &kPublishClients) {
    publish_plan_rollouts(options.releases.rollout_days, entries, previous, now, &releases);
    text += releases.text();
  }
  if (key && !publish_sign_text(key, target, serial, options.valid_days, &text)) return kExitIo;
  if (key && !publish_record_serial(out, target, serial)) return kExitIo;
  if (!publish_write_manifest(out, target.manifest_name, text)) return kExitIo;
  // Only now that no manifest advertises them: the patches of older versions.
  if (!publish_previous_patch_names(out, other.manifest_name, &patches)) return kExitIo;
  if (!publish_remove_stale_patches(out, patches)) return kExitIo;
  printf("published %zu files and %s to '%s'\n", entries.size(), target.manifest_name, out.c_str());
  if (key) printf("signed with serial %lld, valid for %lld days\n", static_cast<long long>(serial),
                  static_cast<long long>(options.valid_days));
  return 0;
}

// Checks the clients' manifest of out and, when there is one, the
// launchers'. Returns the worse exit code of the two.
int check_tree(const std::string& out, const std::string& public_key_path) {
  const int clients = publish_check(out, kPublishClients, public_key_path);
  struct stat info;
  const std::string launchers = out + "/" + kPublishLaunchers.manifest_name;
  if (lstat(launchers.c_str(), &info) != 0 && errno == ENOENT) return clients;
  return std::max(clients, publish_check(out, kPublishLaunchers, public_key_path));
}

}  // namespace

int main(int argc, char** argv) {
  if (asks_help(argc, argv)) {
    print_usage(stdout);
    return 0;
  }
  publish_options options;
  if (!publish_parse_options(argc, argv, &options)) {
    print_usage(stderr);
    return kExitUsage;
  }
  if (options.check) return check_tree(options.out, options.public_key_path);
  EVP_PKEY* key = nullptr;
  if (!options.key_path.empty() && !(key = read_key(options.key_path))) return kExitIo;
  int exit_code = publish(options, key);
  EVP_PKEY_free(key);
  return exit_code;
}
