/*
 * Turns the two build-time macros into the program's constant key texts, and stops the build when
 * either macro is undefined.
 */
#include "quen_trust/built_in_keys.h"

#if !defined(QUEN_UPDATE_PUBLIC_KEYS) || !defined(QUEN_RETIRED_UPDATE_KEYS)
#error "QUEN_UPDATE_PUBLIC_KEYS and QUEN_RETIRED_UPDATE_KEYS must be defined (empty for none)"
#endif

const char built_in_update_keys[] = QUEN_UPDATE_PUBLIC_KEYS;
const char built_in_retired_update_keys[] = QUEN_RETIRED_UPDATE_KEYS;
