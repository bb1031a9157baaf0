// A program for the boot and hand-over benchmarks to run: a copy of
// /bin/true, listed with its digest in a local manifest as the launcher's
// installer would list it.
//
// Header-only; for the single-threaded benchmark programs of bench/.

#ifndef BENCH_BENCH_PROGRAM_H
#define BENCH_BENCH_PROGRAM_H

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "quen_core/quen_string.h"
#include "quen_manifest/mzu_file_manifest.h"
#include "quen_manifest/mzu_file_manifest_entry.h"
#include "quen_trust/file_sha256.h"
#include "quen_trust/manifest_text_codes.h"

// Copies /bin/true to path (its folder must exist), padded with zero bytes
// to bytes when bytes is above 0 (the program runs all the same), mode
// 0700, and writes the local manifest at manifest_path listing it as name
// with its size and SHA-256. Returns false on failure (reported on the
// standard error).
inline bool bench_place_true(const std::string& path, long long bytes, const char* name,
                             const std::string& manifest_path) {
  std::string command = "cp /bin/true '" + path + "'";
  if (bytes > 0) command += " && truncate -s " + std::to_string(bytes) + " '" + path + "'";
  command += " && chmod 0700 '" + path + "'";
  FILE* file = system(command.c_str()) == 0 ? fopen(path.c_str(), "rb") : nullptr;
  unsigned char digest[file_sha256_bytes];
  const bool hashed = file != nullptr && file_sha256_of_descriptor(fileno(file), digest) == file_sha256_result::ok;
  const long size = hashed && fseek(file, 0, SEEK_END) == 0 ? ftell(file) : -1;
  if (file != nullptr) fclose(file);
  if (size < 0) {
    fprintf(stderr, "cannot make %s\n", path.c_str());
    return false;
  }
  Buffer hex;
  manifest_append_hex(&hex, digest, file_sha256_bytes);
  mzu_file_manifest manifest;
  mzu_file_manifest_entry entry;
  entry.name = quen_string_dup(name);
  entry.update_hash(hex.text);
  entry.size = static_cast<int>(size);
  manifest.update_entry(&entry);
  return manifest.save_file(manifest_path.c_str()) == 1;
}

#endif  // BENCH_BENCH_PROGRAM_H
