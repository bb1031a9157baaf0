/*
 * Loads and saves launcher.cfg; the three globals hold its state for the whole run.
 * load_system_config reads the XML header line, then the top-level tags, and hands launcher_config
 * to load_xml_system_config. It rewrites the file through save_system_config when the stored
 * version differs from this launcher's. The setters exchange the atomic value and save only when
 * it changed.
 */
#include "launcher_core/launcher_config.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "launcher_core/common_util.h"
#include "launcher_core/download_speed_limit.h"
#include "launcher_core/launcher_version.h"
#include "launcher_core/transfer_rate.h"
#include "quen_client_core/quen_client_config_dir.h"
#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_atomic_file.h"
#include "quen_core/quen_line_reader.h"
#include "quen_core/quen_string.h"
#include "quen_core/quen_word_match.h"
#include "quen_core/quen_xml_reader.h"
#include "quen_core/quen_xml_writer.h"

std::atomic<int> beta_test_enable{0};
std::atomic<int64_t> download_speed_limit{0};
const char* old_launcher_version = nullptr;

namespace {

// Room for a tag, a text and the header line.
const int kTextSize = 1000;

// Builds configuration directory + "/launcher.cfg" into path and returns 1.
// Without a configuration directory it logs that the file cannot be used
// for action ("load", "save") and returns 0.
int config_file_path(Buffer* path, const char* action) {
  const char* directory = quen_client_get_config_directory_path();
  if (directory == nullptr) {
    // Loading and saving both stop here, so a launcher without a configuration directory keeps the
    // start values of 0.
    quen_client_log(1, "Unable to %s system config - no config file directory.\n", action);
    return 0;
  }
  path->append(directory);
  path->append("/launcher.cfg");
  return 1;
}

// Logs that the configuration file at path could not be written.
void report_unwritten(const char* path) {
  quen_client_log(1, "Error in save_system_config_file(), unable to write to system config file '%s'.\n",
                  path);
}

// Reads the text of the speed limit's element into download_speed_limit;
// a text that is no limit is logged and leaves downloads unlimited.
void load_speed_limit(quen_xml_file_reader* reader) {
  // The text starts empty, so a read that yields nothing still hands the parser a terminated
  // string.
  char text[kTextSize] = "";
  reader->read_data(text, kTextSize);
  // 0 is the value for no limit.
  int64_t value = 0;
  if (!download_speed_limit_parse(text, &value)) {
    quen_client_log(1, "The download speed limit '%s' in launcher.cfg is not understood: downloads are not limited.\n",
                    text);
  }
  download_speed_limit = value;
}

}  // namespace

void load_system_config() {
  Buffer path;
  if (!config_file_path(&path, "load")) return;
  quen_client_log(3, "load_system_config_file() - using core config file name '%s'.\n", path.text);
  // The "e" asks glibc for close-on-exec, so the descriptor is not inherited across an exec.
  FILE* file = fopen(path.text, "rbe");
  if (file == nullptr) {
    // errno is taken before quen_client_log runs, because that call may change it.
    const bool first_start = errno == ENOENT;
    quen_client_log(1, "Unable to load system config - cannot open config file '%s'.\n", path.text);
    if (first_start) log_text("No configuration yet (a first start): a new one is made with the default settings.\n");
  } else {
    char header[kTextSize] = "";
    // The header line is consumed first; the reader is built afterwards on the same FILE, so it
    // starts at the first tag.
    fget_line(file, header, kTextSize);
    quen_xml_file_reader reader(file);
    if (!quen_xml_reader::check_xml_header_string(header)) {
      quen_client_log(1, "Warning in load_system_config_file() - bad XML header, bailing.\n");
    } else {
      char tag[kTextSize];
      while (reader.read_tag(tag, kTextSize) == 1) {
        // Only launcher_config is read into; any other top-level element is skipped whole, and the
        // loop ends when read_tag stops returning 1.
        if (wordcmp(tag, "launcher_config")) {
          load_xml_system_config(&reader);
          continue;
        }
        quen_client_log(1, "load_system_config_file() got unknown tag '%s'\n", tag);
        reader.skip_data();
      }
    }
    fclose(file);
  }
  // The file is also saved when it is missing or has no version. old_launcher_version keeps the
  // value that was read, so a file written by another version (for example an older one) is
  // rewritten with launcher_version_text, while the previous version still reports the old text.
  if (old_launcher_version == nullptr || strcmp(old_launcher_version, launcher_version_text) != 0) save_system_config();
}

