#include "launcher_core/launcher_handover_start.h"

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "launcher_core/launcher_build_check.h"
#include "launcher_core/launcher_build_paths.h"
#include "launcher_core/launcher_handover.h"
#include "launcher_core/launcher_trial_record.h"
#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_directory.h"
#include "quen_core/quen_fork_exec_utils.h"
#include "quen_core/quen_remove_tree.h"
#include "quen_core/quen_string.h"
#include "quen_manifest/update_file_name.h"
#include "quen_manifest/update_protocol.h"

namespace {

static_assert(kLauncherHandoverMostTries == 2, "the set-aside line says \"twice\"");

// A build as listed, and whether its trial record was damaged (which sets
// it aside without a single try).
struct listed_build {
  launcher_build build;
  bool record_damaged = false;
};

// Whether the launchers folder may be believed: missing, or private to this
// user (repaired, when it was open). Logs why not.
bool launchers_folder_believed(const char* config_dir) {
  if (launcher_check_builds_folder(config_dir) != launcher_builds_folder_state::refused) return true;
  quen_client_log(1, "The launchers folder '%s' %s: no launcher downloaded there is run.\n",
                  launcher_builds_folder(config_dir).c_str(), quen_directory_distrust_text(quen_directory_foreign));
  return false;
}

// The builds in the launchers folder, each with its standing; every byte
// match is taken for granted until the build is chosen and checked, but
// for a folder without its local manifest, which holds no build yet (a
// download on its way writes it with the complete file): that one is
// never run, and nothing is said of it.
std::vector<listed_build> list_builds(const char* config_dir) {
  std::vector<listed_build> builds;
  DIR* dir = opendir(launcher_builds_folder(config_dir).c_str());
  if (dir == nullptr) return builds;
  while (const struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    if (update_launcher_build_name_refusal(name) != nullptr) continue;
    const std::string folder = launcher_build_folder(config_dir, name);
    const quen_directory_occupant occupant = quen_look_at_directory(folder.c_str());
    if (occupant != quen_directory_private) {
      if (occupant != quen_directory_missing) {
        quen_client_log(1, "The launcher folder '%s' %s: it is skipped.\n", folder.c_str(),
                        quen_directory_distrust_text(occupant));
      }
      continue;
    }
    launcher_trial_record record;
    const std::string record_path = launcher_build_file(config_dir, name, launcher_trial_record_name);
    const launcher_trial_read_result read = launcher_trial_record_read(record_path.c_str(), &record);
    listed_build listed;
    listed.build.name = name;
    listed.build.bytes_match =
        access(launcher_build_file(config_dir, name, update_local_manifest_name).c_str(), F_OK) == 0;
    listed.build.standing = launcher_handover_standing(read, record);
    listed.record_damaged = read == launcher_trial_read_result::damaged;
    builds.push_back(listed);
  }
  closedir(dir);
  return builds;
}

std::vector<launcher_build> plain_builds(const std::vector<listed_build>& listed) {
  std::vector<launcher_build> builds;
  for (const listed_build& entry : listed) builds.push_back(entry.build);
  return builds;
}

// Chooses among builds and checks the choice; a build that fails its check
// is logged and left out of the next choice. Returns the checked candidate
// with *chosen set, or one whose check is not ok when none passed.
launcher_boot_candidate choose_checked(const char* config_dir, const std::string& own_name,
                                       std::vector<listed_build>* builds, std::string* chosen) {
  launcher_boot_candidate candidate;
  while (launcher_handover_choose(own_name, false, plain_builds(*builds), chosen) ==
         launcher_handover_decision::hand_over) {
    candidate = launcher_check_build(config_dir, *chosen, nullptr, nullptr);
    if (candidate.check == launcher_boot_check::ok) return candidate;
    Buffer reason;
    launcher_describe_boot_check(candidate, &reason);
    quen_client_log(1, "Launcher '%s' is not run: %s.\n", chosen->c_str(), reason.text);
    for (listed_build& listed : *builds) {
      if (listed.build.name == *chosen) listed.build.bytes_match = false;
    }
  }
  chosen->clear();
  return candidate;
}

// Removes the builds the rules no longer keep, with running the launcher
// that runs now.
void remove_old_builds(const char* config_dir, const std::string& own_name, const std::string& running,
                       const std::vector<listed_build>& builds) {
  for (const std::string& name : launcher_handover_removable(own_name, running, plain_builds(builds))) {
    const std::string folder = launcher_build_folder(config_dir, name);
    if (quen_remove_tree(folder.c_str()) == quen_remove_tree_result::removed) {
      quen_client_log(
          1, "Removed launcher '%s': %s.\n", name.c_str(),
          name <= own_name ? "it is not newer than this launcher" : "a newer launcher has shown that it works");
    } else {
      quen_client_log(1, "Launcher '%s' is no longer needed, but its folder '%s' could not be removed.\n", name.c_str(),
                      folder.c_str());
    }
  }
}

// Says, for each build set aside that would otherwise run, why it does
// not, and which launcher runs instead.
void log_set_aside(const std::vector<listed_build>& builds, const std::string& running) {
  for (const listed_build& listed : builds) {
    if (listed.build.standing != launcher_standing::set_aside || listed.build.name <= running) continue;
    quen_client_log(
        1, "Launcher '%s' %s and is set aside until a newer one is published; launcher '%s' runs instead.\n",
        listed.build.name.c_str(),
        listed.record_damaged ? "has a damaged trial record" : "did not start properly twice", running.c_str());
  }
}

// Records one more try for the build name. Returns false, logged, when
// the record could not be written.
bool record_try(const char* config_dir, const std::string& name) {
  const std::string path = launcher_build_file(config_dir, name, launcher_trial_record_name);
  launcher_trial_record record;
  if (launcher_trial_record_read(path.c_str(), &record) == launcher_trial_read_result::damaged ||
      !launcher_trial_record_write(path.c_str(), launcher_handover_tried(record))) {
    quen_client_log(1, "Launcher '%s' is not run: its try could not be recorded in '%s'.\n", name.c_str(),
                    path.c_str());
    return false;
  }
  return true;
}

// Runs the checked build name in fd with argv, argument 0 its path, the
// marker naming it. Returns when that failed, the marker taken back.
void hand_over(const char* config_dir, const std::string& name, int fd, char* const argv[]) {
  const std::string path = launcher_build_file(config_dir, name, name.c_str());
  std::vector<char*> arguments{const_cast<char*>(path.c_str())};
  for (int i = 1; argv[0] != nullptr && argv[i] != nullptr; ++i) arguments.push_back(argv[i]);
  arguments.push_back(nullptr);
  setenv(launcher_handover_marker, name.c_str(), 1);
  quen_client_log(1, "Handing over to launcher '%s'.\n", name.c_str());
  quen_boot_exec_opened(fd, path.c_str(), arguments.data());
  unsetenv(launcher_handover_marker);
  quen_client_log(1, "Launcher '%s' could not be started; this launcher runs instead.\n", name.c_str());
}

}  // namespace

