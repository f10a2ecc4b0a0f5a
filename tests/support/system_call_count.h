// Counts the system calls a piece of code makes, without a tracer: a child
// process runs it under a seccomp filter that traps every system call, and
// the SIGSYS handler counts each one and lets it fail with ENOSYS. Linux on
// x86-64.
#pragma once

#include <cstdint>

// Runs `work` `calls` times in a child process, once first to warm it up, and
// returns how many system calls those `calls` runs made, or -1 when the
// child could not count.
std::int64_t CountSystemCalls(void (*work)(), std::int64_t calls);
