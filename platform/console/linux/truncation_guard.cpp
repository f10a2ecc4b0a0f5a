#include "platform/console/linux/truncation_guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace zav::platform::truncation_guard {
namespace {

// Everything the handler reads is a lock-free atomic: it may run between any
// two instructions of the thread that touched the view.
struct GuardedView {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::size_t> length{0};
    std::atomic<int> protection{0};
    std::atomic<bool> lost{false};
};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free && std::atomic<std::size_t>::is_always_lock_free &&
              std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// A process maps the region at most a few times: one view per endpoint.
constexpr std::size_t kMaxViews = 16;
std::array<GuardedView, kMaxViews> views;
std::size_t guardedCount = 0;
struct sigaction replaced {};

// What the process would have done without us: the handler we replaced, or
// the default action, which ends the process when the access runs again (or
// at once, for a SIGBUS that was sent rather than raised by an access).
void PassOn(int signal, siginfo_t* info, void* context) {
    if ((replaced.sa_flags & SA_SIGINFO) != 0) {
        replaced.sa_sigaction(signal, info, context);
    } else if (replaced.sa_handler != SIG_DFL && replaced.sa_handler != SIG_IGN) {
        replaced.sa_handler(signal);
    } else {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(signal, &fallback, nullptr);
        if (info->si_code <= 0) {
            raise(signal);
        }
    }
}

// Async-signal-safe: atomics, mmap and sigaction, each a single system call.
void OnBusError(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (GuardedView& view : views) {
        const std::uintptr_t begin = view.begin.load();
        const std::size_t length = view.length.load();
        if (begin == 0 || address < begin || address - begin >= length) {
            continue;
        }
        void* zeros = mmap(reinterpret_cast<void*>(begin), length, view.protection.load(),
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros != MAP_FAILED) {
            view.lost.store(true);
            errno = savedErrno;
            return;
        }
        break;
    }
    errno = savedErrno;
    PassOn(signal, info, context);
}

bool Install() {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, &replaced) == 0;
}

void Restore() {
    struct sigaction current {};
    if (sigaction(SIGBUS, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) != 0 &&
        current.sa_sigaction == OnBusError) {
        sigaction(SIGBUS, &replaced, nullptr);
    }
}

std::size_t WholePages(std::size_t length) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (length + page - 1) / page * page;
}

}  // namespace

const std::atomic<bool>* Guard(void* view, std::size_t length, int protection) {
    for (GuardedView& slot : views) {
        if (slot.begin.load() != 0) {
            continue;
        }
        if (guardedCount == 0 && !Install()) {
            return nullptr;
        }
        ++guardedCount;
        slot.lost.store(false);
        slot.protection.store(protection);
        slot.length.store(WholePages(length));
        slot.begin.store(reinterpret_cast<std::uintptr_t>(view));
        return &slot.lost;
    }
    return nullptr;
}

void Unguard(void* view) {
    for (GuardedView& slot : views) {
        if (slot.begin.load() == reinterpret_cast<std::uintptr_t>(view)) {
            slot.begin.store(0);
            if (--guardedCount == 0) {
                Restore();
            }
            return;
        }
    }
}

}  // namespace zav::platform::truncation_guard
