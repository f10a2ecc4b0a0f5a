// The camtrack program: arguments in, exit status out (0 done, 1 failed,
// 2 bad arguments).
#pragma once

namespace zav::camtrack {

int Run(int argc, char** argv);

}  // namespace zav::camtrack
