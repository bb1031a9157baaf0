// The public keys this program trusts to sign the update server's
// manifest, and those it retires, fixed when it is built (CMake
// UPDATE_PUBLIC_KEYS and UPDATE_RETIRED_KEYS): each one or more
// "ed25519:<base64>" keys separated by semicolons or blanks, as
// manifest_trusted_keys.h reads them; the trusted keys are empty for a
// program that does not check signatures. No key is in both. A retired key
// is one that a build of the launcher gave up on purpose (a change of
// keys, a key that leaked): once this program has accepted an update, no
// launcher that trusts a key it retires runs an update again
// (update_serial_key.h). Nothing at run time can change them.
//
// The texts are defined by built_in_keys.cpp, which each program compiles
// with its own QUEN_UPDATE_PUBLIC_KEYS and QUEN_RETIRED_UPDATE_KEYS (the
// object library update_keys_<set>, see quen_add_update_keys in
// quen_trust/CMakeLists.txt), so that the libraries are the same for every
// key set. Every program that fetches a manifest links one such object: a
// fetch that is given no trust policy of its own still checks against
// these keys.
//
// Constant; any thread may read it.

#ifndef QUEN_TRUST_BUILT_IN_KEYS_H
#define QUEN_TRUST_BUILT_IN_KEYS_H

extern const char built_in_update_keys[];
extern const char built_in_retired_update_keys[];

#endif  // QUEN_TRUST_BUILT_IN_KEYS_H
