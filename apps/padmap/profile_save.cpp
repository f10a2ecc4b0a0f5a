/*
 * Writes changed mouse-stick settings back into a profile's text and replaces the file on disk.
 * SaveMouseSettings first requires the file to still equal the text the caller loaded, then parses
 * that text to find which settings differ. Only those differences are edited into the text, which
 * is parsed again and compared before anything is written. ReplaceFile then runs twice, for the
 * backup and for the profile.
 */
#include "profile_save.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "mouse_stick_lines.h"
#include "profile_loader.h"
#include "text_file.h"

namespace zav::padmap {
namespace {

// Writes text to a temporary file beside target and renames it over target,
// with target's permissions where it exists.
bool ReplaceFile(const std::filesystem::path& target, const std::string& text, std::string& error) {
    // The temporary file shares target's directory, so the rename stays within one file system;
    // "pad.toml" is written as "pad.toml.padmap-new".
    std::filesystem::path temporary = target;
    temporary += ".padmap-new";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text;
        // Pushes buffered text out now, so that a failed write shows in the stream state tested
        // next. The enclosing block then closes the file before it is renamed.
        file.flush();
        if (!file) {
            error = "cannot write " + temporary.string() + ": " + std::strerror(errno);
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code failure;
    const std::filesystem::file_status status = std::filesystem::status(target, failure);
    if (!failure && std::filesystem::exists(status)) {
        std::filesystem::permissions(temporary, status.permissions(), failure);
    }
    std::filesystem::rename(temporary, target, failure);
    if (failure) {
        error = "cannot replace " + target.string() + ": " + failure.message();
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

// The quotes belong to the result, since it is pasted in as a TOML string. Any type other than
// DEADZONE_PER_AXIS gives "radial".
std::string OffsetTypeValue(std::int32_t type) {
    return type == DEADZONE_PER_AXIS ? "\"per_axis\"" : "\"radial\"";
}

}  // namespace

std::vector<KeyValue> ChangedMouseValues(const MouseStick& loaded, const MouseStick& mouse) {
    std::vector<KeyValue> values;
    // Exact comparison is intended: an untouched setting compares equal and is left out, so its
    // text in the file stays as written.
    auto number = [&](const char* key, float before, float now) {
        if (before != now) values.push_back({key, FormatSettingNumber(now)});
    };
    number("dead_zone", loaded.deadZone, mouse.deadZone);
    number("y_scale", loaded.yScale, mouse.yScale);
    number("offset", loaded.offset, mouse.offset);
    if (loaded.offsetType != mouse.offsetType) values.push_back({"offset_type", OffsetTypeValue(mouse.offsetType)});
    number("exponent", loaded.exponent, mouse.exponent);
    number("sensitivity", loaded.sensitivity, mouse.sensitivity);
    number("smoothness", loaded.smoothness, mouse.smoothness);
    if (loaded.invertY != mouse.invertY) values.push_back({"invert_y", mouse.invertY ? "true" : "false"});
    return values;
}

SaveResult SaveMouseSettings(const std::string& path, const std::string& loadedText, const MouseStick& mouse) {
    std::string error;
    const std::optional<std::string> onDisk = ReadTextFile(path, error);
    if (!onDisk) return {SaveOutcome::Failed, error, {}};
    if (*onDisk != loadedText) {
        return {SaveOutcome::ChangedOnDisk,
                path + " changed on disk since padmap loaded it: not saved, so that those changes are kept "
                       "(restart padmap to load them, or copy the settings by hand)",
                {}};
    }
    const std::optional<Profile> loaded = ParseProfile(loadedText, path, error);
    // The stick must match because it picks the table edited below, and the differences are taken
    // against the loaded stick's values.
    if (!loaded || !loaded->mouse || loaded->mouse->stick != mouse.stick) {
        return {SaveOutcome::Failed, path + " has no such mouse stick to save into", {}};
    }
    const std::vector<KeyValue> values = ChangedMouseValues(*loaded->mouse, mouse);
    // Returning here also leaves an earlier .bak untouched.
    if (values.empty()) return {SaveOutcome::Unchanged, path + ": nothing changed, nothing written", loadedText};
    const char* table = mouse.stick == Stick::Left ? "left_stick.mouse" : "right_stick.mouse";
    const std::optional<std::string> text = SetTableValues(loadedText, table, values, error);
    if (!text) return {SaveOutcome::Failed, path + ": " + error + "; not saved", {}};
    const std::optional<Profile> saved = ParseProfile(*text, path, error);
    // Compares the whole mouse stick, so a number that does not read back to the same value stops
    // the save here.
    if (!saved || saved->mouse != mouse) {
        return {SaveOutcome::Failed, path + ": the edited file would not load with these settings; not saved", {}};
    }
    std::error_code failure;
    // A link to the profile stays a link: the file it names is replaced.
    std::filesystem::path target = std::filesystem::canonical(path, failure);
    if (failure) target = path;
    std::filesystem::path backup = target;
    backup += ".bak";
    // The backup goes first, and a failure there skips the second call, leaving the profile as it
    // was.
    if (!ReplaceFile(backup, loadedText, error) || !ReplaceFile(target, *text, error)) {
        return {SaveOutcome::Failed, error, {}};
    }
    return {SaveOutcome::Saved, "saved to " + path + " (the previous text in " + backup.string() + ")", *text};
}

}  // namespace zav::padmap
