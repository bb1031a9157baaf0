// Thread primitives: starting a function on a detached POSIX thread, and a
// counting wait object with which one thread waits until another releases
// it.
//
// quen_thread_create may be called from any thread. A quen_thread_blocker
// is shared by the threads that wait on it and release it; it must outlive
// all of its users' calls.

#ifndef QUEN_CORE_QUEN_THREAD_H
#define QUEN_CORE_QUEN_THREAD_H

#include <pthread.h>

// Starts function(user_data) on a new detached thread; nobody joins it and
// it ends when the function returns (its result is ignored). name is not
// used. Returns 1 when the thread was started; 0 with a report (category 1)
// when it could not be.
int quen_thread_create(const char* name, int (*function)(void*), void* user_data);

// The start routine of every thread made by quen_thread_create: runs the
// start record's function, frees the record and returns null.
void* quen_thread_linkage_function(void* start_record);

class quen_thread_blocker {
 public:
  // Default mutex and condition, no releases yet.
  quen_thread_blocker();
  // Destroys the mutex and the condition. With releases not consumed by a
  // wait, reports the fact (category 2) and leaves both undestroyed.
  ~quen_thread_blocker();
  quen_thread_blocker(const quen_thread_blocker&) = delete;
  quen_thread_blocker& operator=(const quen_thread_blocker&) = delete;

  // Releases one block_wait, a current or a future one.
  void unblock_thread();

  // Waits until a release is available and consumes it.
  void block_wait();

  pthread_mutex_t mutex;
  pthread_cond_t condition;  // signalled on every release
  int unblock_counter;       // releases not yet consumed; guarded by mutex
};

#endif  // QUEN_CORE_QUEN_THREAD_H
