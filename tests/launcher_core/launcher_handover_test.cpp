// The hand-over rules as plain logic: which build a start runs, when a
// build is trusted or set aside, which builds are removed, and what the
// marker of a hand-over says.

#include "launcher_core/launcher_handover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char kInstalled[] = "tessel_launcher_1.096";

// bytes_match defaults to true, so a case only spells out a mismatch.
launcher_build build(const char* name, launcher_standing standing, bool bytes_match = true) {
  launcher_build b;
  b.name = name;
  b.standing = standing;
  b.bytes_match = bytes_match;
  return b;
}

const launcher_standing kTrial = launcher_standing::on_trial;
const launcher_standing kTrusted = launcher_standing::trusted;
const launcher_standing kAside = launcher_standing::set_aside;

// A missing record means on trial, and reaching kLauncherHandoverMostTries without trust sets a
// build aside. Trust outweighs any try count, but a damaged record sets the build aside even when
// its fields say trusted.
TEST(LauncherHandoverTest, StandingFollowsTheRecord) {
  const struct {
    launcher_trial_read_result read;
    launcher_trial_record record;
    launcher_standing expected;
  } cases[] = {
      {launcher_trial_read_result::none, {0, false}, kTrial},
      {launcher_trial_read_result::ok, {1, false}, kTrial},
      {launcher_trial_read_result::ok, {kLauncherHandoverMostTries, false}, kAside},
      {launcher_trial_read_result::ok, {kLauncherHandoverMostTries + 1, false}, kAside},
      {launcher_trial_read_result::ok, {kLauncherHandoverMostTries, true}, kTrusted},
      {launcher_trial_read_result::ok, {0, true}, kTrusted},
      {launcher_trial_read_result::damaged, {0, true}, kAside},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, launcher_handover_standing(c.read, c.record))
        << c.record.tries << " tries, trusted " << c.record.trusted;
  }
}

// The build handed over to is the newest one that is newer than kInstalled, not set aside and with
// matching bytes, whatever the list order. A start that was itself handed over to returns
// handed_over and picks nothing.
TEST(LauncherHandoverTest, AStartHandsOverToTheNewestUsableBuild) {
  const struct {
    const char* what;
    bool handed_over;
    std::vector<launcher_build> builds;
    launcher_handover_decision decision;
    // Expected out-parameter, empty whenever the decision is not hand_over; chosen is fresh per
    // case, so an empty expectation checks that nothing was picked.
    const char* chosen;  // on hand_over
  } cases[] = {
      {"nothing downloaded", false, {}, launcher_handover_decision::run_self, ""},
      {"a new build on trial", false, {build("tessel_launcher_1.097", kTrial)},
       launcher_handover_decision::hand_over, "tessel_launcher_1.097"},
      {"the newest of several, in any order", false,
       {build("tessel_launcher_1.097", kTrusted), build("tessel_launcher_1.099", kTrial),
        build("tessel_launcher_1.098", kTrusted)},
       launcher_handover_decision::hand_over, "tessel_launcher_1.099"},
      {"the newest set aside: the previous one runs", false,
       {build("tessel_launcher_1.097", kTrusted), build("tessel_launcher_1.098", kAside)},
       launcher_handover_decision::hand_over, "tessel_launcher_1.097"},
      {"the only one set aside: the installed one runs", false, {build("tessel_launcher_1.098", kAside)},
       launcher_handover_decision::run_self, ""},
      {"a newer build after one set aside is tried", false,
       {build("tessel_launcher_1.098", kAside), build("tessel_launcher_1.099", kTrial)},
       launcher_handover_decision::hand_over, "tessel_launcher_1.099"},
      {"bytes that no longer match their entry", false,
       {build("tessel_launcher_1.097", kTrusted), build("tessel_launcher_1.098", kTrusted, false)},
       launcher_handover_decision::hand_over, "tessel_launcher_1.097"},
      {"not newer than the installed launcher", false,
       {build("tessel_launcher_1.095", kTrusted), build(kInstalled, kTrusted)}, launcher_handover_decision::run_self,
       ""},
      {"handed over to: never again", true, {build("tessel_launcher_1.099", kTrial)},
       launcher_handover_decision::handed_over, ""},
  };
  for (const auto& c : cases) {
    std::string chosen;
    EXPECT_EQ(c.decision, launcher_handover_choose(kInstalled, c.handed_over, c.builds, &chosen)) << c.what;
    EXPECT_EQ(c.chosen, chosen) << c.what;
  }
}

// A build that fails at once, start after start, is tried twice and then
// set aside; the tries stop counting at what the record holds.
TEST(LauncherHandoverTest, TwoFailedTriesSetABuildAside) {
  launcher_trial_record record;
  std::vector<std::string> runs;
  // Four starts in a row, each hand-over counting a try that is never taken back; the standing is
  // rebuilt from the record each time, and the expected runs show it turns set_aside after two
  // tries.
  for (int start = 0; start < 4; ++start) {
    std::string chosen;
    const launcher_build b = build("tessel_launcher_1.097", launcher_handover_standing(launcher_trial_read_result::ok,
                                                                                       record));
    if (launcher_handover_choose(kInstalled, false, {b}, &chosen) == launcher_handover_decision::hand_over) {
      record = launcher_handover_tried(record);  // ... and the build crashes before it is trusted
      runs.push_back(chosen);
    } else {
      runs.push_back("installed");
    }
  }
  EXPECT_EQ((std::vector<std::string>{"tessel_launcher_1.097", "tessel_launcher_1.097", "installed", "installed"}),
            runs);
  // launcher_handover_tried stops at kLauncherTrialMostTries: a record already there keeps that
  // count rather than growing past it.
  record.tries = kLauncherTrialMostTries;
  EXPECT_EQ(kLauncherTrialMostTries, launcher_handover_tried(record).tries);
}

