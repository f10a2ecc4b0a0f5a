// Any bytes as a profile: a profile that keeps the loader's promises, or
// mistakes, one a line, each "p.toml:LINE: what" with a line of the text.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "profile_loader.h"

namespace {

using zav::padmap::Profile;

bool NamesALine(std::string_view message, std::size_t lines) {
    constexpr std::string_view kPath = "p.toml:";
    if (message.substr(0, kPath.size()) != kPath) return false;
    message.remove_prefix(kPath.size());
    std::size_t line = 0;
    const auto [end, error] = std::from_chars(message.data(), message.data() + message.size(), line);
    const std::string_view what(end, static_cast<std::size_t>(message.data() + message.size() - end));
    return error == std::errc{} && line >= 1 && line <= lines && what.size() > 2 && what.substr(0, 2) == ": " &&
           std::none_of(what.begin(), what.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// Returns false at the first broken range. The float tests are written as a negated range, so that
// NaN, for which these comparisons are false, fails them.
bool KeepsPromises(const Profile& profile) {
    const std::array<std::uint16_t, 4> controls{profile.controls.grab, profile.controls.nextProfile,
                                                profile.controls.quit, profile.controls.tune};
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            // 0 may stand for several controls at once; another code may belong to one control
            // only.
            if (controls[i] != 0 && controls[i] == controls[j]) return false;
        }
    }
    auto digital = [](int d) { return d >= 0 && d < zav::padmap::kDigitalCount; };
    for (const auto& b : profile.buttons) {
        // The search covers all four controls, so a button with code 0 fails whenever one of them
        // is 0.
        if (!digital(b.digital) || std::find(controls.begin(), controls.end(), b.code) != controls.end()) return false;
    }
    for (const auto& w : profile.wheel) {
        if (!digital(w.digital)) return false;
    }
    for (const auto& t : profile.triggers) {
        if (!digital(t.digital) || !(t.threshold > 0.0f && t.threshold <= 1.0f)) return false;
    }
    for (const auto& a : profile.axes) {
        // A dead zone may be 0 but not 1.0, the other way round from the trigger threshold above,
        // which may be 1.0 but not 0.
        if (a.axis < 0 || a.axis >= zav::padmap::kAxisCount || !(a.deadZone >= 0.0f && a.deadZone < 1.0f)) return false;
    }
    for (const auto& p : profile.keyPushes) {
        if (std::abs(p.x) > zav::padmap::kStickLimit || std::abs(p.y) > zav::padmap::kStickLimit) return false;
    }
    if (const auto& m = profile.mouse) {
        if (!(m->offset >= 0.0f && m->deadZone >= 0.0f && m->exponent > 0.0f)) return false;
    }
    return profile.wheelPulseMs >= zav::padmap::kMinWheelPulseMs && profile.wheelPulseMs <= zav::padmap::kMaxWheelPulseMs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    std::string error;
    const std::optional<Profile> profile = zav::padmap::ParseProfile(text, "p.toml", error);
    if (profile) {
        if (!error.empty() || !KeepsPromises(*profile)) __builtin_trap();
        return 0;
    }
    if (error.empty()) __builtin_trap();
    // With "p.toml:1: a\np.toml:4: b", 23 characters, start goes 0, 12, 24 and the loop ends.
    // After a trailing newline start equals the size, and the empty piece left over fails, so
    // newlines may separate mistakes but not end the last one.
    for (std::size_t start = 0; start <= error.size();) {
        const std::size_t end = std::min(error.find('\n', start), error.size());
        if (!NamesALine(std::string_view(error).substr(start, end - start), lines)) __builtin_trap();
        start = end + 1;
    }
    return 0;
}
