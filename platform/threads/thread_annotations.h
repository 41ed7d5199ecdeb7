// Clang's thread-safety annotations: a field says which lock guards it, a
// function which locks it needs, so the compiler checks what a comment could
// only promise. Other compilers see nothing. The clang build turns the
// analysis on (-Wthread-safety, see cmake/UlmatraWarnings.cmake).
#pragma once

#if defined(__clang__)
#define ULM_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ULM_THREAD_ANNOTATION(x)
#endif

// A type that is a lock ("mutex").
#define CAPABILITY(x) ULM_THREAD_ANNOTATION(capability(x))
// A type whose objects hold a lock for their lifetime.
#define SCOPED_CAPABILITY ULM_THREAD_ANNOTATION(scoped_lockable)
// A field read and written only with the lock held.
#define GUARDED_BY(x) ULM_THREAD_ANNOTATION(guarded_by(x))
// A pointer field whose target is read and written only with the lock held.
#define PT_GUARDED_BY(x) ULM_THREAD_ANNOTATION(pt_guarded_by(x))
// A function that takes the lock and returns with it held.
#define ACQUIRE(...) ULM_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// A function that releases a held lock.
#define RELEASE(...) ULM_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// A function that takes the lock when it returns the given value.
#define TRY_ACQUIRE(...) ULM_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// A function that must be called with the lock held.
#define REQUIRES(...) ULM_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function that must not be called with the lock held (it takes it).
#define EXCLUDES(...) ULM_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// A function that returns a reference to the lock.
#define RETURN_CAPABILITY(x) ULM_THREAD_ANNOTATION(lock_returned(x))
// Tells the analysis that the lock is held here (a fact it cannot see).
#define ASSERT_CAPABILITY(x) ULM_THREAD_ANNOTATION(assert_capability(x))
// A function the analysis does not check: the locking is right for a reason
// the annotations cannot express, which a comment beside it gives.
#define NO_THREAD_SAFETY_ANALYSIS ULM_THREAD_ANNOTATION(no_thread_safety_analysis)
