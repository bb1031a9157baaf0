// Which release of one kind an installation takes, by what the operators
// say of the releases (update_release_plan.h).
//
// The releases of a kind (plain or beta, update_is_beta_name) come in the
// manifest's order, newest first. The installation takes the first one
// that is neither withdrawn nor staged beyond its step (release_step.h).
// A withdrawn release is never taken. A staged release whose step has not
// come is passed over for the next one listed; only when none of the kind
// may be taken is the newest staged one taken all the same (a roll-out
// holds a release back while there is an older one to keep, never
// leaving an installation with nothing to download). A player in beta
// mode takes staged releases at once.
//
// Pure function; any thread.

#ifndef QUEN_UPDATER_RELEASE_CHOICE_H
#define QUEN_UPDATER_RELEASE_CHOICE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "quen_manifest/update_release_plan.h"
#include "quen_updater/release_step.h"

// Where the installation stands.
struct release_standing {
  int64_t number = 0;  // its roll-out number (release_step.h)
  release_time now;
  bool at_once = false;  // beta mode: staged releases are taken at once
};

struct release_pick {
  int chosen = -1;           // index in names of the release to take; -1: none may be
  int waiting = -1;          // index of the newest staged release passed over; -1: none
  int64_t wait_seconds = 0;  // until that one reaches the installation
};

// The pick among names, the releases of one kind in the manifest's order.
[[nodiscard]] release_pick release_choose(const std::vector<std::string>& names, const update_release_plan& plan,
                                          const release_standing& standing);

#endif  // QUEN_UPDATER_RELEASE_CHOICE_H
