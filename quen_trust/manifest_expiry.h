// Why a verified manifest has expired: the server's operators did not
// publish again in time, or this computer's clock is far ahead.
//
// The signature states when the manifest was signed and when it expires,
// so an expired manifest whose expiry lies far behind the clock
// (kManifestClockDoubtSeconds) says more about the clock than about the
// server: operators publish well before the expiry, so a manifest served
// months after it expired is rare, while a clock set a year ahead is not.
// The log gets both times either way, so a player or a helper can judge.
//
// Thread safety: no state; any thread may call.

#ifndef QUEN_TRUST_MANIFEST_EXPIRY_H
#define QUEN_TRUST_MANIFEST_EXPIRY_H

#include <stdint.h>

#include "quen_core/quen_string.h"
#include "quen_trust/manifest_signature_line.h"

// How far past the expiry the clock may be before it looks wrong (90 days).
const int64_t kManifestClockDoubtSeconds = 90 * 86400;

enum class manifest_expiry_cause {
  kNotPublishedInTime,  // the manifest expired a short time ago
  kClockLooksWrong,     // the clock is far past the expiry
};

// The likely cause for a manifest of verified fields that expired by now.
[[nodiscard]] manifest_expiry_cause manifest_expiry_cause_of(const manifest_signature_fields& fields, int64_t now);

// One sentence for the status line (static text): the refusal of an
// expired manifest, or, when the clock looks wrong, what to do about it.
const char* manifest_expiry_sentence(manifest_expiry_cause cause);

// Appends the log's account to out: the manifest's signing and expiry
// times and the clock's, in UTC, and for a clock that looks wrong the
// advice to set it right.
void manifest_expiry_explain(const manifest_signature_fields& fields, int64_t now, Buffer* out);

#endif  // QUEN_TRUST_MANIFEST_EXPIRY_H
