/*
 * Turns a TOML file into a Profile, or into one error message that names the file and, for a
 * mistake inside it, the line. LoadProfile reads the text and ParseProfile parses it, then a
 * ProfileReader walks the table and writes each checked value straight into the profile's fields.
 * Keys that are absent leave the defaults in place, and unknown keys are errors. The walk stops at
 * the first mistake, and the half-filled profile is then dropped, so a caller gets a complete
 * profile or none.
 */
#include "apps/camtrack/profile_loader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <vector>

#include <toml++/toml.h>

namespace zav::camtrack {
namespace {

std::string Quote(std::string_view text) { return std::string("'").append(text).append("'"); }

std::string Join(std::span<const std::string_view> names) {
    std::string joined;
    for (const std::string_view name : names) {
        if (!joined.empty()) joined += ", ";
        joined += name;
    }
    return joined;
}

// "#rrggbb" to a colour.
std::optional<Colour> ParseColour(std::string_view text) {
    // The fixed length makes the two-character cuts below valid. "#0a80FF" is cut into "0a", "80"
    // and "FF", which give 10, 128 and 255.
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    std::array<std::uint8_t, 3> parts{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        unsigned value = 0;
        for (const char c : text.substr(1 + 2 * i, 2)) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            // Two hex digits reach at most 15 * 16 + 15 = 255, so the value fits its byte.
            if (digit < 0) return std::nullopt;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        parts[i] = static_cast<std::uint8_t>(value);
    }
    return Colour{parts[0], parts[1], parts[2]};
}

// Walks the parsed document into a Profile, keeping the first mistake.
class ProfileReader {
public:
    // The path is copied but the tracker names are only viewed, so the caller's array must outlive
    // the reader.
    ProfileReader(const std::string& path, std::span<const std::string_view> trackers)
        : path_(path), trackers_(trackers) {}

    const std::string& Error() const { return error_; }

    // Fills the profile section by section and returns false at the first mistake, with the text
    // left in Error(). A toml++ table is sorted by key, so "first" means key order and not file
    // order: a mistake in [camera] is reported before one higher up in [stick].
    bool Read(const toml::table& root, Profile& profile) {
        profile.path = path_;
        // Set before the loop so that a "name" key can replace it: "profiles/left.toml" is called
        // "left" unless the file says otherwise.
        profile.name = std::filesystem::path(path_).stem().string();
        TrackingSettings& tracking = profile.tracking;
        for (auto&& [key, node] : root) {
            const std::string_view name = key.str();
            bool ok = true;
            if (name == "name") {
                ok = ReadString(key, node, profile.name);
            } else if (name == "tracker") {
                ok = ReadString(key, node, profile.tracker);
                if (ok && std::find(trackers_.begin(), trackers_.end(), profile.tracker) == trackers_.end()) {
                    return Fail(Where(key, node), "tracker " + Quote(profile.tracker) + " is none of " + Join(trackers_));
                }
            } else if (name == "stick") {
                // Each entry pairs a key with a function bound to the field it fills; ReadSection
                // calls the one whose key turns up. To add a setting, add an entry here with its
                // field and limits.
                ok = ReadSection(key, node,
                                 {{"gain_x", Number(tracking.shape.gainX, -1000.0, 1000.0)},
                                  {"gain_y", Number(tracking.shape.gainY, -1000.0, 1000.0)},
                                  {"dead_zone", Number(tracking.shape.deadZone, 0.0, 1000.0)},
                                  {"invert_x", Bool(tracking.shape.invertX)},
                                  {"invert_y", Bool(tracking.shape.invertY)}});
            } else if (name == "filter") {
                // The cutoffs start at 0.001 rather than 0 because the filter divides by them. The
                // coefficient may be 0, which leaves the cutoff the same at any speed.
                ok = ReadSection(key, node,
                                 {{"min_cutoff", Number(tracking.filter.minCutoffHz, 0.001, 1000.0)},
                                  {"speed_coefficient", Number(tracking.filter.speedCoefficient, 0.0, 1000.0)},
                                  {"speed_cutoff", Number(tracking.filter.speedCutoffHz, 0.001, 1000.0)}});
            } else if (name == "centre") {
                ok = ReadSection(key, node,
                                 {{"steady_seconds", Number(tracking.centring.steadySeconds, 0.0, 60.0)},
                                  {"steady_radius", Number(tracking.centring.steadyRadius, 0.0, 1000.0)},
                                  {"auto_centre_seconds", Number(tracking.centring.autoCentreSeconds, 0.0, 3600.0)},
                                  {"lost_grace_seconds", Number(tracking.lostGraceSeconds, 0.0, 10.0)}});
            } else if (name == "camera") {
                ok = ReadSection(key, node,
                                 {{"width", Int(profile.camera.width, 16, 8192)},
                                  {"height", Int(profile.camera.height, 16, 8192)},
                                  {"fps", Int(profile.camera.fps, 0, 1000)}});
            } else if (name == "marker") {
                ok = ReadSection(key, node, {{"dictionary", Dictionary(profile.marker.dictionary)},
                                             {"id", Int(profile.marker.id, -1, 999)}});
            } else if (name == "blob") {
                ok = ReadSection(key, node, {{"colour", BlobColour(profile.blob.colour)},
                                             {"min_area", Int(profile.blob.minArea, 1, 1000000)}});
            } else if (name == "hand") {
                // The ceiling of 10000 fits the 16-bit depth values the hand tracker compares
                // with.
                ok = ReadSection(key, node, {{"band", Int(profile.hand.bandMm, 10, 2000)},
                                             {"min_area", Int(profile.hand.minArea, 1, 1000000)},
                                             {"nearest", Int(profile.hand.nearestMm, 0, 10000)},
                                             {"farthest", Int(profile.hand.farthestMm, 1, 10000)}});
                // Checked once the whole section is read, since the rule joins two keys and either
                // may be absent. A file that sets only nearest = 3000 fails here against the
                // default farthest of 2500.
                if (ok && profile.hand.farthestMm <= profile.hand.nearestMm) {
                    return Fail(Where(key, node), "[hand] farthest must be beyond nearest");
                }
            } else {
                ok = Fail(key.source(), "unknown setting " + Quote(name) + " at the top level");
            }
            if (!ok) return false;
        }
        return true;
    }

private:
    using Setting = std::function<bool(const toml::key&, const toml::node&)>;

