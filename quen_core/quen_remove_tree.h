// Removing a folder with everything in it, never following a symbolic link.
//
// For folders the launcher owns in its configuration directory, which it
// removes as a whole once it no longer needs them: each level is opened
// with O_NOFOLLOW | O_DIRECTORY and its entries are removed through that
// descriptor, so a link found anywhere is removed as a link and nothing
// outside the folder is ever touched, even when a name is swapped while
// the removal runs.
//
// Thread safety: no state; any thread. No messages are written: callers
// report failures in their own words.

#ifndef QUEN_CORE_QUEN_REMOVE_TREE_H
#define QUEN_CORE_QUEN_REMOVE_TREE_H

// Folders deeper than this below the one removed are left in place (and
// so is every folder above them): the removal then fails.
const int kQuenRemoveTreeMostDepth = 16;

enum class quen_remove_tree_result {
  removed,     // nothing is left at path
  not_folder,  // path is missing, a link or no folder: nothing was removed
  incomplete,  // an entry could not be removed (or was too deep): what was
               // removed stays removed, the folder and the rest stay
};

// Removes the folder at path (trailing slashes do not count) and
// everything below it.
[[nodiscard]] quen_remove_tree_result quen_remove_tree(const char* path);

#endif  // QUEN_CORE_QUEN_REMOVE_TREE_H