launcher_handover_start launcher_handover_at_start(const char* config_dir, const std::string& own_name,
                                                   bool updates_itself, const char* marker, char* const argv[]) {
  launcher_handover_start start;
  switch (launcher_handover_marked(marker, own_name)) {
    case launcher_handover_mark::this_launcher:
      start.result = launcher_handover_start_result::handed_over;
      start.build = own_name;
      return start;
    case launcher_handover_mark::stray:
      quen_client_log(1, "The hand-over marker %s does not name this launcher (%s): it is ignored.\n",
                      launcher_handover_marker, own_name.c_str());
      break;
    case launcher_handover_mark::none:
      break;
  }
  if (!updates_itself) {
    if (quen_look_at_directory(launcher_builds_folder(config_dir).c_str()) != quen_directory_missing) {
      quen_client_log(1,
                      "This launcher was built without update keys, so it runs no launcher downloaded in '%s'.\n",
                      launcher_builds_folder(config_dir).c_str());
    }
    return start;
  }
  if (!launchers_folder_believed(config_dir)) return start;
  std::vector<listed_build> builds = list_builds(config_dir);
  if (builds.empty()) return start;
  std::string chosen;
  const launcher_boot_candidate candidate = choose_checked(config_dir, own_name, &builds, &chosen);
  const std::string& running = chosen.empty() ? own_name : chosen;
  remove_old_builds(config_dir, own_name, running, builds);
  log_set_aside(builds, running);
  if (chosen.empty()) return start;
  if (record_try(config_dir, chosen)) hand_over(config_dir, chosen, candidate.fd, argv);
  close(candidate.fd);
  return start;
}
