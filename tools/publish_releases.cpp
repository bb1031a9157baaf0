/*
 * Plans the release lines of a new clients' manifest from the one published before and from the
 * command line. publish_plan_withdrawals must run first. It collects and checks the names, carries
 * over the earlier withdrawals except restored ones, adds the new ones, copies the earlier
 * roll-outs, refuses to leave a kind without a client, and drops withdrawn files from the source.
 * publish_plan_rollouts then rebuilds the plan from those withdrawals, stages the newest plain
 * client, keeps the roll-outs that have not finished, and prints the result.
 * publish_describe_releases reads a finished text back for the check.
 */
#include "tools/publish_releases.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "quen_manifest/mzu_file_manifest_entry.h"
#include "quen_manifest/update_protocol.h"
#include "tools/publish_previous.h"
#include "tools/publish_report.h"
#include "tools/publish_rules.h"

namespace {

// Exit codes returned by publish_plan_withdrawals: a refused request, and a file that cannot be
// read.
const int kExitUsage = 1;
const int kExitIo = 2;
const int64_t kDay = 86400;
// The most bytes a file of names to withdraw may hold.
const size_t kMostNamesFile = size_t{1} << 20;

// The names of the file at path, one a line (blank lines and '#' lines
// skipped, a carriage return before a line feed dropped), appended to
// *names. 1, or 0 after reporting.
int read_names_file(const std::string& path, std::vector<std::string>* names) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string text;
  char block[65536];
  ssize_t got = 0;
  // Reading stops once more than 1 MiB is gathered, or at the end of the file, or on a read error;
  // a failed open skips the loop.
  while (fd >= 0 && text.size() <= kMostNamesFile && (got = read(fd, block, sizeof block)) > 0) {
    text.append(block, static_cast<size_t>(got));
  }
  // errno is kept because close may overwrite it before the report reads it.
  const int saved = errno;
  if (fd >= 0) close(fd);
  if (fd < 0 || got < 0) {
    errno = saved;
    publish_report_errno("cannot read the names to withdraw from '%s'", path.c_str());
    return 0;
  }
  if (text.size() > kMostNamesFile) {
    publish_report("'%s' holds more than 1 MiB of names to withdraw", path.c_str());
    return 0;
  }
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string name = text.substr(start, end - start);
    if (!name.empty() && name.back() == '\r') name.pop_back();
    // Blank lines and lines starting with the comment mark are skipped; "name\r\n" yields "name".
    if (!name.empty() && name[0] != update_manifest_comment_mark) names->push_back(name);
    start = end + 1;
  }
  return 1;
}

// 1 when name may be withdrawn or restored: a name a client may be
// published under; otherwise 0 after reporting.
int check_name(const char* what, const std::string& name) {
  // A size of 0 always passes the size rule, so only the name rules of kPublishClients decide
  // here.
  const char* refusal = publish_refusal(name.c_str(), 0, kPublishClients);
  if (refusal == nullptr) return 1;
  publish_report("cannot %s '%s': %s", what, publish_printable(name).c_str(), refusal);
  return 0;
}

// 1 when every kind of files keeps a client that plan does not withdraw;
// otherwise 0 after reporting each kind left without one.
int every_kind_kept(const update_release_plan& plan, const std::vector<publish_source_file>& files) {
  int ok = 1;
  // Each kind is checked on its own: plain clients first, then beta builds.
  for (const bool beta : {false, true}) {
    bool has = false;
    bool kept = false;
    std::string withdrawn;
    for (const publish_source_file& f : files) {
      if (update_is_beta_name(f.name.c_str()) != beta) continue;
      has = true;
      if (!plan.is_withdrawn(f.name)) kept = true;
      // Only the first withdrawn file, in the order of files, is named in the report.
      if (plan.is_withdrawn(f.name) && withdrawn.empty()) withdrawn = f.name;
    }
    // A kind with no files in the source is not checked. A kind is refused only when every one of
    // its files is withdrawn.
    if (!has || kept) continue;
    publish_report("refusing to withdraw '%s': no other %s client would be left to publish",
                   publish_printable(withdrawn).c_str(), beta ? "beta" : "plain");
    ok = 0;
  }
  return ok;
}

