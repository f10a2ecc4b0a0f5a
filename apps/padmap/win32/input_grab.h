// Holding keyboards and mice for padmap on Windows, which has no EVIOCGRAB:
// low-level hooks keep keys, mouse buttons and the wheel from the desktop and
// hand them to padmap instead (what a hook keeps back, Windows does not pass
// to Raw Input either), and the cursor is held where it was. Mouse movement keeps coming
// through Raw Input: it is never swallowed, only the cursor is held.
//
// While the hooks run they are padmap's source of keys (and of mouse buttons
// and wheels), held or not: each press is decided once, kept from the
// desktop or passed on, and its release goes the same way (PressRouting).
//
// Nothing here can outlive padmap or a padmap that hangs: hooks die with
// their process; a press while padmap's loop has been away from its wait for
// longer than kLoopAwayLimit passes on to the desktop, and the cursor is let
// go until the loop is back; Windows drops the cursor clip on the next
// change of focus (padmap puts it back each period).
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "input_source.h"
#include "win32/input_translation.h"
#include "win32/press_routing.h"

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
    // starts once no key (or button) is down, decided on the hook thread, so
    // that no key goes down between the look and the start.
    void Hold(bool keyboards, bool mice);

    // Once per period, from the loop: a hold still waiting looks at the keys
    // again (a release on another desktop never reaches the hook), and the
    // cursor clip is put back.
    void Renew();

    // Everything let go while another desktop has the input (a locked
    // session, the secure desktop); held again once back and no key is down.
    void Suspend(bool suspended);

    // The hooks deliver keys (mouse buttons and wheels): Raw Input's are
    // theirs already.
    bool HooksKeyboards() const { return hookKeyboards_; }
    bool HooksMice() const { return hookMice_; }

    // Keyboards (mice) are held now: the hooks run, and no key (button) was
    // down as the hold started; not while another desktop has the input.
    bool HoldsKeyboards() const { return holdingKeyboards_; }
    bool HoldsMice() const { return holdingMice_; }

    // How long the hooks have run (Raw Input's reports from before them are
    // no sign of a removal).
    Clock::duration HooksRunFor() const;
    // Sets the hooks again, after Windows removed them.
    void Rehook();

    // What the hooks took since the last call.
    void Take(std::vector<HookedInput>& taken);

    // The loop is in its wait (ready for what the hooks take), or has left it.
    void Waiting(bool waiting);

private:
    struct HandleCloser {
        void operator()(HANDLE handle) const { CloseHandle(handle); }
    };
    using UniqueHandle = std::unique_ptr<void, HandleCloser>;

    void Apply();
    bool StartHooks(bool keyboards, bool mice);
    void StopHooks();
    void LetGoOfCursor();

    // On the hook thread.
    static LRESULT CALLBACK KeyboardHook(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK MouseHook(int code, WPARAM wParam, LPARAM lParam);
    bool OnKey(const KBDLLHOOKSTRUCT& info);
    bool OnMouse(WPARAM message, const MSLLHOOKSTRUCT& info);
    bool Answering(Clock::time_point now) const;
    void LookAtKeys();
    void StartHoldWhenFree();
    void Push(const HookedInput& input);

    Notify notify_;
    UniqueHandle ready_;
    bool wantKeyboards_ = false;
    bool wantMice_ = false;
    bool suspended_ = false;
    bool hookKeyboards_ = false;
    bool hookMice_ = false;
    bool clipped_ = false;
    POINT cursor_{};
    Clock::time_point hooksStarted_{};

    // The hook thread's own.
    PressRouting routing_;

    // Shared with the hook thread.
    std::atomic<bool> holdingKeyboards_{false};
    std::atomic<bool> holdingMice_{false};
    std::atomic<bool> cursorFreed_{false};
    std::atomic<bool> waiting_{false};
    std::atomic<Clock::rep> leftWait_{0};
    std::mutex mutex_;
    std::vector<HookedInput> queue_;
    std::thread thread_;
    DWORD threadId_ = 0;
};

}  // namespace zav::padmap::win32
