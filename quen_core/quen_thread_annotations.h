// Clang's thread-safety annotations, so that the compiler checks which
// lock guards which state: GUARDED_BY on shared data, REQUIRES on
// functions that must be called with a lock held, and the ones that mark
// a lock type and what its functions do. Other compilers see nothing.
// scripts/test compiles the libraries with clang and -Wthread-safety
// -Werror.

#ifndef QUEN_CORE_QUEN_THREAD_ANNOTATIONS_H
#define QUEN_CORE_QUEN_THREAD_ANNOTATIONS_H

#if defined(__clang__)
#define QUEN_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QUEN_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(name) QUEN_THREAD_ANNOTATION(capability(name))
#define SCOPED_CAPABILITY QUEN_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(lock) QUEN_THREAD_ANNOTATION(guarded_by(lock))
#define PT_GUARDED_BY(lock) QUEN_THREAD_ANNOTATION(pt_guarded_by(lock))
#define REQUIRES(...) QUEN_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) QUEN_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) QUEN_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) QUEN_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) QUEN_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS QUEN_THREAD_ANNOTATION(no_thread_safety_analysis)

#endif  // QUEN_CORE_QUEN_THREAD_ANNOTATIONS_H
