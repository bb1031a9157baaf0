// Whether an expired manifest blames the server or the clock, and the
// times the log gives.

#include "quen_trust/manifest_expiry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const int64_t kDay = 86400;
const int64_t kSigned = 1767225600;  // 2026-01-01 00:00:00 UTC
const int64_t kExpires = kSigned + 30 * kDay;

manifest_signature_fields fields() {
  manifest_signature_fields f = {};
  f.version = 2;
  f.signed_at = kSigned;
  f.expires = kExpires;
  return f;
}

TEST(ManifestExpiryTest, AClockFarPastTheExpiryLooksWrong) {
  const struct {
    int64_t now;
    manifest_expiry_cause cause;
  } cases[] = {
      {kExpires, manifest_expiry_cause::kNotPublishedInTime},
      {kExpires + kManifestClockDoubtSeconds, manifest_expiry_cause::kNotPublishedInTime},
      {kExpires + kManifestClockDoubtSeconds + 1, manifest_expiry_cause::kClockLooksWrong},
      {kSigned + 365 * kDay, manifest_expiry_cause::kClockLooksWrong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now);
    EXPECT_EQ(c.cause, manifest_expiry_cause_of(fields(), c.now));
  }
  manifest_signature_fields endless = fields();
  endless.expires = INT64_MAX;
  EXPECT_EQ(manifest_expiry_cause::kNotPublishedInTime, manifest_expiry_cause_of(endless, INT64_MAX));
  EXPECT_NE(std::string(manifest_expiry_sentence(manifest_expiry_cause::kClockLooksWrong)),
            manifest_expiry_sentence(manifest_expiry_cause::kNotPublishedInTime));
}

TEST(ManifestExpiryTest, TheLogGivesTheManifestsTimesAndTheClocks) {
  Buffer stale;
  manifest_expiry_explain(fields(), kExpires + kDay, &stale);
  EXPECT_STREQ(
      "The update server's manifest was signed at 2026-01-01 00:00:00 UTC and expired at 2026-01-31 00:00:00 UTC; "
      "this computer's clock says 2026-02-01 00:00:00 UTC.",
      stale.text);
  Buffer ahead;
  manifest_expiry_explain(fields(), kSigned + 365 * kDay, &ahead);
  const std::string text = ahead.text;
  EXPECT_NE(std::string::npos, text.find("clock says 2027-01-01 00:00:00 UTC.")) << text;
  EXPECT_NE(std::string::npos, text.find("365 days past the signing: it looks wrong. Set the computer's date")) << text;
}

}  // namespace