// The step rollout is at, at the time now: 1 to days.
int64_t steps_reached(const update_rollout& rollout, int64_t now) {
  // Steps start at 1 and advance once per full day after the start. With days 5 and now 2.5 days
  // after the start, 216000 / 86400 = 2, plus 1, gives step 3. Before the start it is step 1, and
  // it never goes past days.
  return std::min<int64_t>(rollout.days, std::max<int64_t>(now - rollout.start, 0) / kDay + 1);
}

// When the last step of rollout comes.
int64_t completion(const update_rollout& rollout) { return rollout.start + (rollout.days - 1) * kDay; }

// The line has only its name set; its kind stays at update_release_line's default.
void add_withdrawal(update_release_plan* plan, const std::string& name) {
  update_release_line line;
  line.name = name;
  plan->add(line);
}

void add_rollout(update_release_plan* plan, const std::string& name, const update_rollout& rollout) {
  update_release_line line;
  line.kind = update_release_line_kind::rollout;
  line.name = name;
  line.start = rollout.start;
  line.days = rollout.days;
  plan->add(line);
}

bool listed(const std::vector<publish_manifest_entry>& entries, const std::string& name) {
  return std::any_of(entries.begin(), entries.end(), [&](const publish_manifest_entry& e) { return e.name == name; });
}

}  // namespace

// A rollout_days of 0 counts as given, because it ends every roll-out.
bool publish_release_request_given(const publish_release_request& request) {
  return request.rollout_days >= 0 || !request.withdraw.empty() || !request.withdraw_files.empty() ||
         !request.restore.empty();
}

int publish_plan_withdrawals(const std::string& directory, const publish_release_request& request,
                             update_release_plan* plan, std::vector<publish_source_file>* files) {
  // A copy, so that names read from the --withdraw-file files can be appended to it.
  std::vector<std::string> withdraw = request.withdraw;
  for (const std::string& path : request.withdraw_files) {
    if (!read_names_file(path, &withdraw)) return kExitIo;
  }
  int ok = 1;
  // check_name is called before "&& ok", so every name is checked and reported even after one has
  // failed.
  for (const std::string& name : withdraw) ok = check_name("withdraw", name) && ok;
  for (const std::string& name : request.restore) ok = check_name("restore", name) && ok;
  if (!ok) return kExitUsage;
  update_release_plan previous;
  if (!publish_previous_releases(directory, update_manifest_name, &previous)) return kExitIo;
  // --restore affects only names withdrawn by the earlier manifest. A name both withdrawn and
  // restored in one run is withdrawn again at 341.
  for (const std::string& name : previous.withdrawn()) {
    if (std::find(request.restore.begin(), request.restore.end(), name) == request.restore.end()) {
      add_withdrawal(plan, name);
    } else {
      printf("restored '%s': launchers may take it again\n", publish_printable(name).c_str());
    }
  }
  for (const std::string& name : withdraw) add_withdrawal(plan, name);
  // Earlier roll-outs are carried over as they stand; publish_plan_rollouts later decides which
  // ones remain.
  for (const auto& staged : previous.rollouts()) add_rollout(plan, staged.first, staged.second);
  // This check runs on the full list of files, before the withdrawn ones are removed from it.
  if (!every_kind_kept(*plan, *files)) return kExitUsage;
  files->erase(std::remove_if(files->begin(), files->end(),
                              [plan](const publish_source_file& f) { return plan->is_withdrawn(f.name); }),
               files->end());
  return 0;
}

