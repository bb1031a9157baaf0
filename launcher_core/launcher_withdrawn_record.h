// The record of the releases the operators withdrew, as the last manifest
// the launcher believed said, kept in the configuration directory so that
// a start whose update server cannot be reached still knows them.
//
// The file holds the withdrawal lines of that manifest
// (quen_manifest/update_release_line.h, "#withdrawn NAME"), one per line
// and nothing else; no file, or an empty one, withdraws nothing. It is
// replaced as a whole through quen_atomic_file.h and read never through a
// symbolic link. No messages are written: callers report in their own
// words.
//
// Thread safety: no shared state. The launcher writes it on its update
// run's thread under the updater lock and reads it at the boot; a reader
// finds the old record or the new one, never a mix.

#ifndef LAUNCHER_CORE_LAUNCHER_WITHDRAWN_RECORD_H
#define LAUNCHER_CORE_LAUNCHER_WITHDRAWN_RECORD_H

#include "quen_manifest/update_release_plan.h"

// The most bytes a record holds.
const int launcher_withdrawn_record_most_bytes = 1 << 20;

enum class launcher_withdrawn_record_read_result {
  ok,       // *withdrawn holds the record's names
  none,     // no file: *withdrawn is empty
  damaged,  // unreadable, too long, or a line that is no withdrawal: *withdrawn is empty
};

// Reads the record at path into *withdrawn (emptied first).
[[nodiscard]] launcher_withdrawn_record_read_result launcher_withdrawn_record_read(const char* path,
                                                                                 update_release_plan* withdrawn);

// Makes the record at path hold the withdrawals of plan (its roll-outs are
// not kept), unless it holds them already. Returns 1 when the record says
// so; 0 when it could not be written (the old one stays, errno says why).
[[nodiscard]] int launcher_withdrawn_record_write(const char* path, const update_release_plan& plan);

#endif  // LAUNCHER_CORE_LAUNCHER_WITHDRAWN_RECORD_H