void load_xml_system_config(quen_xml_file_reader* reader) {
  char tag[kTextSize];
  while (reader->read_tag(tag, kTextSize) == 1) {
    if (wordcmp(tag, "launcher_version")) {
      char text[kTextSize] = "";
      reader->read_data(text, kTextSize);
      // Freed before the copy, so a file holding two launcher_version elements keeps the last one
      // and leaks nothing.
      quen_string_free(&old_launcher_version);
      old_launcher_version = quen_string_dup(text);
    } else if (wordcmp(tag, "beta_test_enable")) {
      int value = beta_test_enable;  // Kept when the text is not a number.
      reader->read_data(&value);
      beta_test_enable = value;
    } else if (wordcmp(tag, "download_speed_limit")) {
      load_speed_limit(reader);
    } else {
      reader->skip_data();
    }
  }
}

void save_system_config() {
  Buffer path;
  if (!config_file_path(&path, "save")) return;
  // Written beside the old file and renamed over it once complete, so that
  // a crash while saving never loses the setting.
  FILE* file = quen_atomic_file_open(path.text, quen_atomic_file_fopen_mode);
  if (file == nullptr) {
    quen_client_log(1, "Unable to save system config - cannot open config file '%s'.\n", path.text);
    return;
  }
  quen_xml_file_writer writer(file);
  // With a failed header, the temporary file is abandoned and the old launcher.cfg stays
  // untouched.
  if (writer.print_standard_header() == 0) {
    report_unwritten(path.text);
    quen_atomic_file_abandon(file, path.text);
    return;
  }
  quen_client_log(3, "Saving system config to file '%s'.\n", path.text);
  char beta[16];
  // Loaded once, so the value written is a single snapshot even while another thread reads the
  // setting.
  snprintf(beta, sizeof(beta), "%d", beta_test_enable.load());
  writer.start_tag("launcher_config", 1, nullptr);
  writer.start_tag("launcher_version", 0, nullptr);
  writer.write_string(launcher_version_text);
  writer.end_tag(nullptr, 0);
  writer.start_tag("beta_test_enable", 0, nullptr);
  writer.write_string(beta);
  writer.end_tag(nullptr, 0);
  char limit[32];
  snprintf(limit, sizeof(limit), "%lld", static_cast<long long>(download_speed_limit.load()));
  writer.start_tag("download_speed_limit", 0, nullptr);
  writer.write_string(limit);
  writer.end_tag(nullptr, 0);
  writer.end_tag(nullptr, 1);
  writer.print_blank_line();
  // A failed commit leaves the old file in place; fflush(nullptr) then flushes every open output
  // stream.
  if (!quen_atomic_file_commit(file, path.text)) report_unwritten(path.text);
  fflush(nullptr);
}

const char* config_get_launcher_version() { return launcher_version_text; }

const char* config_get_previous_launcher_version() { return old_launcher_version; }

int config_get_beta_test_enable() { return beta_test_enable; }

void config_set_beta_test_enable(int value) {
  // exchange returns the previous value, so pressing B twice writes the file twice, while setting
  // the same value writes nothing.
  int old_value = beta_test_enable.exchange(value);
  if (value != old_value) save_system_config();
}

int64_t config_get_download_speed_limit() { return download_speed_limit; }

void config_set_download_speed_limit(int64_t bytes_per_second) {
  // Same rule as for beta, and the new limit is logged only when it changed.
  if (download_speed_limit.exchange(bytes_per_second) == bytes_per_second) return;
  quen_client_log(1, "Download speed limit: %s.\n", transfer_speed_limit_text(bytes_per_second).c_str());
  save_system_config();
}
