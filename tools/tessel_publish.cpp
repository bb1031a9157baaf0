// tessel_publish SOURCE_DIR OUT_DIR
//
// The operators' tool that publishes client executables for the launcher:
// copies the regular files at the top level of SOURCE_DIR into OUT_DIR and
// writes OUT_DIR/manifest_macos_executables.txt.gz, the gzip-compressed
// manifest that names each file with its SHA-256 digest and size, newest
// names first. OUT_DIR is then served as is below the update server's root
// path. Every file is checked before anything is written, and each file,
// the manifest last, replaces its old version in one rename.
//
// -h or --help alone prints the usage on the standard output.
// Exit codes: 0 done (or the usage asked for); 1 bad usage or a file that cannot be published;
// 2 an input or output error.

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "quen_updater/update_protocol.h"
#include "tools/publish_copy.h"
#include "tools/publish_manifest.h"
#include "tools/publish_report.h"
#include "tools/publish_rules.h"
#include "tools/publish_source.h"

namespace {

const int kExitUsage = 1;
const int kExitIo = 2;

// Prints the usage to out.
void print_usage(FILE* out) {
  fprintf(out,
          "usage: tessel_publish SOURCE_DIR OUT_DIR\n"
          "Copies the client executables (the regular files directly in SOURCE_DIR)\n"
          "into OUT_DIR and writes OUT_DIR/%s.\n"
          "Newer executables must have names that sort after older ones.\n"
          "Exit codes: 0 done, 1 bad usage or a file that cannot be published,\n"
          "2 input or output error.\n",
          update_manifest_name);
}

// -h or --help as the only argument.
bool asks_help(int argc, char** argv) {
  return argc == 2 && (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0);
}

// 1 when every file may be published; otherwise reports each refusal.
int check_files(const std::vector<publish_source_file>& files) {
  int ok = 1;
  for (const publish_source_file& f : files) {
    const char* refusal = publish_refusal(f.name.c_str(), f.size);
    if (refusal) {
      publish_report("refusing '%s': %s", publish_printable(f.name).c_str(), refusal);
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

}  // namespace

int main(int argc, char** argv) {
  if (asks_help(argc, argv)) {
    print_usage(stdout);
    return 0;
  }
  if (argc != 3 || argv[1][0] == '\0' || argv[2][0] == '\0') {
    print_usage(stderr);
    return kExitUsage;
  }
  const std::string source = argv[1];
  const std::string out = argv[2];

  std::vector<publish_source_file> files;
  if (!publish_list_source(source, &files)) return kExitIo;
  if (!check_files(files)) return kExitUsage;
  if (files.empty()) publish_report("no client executables in '%s': the manifest lists no files", source.c_str());
  if (!ensure_directory(out)) return kExitIo;

  std::vector<publish_manifest_entry> entries;
  for (const publish_source_file& f : files) {
    publish_manifest_entry entry;
    entry.name = f.name;
    if (!publish_copy_file(source + "/" + f.name, out, f.name, &entry.sha256_hex, &entry.size)) return kExitIo;
    entries.push_back(entry);
  }
  if (!publish_write_manifest(out, entries)) return kExitIo;
  printf("published %zu files and %s to '%s'\n", entries.size(), update_manifest_name, out.c_str());
  return 0;
}
