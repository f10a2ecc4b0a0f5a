/*
 * Turns one hat axis change into key events by comparing whether each direction was held before
 * and is held now.
 */
#include "hat_buttons.h"

namespace zav::padmap {
namespace {

void Follow(std::uint16_t button, bool before, bool now, std::int64_t timeUs, std::vector<InputEvent>& events) {
    if (before != now) events.push_back({timeUs, InputType::Key, button, now ? kPressed : kReleased});
}

}  // namespace

void HatAsButtons(std::uint16_t code, std::int32_t before, std::int32_t now, std::int64_t timeUs,
                  std::vector<InputEvent>& events) {
    if (code != kAbsHat0X && code != kAbsHat0Y) return;
    const bool across = code == kAbsHat0X;
    // Going from -1 straight to 1 gives two events, the release of left before the press of right.
    Follow(across ? kDpadLeft : kDpadUp, before < 0, now < 0, timeUs, events);
    Follow(across ? kDpadRight : kDpadDown, before > 0, now > 0, timeUs, events);
}

}  // namespace zav::padmap
