/*
 * Plays a macro's steps as time passes, holding the buttons and sticks they set until the end or
 * Stop. Start plays the first steps at once, and each Advance plays those now due.
 */
#include "macro_player.h"

namespace zav::padmap {

void MacroPlayer::Start(std::int64_t timeUs) {
    Stop();
    playing_ = true;
    next_ = 0;
    dueUs_ = timeUs;
    Play(timeUs);
}

void MacroPlayer::Stop() {
    playing_ = false;
    pressed_.reset();
    holdsStick_ = {};
    stickX_ = {};
    stickY_ = {};
}

void MacroPlayer::Advance(std::int64_t nowUs) {
    if (playing_) Play(nowUs);
}

void MacroPlayer::Play(std::int64_t nowUs) {
    // Outputs changed in this frame.
    std::bitset<kDigitalCount> buttons;
    std::array<bool, 2> sticks{};
    const std::vector<MacroStep>& steps = macro_->steps;
    for (; next_ < steps.size() && nowUs >= dueUs_; ++next_) {
        const MacroStep& step = steps[next_];
        const auto digital = static_cast<std::size_t>(step.digital);
        const std::size_t stick = Index(step.stick);
        switch (step.action) {
        case MacroAction::Wait:
            // Added to the due time, not to now, so late frames do not add up: two waits of 10 ms
            // end 20 ms after the start.
            dueUs_ += std::int64_t{step.waitMs} * 1000;
            break;
        case MacroAction::Press:
        case MacroAction::Release:
            // Returns without moving next_, so a press and release of one button fall in separate
            // frames and the press is seen.
            if (buttons.test(digital)) return;
            buttons.set(digital);
            pressed_.set(digital, step.action == MacroAction::Press);
            break;
        case MacroAction::StickTo:
            if (sticks[stick]) return;
            sticks[stick] = true;
            holdsStick_[stick] = true;
            stickX_[stick] = step.x;
            stickY_[stick] = step.y;
            break;
        }
    }
    if (next_ < steps.size() || nowUs < dueUs_) return;
    // The end releases what the last steps set only a frame later.
    if ((pressed_ & buttons).any() || (holdsStick_[0] && sticks[0]) || (holdsStick_[1] && sticks[1])) return;
    Stop();
}

}  // namespace zav::padmap
