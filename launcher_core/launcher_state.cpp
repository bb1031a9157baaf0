/*
 * Defines the launcher's process-wide state: file names, the update lock's descriptor (-1 until
 * set), the run's refusal and notice, manifests and flags. downloader_finished and last_run_result
 * are atomics; the rest relies on the order of calls between threads.
 */
#include "launcher_core/launcher_state.h"

#include "quen_updater/update_run_result.h"

Buffer manifest_file_name;
Buffer executable_dest_dir;
Buffer crash_detect_filename;
Buffer update_serial_filename;
Buffer update_serial_key_filename;
Buffer launcher_serial_filename;
Buffer launcher_serial_key_filename;
Buffer rollout_number_filename;
Buffer withdrawn_record_filename;
Buffer global_lock_filename;
int global_lock_fd = -1;
Buffer update_refusal;
Buffer release_notice;
std::atomic<int> downloader_finished{0};
std::atomic<update_run_result> last_run_result{update_run_result::done};
quen_mutex install_mutex;
int downloader_verbose_level = 0;
unsigned char download_thread_started = 0;
PointerArray<const char> executable_name_list;
mzu_file_manifest local_file_manifest_list;
mzu_file_manifest run_verified_manifest;
bool run_verified_manifest_filled = false;
bool executables_untrusted = false;
