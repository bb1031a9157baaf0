/*
 * Starts each detached thread through a heap start record that quen_thread_linkage_function runs
 * and then frees. quen_thread_blocker is a counter guarded by a mutex, with a condition to wait
 * on, so a release made before the wait is kept rather than lost.
 */
#include "quen_core/quen_thread.h"

#include <new>

#include "quen_core/quen_notify.h"

namespace {

// What a new thread runs; owned by the thread once it has started.
struct quen_thread_start_record {
  int (*function)(void*);
  void* user_data;
};

}  // namespace

int quen_thread_create(const char* /*name*/, int (*function)(void*), void* user_data) {
  // nothrow: a failed allocation takes the same report path as a failed pthread_create; deleting a
  // null record does nothing.
  quen_thread_start_record* record = new (std::nothrow) quen_thread_start_record{function, user_data};
  int started = 0;
  if (record != nullptr) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    // On success the new thread owns record. The attribute object only configures the creation, so
    // it can be destroyed right after.
    started = pthread_create(&thread, &attr, quen_thread_linkage_function, record) == 0;
    pthread_attr_destroy(&attr);
  }
  if (started) return 1;
  delete record;
  library_code_notify("Error in quen_thread_create(), thread create failed?", 1, 1);
  return 0;
}

void* quen_thread_linkage_function(void* start_record) {
  quen_thread_start_record* record = static_cast<quen_thread_start_record*>(start_record);
  record->function(record->user_data);
  delete record;
  return nullptr;
}

quen_thread_blocker::quen_thread_blocker() : unblock_counter(0) {
  pthread_mutex_init(&mutex, nullptr);
  pthread_cond_init(&condition, nullptr);
}

quen_thread_blocker::~quen_thread_blocker() {
  if (unblock_counter != 0) {
    library_code_notify("Error in ~quen_thread_blocker(), unblock counter was nonzero on destruct?", 2, 1);
    return;
  }
  pthread_cond_destroy(&condition);
  pthread_mutex_destroy(&mutex);
}

void quen_thread_blocker::unblock_thread() {
  pthread_mutex_lock(&mutex);
  pthread_cond_signal(&condition);
  ++unblock_counter;
  pthread_mutex_unlock(&mutex);
}

void quen_thread_blocker::block_wait() {
  pthread_mutex_lock(&mutex);
  while (unblock_counter <= 0) pthread_cond_wait(&condition, &mutex);
  // Each wait consumes exactly one release, so N releases let N waits through, whatever order they
  // come in.
  --unblock_counter;
  pthread_mutex_unlock(&mutex);
}
