/*
 * Builds the paths of the builds folder, each build's folder and a file inside it by joining
 * config_dir, launcher_handover_folder_name, the build name and the file name with slashes.
 */
#include "launcher_core/launcher_build_paths.h"

#include "launcher_core/launcher_handover.h"

std::string launcher_builds_folder(const char* config_dir) {
  return std::string(config_dir) + "/" + launcher_handover_folder_name;
}

std::string launcher_build_folder(const char* config_dir, const std::string& name) {
  return launcher_builds_folder(config_dir) + "/" + name;
}

std::string launcher_build_file(const char* config_dir, const std::string& name, const char* file) {
  return launcher_build_folder(config_dir, name) + "/" + file;
}
