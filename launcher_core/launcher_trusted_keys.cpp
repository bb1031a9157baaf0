/*
 * Defines the key text from QUEN_UPDATE_PUBLIC_KEYS; the build fails when it is undefined.
 */
#include "launcher_core/launcher_trusted_keys.h"

#ifndef QUEN_UPDATE_PUBLIC_KEYS
#error "QUEN_UPDATE_PUBLIC_KEYS must be defined (empty for a launcher that does not check signatures)"
#endif

const char launcher_trusted_keys_text[] = QUEN_UPDATE_PUBLIC_KEYS;
