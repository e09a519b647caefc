#include "frontend/platform.h"

#include <cerrno>
#include <chrono>
#include <random>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#define TOLVAR_GETPID _getpid
#define TOLVAR_ISATTY(file) _isatty(_fileno(file))
#else
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#define TOLVAR_GETPID getpid
#define TOLVAR_ISATTY(file) isatty(fileno(file))
#endif

void SignalEvent(AutoResetEvent& event) {
    {
        std::lock_guard lock(event.mutex);
        event.signalled = true;
    }
    // Notified after the lock is released, so the woken thread need not block on it. Two signals
    // before a wait count as one.
    event.condition.notify_one();
}

void ResetEvent(AutoResetEvent& event) {
    std::lock_guard lock(event.mutex);
    event.signalled = false;
}

void WaitEvent(AutoResetEvent& event) {
    std::unique_lock lock(event.mutex);
    // Testing the flag covers spurious wake-ups and a signal that came before the wait.
    event.condition.wait(lock, [&] { return event.signalled; });
    event.signalled = false;
}

bool WaitEventFor(AutoResetEvent& event, std::uint32_t milliseconds) {
    std::unique_lock lock(event.mutex);
    if (!event.condition.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [&] { return event.signalled; }))
        return false;
    // Cleared under the same lock that saw it set, so one signal releases one waiter.
    event.signalled = false;
    return true;
}

bool WaitForInput(std::uint32_t milliseconds) {
#if defined(_WIN32)
    // Front ends talk through pipes; on a console or a file the read just blocks.
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (GetFileType(input) != FILE_TYPE_PIPE) return true;
    const std::uint32_t start = TickCount();
    for (;;) {
        DWORD available = 0;
        // A broken pipe is the end of the input, which the read reports.
        if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr) || available > 0) return true;
        // Unsigned subtraction survives the wrap: from 4294967290 to 4 gives 10 ms.
        if (TickCount() - start >= milliseconds) return false;
        Sleep(10);
    }
#else
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, int(milliseconds));
    // An error other than an interruption is left for the read to report.
    return ready > 0 || (ready < 0 && errno != EINTR);
#endif
}

bool StartThread(EngineThreadHandle& handle, int (*body)(void*), void* argument) {
    auto finished   = std::make_shared<AutoResetEvent>();
    handle.finished = finished;
    // The lambda holds its own reference to the event, so the final signal is valid even after the
    // handle is gone. The handle must not still own a joinable thread, since assigning over one
    // terminates the process.
    handle.thread   = std::thread([body, argument, finished] {
        body(argument);
        SignalEvent(*finished);
    });
    return true;
}

bool WaitThreadFor(EngineThreadHandle& handle, std::uint32_t milliseconds) {
    // No event means the thread was never started or is already closed.
    if (!handle.finished) return true;
    if (!WaitEventFor(*handle.finished, milliseconds)) return false;
    SignalEvent(*handle.finished);   // stay "ended" for later waits
    return true;
}

void AbandonThread(EngineThreadHandle& handle) {
    // Destroying a joinable std::thread would terminate the process; detaching avoids that.
    if (handle.thread.joinable()) handle.thread.detach();
}

void CloseThread(EngineThreadHandle& handle) {
    // The join has no time limit, so a caller that must not block first needs a true result from
    // WaitThreadFor.
    if (handle.thread.joinable()) handle.thread.join();
    handle.finished.reset();
}

namespace {
std::atomic<TickSource> ReplacedTicks{nullptr};
}

std::uint32_t TickCount() {
    if (const TickSource source = ReplacedTicks.load(std::memory_order_relaxed)) return source();
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Keeps the low 32 bits, which wrap after about 49.7 days; compare ticks by unsigned
    // difference, not by size.
    return std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SetTickSource(TickSource source) { ReplacedTicks.store(source, std::memory_order_relaxed); }

int ProcessId() { return int(TOLVAR_GETPID()); }

bool IsTerminal(std::FILE* stream) { return TOLVAR_ISATTY(stream) != 0; }

std::uint32_t SecureRandom32() {
    // The standard library's random_device reads the operating system's source
    // (getrandom or /dev/urandom here, the system's cryptographic generator on Windows).
    static std::random_device device;
    return std::uint32_t(device());
}

std::uint32_t ElapsedMilliseconds() {
    // One reading per call: the first call of the process sets the origin from the same
    // reading it returns, so it always returns 0.
    const std::uint32_t        now    = TickCount();
    static const std::uint32_t origin = now;
    return now - origin;
}

void AdviseLargePages(void* start, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t page  = std::uintptr_t(2) << 20;
    const std::uintptr_t     begin = (reinterpret_cast<std::uintptr_t>(start) + page - 1) & ~(page - 1);
    const std::uintptr_t     end   = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(page - 1);
    // Advice only: a kernel without large pages refuses it, and the table works as before.
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}