    // Returns false in every case, so callers can report and give up in one return statement.
    // Later messages do not replace the first.
    bool Fail(const toml::source_region& where, const std::string& what) {
        if (error_.empty()) error_ = path_ + ":" + std::to_string(where.begin.line) + ": " + what;
        return false;
    }

    // Lines count from 1 in toml++, so 0 means the key carries no position and the value's own is
    // used instead.
    static toml::source_region Where(const toml::key& key, const toml::node& node) {
        return key.source().begin.line != 0 ? key.source() : node.source();
    }

    // Looks up each key of the table among the settings and runs the matching function on its
    // value. It goes by what the file holds, so a missing key is no error and its field keeps its
    // value.
    bool ReadSection(const toml::key& key, const toml::node& node,
                     std::initializer_list<std::pair<std::string_view, Setting>> settings) {
        const toml::table* table = node.as_table();
        if (table == nullptr) return Fail(Where(key, node), Quote(key.str()) + " must be a table");
        for (auto&& [name, value] : *table) {
            // A named copy: clang cannot capture a structured binding.
            const std::string_view wanted = name.str();
            const auto setting = std::find_if(settings.begin(), settings.end(),
                                              [wanted](const auto& entry) { return entry.first == wanted; });
            if (setting == settings.end()) {
                return Fail(name.source(), "unknown setting " + Quote(name.str()) + " in [" + std::string(key.str()) + "]");
            }
            // The function has already recorded its own message, so only the result is passed up.
            if (!setting->second(name, value)) return false;
        }
        return true;
    }

    // Leaves `out` untouched when the value is not a string, so a default survives until the
    // caller gives up.
    bool ReadString(const toml::key& key, const toml::node& node, std::string& out) {
        if (!node.is_string()) return Fail(Where(key, node), Quote(key.str()) + " must be a string");
        out = *node.value<std::string>();
        return true;
    }

    // Like the other makers of settings below, returns a function that holds this reader and the
    // field by reference; both must still exist when ReadSection calls it.
    Setting Bool(bool& out) {
        return [this, &out](const toml::key& key, const toml::node& node) {
            if (!node.is_boolean()) return Fail(Where(key, node), Quote(key.str()) + " must be true or false");
            out = *node.value<bool>();
            return true;
        };
    }

