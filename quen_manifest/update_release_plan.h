// What the operators say of the releases a manifest lists: which ones are
// staged (a roll-out over days) and which ones are withdrawn, gathered from
// the manifest's release lines (update_release_line.h).
//
// The first line about a name counts: a later roll-out line, or a later
// withdrawal line, of the same name changes nothing. A name may be both
// staged and withdrawn; being withdrawn then wins wherever it is asked.
//
// Thread safety: none; a plan belongs to one thread at a time (a const
// plan may be read by several).

#ifndef QUEN_MANIFEST_UPDATE_RELEASE_PLAN_H
#define QUEN_MANIFEST_UPDATE_RELEASE_PLAN_H

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <set>
#include <string>

#include "quen_manifest/update_release_line.h"

// One staged release: its steps, one a day from start.
struct update_rollout {
  int64_t start = 0;  // Unix seconds
  int days = 1;       // 1 to update_rollout_most_days
};

class update_release_plan {
 public:
  // Adds what line says, unless a line about its name of the same kind
  // came before. May throw std::bad_alloc.
  void add(const update_release_line& line);

  // Empties the plan.
  void clear();

  // The roll-out of name, or null when it is not staged. Owned by the
  // plan; valid until it changes.
  const update_rollout* rollout_of(const std::string& name) const;

  // Whether the operators withdrew name.
  bool is_withdrawn(const std::string& name) const;

  // The staged names with their roll-outs, and the withdrawn names, both in
  // ascending byte order of the names.
  const std::map<std::string, update_rollout>& rollouts() const { return rollouts_; }
  const std::set<std::string>& withdrawn() const { return withdrawn_; }

  // The number of lines the plan holds.
  size_t size() const { return rollouts_.size() + withdrawn_.size(); }

  // The plan's lines (update_release_line_format), withdrawals first.
  std::string text() const;

 private:
  std::map<std::string, update_rollout> rollouts_;
  std::set<std::string> withdrawn_;
};

#endif  // QUEN_MANIFEST_UPDATE_RELEASE_PLAN_H
