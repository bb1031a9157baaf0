#include "quen_trust/built_in_keys.h"

#ifndef QUEN_UPDATE_PUBLIC_KEYS
#error "QUEN_UPDATE_PUBLIC_KEYS must be defined (empty for a program that does not check signatures)"
#endif

const char built_in_update_keys[] = QUEN_UPDATE_PUBLIC_KEYS;
