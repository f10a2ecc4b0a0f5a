/*
 * Forks a child that runs the work once freely, then puts itself under a seccomp filter and runs
 * it `calls` times more. The signal handler adds up the trapped calls, and the total returns
 * through a pipe. The child is needed because an installed filter cannot be removed.
 */
#include "tests/support/system_call_count.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Volatile because the handler changes it in the middle of the counting loop.
volatile std::int64_t trapped = 0;

void OnSystemCall(int, siginfo_t*, void* context) {
    trapped = trapped + 1;
    // RAX carries a system call's result, so the interrupted code sees the failure there.
    static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RAX] = -ENOSYS;
}

// Lets through what counting and reporting need: the handler's return, the
// report and the exit. Every other call traps.
bool TrapSystemCalls() {
    struct sigaction action {};
    action.sa_sigaction = OnSystemCall;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    // Jump numbers count instructions to skip: from the rt_sigreturn test, 3 lands on ALLOW. The
    // architecture comes first, as call numbers depend on it.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_rt_sigreturn, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit_group, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // The handler goes first, because sigaction would itself trap under the filter.
    // PR_SET_NO_NEW_PRIVS lets an unprivileged process install one.
    return sigaction(SIGSYS, &action, nullptr) == 0 && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace

std::int64_t CountSystemCalls(void (*work)(), std::int64_t calls) {
    int report[2];
    if (pipe(report) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        // Keeps one-time work, such as lazy symbol binding, out of the count.
        work();
        std::int64_t count = -1;
        if (TrapSystemCalls()) {
            for (std::int64_t i = 0; i < calls; ++i) {
                work();
            }
            count = trapped;
        }
        const auto written = write(report[1], &count, sizeof count);
        _exit(written == sizeof count ? 0 : 1);
    }
    // Lets the read below end, instead of blocking, when the child dies without reporting.
    close(report[1]);
    std::int64_t count = -1;
    if (child < 0 || read(report[0], &count, sizeof count) != sizeof count) {
        count = -1;
    }
    close(report[0]);
    if (child > 0) {
        waitpid(child, nullptr, 0);
    }
    return count;
}
