// Creating directories: every directory along a path, and a directory that
// is proved writable by creating and removing a test file in it. The
// configuration directory set-up and the update engine build on these.
//
// Paths are assembled in Buffers, so a path longer than 5999 characters is
// cut. Thread safety: no state is kept; any thread may call, but the test
// file name is the same for every caller, so two threads must not check the
// same directory at once.

#ifndef QUEN_CORE_QUEN_DIRECTORY_H
#define QUEN_CORE_QUEN_DIRECTORY_H

struct Buffer;

// Creates, with the given mode, every directory named along path: the text
// up to each '/' or '\' separator. The text after the last separator names
// a file and is not created, so "a/b/c" creates a and a/b, "a/b/c/" also
// a/b/c. A leading separator makes the path absolute; empty components are
// skipped; the created path always uses '/'. Components longer than 5998
// characters are cut.
//
// Returns 1 when every directory exists afterwards. Returns 0 at the first
// directory whose mkdir fails with anything but EEXIST, appending that
// directory's path to *errors when errors is not null; directories created
// before stay. A null path is reported (category 4) and returns 0.
int quen_recursive_mkdir(const char* path, int mode, Buffer* errors);

// Creates directory and its parents (always with mode 0700; mode is not
// used) and proves it writable by creating and removing the file
// "xx-rw-test.qqq" in it. An empty directory tests the current working
// directory. Returns 1 on success; 0 when a directory cannot be created or
// the test file cannot be opened for writing, appending the failing path to
// *errors when errors is not null. A null directory is reported (category 4)
// and returns 0.
int quen_create_and_check_writeable_directory(const char* directory, int mode, Buffer* errors);

#endif  // QUEN_CORE_QUEN_DIRECTORY_H
