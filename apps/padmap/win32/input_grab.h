// Holding keyboards and mice for padmap on Windows, which has no EVIOCGRAB:
// low-level hooks keep keys, mouse buttons and the wheel from the desktop and
// hand them to padmap instead (what a hook keeps back, Windows does not pass
// to Raw Input either), and the cursor is held where it was. Mouse movement keeps coming
// through Raw Input: it is never swallowed, only the cursor is held.
//
// Nothing here can outlive padmap or a padmap that hangs: hooks die with
// their process, they pass input on to the desktop whenever padmap's loop has
// been away from its wait for longer than kLoopAwayLimit (as Windows does with
// a hook that does not answer in time), and the cursor clip is dropped by
// Windows on the next change of focus (padmap puts it back while it runs).
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "input_source.h"
#include "win32/input_translation.h"

namespace zav::padmap::win32 {

// Longer than a send with its echo time-out; a loop away longer (hung, or
// connecting to an adapter that does not answer) passes input on meanwhile.
constexpr std::chrono::milliseconds kLoopAwayLimit{500};

// What a hook took, in the order taken.
struct HookedInput {
    Clock::time_point at;
    bool isKey = true;
    RawKey key;
    RawMouse mouse;
};

class InputGrab {
public:
    explicit InputGrab(Notify notify);
    ~InputGrab();
    InputGrab(const InputGrab&) = delete;
    InputGrab& operator=(const InputGrab&) = delete;

    // Signalled when hooked input waits to be taken.
    HANDLE Ready() const { return ready_.get(); }

    // Holds keyboards and/or mice from now on, or lets go of them. A hold
    // starts once no key or button is down, so that the desktop sees the
    // release of what was pressed before (Renew retries).
    void Hold(bool keyboards, bool mice);

    // Called while waiting: starts a hold that waited for keys to go up, and
    // puts the cursor clip back.
    void Renew();

    bool HoldsKeyboards() const { return holdingKeyboards_; }
    bool HoldsMice() const { return holdingMice_; }

    // What the hooks took since the last call.
    void Take(std::vector<HookedInput>& taken);

    // The loop is in its wait (ready for what the hooks take), or has left it.
    void Waiting(bool waiting);

private:
    struct HandleCloser {
        void operator()(HANDLE handle) const { CloseHandle(handle); }
    };
    using UniqueHandle = std::unique_ptr<void, HandleCloser>;

    bool StartHooks();
    void StopHooks();
    static LRESULT CALLBACK KeyboardHook(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK MouseHook(int code, WPARAM wParam, LPARAM lParam);
    // Takes the input; true when it is kept from the desktop.
    bool Push(const HookedInput& input);

    Notify notify_;
    UniqueHandle ready_;
    bool wantKeyboards_ = false;
    bool wantMice_ = false;
    bool holdingKeyboards_ = false;
    bool holdingMice_ = false;
    POINT cursor_{};

    // Shared with the hook thread.
    std::atomic<bool> swallowKeys_{false};
    std::atomic<bool> swallowMouse_{false};
    std::atomic<bool> waiting_{false};
    std::atomic<Clock::rep> leftWait_{0};
    std::mutex mutex_;
    std::vector<HookedInput> queue_;
    std::thread thread_;
    std::atomic<DWORD> threadId_{0};
};

}  // namespace zav::padmap::win32
