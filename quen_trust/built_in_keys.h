// The public keys this program trusts to sign the update server's
// manifest, fixed when it is built (CMake UPDATE_PUBLIC_KEYS): one or more
// "ed25519:<base64>" keys separated by semicolons or blanks, as
// manifest_trusted_keys.h reads them; empty for a program that does not
// check signatures. Nothing at run time can change them.
//
// The text is defined by built_in_keys.cpp, which each program compiles
// with its own QUEN_UPDATE_PUBLIC_KEYS (the object library
// update_keys_<set>, see quen_add_update_keys in CMakeLists.txt), so that
// the libraries are the same for every key set. Every program that fetches
// a manifest links one such object: a fetch that is given no trust policy
// of its own still checks against these keys.
//
// Constant; any thread may read it.

#ifndef QUEN_TRUST_BUILT_IN_KEYS_H
#define QUEN_TRUST_BUILT_IN_KEYS_H

extern const char built_in_update_keys[];

#endif  // QUEN_TRUST_BUILT_IN_KEYS_H
