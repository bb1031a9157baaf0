/*
 * Defines the shared launcher state that launcher_state.h declares: paths, executable list and
 * manifest.
 */
#include "launcher/launcher_state.h"

Buffer manifest_file_name;
Buffer executable_dest_dir;
Buffer crash_detect_filename;
PointerArray<char> executable_name_list;
mzu_file_manifest local_file_manifest_list;
