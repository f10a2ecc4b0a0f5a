// One macro played in time: a press of its input starts it, its steps change
// its own buttons and sticks, waits hold it for their time on an exact
// schedule from the start. Each change is seen in at least one frame: a step
// that would change again an output changed since the last frame waits for
// the next. At its end, and when stopped, what it still holds is released.
// Pure: times are microseconds on the events' clock, given by the caller.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>

#include "profile.h"

namespace zav::padmap {

class MacroPlayer {
public:
    // The macro must outlive the player.
    explicit MacroPlayer(const Macro& macro) : macro_(&macro) {}

    // From the first step, at timeUs; plays the steps due at once.
    void Start(std::int64_t timeUs);

    // Ends it now, everything it holds released.
    void Stop();

    bool Playing() const { return playing_; }

    // Plays the steps due by nowUs; called once per frame.
    void Advance(std::int64_t nowUs);

    bool Pressed(int digital) const { return pressed_.test(static_cast<std::size_t>(digital)); }

    // Whether it holds stick, and where.
    bool HoldsStick(Stick stick) const { return holdsStick_[Index(stick)]; }
    int StickX(Stick stick) const { return stickX_[Index(stick)]; }
    int StickY(Stick stick) const { return stickY_[Index(stick)]; }

private:
    static std::size_t Index(Stick stick) { return stick == Stick::Left ? 0 : 1; }
    void Play(std::int64_t nowUs);

    const Macro* macro_;
    bool playing_ = false;
    std::size_t next_ = 0;
    std::int64_t dueUs_ = 0;  // when the next step is due
    std::bitset<kDigitalCount> pressed_;
    std::array<bool, 2> holdsStick_{};
    std::array<int, 2> stickX_{};
    std::array<int, 2> stickY_{};
};

}  // namespace zav::padmap