    Setting Int(int& out, int low, int high) {
        return [this, &out, low, high](const toml::key& key, const toml::node& node) {
            // Only TOML integers pass: 640 is taken, 640.0 is not.
            const std::optional<std::int64_t> value = node.is_integer() ? node.value<std::int64_t>() : std::nullopt;
            // Compared as 64-bit, before the cast to int, so a huge number is refused rather than
            // wrapped into the range.
            if (!value || *value < low || *value > high) {
                return Fail(Where(key, node), Quote(key.str()) + " must be a whole number from " + std::to_string(low) +
                                                  " to " + std::to_string(high));
            }
            out = static_cast<int>(*value);
            return true;
        };
    }

    // A number within [low, high]; integers are taken as well.
    Setting Number(double& out, double low, double high) {
        return [this, &out, low, high](const toml::key& key, const toml::node& node) {
            const std::optional<double> value =
                node.is_integer() || node.is_floating_point() ? node.value<double>() : std::nullopt;
            // TOML has inf and nan. A nan is neither below `low` nor above `high`, so the
            // comparisons alone would let it through.
            if (!value || !std::isfinite(*value) || *value < low || *value > high) {
                // A stream prints the limits short, "0.001 to 1000", where to_string would pad
                // them with zeros.
                std::ostringstream range;
                range << low << " to " << high;
                return Fail(Where(key, node), Quote(key.str()) + " must be a number from " + range.str());
            }
            out = *value;
            return true;
        };
    }

    // The name is stored before it is checked, which does no harm as a failure discards the whole
    // profile. The check keeps a misspelt name from reaching the marker tracker, where it would
    // quietly select the first dictionary.
    Setting Dictionary(std::string& out) {
        return [this, &out](const toml::key& key, const toml::node& node) {
            if (!ReadString(key, node, out)) return false;
            if (std::find(kMarkerDictionaries.begin(), kMarkerDictionaries.end(), out) == kMarkerDictionaries.end()) {
                return Fail(Where(key, node), "dictionary " + Quote(out) + " is none of " + Join(kMarkerDictionaries));
            }
            return true;
        };
    }

    Setting BlobColour(std::optional<Colour>& out) {
        return [this, &out](const toml::key& key, const toml::node& node) {
            std::string text;
            if (!ReadString(key, node, text)) return false;
            // Clearing the colour is how "brightest" is stored, so a malformed colour, which
            // ParseColour also returns as empty, has to be told apart below by failing.
            if (text == "brightest") {
                out.reset();
                return true;
            }
            out = ParseColour(text);
            if (!out) return Fail(Where(key, node), "colour must be \"brightest\" or \"#rrggbb\", not " + Quote(text));
            return true;
        };
    }

    std::string path_;
    std::span<const std::string_view> trackers_;
    std::string error_;
};

}  // namespace

// Writes `error` only on failure. Syntax errors from toml++ and mistakes found by the reader get
// the same "path:line: " start, so callers can show either as it is.
std::optional<Profile> ParseProfile(std::string_view text, const std::string& path,
                                    std::span<const std::string_view> trackers, std::string& error) {
    toml::table root;
    try {
        // toml++ is used here with exceptions on: bad syntax arrives as parse_error, and the
        // reader never sees a partly parsed table.
        root = toml::parse(text, path);
    } catch (const toml::parse_error& failure) {
        error = path + ":" + std::to_string(failure.source().begin.line) + ": " + std::string(failure.description());
        return std::nullopt;
    }
    ProfileReader reader(path, trackers);
    Profile profile;
    if (!reader.Read(root, profile)) {
        error = reader.Error();
        return std::nullopt;
    }
    return profile;
}

// The path is used for opening the file, for messages and for the default name. An empty file is
// no error: it parses to an empty table and gives a profile of defaults.
std::optional<Profile> LoadProfile(const std::string& path, std::span<const std::string_view> trackers,
                                   std::string& error) {
    std::ifstream file(path, std::ios::binary);
    std::string text;
    if (file) text.assign(std::istreambuf_iterator<char>(file), {});
    if (!file.is_open() || file.bad()) {
        // The existence test only chooses the words; the failure is already settled.
        error = path + ": cannot read the file (" +
                (std::filesystem::exists(path) ? "no permission, or not a file" : "no such file") + ")";
        return std::nullopt;
    }
    return ParseProfile(text, path, trackers, error);
}

}  // namespace zav::camtrack
