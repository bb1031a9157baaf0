// The public keys this launcher trusts to sign the update server's
// manifest, fixed when it is built (CMake UPDATE_PUBLIC_KEYS): one or more
// "ed25519:<base64>" keys separated by semicolons or blanks, as
// manifest_trusted_keys.h reads them; empty for a launcher that does not
// check signatures. Nothing at run time can change them.
//
// The text is defined by launcher_trusted_keys.cpp, which each launcher
// program compiles with its own QUEN_UPDATE_PUBLIC_KEYS, so that the
// launcher's libraries are the same for every key set.
//
// Constant; any thread may read it.

#ifndef LAUNCHER_CORE_LAUNCHER_TRUSTED_KEYS_H
#define LAUNCHER_CORE_LAUNCHER_TRUSTED_KEYS_H

extern const char launcher_trusted_keys_text[];

#endif  // LAUNCHER_CORE_LAUNCHER_TRUSTED_KEYS_H
