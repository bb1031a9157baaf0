// The certificate authorities this launcher trusts for an https:// update
// server beside the system's trusted ones: the PEM text of the file named
// by CMake UPDATE_CA_FILE when the launcher was built (for operators whose
// update server has a certificate from a private authority), compiled in.
// Empty (size 0) when none was given: then the system's authorities alone
// are trusted.
//
// Each launcher program is built with its own copy (cmake/embed_file.cmake,
// through launcher_embed_ca_file in launcher/CMakeLists.txt), so that the
// launcher's libraries are the same for every build. Constant data: any
// thread may read it.

#ifndef LAUNCHER_LAUNCHER_UPDATE_CA_H
#define LAUNCHER_LAUNCHER_UPDATE_CA_H

// The PEM text's bytes (not NUL-terminated) and their number.
extern const unsigned char launcher_update_ca_pem[];
extern const int launcher_update_ca_pem_size;

#endif  // LAUNCHER_LAUNCHER_UPDATE_CA_H
