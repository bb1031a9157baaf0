/*
 * Gathers release lines into a set of withdrawn names and a map of roll-outs keyed by name, and
 * writes them back as text.
 */
#include "quen_manifest/update_release_plan.h"

void update_release_plan::add(const update_release_line& line) {
  // Neither insert nor emplace replaces an existing key, so the first line about a name stays.
  if (line.kind == update_release_line_kind::withdrawn) {
    withdrawn_.insert(line.name);
  } else {
    rollouts_.emplace(line.name, update_rollout{line.start, line.days});
  }
}

void update_release_plan::clear() {
  rollouts_.clear();
  withdrawn_.clear();
}

const update_rollout* update_release_plan::rollout_of(const std::string& name) const {
  const auto found = rollouts_.find(name);
  return found == rollouts_.end() ? nullptr : &found->second;
}

bool update_release_plan::is_withdrawn(const std::string& name) const { return withdrawn_.count(name) > 0; }

std::string update_release_plan::text() const {
  std::string text;
  update_release_line line;
  for (const std::string& name : withdrawn_) {
    line.name = name;
    text += update_release_line_format(line);
  }
  // The line begins as a withdrawal with start and days 0, which format reads back as it is; a
  // roll-out that format refuses adds nothing to the text.
  line.kind = update_release_line_kind::rollout;
  for (const auto& staged : rollouts_) {
    line.name = staged.first;
    line.start = staged.second.start;
    line.days = staged.second.days;
    text += update_release_line_format(line);
  }
  return text;
}
