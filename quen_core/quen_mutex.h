// A mutex the compiler can reason about: std::mutex with Clang's
// thread-safety annotations (quen_thread_annotations.h), and a lock that
// holds one for a scope. Use these for state that two threads share, and
// mark that state GUARDED_BY the mutex.
//
// Thread safety: a quen_mutex is what threads share; a quen_mutex_lock
// belongs to the thread that made it.

#ifndef QUEN_CORE_QUEN_MUTEX_H
#define QUEN_CORE_QUEN_MUTEX_H

#include <mutex>

#include "quen_core/quen_thread_annotations.h"

class CAPABILITY("mutex") quen_mutex {
 public:
  quen_mutex() = default;
  quen_mutex(const quen_mutex&) = delete;
  quen_mutex& operator=(const quen_mutex&) = delete;

  // Waits until this thread holds the mutex.
  void lock() ACQUIRE() { mutex_.lock(); }
  // Takes the mutex when no thread holds it: true, held; else false.
  bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }
  // Lets it go; this thread must hold it.
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// Holds mutex from its construction to the end of its scope.
class SCOPED_CAPABILITY quen_mutex_lock {
 public:
  explicit quen_mutex_lock(quen_mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~quen_mutex_lock() RELEASE() { mutex_.unlock(); }
  quen_mutex_lock(const quen_mutex_lock&) = delete;
  quen_mutex_lock& operator=(const quen_mutex_lock&) = delete;

 private:
  quen_mutex& mutex_;
};

#endif  // QUEN_CORE_QUEN_MUTEX_H
