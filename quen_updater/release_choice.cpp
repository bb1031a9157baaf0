/*
 * Picks one kind's release, newest first: the first that is neither withdrawn nor waiting for its
 * step, else the newest staged one.
 */
#include "quen_updater/release_choice.h"

release_pick release_choose(const std::vector<std::string>& names, const update_release_plan& plan,
                            const release_standing& standing) {
  release_pick pick;
  for (int i = 0; i < static_cast<int>(names.size()); ++i) {
    if (plan.is_withdrawn(names[i])) continue;
    const update_rollout* rollout = standing.at_once ? nullptr : plan.rollout_of(names[i]);
    const int64_t wait = rollout ? release_wait_seconds(*rollout, standing.number, standing.now) : 0;
    if (wait == 0) {
      pick.chosen = i;
      return pick;
    }
    if (pick.waiting < 0) {
      pick.waiting = i;
      pick.wait_seconds = wait;
    }
  }
  // Nothing of the kind may be taken yet: the newest staged one, if any.
  pick.chosen = pick.waiting;
  // The staged release is now taken, so none is reported as waiting.
  pick.waiting = -1;
  pick.wait_seconds = 0;
  return pick;
}
