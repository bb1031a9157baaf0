// What a publication of clients says of their releases: which ones are
// staged over days and which ones are withdrawn, in the manifest's release
// lines (quen_manifest/update_release_line.h), signed with the rest.
//
// Withdrawals. The names the manifest published before withdraws stay
// withdrawn; --withdraw NAME and the names of --withdraw-file FILE (one a
// line; blank lines and lines beginning with '#' are skipped) are added,
// and --restore NAME takes a name out again. A withdrawn name is neither
// copied nor listed: launchers that know nothing of withdrawals take the
// newest name listed, so none of them installs a withdrawn release any
// more (those that have it keep booting it; current launchers remove it).
// A withdrawal that would leave a kind (beta builds, update_is_beta_name,
// and the others) that has clients in the source with none listed is
// refused.
//
// Roll-outs. --rollout-days N (1 to update_rollout_most_days) stages the
// newest plain client when it is new in this publication: it reaches
// installations in N steps, one a day from now (the signing time). A
// client staged already keeps its start and takes the new length; one
// that was listed before without a roll-out reaches everyone already and
// is not staged (said on the standard output). The roll-outs of the
// manifest published before go on, with their start, for the names still
// listed, until their last step has come; --rollout-days 0 ends every
// roll-out at once. Beta builds are not staged: a player in beta mode
// takes staged releases at once.
//
// For the tool's single thread.

#ifndef TOOLS_PUBLISH_RELEASES_H
#define TOOLS_PUBLISH_RELEASES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "quen_manifest/update_release_plan.h"
#include "tools/publish_manifest.h"
#include "tools/publish_source.h"

// What the command line asks of the releases.
struct publish_release_request {
  int64_t rollout_days = -1;  // -1: not given
  std::vector<std::string> withdraw;
  std::vector<std::string> withdraw_files;
  std::vector<std::string> restore;
};

// Whether the request asks anything.
bool publish_release_request_given(const publish_release_request& request);

// The release lines of the clients' manifest published in directory,
// changed by request's withdrawals, into *plan; then leaves the withdrawn
// names out of *files. Returns 0; the exit code after reporting otherwise
// (1 a name that cannot be withdrawn or restored, a withdrawal that leaves
// a kind without a client; 2 a file that cannot be read).
int publish_plan_withdrawals(const std::string& directory, const publish_release_request& request,
                             update_release_plan* plan, std::vector<publish_source_file>* files);

// Sets the roll-outs of *plan for entries, the clients being published
// (newest of each kind first), previous, the entries of the manifest
// published before, and the time now (see above). Notes on the standard
// output what it stages.
void publish_plan_rollouts(int64_t rollout_days, const std::vector<publish_manifest_entry>& entries,
                           const std::vector<publish_manifest_entry>& previous, int64_t now,
                           update_release_plan* plan);

// For the check: prints the roll-outs that the manifest text says at the
// time now (the step each one is at, and when it reaches every player)
// and its withdrawn names, one line each; a "warning: " line for a
// malformed release line (launchers leave it out) and for a withdrawn name
// the text lists as an entry (launchers that know nothing of withdrawals
// still take it).
void publish_describe_releases(const std::string& text, int64_t now);

#endif  // TOOLS_PUBLISH_RELEASES_H
