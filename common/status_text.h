// Names of the library's status codes and what a user can do about each.
#pragma once

#include <cstdint>

namespace zavping {

struct StatusText {
    const char* name;
    const char* advice;
};

StatusText DescribeStatus(std::int32_t status);

}  // namespace zavping
