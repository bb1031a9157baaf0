// The names of files the updater must leave alone.
//
// The exclude file holds one name per line; leading blanks and tabs are
// skipped, and empty lines and lines then starting with '#' are ignored.
// The rest of every other line, exactly, is a name.
//
// Thread safety: an exclude manifest belongs to one thread at a time.

#ifndef QUEN_MANIFEST_MZU_EXCLUDE_MANIFEST_H
#define QUEN_MANIFEST_MZU_EXCLUDE_MANIFEST_H

#include "quen_manifest/mzu_file_manifest_entry.h"

class mzu_exclude_manifest {
 public:
  // An empty list.
  mzu_exclude_manifest();
  // Frees every entry.
  ~mzu_exclude_manifest();
  mzu_exclude_manifest(const mzu_exclude_manifest&) = delete;
  mzu_exclude_manifest& operator=(const mzu_exclude_manifest&) = delete;

  // Appends the names of the exclude file at path to the list, in file
  // order (lines read with fget_line into 1024 bytes). Returns the number of
  // names read, or -1 when the file cannot be opened.
  int load_file(const char* path);

  // 1 when a name of the list equals entry's name exactly, else 0.
  int contains(const mzu_file_manifest_entry* entry) const;

  // Head of the list; only the names are used. The list owns the entries.
  mzu_file_manifest_entry* entries;
};

#endif  // QUEN_MANIFEST_MZU_EXCLUDE_MANIFEST_H