// Only the build's own failure counts against it: what the world does
// (servers, manifests, settings, folders, the lock, the player) takes the
// try back, a run that verified a manifest earns trust.
TEST(LauncherHandoverTest, OnlyTheBuildsOwnFailureCountsAgainstIt) {
  // These local names shadow the file-level kTrusted, which is a standing; here they are trial
  // outcomes.
  const launcher_trial_outcome kTrusted = launcher_trial_outcome::trusted;
  const launcher_trial_outcome kUndone = launcher_trial_outcome::undone;
  const launcher_trial_outcome kCounted = launcher_trial_outcome::counted;
  // Under run_ended, done, download_failed and disk_full earn trust, keys_superseded counts as a
  // try, and the other results undo it. Any other end undoes the try whatever the result, even
  // keys_superseded under gave_up.
  const struct {
    launcher_trial_end end;
    update_run_result result;
    launcher_trial_outcome outcome;
  } cases[] = {
      {launcher_trial_end::run_ended, update_run_result::done, kTrusted},
      {launcher_trial_end::run_ended, update_run_result::download_failed, kTrusted},
      {launcher_trial_end::run_ended, update_run_result::disk_full, kTrusted},
      {launcher_trial_end::run_ended, update_run_result::server_unreachable, kUndone},
      {launcher_trial_end::run_ended, update_run_result::update_refused, kUndone},
      {launcher_trial_end::run_ended, update_run_result::setting_unusable, kUndone},
      {launcher_trial_end::run_ended, update_run_result::folder_unwritable, kUndone},
      {launcher_trial_end::run_ended, update_run_result::lock_unusable, kUndone},
      {launcher_trial_end::run_ended, update_run_result::keys_superseded, kCounted},
      {launcher_trial_end::quit, update_run_result::done, kUndone},
      {launcher_trial_end::skipped, update_run_result::done, kUndone},
      {launcher_trial_end::gave_up, update_run_result::keys_superseded, kUndone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.outcome, launcher_trial_judge(c.end, c.result))
        << "end " << static_cast<int>(c.end) << ", result " << static_cast<int>(c.result);
  }
}

// Removable builds are those not newer than kInstalled and those older than the newest trusted
// build. The running build is never removable, nor is a set-aside build above the newest trusted
// one. An empty running name means the installed launcher runs, so kInstalled itself becomes
// removable.
TEST(LauncherHandoverTest, OlderBuildsAreRemovedOnceANewerOneIsTrusted) {
  const struct {
    const char* what;
    const char* running;
    std::vector<launcher_build> builds;
    // Expected names in the order the builds are listed in each case.
    std::vector<std::string> removable;
  } cases[] = {
      {"previous kept while the new one is on trial", "tessel_launcher_1.098",
       {build("tessel_launcher_1.097", kTrusted), build("tessel_launcher_1.098", kTrial)},
       {}},
      {"previous removed once the new one is trusted", "tessel_launcher_1.098",
       {build("tessel_launcher_1.097", kTrusted), build("tessel_launcher_1.098", kTrusted)},
       {"tessel_launcher_1.097"}},
      {"set aside above the newest trusted stays, to stay set aside", "tessel_launcher_1.097",
       {build("tessel_launcher_1.097", kTrusted), build("tessel_launcher_1.098", kAside),
        build("tessel_launcher_1.095", kTrusted)},
       {"tessel_launcher_1.095"}},
      {"older than a trusted one, set aside or not", "tessel_launcher_1.099",
       {build("tessel_launcher_1.097", kAside), build("tessel_launcher_1.098", kTrial),
        build("tessel_launcher_1.099", kTrusted)},
       {"tessel_launcher_1.097", "tessel_launcher_1.098"}},
      {"not newer than the installed launcher", "",
       {build(kInstalled, kTrusted), build("tessel_launcher_1.090", kTrial)},
       {kInstalled, "tessel_launcher_1.090"}},
      {"never the running one", "tessel_launcher_1.097",
       {build("tessel_launcher_1.097", kTrusted), build("tessel_launcher_1.098", kTrusted)},
       {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.removable, launcher_handover_removable(kInstalled, c.running, c.builds)) << c.what;
  }
}

// The marker must equal the installed name exactly: unset gives none, while another build's name,
// the empty string, a trailing blank or a path prefix are each stray.
TEST(LauncherHandoverTest, OnlyAMarkerNamingThisLauncherSaysItWasHandedOverTo) {
  const struct {
    const char* value;
    launcher_handover_mark mark;
  } cases[] = {
      {nullptr, launcher_handover_mark::none},
      {kInstalled, launcher_handover_mark::this_launcher},
      {"tessel_launcher_1.097", launcher_handover_mark::stray},
      {"", launcher_handover_mark::stray},
      {"tessel_launcher_1.096 ", launcher_handover_mark::stray},
      {"../tessel_launcher_1.096", launcher_handover_mark::stray},
  };
  for (const auto& c : cases) {
    // A null value is printed as "(unset)", since streaming a null char pointer is undefined.
    EXPECT_EQ(c.mark, launcher_handover_marked(c.value, kInstalled)) << (c.value ? c.value : "(unset)");
  }
}

}  // namespace
