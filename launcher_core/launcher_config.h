// The launcher's configuration file, "launcher.cfg" in the configuration
// directory: whether beta-test mode is on, the player's download speed
// limit, and which launcher version wrote the file. It is written in the
// in-house XML dialect:
//
//   <?xml version="1.0" encoding="ISO-8859-1"?>
//   <launcher_config>
//     <launcher_version>1.096.03-mac-rc6</launcher_version>
//     <beta_test_enable>0</beta_test_enable>
//     <download_speed_limit>0</download_speed_limit>
//   </launcher_config>
//   (an empty line)
//
// The speed limit is in bytes a second, 0 for none (download_speed_limit.h
// says what a text may hold); launchers before it skip the element.
//
// On reading, element names are matched by their first word ignoring case,
// the order of the elements does not matter and unknown elements are
// skipped.
//
// Thread safety: loading, saving and setting belong to the main thread. The
// updater thread reads the beta setting and the speed limit through
// config_get_beta_test_enable and config_get_download_speed_limit while the
// main thread may change them; the values are atomic, so those reads need
// no lock.

#ifndef LAUNCHER_CORE_LAUNCHER_CONFIG_H
#define LAUNCHER_CORE_LAUNCHER_CONFIG_H

#include <stdint.h>

#include <atomic>

class quen_xml_file_reader;

// Beta-test mode; any non-zero value counts as on. Starts at 0.
extern std::atomic<int> beta_test_enable;

// The player's download speed limit in bytes a second; 0 (the start
// value) for none.
extern std::atomic<int64_t> download_speed_limit;

// The launcher version read from the file (a heap copy), or null when the
// file had none. Kept for the whole run.
extern const char* old_launcher_version;

// Reads the file into the two variables above, then rewrites it when it
// was missing or written by another launcher version. Problems are logged;
// whatever was read before a damaged part stays in effect. Without a
// configuration directory it only logs.
void load_system_config();

// Writes the file from the current version and beta setting into
// "launcher.cfg.tmp" beside it, then renames that over the old file once it
// is complete and on the disk. Problems are logged, and the old file then
// stays as it was; without a configuration directory it only logs.
void save_system_config();

// Reads the children of "launcher_config" from reader, which has just read
// that start tag, up to and including its closing tag.
void load_xml_system_config(quen_xml_file_reader* reader);

// "1.096.03-mac-rc6", this launcher's version.
const char* config_get_launcher_version();

// old_launcher_version.
const char* config_get_previous_launcher_version();

// beta_test_enable.
int config_get_beta_test_enable();

// Stores value in beta_test_enable and, when it differs from the value
// held, saves the file at once.
void config_set_beta_test_enable(int value);

// download_speed_limit: the limit every update run's downloads keep to
// (update_run_settings::speed_limit takes this function).
int64_t config_get_download_speed_limit();

// Stores bytes_per_second (0: none; the caller keeps to the range of
// download_speed_limit.h) in download_speed_limit and, when it differs from
// the value held, saves the file at once; logs the new limit.
void config_set_download_speed_limit(int64_t bytes_per_second);

#endif  // LAUNCHER_CORE_LAUNCHER_CONFIG_H
