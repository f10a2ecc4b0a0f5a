/* The status words as a C program sees them. */
#include "zavcore_status.h"

const char* StatusNameFromC(int32_t status) {
    return ZAVStatusName(status);
}

const char* StatusAdviceFromC(int32_t status) {
    return ZAVStatusAdvice(status);
}