void publish_plan_rollouts(int64_t rollout_days, const std::vector<publish_manifest_entry>& entries,
                           const std::vector<publish_manifest_entry>& previous, int64_t now,
                           update_release_plan* plan) {
  // The plan is built afresh, so an earlier roll-out that is not re-added below is dropped.
  update_release_plan result;
  for (const std::string& name : plan->withdrawn()) add_withdrawal(&result, name);
  // Depends on entries being newest first: the first non-beta entry is the newest plain client.
  const auto newest = std::find_if(entries.begin(), entries.end(),
                                   [](const publish_manifest_entry& e) { return !update_is_beta_name(e.name.c_str()); });
  if (rollout_days > 0 && newest != entries.end()) {
    const update_rollout* going = plan->rollout_of(newest->name);
    // A client already being staged keeps its start and takes the new length; a client not listed
    // before starts now. For example, a roll-out that began at S with 3 days, run again with 7,
    // becomes {S, 7}.
    if (going || !listed(previous, newest->name)) {
      add_rollout(&result, newest->name, {going ? going->start : now, static_cast<int>(rollout_days)});
    } else {
      printf("'%s' was published before without a roll-out: it reaches every player already\n",
             publish_printable(newest->name).c_str());
    }
  }
  for (const auto& going : plan->rollouts()) {
    // An earlier roll-out is kept only if rollout_days is not 0 (-1 keeps it), its name is still
    // listed, and its last step is still to come. Start S with 3 days finishes at S + 172800, so
    // it is dropped once now reaches that time.
    if (rollout_days != 0 && listed(entries, going.first) && completion(going.second) > now) {
      add_rollout(&result, going.first, going.second);
    }
  }
  for (const std::string& name : result.withdrawn()) printf("withdrawn: '%s'\n", publish_printable(name).c_str());
  for (const auto& going : result.rollouts()) {
    printf("rolling out '%s' over %d days: step %lld of %d now, every player from %s\n",
           publish_printable(going.first).c_str(), going.second.days,
           static_cast<long long>(steps_reached(going.second, now)), going.second.days,
           publish_utc(completion(going.second)).c_str());
  }
  *plan = result;
}

void publish_describe_releases(const std::string& text, int64_t now) {
  update_release_plan plan;
  std::vector<std::string> entries;
  std::istringstream lines(text);
  std::string line;
  // The text is read line by line, and each line is classified by the release-line parser first.
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    update_release_line release;
    mzu_manifest_fields fields;
    switch (update_release_line_parse(line.data(), line.size(), &release)) {
      case update_release_line_result::ok:
        plan.add(release);
        break;
      case update_release_line_result::malformed:
        printf("warning: launchers leave out a release line they cannot read: %s\n", publish_printable(line).c_str());
        break;
      case update_release_line_result::not_release_line:
        // Names of entries that carry a hash are collected to detect withdrawn names that are
        // still listed.
        if (parse_manifest_fields("published manifest", line.c_str(), &fields) == 1 && fields.hash) {
          entries.push_back(fields.name);
        }
        break;
    }
  }
  for (const auto& staged : plan.rollouts()) {
    const int64_t step = steps_reached(staged.second, now);
    // A roll-out is still under way while its step is below days. Days 3 with now 1.5 days after
    // the start gives step 2, "at step 2 of 3".
    if (step < staged.second.days) {
      printf("roll-out: '%s' at step %lld of %d since %s, reaches every player at %s\n",
             publish_printable(staged.first).c_str(), static_cast<long long>(step), staged.second.days,
             publish_utc(staged.second.start).c_str(), publish_utc(completion(staged.second)).c_str());
    } else {
      printf("roll-out: '%s' has reached every player since %s\n", publish_printable(staged.first).c_str(),
             publish_utc(completion(staged.second)).c_str());
    }
  }
  for (const std::string& name : plan.withdrawn()) {
    printf("withdrawn: '%s'\n", publish_printable(name).c_str());
    if (std::find(entries.begin(), entries.end(), name) != entries.end()) {
      printf("warning: '%s' is withdrawn but listed: launchers that know nothing of withdrawals still take it\n",
             publish_printable(name).c_str());
    }
  }
}
