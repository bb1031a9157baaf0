// The file updater's attempts at one download: the first GET, the retries
// of a connection that broke after some bytes (asking for the rest), the
// restarts without a range, and the bytes kept for a later attempt.

#include <stdio.h>

#include "quen_core/quen_system.h"
#include "quen_socket/quen_http_downloader.h"
#include "quen_socket/quen_http_range.h"
#include "quen_updater/quen_file_updater.h"

int quen_file_updater::open_sink(const mzu_file_manifest_entry* expected, long long most_bytes) {
  resume_validator.clear();
  resumed = 0;
  if (expected) {
    int fd = partial.open_for(*expected, &resume_validator);
    if (fd >= 0 && sink.adopt(fd, partial.data_path(), most_bytes)) return 1;
    if (fd >= 0) partial.forget();
    resume_validator.clear();
  }
  return download_tmp_filename && sink.open(download_tmp_filename, most_bytes);
}

int quen_file_updater::transfer(const quen_http_endpoint& server, const char* path, const char* name,
                                const mzu_file_manifest_entry* expected) {
  int retries = 0;
  for (;;) {
    quen_http_range_request range = {0, nullptr, -1};
    if (expected && sink.received > 0 && is_sha256_hash_text(expected->hash) &&
        quen_http_range_validator_usable(resume_validator.text)) {
      range.offset = static_cast<int>(sink.received);
      range.validator = resume_validator.text;
      range.whole_size = expected->size;
      print_entry_formatted("Resuming download of '%s' at %d of %d bytes.", name, range.offset, expected->size);
    } else if (sink.received > 0 && !sink.restart()) {
      sink_write_failed = 1;
      return 0;
    }
    attempt_bytes = 0;
    quen_http_downloader downloader;
    downloader.range = range;
    downloader.reach = reach;
    downloader.start_callback = download_start_callback;
    downloader.data_callback = download_data_callback;
    downloader.progress_callback = download_progress_callback;
    downloader.callback_owner = this;
    // A server that is not resolved is never connected to.
    if (downloader.set_endpoint(server) && downloader.download(server.host.text, path)) return 1;
    if (!another_attempt(downloader.failure, name, expected, &retries)) return 0;
  }
}

int quen_file_updater::another_attempt(quen_http_failure failure, const char* name,
                                       const mzu_file_manifest_entry* expected, int* retries) {
  if (failure == quen_http_failure_range) {
    // Bytes the server will not continue are of no use to a later attempt.
    resume_validator.clear();
    if (restarts_left <= 0) return 0;
    --restarts_left;
    resumed = 0;
    print_entry_formatted("The server did not continue the download of '%s'; downloading it from the start.", name);
    return 1;
  }
  if (!quen_http_failure_is_retryable(failure) || attempt_bytes == 0) return 0;
  const int scheduled = reach.retry_delay ? reach.retry_delay(++*retries) : -1;
  if (scheduled < 0) return 0;
  // Spread out, so that the players a failure hit together come back apart.
  const int delay = quen_http_jittered_pause_ms(reach.env, scheduled);
  char size[32] = "";
  if (expected) snprintf(size, sizeof size, " of %d", expected->size);
  print_entry_formatted("The download of '%s' broke off at %lld%s bytes; trying again in %d ms.", name,
                        sink.received, size, delay);
  reach.env->sleep_ms(delay);
  return 1;
}

void quen_file_updater::keep_or_discard(const mzu_file_manifest_entry* expected) {
  const long long kept = sink.received;
  if (expected && kept > 0 && !sink.over_limit && !sink_write_failed &&
      partial.keep(sink.path(), *expected, resume_validator.text)) {
    sink.release();
    print_entry_formatted("Kept %lld of %d bytes of '%s' to resume the download later.", kept, expected->size,
                          expected->name);
    return;
  }
  sink.discard();
}

int quen_file_updater::download_start_callback(void* updater, int offset, int, const char* validator) {
  quen_file_updater* self = static_cast<quen_file_updater*>(updater);
  if (offset > 0 && offset != self->sink.received) return 0;
  if (offset == 0 && self->sink.received > 0) {
    // Asked for the rest, sent the whole: the file changed on the server.
    if (!self->sink.restart()) {
      self->sink_write_failed = 1;
      return 0;
    }
    self->print_entry_formatted("The file '%s' changed on the server; downloading it from the start.",
                                self->transfer_name);
  }
  self->resumed = offset > 0;
  // A continued response says nothing new when it names no validator.
  if (offset == 0 || *validator) {
    self->resume_validator.clear();
    self->resume_validator.append(validator);
  }
  return offset > 0 || self->record_before_bytes();
}

int quen_file_updater::record_before_bytes() {
  if (!transfer_entry || !*partial.data_path()) return 1;
  if (!is_sha256_hash_text(transfer_entry->hash) || !quen_http_range_validator_usable(resume_validator.text)) {
    // Bytes no later run could continue: whatever a record said is void.
    partial.done();
    return 1;
  }
  if (partial.keep(sink.path(), *transfer_entry, resume_validator.text)) {
    sink.moved_to(partial.data_path());
    return 1;
  }
  sink_write_failed = 1;
  return 0;
}
