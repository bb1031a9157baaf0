// Which file names a manifest entry may have: the one rule of the launcher,
// which refuses a manifest holding any other, and of the publishing tool,
// which refuses to publish a file under any other name.
//
// A name is relative to the launcher's executables directory, where the
// file is later written and run. It may hold blanks and '/'-separated
// directories. It must not reach outside that directory, nor name one of
// the launcher's own files there, nor hold anything a line of the local
// manifest cannot carry back unchanged.
//
// Pure function; any thread.

#ifndef QUEN_MANIFEST_UPDATE_FILE_NAME_H
#define QUEN_MANIFEST_UPDATE_FILE_NAME_H

// Null when name may be the name of a manifest entry. Otherwise a short
// reason, a static text, for a name that is
// - empty, or longer than update_most_name_bytes (update_protocol.h);
// - holding a control character (a byte below 32, or 127);
// - absolute (beginning with '/' or '\'), or holding a component (between
//   those separators) that is empty, "." or "..";
// - a patch file's name (update_is_patch_name), or otherwise reserved
//   (update_is_reserved_name), in its first component.
// Backslashes count as separators, as the updater's directory creation
// treats them so. name must not be null.
const char* update_file_name_refusal(const char* name);

// The same for an entry of the launcher manifest, a launcher build, which
// the launcher keeps in a folder of that name holding the build under the
// same name beside files of its own: null when name may be a build's name.
// Otherwise the reason update_file_name_refusal gives, or one for a name
// that holds a separator ('/' or '\'), so is no single file name, or that
// is one of the files of a build's folder (update_is_launcher_folder_name).
// The publishing tool and the launcher decide by this one rule.
const char* update_launcher_build_name_refusal(const char* name);

#endif  // QUEN_MANIFEST_UPDATE_FILE_NAME_H
