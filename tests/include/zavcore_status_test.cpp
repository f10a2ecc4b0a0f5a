/*
 * Checks the text that ZAVStatusName and ZAVStatusAdvice give for the codes in one table, kWords,
 * which the three tests share. The first test pins the full name and the opening words of the
 * advice, the second that no two known codes share their advice, and the third that calls made
 * from C return the same text as calls from C++. The last three rows hold codes outside the known
 * set, which get one common name and advice.
 */
#include "zavcore_status.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

// Defined in a C source file, so C linkage here is what lets the linker match the names.
extern "C" const char* StatusNameFromC(std::int32_t status);
extern "C" const char* StatusAdviceFromC(std::int32_t status);

namespace {

struct StatusWords {
    std::int32_t status;
    const char* name;
    // Just the start of the advice is kept, so its later words may change without a failure here.
    const char* adviceStart;
};

// The words users read in zavping's and padmap's messages, and that scripts
// may match: a changed text is a visible change.
constexpr StatusWords kWords[] = {
    {STATUS_OK, "STATUS_OK", "success"},
    {STATUS_NULL_STATE, "STATUS_NULL_STATE", "the program passed no controller state"},
    {STATUS_STICK_VALUE_INVALID, "STATUS_STICK_VALUE_INVALID", "a stick value was -128"},
    {STATUS_BAD_STICK_ARGUMENTS, "STATUS_BAD_STICK_ARGUMENTS", "an output pointer, or a history pointer"},
    {STATUS_BAD_DEADZONE_TYPE, "STATUS_BAD_DEADZONE_TYPE", "the dead zone type must be 0 (radial) or 1"},
    {STATUS_ALREADY_CONNECTED, "STATUS_ALREADY_CONNECTED", "this process is already connected"},
    {STATUS_NOT_CONNECTED, "STATUS_NOT_CONNECTED", "connect before sending"},
    {STATUS_ADAPTER_NOT_FOUND, "STATUS_ADAPTER_NOT_FOUND", "no adapter found: is it plugged in?"},
    {STATUS_ADAPTER_OPEN_FAILED, "STATUS_ADAPTER_OPEN_FAILED", "the adapter did not complete its open handshake"},
    {STATUS_ADAPTER_NOT_READY, "STATUS_ADAPTER_NOT_READY", "the adapter refused to enable its serial link"},
    {STATUS_ECHO_READ_FAILED, "STATUS_ECHO_READ_FAILED", "the adapter did not answer in time"},
    {STATUS_SEND_FAILED, "STATUS_SEND_FAILED", "the adapter stopped taking data"},
    {STATUS_ECHO_MISMATCH, "STATUS_ECHO_MISMATCH", "the adapter sent back something other than the frame"},
    {-1, "unknown status", "this library version does not know this code"},
    {107, "unknown status", "this library version does not know this code"},
    {407, "unknown status", "this library version does not know this code"},
};

TEST(ZavcoreStatus, EachCodeHasItsNameAndAdvice) {
    for (const StatusWords& words : kWords) {
        SCOPED_TRACE(words.status);
        EXPECT_STREQ(ZAVStatusName(words.status), words.name);
        // rfind with start position 0 tries a match there and nowhere else: 0 means the advice
        // begins with adviceStart, and a mismatch gives npos.
        EXPECT_EQ(std::string(ZAVStatusAdvice(words.status)).rfind(words.adviceStart, 0), 0u)
            << ZAVStatusAdvice(words.status);
    }
}

TEST(ZavcoreStatus, EveryKnownCodeHasAdviceOfItsOwn) {
    std::set<std::string> advice;
    for (const StatusWords& words : kWords) {
        if (std::string(words.name) != "unknown status") {
            // insert gives false in second for text already in the set. The unknown rows are
            // skipped because they share one advice.
            EXPECT_TRUE(advice.insert(ZAVStatusAdvice(words.status)).second) << words.name;
        }
    }
}

TEST(ZavcoreStatus, CSeesTheSameWords) {
    for (const StatusWords& words : kWords) {
        SCOPED_TRACE(words.status);
        EXPECT_STREQ(StatusNameFromC(words.status), ZAVStatusName(words.status));
        EXPECT_STREQ(StatusAdviceFromC(words.status), ZAVStatusAdvice(words.status));
    }
}

}  // namespace
