// The attributes through which clang's thread-safety analysis
// (-Wthread-safety) checks the locking of the program at compile time: which
// lock guards a member, which lock a function needs held, takes or lets go.
// Other compilers see nothing of them.
#pragma once

#if defined(__clang__)
#define TALLOWICK_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define TALLOWICK_THREAD_ATTRIBUTE(x)
#endif

// A class whose objects are locks.
#define CAPABILITY(name) TALLOWICK_THREAD_ATTRIBUTE(capability(name))
// A class whose objects hold a lock for their lifetime.
#define SCOPED_CAPABILITY TALLOWICK_THREAD_ATTRIBUTE(scoped_lockable)
// A member read or written only with the lock held.
#define GUARDED_BY(lock) TALLOWICK_THREAD_ATTRIBUTE(guarded_by(lock))
// A pointer member whose target is read or written only with the lock held.
#define PT_GUARDED_BY(lock) TALLOWICK_THREAD_ATTRIBUTE(pt_guarded_by(lock))
// A function called only with the locks held, which it leaves held.
#define REQUIRES(...) TALLOWICK_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
// A function that takes the locks (or, without arguments, the object that
// is one) and returns holding them.
#define ACQUIRE(...) TALLOWICK_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
// A function that lets the locks go (or the object that is one).
#define RELEASE(...) TALLOWICK_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
// A function called only without the locks held (it takes them itself).
#define EXCLUDES(...) TALLOWICK_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
// A function that returns a reference to the lock given.
#define RETURN_CAPABILITY(x) TALLOWICK_THREAD_ATTRIBUTE(lock_returned(x))
// A function that the analysis does not check: for what it cannot follow.
#define NO_THREAD_SAFETY_ANALYSIS TALLOWICK_THREAD_ATTRIBUTE(no_thread_safety_analysis)
