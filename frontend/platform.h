// Portable stand-ins for the kernel services the engine needs: a thread whose end can
// be awaited with a time limit, an auto-reset event, a millisecond tick counter, the
// process id and a secure random source. Built on the standard library only.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

// A single word shared by the two threads outside any lock. Every access is a relaxed
// atomic operation: the engine relies only on each write being seen whole, never on
// the word publishing other data (such words use std::atomic with acquire and release).
template <class T> struct Relaxed {
    std::atomic<T> value{};
    Relaxed() = default;
    Relaxed(T v) : value(v) {}
    Relaxed(const Relaxed& other) : value(other.load()) {}
    Relaxed& operator=(const Relaxed& other) { return *this = other.load(); }
    Relaxed& operator=(T v) { value.store(v, std::memory_order_relaxed); return *this; }
    T load() const { return value.load(std::memory_order_relaxed); }
    operator T() const { return load(); }
    // Read-modify-write in one atomic step, so that no update is lost.
    Relaxed& operator+=(T v) { value.fetch_add(v, std::memory_order_relaxed); return *this; }
    Relaxed& operator-=(T v) { value.fetch_sub(v, std::memory_order_relaxed); return *this; }
};

// A lock for very short sections taken at every node of a search (the repetition
// table): taking it uncontended is one atomic exchange and releasing it one store. A
// waiter yields its time slice; the other thread holds the lock only for a few
// instructions. Meets the standard's Lockable requirements, so std::lock_guard works.
class SpinLock {
public:
    void lock() {
        while (flag_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    bool try_lock() { return !flag_.test_and_set(std::memory_order_acquire); }
    void unlock() { flag_.clear(std::memory_order_release); }

private:
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

// Auto-reset event: Signal wakes one waiter (or the next one to wait) and the event
// resets itself when a wait returns.
struct AutoResetEvent {
    std::mutex              mutex;
    std::condition_variable condition;
    bool                    signalled = false;
};
void SignalEvent(AutoResetEvent& event);
void ResetEvent(AutoResetEvent& event);
void WaitEvent(AutoResetEvent& event);
bool WaitEventFor(AutoResetEvent& event, std::uint32_t milliseconds);   // false on time-out

// Waits until a read of standard input would not block (a byte is there, or the input
// has ended or failed): true then, false when the time ran out first. Standard input
// must be unbuffered, so that no byte waits in a buffer of the library's.
bool WaitForInput(std::uint32_t milliseconds);

// A thread that can be waited for with a time limit. There is no portable way to kill
// a thread: one that does not end in time is detached and left behind, and the process
// exits around it.
struct EngineThreadHandle {
    std::thread                 thread;
    std::shared_ptr<AutoResetEvent> finished;   // outlives a detached thread
};
bool StartThread(EngineThreadHandle& handle, int (*body)(void*), void* argument);
bool WaitThreadFor(EngineThreadHandle& handle, std::uint32_t milliseconds);   // true when ended
void AbandonThread(EngineThreadHandle& handle);
void CloseThread(EngineThreadHandle& handle);

std::uint32_t ElapsedMilliseconds();   // since the first call of the process, which returns 0
std::uint32_t TickCount();        // milliseconds on a monotonic clock, wrapping at 2^32
// Where TickCount reads, so that a test can drive the counter through its wrap-around;
// nullptr restores the monotonic clock.
using TickSource = std::uint32_t (*)();
void SetTickSource(TickSource source);
int           ProcessId();
bool          IsTerminal(std::FILE* stream);   // a console, not a file or a pipe
std::uint32_t SecureRandom32();   // from the operating system's random source
// Asks the system to back the whole 2 MB pages inside [start, start + bytes) with large
// pages as they are first touched, where it can; nothing is made resident by asking.
void          AdviseLargePages(void* start, std::size_t bytes);
