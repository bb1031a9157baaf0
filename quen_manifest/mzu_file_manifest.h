// The table of managed files: the local manifest the updater keeps of what
// it has installed, and the manifest the launcher reads to choose an
// executable.
//
// The local manifest file holds four comment lines, an empty line and one
// manifest line per entry (see mzu_file_manifest_entry.h). It is saved
// through a temporary file that replaces the old one only once it is
// completely written, so that a crash never leaves a damaged manifest.
//
// Thread safety: a manifest belongs to one thread at a time.

#ifndef QUEN_MANIFEST_MZU_FILE_MANIFEST_H
#define QUEN_MANIFEST_MZU_FILE_MANIFEST_H

#include "quen_core/quen_hash_table.h"
#include "quen_manifest/mzu_file_manifest_entry.h"

class mzu_file_manifest {
 public:
  // An empty manifest.
  mzu_file_manifest();
  // Frees every entry of the list, then the table.
  ~mzu_file_manifest();
  mzu_file_manifest(const mzu_file_manifest&) = delete;
  mzu_file_manifest& operator=(const mzu_file_manifest&) = delete;

  // Reads the manifest file at path, appending its entries to the list in
  // file order; a line for a name held already is left out. Only a private
  // file of this user's is read (quen_private_file.h: no link followed, a
  // regular file of one name that neither group nor others may write), so
  // that nobody else's words decide what is installed; one that is there
  // but fails is reported (category 16) as "The manifest file '<path>' is
  // not read: it <why>." Returns the number of entries read; -1 when the
  // file is missing, fails those checks or cannot be read, or a line has a
  // syntax error (reported by parse_manifest_entry with source "file
  // manifest"; the entries before the bad line stay). Lines are read with
  // fget_line into 1024 bytes.
  int load_file(const char* path);

  // The manifest's entry with entry's name (exact comparison), or null (also
  // for a null entry or name). The manifest keeps ownership.
  mzu_file_manifest_entry* get(const mzu_file_manifest_entry* entry) const;

  // Makes the manifest hold entry's name with copies of its hash and size:
  // a known name keeps its place in the list, a new name goes to the front.
  // entry stays the caller's. An entry without a name or a hash changes
  // nothing, so that every entry held has both.
  void update_entry(const mzu_file_manifest_entry* entry);

  // Drops (and frees) the entry named name. Returns 1 when there was one,
  // else 0 (also for a null name).
  int remove_entry(const char* name);

  // Drops (and frees) every entry whose path, directory + "/" + name (the
  // name alone for a null or empty directory), is not a regular file.
  // Returns the number of entries kept.
  int remove_entries_for_deleted_files(const char* directory);

  // Writes the manifest to path + ".tmp" and renames that over path.
  // Returns 1 when path now holds the whole manifest. Returns 0, reporting
  // "Error in mzu_file_manifest::save_file() - unable to save file '" +
  // path + "'." (category 16), when the file cannot be created, written or
  // renamed; the old file at path is then left as it was. An entry whose
  // hash is shorter than 20 characters is reported (category 32) and
  // written all the same.
  int save_file(const char* path);

  mzu_file_manifest_entry* entries;  // head of the list; the list owns them
  VoidPointerHashTable table;        // the same entries keyed by name
};

#endif  // QUEN_MANIFEST_MZU_FILE_MANIFEST_H
