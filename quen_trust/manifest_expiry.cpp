/*
 * Judges why a verified manifest expired, from how far the clock is past its expiry, and words
 * both the status line and the log's account. manifest_expiry_explain asks
 * manifest_expiry_cause_of again, so the advice to set the clock appears just when the cause says
 * the clock looks wrong.
 */
#include "quen_trust/manifest_expiry.h"

#include <stdio.h>
#include <time.h>

namespace {

// Appends seconds as "YYYY-MM-DD HH:MM:SS UTC" (the number for a time
// gmtime cannot break down).
void append_time(int64_t seconds, Buffer* out) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm parts;
  char text[64];
  // Falls back to the plain count when gmtime_r cannot break the time down or strftime returns 0.
  if (gmtime_r(&t, &parts) && strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts) > 0) {
    out->append(text);
    return;
  }
  snprintf(text, sizeof text, "%lld seconds after 1970", static_cast<long long>(seconds));
  out->append(text);
}

}  // namespace

manifest_expiry_cause manifest_expiry_cause_of(const manifest_signature_fields& fields, int64_t now) {
  // The first test keeps expires + 90 days from overflowing, so an expiry that close to INT64_MAX
  // is never far. With expires 1000, now 1000 + 7776001 gives kClockLooksWrong, while now exactly
  // 7776000 past gives kNotPublishedInTime.
  const bool far = fields.expires <= INT64_MAX - kManifestClockDoubtSeconds &&
                   now > fields.expires + kManifestClockDoubtSeconds;
  return far ? manifest_expiry_cause::kClockLooksWrong : manifest_expiry_cause::kNotPublishedInTime;
}

const char* manifest_expiry_sentence(manifest_expiry_cause cause) {
  if (cause == manifest_expiry_cause::kClockLooksWrong) {
    return "This computer's clock looks wrong, so the update server's manifest seems expired: set the clock right "
           "to get updates.";
  }
  return "The update server's manifest has expired.";
}

void manifest_expiry_explain(const manifest_signature_fields& fields, int64_t now, Buffer* out) {
  out->append("The update server's manifest was signed at ");
  append_time(fields.signed_at, out);
  out->append(" and expired at ");
  append_time(fields.expires, out);
  out->append("; this computer's clock says ");
  append_time(now, out);
  out->append(".");
  if (manifest_expiry_cause_of(fields, now) == manifest_expiry_cause::kClockLooksWrong) {
    char days[32];
    // Whole days since signing, truncated toward zero: 100 days and 23 hours print as 100.
    snprintf(days, sizeof days, "%lld", static_cast<long long>((now - fields.signed_at) / 86400));
    out->append(" The clock is ");
    out->append(days);
    out->append(" days past the signing: it looks wrong. Set the computer's date and time right (or let it take "
                "them from the network) and start the launcher again.");
  }
}
