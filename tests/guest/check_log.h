// Named checks for the guest's log: one "PASS name" or "FAIL name: why" line
// each, so a failure in the serial log says at once what went wrong. The
// threads that serve the uhid devices may report too.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>

namespace zav::guest {

class CheckLog {
public:
    bool Check(const std::string& name, bool passed, const std::string& detail = {}) {
        if (passed) {
            std::printf("PASS %s%s%s\n", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
        } else {
            ++failures_;
            std::printf("FAIL %s%s%s\n", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
        }
        return passed;
    }
    int Failures() const { return failures_; }

private:
    std::atomic<int> failures_ = 0;
};

}  // namespace zav::guest
