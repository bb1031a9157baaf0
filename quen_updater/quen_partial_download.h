// The one download the file updater keeps in part, so that a later
// attempt asks the server only for the rest.
//
// A download that fails after some bytes leaves them in a data file of a
// fixed name (update_partial_download_name, update_protocol.h) and what
// they belong to in an info file beside it (the data file's path +
// ".info"): the entry's name, size and SHA-256 hash text, and the
// server's validator of the representation the bytes came from
// (quen_http_range.h), one "key value" line each:
//
//   name tessel_client_1.096
//   size 1048576
//   hash 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08
//   validator "6571d5a3-100000"
//
// The next attempt for an entry of the same name, size and hash text
// continues the data file; an attempt for any other entry finds the files
// another's and removes them. Only bytes that a digest will check are
// kept: an entry whose hash text is not a SHA-256 digest, or a response
// without a usable validator, keeps nothing.
//
// Neither file is ever opened through a link planted at its name, nor
// blocks on something that is not a regular file; the data file is taken
// only when it is a regular file of this user, mode 0600, with one link,
// holding fewer bytes than the entry's size. Anything else found at
// either name, and an info file that is damaged, is removed (without
// following links). The info file is replaced as a whole
// (quen_atomic_file.h); the data file is moved in by one rename.
//
// Thread safety: none; an object belongs to the thread of the update.

#ifndef QUEN_UPDATER_QUEN_PARTIAL_DOWNLOAD_H
#define QUEN_UPDATER_QUEN_PARTIAL_DOWNLOAD_H

#include "quen_core/quen_string.h"
#include "quen_manifest/mzu_file_manifest_entry.h"

class quen_partial_download {
 public:
  // No path: every call below does nothing and fails.
  quen_partial_download() = default;
  quen_partial_download(const quen_partial_download&) = delete;
  quen_partial_download& operator=(const quen_partial_download&) = delete;

  // Stores the data file's path (copied) and the info file's beside it.
  void set_path(const char* data_path);
  const char* data_path() const { return data_path_.text; }

  // The kept bytes of entry: their descriptor (open for reading and
  // writing, the caller's), with *validator set to the validator kept with
  // them. -1 when nothing is kept for entry; then both files are removed
  // (whatever was found at their names).
  int open_for(const mzu_file_manifest_entry& entry, Buffer* validator);

  // Keeps the file at from (complete on disk, in the data file's
  // directory, or the data file itself) as the first bytes of entry, got
  // with validator: renames it to the data file, then writes the info
  // file. Returns 1; 0 when entry's hash text is not a SHA-256 digest, the
  // validator is not usable, or a step fails: both files are then removed,
  // and from is left for the caller to remove.
  int keep(const char* from, const mzu_file_manifest_entry& entry, const char* validator);

  // The kept bytes are complete and their caller has moved the data file
  // away or removed it: removes the info file.
  void done();

  // Removes both files, without following links.
  void forget();

 private:
  // The info file's text for entry and validator.
  static void info_text(const mzu_file_manifest_entry& entry, const char* validator, Buffer* text);
  // 1 when the info file describes entry; *validator then holds its
  // validator.
  int info_describes(const mzu_file_manifest_entry& entry, Buffer* validator) const;
  // The data file, open for reading and writing when it passes the checks
  // above for entry; else -1.
  int open_data(const mzu_file_manifest_entry& entry) const;

  Buffer data_path_;
  Buffer info_path_;
};

#endif  // QUEN_UPDATER_QUEN_PARTIAL_DOWNLOAD_H
