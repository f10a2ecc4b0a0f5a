// How padmap's program hears it should stop on Windows: the console's
// events and its hidden window's answers to the session's end, called
// directly (under wine without a display no top-level window can be made;
// the wine guest step sends the messages to the real window).
#include "program_platform.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <future>
#include <memory>
#include <thread>

#include "win32/stop_request_handlers.h"

namespace zav::padmap {
namespace {

using namespace std::chrono_literals;

bool Becomes(const std::atomic<bool>& flag, std::chrono::milliseconds within) {
    const auto end = std::chrono::steady_clock::now() + within;
    while (!flag && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    return flag;
}

LRESULT Tell(UINT message, WPARAM wParam) {
    return win32::SessionEndWindowProc(nullptr, message, wParam, ENDSESSION_LOGOFF);
}

// Windows may end the process once WM_ENDSESSION is answered: the answer
// waits until padmap has let go (the stop request's end, after the loop's).
TEST(StopOnRequest, TheSessionsEndStopsTheLoopAndWaitsForIt) {
    std::atomic<bool> stop{false};
    auto stopOnRequest = std::make_unique<StopOnRequest>(stop);

    EXPECT_EQ(Tell(WM_QUERYENDSESSION, 0), TRUE);
    EXPECT_FALSE(stop);
    // An end called off is no end.
    EXPECT_EQ(Tell(WM_ENDSESSION, FALSE), 0);
    EXPECT_FALSE(stop);

    std::future<LRESULT> ended = std::async(std::launch::async, [] { return Tell(WM_ENDSESSION, TRUE); });
    EXPECT_TRUE(Becomes(stop, 2000ms));
    EXPECT_EQ(ended.wait_for(300ms), std::future_status::timeout);
    stopOnRequest.reset();
    ASSERT_EQ(ended.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(ended.get(), 0);
}

// Ctrl+C and Ctrl+Break only ask; a close waits, since Windows ends the
// process as soon as the handler returns.
TEST(StopOnRequest, AConsoleCloseWaitsForPadmapToLetGo) {
    const struct {
        DWORD event;
        bool waits;
    } cases[] = {{CTRL_C_EVENT, false}, {CTRL_BREAK_EVENT, false}, {CTRL_CLOSE_EVENT, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        std::atomic<bool> stop{false};
        auto stopOnRequest = std::make_unique<StopOnRequest>(stop);
        std::future<BOOL> handled = std::async(std::launch::async, [&] { return win32::ConsoleStopHandler(c.event); });
        EXPECT_TRUE(Becomes(stop, 2000ms));
        EXPECT_EQ(handled.wait_for(c.waits ? 300ms : 2s),
                  c.waits ? std::future_status::timeout : std::future_status::ready);
        stopOnRequest.reset();
        ASSERT_EQ(handled.wait_for(2s), std::future_status::ready);
        EXPECT_EQ(handled.get(), TRUE);
    }
}

}  // namespace
}  // namespace zav::padmap
