// Windows input devices: keyboards and mice through Raw Input on a
// message-only window (input arrives while another window has focus),
// controllers through XInput, held for padmap by an InputGrab while active.
// A locked session or another desktop taking the input (Ctrl+Alt+Del, a UAC
// prompt) lets go of everything: the releases would happen where padmap
// cannot see them.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "input_source.h"
#include "win32/hook_witness.h"
#include "win32/input_grab.h"
#include "win32/input_translation.h"
#include "win32/xinput_pads.h"

namespace zav::padmap::win32 {

class RawInputSource final : public InputSource {
public:
    RawInputSource(const DeviceChoice& choice, Clock::time_point start, Notify notify);
    ~RawInputSource() override;
    RawInputSource(const RawInputSource&) = delete;
    RawInputSource& operator=(const RawInputSource&) = delete;

    bool Wait(Clock::time_point deadline, std::vector<InputEvent>& events) override;
    void SetGrab(bool grab) override;
    void Choose(const DeviceChoice& choice) override;
    // The keyboards and mice chosen, by the name [devices] names are matched
    // against, and the controllers read.
    std::vector<SourceDevice> Devices() const override;

    // Another desktop has the input (the session locked, the secure desktop),
    // or padmap's has it again: everything held is released, and held again
    // once back and no key is down.
    void SessionAway(bool away);

private:
    struct Device {
        std::string name;  // the product's name, else the device path
        std::string path;
        DWORD type = RIM_TYPEHID;
        bool chosen = false;
    };
    struct WindowDestroyer {
        void operator()(HWND window) const { DestroyWindow(window); }
    };

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Register();
    void OnInput(HRAWINPUT input);
    void OnDeviceChange(WPARAM change, HANDLE handle);
    void OnSessionChange(WPARAM change);
    static void CALLBACK OnDesktopSwitch(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child,
                                         DWORD thread, DWORD time);
    void TakeUnseen();
    void ListPresent();
    Device& Known(HANDLE handle, DWORD type);
    bool Chosen(const Device& device) const;
    void TakeHooked();
    void Pump();
    void UpdateGrab();
    std::int64_t Since(Clock::time_point at) const;

    DeviceChoice choice_;
    Clock::time_point start_;
    Notify notify_;
    struct WinEventUnhooker {
        void operator()(HWINEVENTHOOK hook) const { UnhookWinEvent(hook); }
    };
    std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer> window_;
    std::unique_ptr<std::remove_pointer_t<HWINEVENTHOOK>, WinEventUnhooker> desktopSwitch_;
    bool sessionNotified_ = false;
    bool locked_ = false;
    bool otherDesktop_ = false;
    bool away_ = false;
    std::map<HANDLE, Device> devices_;
    KeyboardMouseState keys_;
    InputGrab grab_;
    HookWitness witness_;
    bool grabWanted_ = false;
    bool nameHoldExplained_ = false;
    XInputPads pads_;
    Clock::time_point polledFor_{};
    std::vector<InputEvent> pending_;  // what the window procedure translated
    std::vector<std::uint8_t> buffer_;
};

}  // namespace zav::padmap::win32
