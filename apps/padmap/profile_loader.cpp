/*
 * Turns TOML text into a Profile in three stages: a check of the raw text, the TOML parser, and a
 * reader that walks the parsed tables. The first two stop at one problem, while the reader gathers
 * all it finds in mistakes_ and the profile is handed out only if that list stays empty. Most
 * section readers therefore record a mistake, skip the entry and go on. Holds and macros are read
 * after the other sections, as they depend on the mouse stick and the control keys, and the checks
 * for clashing inputs come last.
 */
#include "profile_loader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "input_names.h"
#include "printable.h"
#include "text_file.h"
#include "toml_text_check.h"

namespace zav::padmap {
namespace {

// 'text'. Built by appending: GCC 12 warns falsely on a literal + a temporary string.
std::string Quote(std::string_view text) {
    return std::string("'").append(text).append("'");
}

// Walks the parsed document into a Profile, gathering every mistake: a
// reading that fails skips its entry and goes on with the next, so one
// --check names them all.
class ProfileReader {
public:
    explicit ProfileReader(const std::string& path) : path_(path) {}

    // Every mistake, one a line, in the order of the file.
    std::string Errors() const {
        // Mistakes are found in the order of the walk, which is not the file's: a toml++ table
        // iterates by sorted key, and holds, macros and the clash checks come later. The stable
        // sort puts them in line order and leaves several on one line as they were found.
        std::vector<Mistake> sorted = mistakes_;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Mistake& a, const Mistake& b) { return a.line < b.line; });
        std::string text;
        for (const Mistake& mistake : sorted) {
            if (!text.empty()) text += '\n';
            // CheckProfileText takes this form apart again by the path, the colon, the digits and
            // the ": " after them, so the two have to change together.
            text.append(path_).append(":").append(std::to_string(mistake.line)).append(": ").append(mistake.what);
        }
        return text;
    }

    // The result is false whatever the mistake, so a reader can write "return Fail(...)" or "ok =
    // Fail(...)". Messages quote names from the file; passing them through Printable here turns a
    // newline inside one into \x0A, and each mistake stays on a line of its own.
    bool Fail(const toml::source_region& where, const std::string& what) {
        mistakes_.push_back({where.begin.line, Printable(what)});
        return false;
    }

    bool Read(const toml::table& root, Profile& profile) {
        profile.path = path_;
        // The file's name without its extension stands in until a "name" setting replaces it:
        // examples/padmap-desk.toml is called padmap-desk.
        profile.name = std::filesystem::path(path_).stem().string();
        // The default keys are in place before [controls] is read, so a table that sets only quit
        // leaves the other three as they are here.
        profile.controls = {*InputCode(InputType::Key, "F12"), *InputCode(InputType::Key, "F11"),
                            *InputCode(InputType::Key, "F10"), *InputCode(InputType::Key, "F9")};
        // What the section readers return is not looked at. A failure counts through the entry it
        // left in mistakes_, which decides the result at the end, so a new reader has to report
        // through Fail or its failure goes unnoticed.
        for (auto&& [key, node] : root) {
            const std::string_view name = key.str();
            if (name == "name") {
                ReadString(key, node, profile.name);
            } else if (name == "devices") {
                ReadDevices(key, node, profile.devices);
            } else if (name == "controls") {
                ReadControls(key, node, profile.controls);
            } else if (name == "wheel_pulse_ms") {
                ReadInt(key, node, kMinWheelPulseMs, kMaxWheelPulseMs, profile.wheelPulseMs);
            } else if (name == "buttons") {
                ReadButtons(key, node, profile);
            } else if (name == "left_stick") {
                ReadStick(key, node, Stick::Left, profile);
            } else if (name == "right_stick") {
                ReadStick(key, node, Stick::Right, profile);
            } else if (name == "axes") {
                ReadAxes(key, node, profile.axes);
            } else if (name == "triggers") {
                ReadTriggers(key, node, profile.triggers);
            } else if (name == "hold" || name == "macro") {
                continue;  // read below, once the mouse stick and the control keys are known
            } else {
                Unknown(key, "");
            }
        }
        // In sorted order "hold" comes before "left_stick" and "right_stick", so reading it inside
        // the loop would find no mouse stick to start from.
        if (const auto holds = root.find("hold"); holds != root.end()) ReadHolds(holds->first, holds->second, profile);
        if (const auto macros = root.find("macro"); macros != root.end()) ReadMacros(macros->first, macros->second, profile);
        // Both checks go back to the parsed document, because the bindings in the Profile no
        // longer carry the names as written or their lines.
        CheckControlsUnbound(root, profile.controls);
        CheckBoundOnce(root);
        return mistakes_.empty();
    }

private:
    static toml::source_region Where(const toml::key& key, const toml::node& node) {
        // A line of 0 means the key has no position of its own; the value's position is used then.
        return key.source().begin.line != 0 ? key.source() : node.source();
    }

    bool Unknown(const toml::key& key, const std::string& section) {
        // The section is put in brackets here. The array tables pass "[hold]" or "[macro]" with
        // brackets already on, which makes the message say [[hold]] or [[macro]].
        const std::string in = section.empty() ? "at the top level" : std::string("in [").append(section).append("]");
        return Fail(key.source(), std::string("unknown setting ").append(Quote(key.str())).append(" ").append(in));
    }

    const toml::table* Table(const toml::key& key, const toml::node& node) {
        const toml::table* table = node.as_table();
        // A null result has its mistake recorded already, so callers just skip the entry without
        // another message.
        if (table == nullptr) Fail(Where(key, node), Quote(key.str()) + " must be a table");
        return table;
    }

    bool ReadString(const toml::key& key, const toml::node& node, std::string& out) {
        if (!node.is_string()) return Fail(Where(key, node), Quote(key.str()) + " must be a string");
        out = *node.value<std::string>();
        return true;
    }

    bool ReadBool(const toml::key& key, const toml::node& node, bool& out) {
        if (!node.is_boolean()) return Fail(Where(key, node), Quote(key.str()) + " must be true or false");
        out = *node.value<bool>();
        return true;
    }

    bool ReadInt(const toml::key& key, const toml::node& node, long low, long high, int& out) {
        // The type is tested first because toml++ would convert a float such as 4.0 to an integer;
        // here 4.0 is refused. The range is then checked on the 64-bit value, before the narrowing
        // to int could turn a huge number into one that looks valid.
        const std::optional<std::int64_t> value = node.is_integer() ? node.value<std::int64_t>() : std::nullopt;
        if (!value || *value < low || *value > high) {
            return Fail(Where(key, node), Quote(key.str()) + " must be a whole number from " +
                                              std::to_string(low) + " to " + std::to_string(high));
        }
        out = static_cast<int>(*value);
        return true;
    }

    // A finite number; integers are taken as well.
    bool ReadFloat(const toml::key& key, const toml::node& node, float& out) {
        // TOML has inf and nan as floats, and both are refused. The test is made on the narrowed
        // value: 1e39 is finite as a double but not as a float, so it is a mistake too.
        const std::optional<double> value =
            node.is_integer() || node.is_floating_point() ? node.value<double>() : std::nullopt;
        if (!value || !std::isfinite(static_cast<float>(*value))) {
            return Fail(Where(key, node), Quote(key.str()) + " must be a number");
        }
        out = static_cast<float>(*value);
        return true;
    }

    bool ReadCode(const toml::key& key, const toml::node& node, InputType type, std::uint16_t& out) {
        std::string name;
        if (!ReadString(key, node, name)) return false;
        // On failure out keeps its former value, both here and in NameToCode; callers that start
        // from 0 still hold 0.
        return NameToCode(Where(key, node), type, name, out);
    }

    bool NameToCode(const toml::source_region& where, InputType type, std::string_view name, std::uint16_t& out) {
        const std::optional<std::uint16_t> code = InputCode(type, name);
        // Asked only after the name has failed as an input code, to give wheel names a message
        // that says where they can go. ReadButtons handles those names before it gets here, so
        // this is met from the other sections.
        if (!code && WheelDirectionFromName(name)) {
            return Fail(where, Quote(name) + " is a wheel notch, which can only press a button: bind it in [buttons]");
        }
        if (!code) {
            const char* kind = type == InputType::Key ? "key or button" : "controller axis";
            return Fail(where, Quote(name) + " is not a " + kind + " name");
        }
        out = *code;
        return true;
    }

    bool ReadNames(const toml::key& key, const toml::node& node, std::vector<std::string>& out) {
        const toml::array* array = node.as_array();
        if (array == nullptr) return Fail(Where(key, node), Quote(key.str()) + " must be a list of strings");
        bool ok = true;
        for (const toml::node& item : *array) {
            if (item.is_string()) {
                // Good strings are kept even when another item fails, so a list with one number in
                // it still yields its remaining names and the caller can check those as well.
                out.push_back(*item.value<std::string>());
            } else {
                ok = Fail(item.source(), Quote(key.str()) + " must be a list of strings");
            }
        }
        return ok;
    }

    bool ReadDevices(const toml::key& key, const toml::node& node, DeviceChoice& devices) {
        const toml::table* table = Table(key, node);
        if (table == nullptr) return false;
        // The defaults that take every kind hold only without a [devices] table. Once there is
        // one, it starts from nothing: names = ["Pad"] alone chooses by name and takes no kind as
        // a whole.
        devices = {false, false, false, {}};
        const std::size_t mistakesBefore = mistakes_.size();
        for (auto&& [name, value] : *table) {
            if (name.str() == "names") {
                ReadNames(name, value, devices.names);
            } else if (name.str() == "kinds") {
                std::vector<std::string> kinds;
                ReadNames(name, value, kinds);
                // Kinds are checked even after a list with bad items, so a misspelled kind and a
                // number in the same list are both reported.
                for (const std::string& kind : kinds) {
                    if (kind == "keyboard") {
                        devices.keyboards = true;
                    } else if (kind == "mouse") {
                        devices.mice = true;
                    } else if (kind == "controller") {
                        devices.controllers = true;
                    } else {
                        Fail(Where(name, value), std::string("device kind ").append(Quote(kind)).append(" is none of keyboard, mouse, controller"));
                    }
                }
            } else {
                Unknown(name, "devices");
            }
        }
        // Only a choice read whole can be found empty.
        if (mistakes_.size() == mistakesBefore && !devices.keyboards && !devices.mice && !devices.controllers &&
            devices.names.empty()) {
            return Fail(Where(key, node), "[devices] chooses no device: give kinds or names");
        }
        return true;
    }

    // Each control needs a key of its own: one key for two would only ever
    // do one of them (quit beside grab: the devices could not be let go).
    bool ReadControls(const toml::key& key, const toml::node& node, ControlKeys& controls) {
        const toml::table* table = Table(key, node);
        if (table == nullptr) return false;
        struct Control {
            // Control is a working view of one setting: code refers into the ControlKeys being
            // filled, so writing it sets the profile's key directly, and setAt remembers where the
            // file set it.
            std::string_view name;
            std::uint16_t& code;
            std::optional<toml::source_region> setAt;  // nothing: the default
        };
        std::array<Control, 4> all{{{"grab", controls.grab, {}},
                                    {"next_profile", controls.nextProfile, {}},
                                    {"quit", controls.quit, {}},
                                    {"tune", controls.tune, {}}}};
        for (auto&& [name, value] : *table) {
            const std::string_view setting = name.str();
            const auto control =
                std::find_if(all.begin(), all.end(), [setting](const Control& c) { return c.name == setting; });
            if (control == all.end()) {
                Unknown(name, "controls");
                continue;
            }
            control->setAt = Where(name, value);
            // One that cannot be read takes no key, so that it clashes with nothing.
            if (!ReadCode(name, value, InputType::Key, control->code)) control->code = 0;
        }
        bool ok = true;
        // Compares each pair once, the later entry of the array against those before it. Code 0 is
        // no key and clashes with nothing.
        for (std::size_t i = 0; i < all.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (all[i].code == 0 || all[i].code != all[j].code) continue;
                // The mistake goes to the setting the file names, or to the later line when it
                // names both. With only quit = "F12", quit clashes with grab's default F12 and is
                // reported as "by default the key of 'grab' too". With only grab = "F9", i is the
                // default tune, so grab is the one reported. The four defaults differ, so one of
                // the two has a position and setAt can be read.
                const bool iLater = !all[j].setAt || (all[i].setAt && all[i].setAt->begin.line >= all[j].setAt->begin.line);
                const Control& said = iLater ? all[i] : all[j];
                const Control& other = iLater ? all[j] : all[i];
                ok = Fail(*said.setAt, Quote(said.name) + " is " + Quote(InputName(InputType::Key, said.code)) + ", " +
                                           (other.setAt ? "" : "by default ") + "the key of " + Quote(other.name) +
                                           " too; each control needs a key of its own");
                // One message for each control is enough, even if it shares its key with two
                // others.
                break;
            }
        }
        return ok;
    }

    // Keys and buttons held, and wheel notches pulsed.
    bool ReadButtons(const toml::key& key, const toml::node& node, Profile& profile) {
        const toml::table* table = Table(key, node);
        if (table == nullptr) return false;
        for (auto&& [name, value] : *table) {
            // Tried before the key names, as a wheel direction goes into a list of its own and has
            // no key code to look up.
            if (const std::optional<WheelDirection> direction = WheelDirectionFromName(name.str())) {
                // A notch is no held input: there is nothing to hold down for a toggle or rapid fire.
                if (value.is_table()) {
                    Fail(Where(name, value), Quote(name.str()) + " is a wheel notch, which presses for wheel_pulse_ms: "
                                                                 "give it a digital input only");
                    continue;
                }
                WheelBinding binding{*direction};
                if (ReadInt(name, value, 0, kDigitalCount - 1, binding.digital)) profile.wheel.push_back(binding);
                continue;
            }
            ButtonBinding binding;
            // Name and value are both read before either result is used, so an entry with an
            // unknown key and a digital input of 40 gives two mistakes. The binding is added only
            // when both are good.
            const bool named = NameToCode(name.source(), InputType::Key, name.str(), binding.code);
            const bool read = value.is_table() ? ReadButtonTable(name, *value.as_table(), binding)
                                               : ReadInt(name, value, 0, kDigitalCount - 1, binding.digital);
            if (read && named) profile.buttons.push_back(binding);
        }
        return true;
    }

    // NAME = { digital = N, toggle = true } or { digital = N, turbo_hz = N }.
    bool ReadButtonTable(const toml::key& key, const toml::table& table, ButtonBinding& binding) {
        bool ok = true;
        bool hasDigital = false;
        for (auto&& [setting, item] : table) {
            if (setting.str() == "digital") {
                // The reading stands before "&& ok" on purpose: the other way round, an earlier
                // failure would skip the call and hide this setting's own mistake. The same order
                // is kept in the tables below.
                ok = ReadInt(setting, item, 0, kDigitalCount - 1, binding.digital) && ok;
                // Set even when the number was refused, so that a bad digital is not reported a
                // second time as missing.
                hasDigital = true;
            } else if (setting.str() == "toggle") {
                ok = ReadBool(setting, item, binding.toggle) && ok;
            } else if (setting.str() == "turbo_hz") {
                ok = ReadInt(setting, item, kMinTurboHz, kMaxTurboHz, binding.turboHz) && ok;
            } else {
                ok = Unknown(setting, std::string("buttons.").append(key.str()));
            }
        }
        // The 16 in this text is kDigitalCount - 1 written out, and has to follow that constant.
        if (!hasDigital) ok = Fail(Where(key, table), Quote(key.str()) + " needs digital = 0 to 16");
        // Which would a press do: turn rapid fire on, or press once for good?
        if (binding.toggle && binding.turboHz > 0) {
            ok = Fail(Where(key, table), Quote(key.str()) + " has toggle and turbo_hz: choose one");
        }
        return ok;
    }

    // An input already used by a [[hold]] or [[macro]] table, with the line to point back to.
    // Holds and macros each keep their own list, so one key may both hold a set and start a macro.
    struct SeenInput {
        std::uint16_t code;
        std::uint32_t line;
    };

    // The input of a [[hold]] or [[macro]] table: no control key, and one
    // table each.
    bool CheckTableInput(const toml::source_region& where, std::uint16_t code, const ControlKeys& keys,
                         const char* table, const char* what, std::vector<SeenInput>& seen) {
        const std::string name = Quote(InputName(InputType::Key, code));
        if (code == keys.grab || code == keys.nextProfile || code == keys.quit || code == keys.tune) {
            return Fail(where, name + " is one of the control keys (grab, next_profile, quit, tune); choose another "
                                      "key or change [controls]");
        }
        // Only accepted inputs get into seen. If three tables use the same key, the second and
        // third both name the line of the first.
        const auto earlier = std::find_if(seen.begin(), seen.end(), [&](const SeenInput& s) { return s.code == code; });
        if (earlier != seen.end()) {
            return Fail(where, name + " already " + what + " (line " + std::to_string(earlier->line) + "); give each [[" +
                                   table + "]] an input of its own");
        }
        seen.push_back({code, where.begin.line});
        return true;
    }

    // [[macro]] tables: an input and the steps a press of it plays.
    bool ReadMacros(const toml::key& key, const toml::node& node, Profile& profile) {
        const toml::array* array = node.as_array();
        // is_array_of_tables is true only if each element is a table, which is what lets the loop
        // dereference as_table() without a test. A plain [macro] table is no array and is refused
        // here.
        if (array == nullptr || !array->is_array_of_tables()) {
            return Fail(Where(key, node), "'macro' must be tables of their own: [[macro]]");
        }
        std::vector<SeenInput> seen;
        for (const toml::node& item : *array) {
            const toml::table& table = *item.as_table();
            Macro macro;
            bool ok = true;
            bool hasInput = false;
            bool hasSteps = false;
            for (auto&& [name, value] : table) {
                if (name.str() == "input") {
                    hasInput = true;
                    if (!ReadCode(name, value, InputType::Key, macro.code)) {
                        // An input that could not be read leaves code 0, which is not compared
                        // with the control keys or the inputs seen before.
                        ok = false;
                        continue;
                    }
                    // The check runs whatever ok is, and its order matters: a macro with bad steps
                    // still claims its input, so a second macro on the same key is reported too.
                    ok = CheckTableInput(Where(name, value), macro.code, profile.controls, "macro", "starts a macro",
                                         seen) && ok;
                } else if (name.str() == "steps") {
                    hasSteps = true;
                    ok = ReadSteps(name, value, macro.steps) && ok;
                } else {
                    ok = Unknown(name, "[macro]");
                }
            }
            if (!hasInput) ok = Fail(table.source(), "[[macro]] needs input = \"NAME\", the key or button that starts it");
            if (!hasSteps) ok = Fail(table.source(), "[[macro]] needs steps = [...], what it plays");
            // A macro with any mistake is left out whole, never added with part of its steps.
            if (ok) profile.macros.push_back(macro);
        }
        return true;
    }

    bool ReadSteps(const toml::key& key, const toml::node& node, std::vector<MacroStep>& steps) {
        const toml::array* array = node.as_array();
        if (array == nullptr || array->empty()) {
            return Fail(Where(key, node), "'steps' must be a list of steps, such as [{ press = 0 }, { wait_ms = 50 }, "
                                          "{ release = 0 }]");
        }
        if (array->size() > kMaxMacroSteps) {
            return Fail(Where(key, node), "a macro has at most " + std::to_string(kMaxMacroSteps) + " steps");
        }
        bool ok = true;
        // The sum has a limit of its own besides each wait's: three waits of 4000 are each within
        // 10000, but their 12000 together are refused.
        long waitedMs = 0;
        for (const toml::node& item : *array) {
            const toml::table* table = item.as_table();
            // One action for each step, because a table keeps no written order: { press = 0,
            // wait_ms = 50 } would not say which comes first. A sequence takes its order from the
            // list alone.
            if (table == nullptr || table->size() != 1) {
                ok = Fail(item.source(), "each step does one thing: { press = N }, { release = N }, "
                                         "{ left_stick = [x, y] }, { right_stick = [x, y] } or { wait_ms = N }");
                continue;
            }
            // The iterator holds the pair it points at: kept for as long as the pair is used.
            const auto only = table->begin();
            const auto& [name, value] = *only;
            MacroStep step;
            const std::string_view action = name.str();
            bool read = false;
            if (action == "press" || action == "release") {
                step.action = action == "press" ? MacroAction::Press : MacroAction::Release;
                read = ReadInt(name, value, 0, kDigitalCount - 1, step.digital);
            } else if (action == "left_stick" || action == "right_stick") {
                step.action = MacroAction::StickTo;
                step.stick = action == "left_stick" ? Stick::Left : Stick::Right;
                const toml::array* pair = value.as_array();
                // The shape is checked first, as both elements are indexed below. An [x, y] of the
                // right shape but out of range, such as [200, 0], gets its message from ReadInt
                // instead.
                if (pair == nullptr || pair->size() != 2 || !(*pair)[0].is_integer() || !(*pair)[1].is_integer()) {
                    read = Fail(Where(name, value), Quote(action) + " must be [x, y], each -127 to 127");
                } else {
                    read = ReadInt(name, (*pair)[0], -kStickLimit, kStickLimit, step.x);
                    // y is read even if x failed, so [200, -200] gives two mistakes, both under
                    // the step's name.
                    read = ReadInt(name, (*pair)[1], -kStickLimit, kStickLimit, step.y) && read;
                }
            } else if (action == "wait_ms") {
                step.action = MacroAction::Wait;
                read = ReadInt(name, value, 1, kMaxMacroWaitMs, step.waitMs);
                // A refused wait is not added, so one bad number does not also raise a message
                // about the total.
                if (read) waitedMs += step.waitMs;
            } else {
                read = Fail(Where(name, value), Quote(action) + " is no step: press, release, left_stick, right_stick "
                                                                "or wait_ms");
            }
            if (read) steps.push_back(step);
            // A bad step is dropped but the list goes on; the false result then keeps the whole
            // macro out of the profile.
            ok = read && ok;
        }
        // A macro is a short sequence: a long one would play on long after the press.
        if (waitedMs > kMaxMacroWaitMs) {
            ok = Fail(Where(key, node), "the waits add up to " + std::to_string(waitedMs) + " ms; a macro waits " +
                                            std::to_string(kMaxMacroWaitMs) + " ms at most");
        }
        return ok;
    }

    // [[hold]] tables: an input and mouse stick settings in place of the
    // stick's own while it is held. Read after the mouse stick, whose
    // settings they start from.
    bool ReadHolds(const toml::key& key, const toml::node& node, Profile& profile) {
        const toml::array* array = node.as_array();
        if (array == nullptr || !array->is_array_of_tables()) {
            return Fail(Where(key, node), "'hold' must be tables of their own: [[hold]]");
        }
        std::vector<SeenInput> seen;
        for (const toml::node& item : *array) {
            const toml::table& table = *item.as_table();
            // Nothing to copy the settings from. Each [[hold]] says so at its own line, and its
            // other settings are not read.
            if (!profile.mouse) {
                Fail(table.source(), "[[hold]] changes the mouse stick, but the profile has none: add [right_stick.mouse]");
                continue;
            }
            // Starts as a full copy of the mouse stick, its stick included, and the table
            // overwrites what it names. With sensitivity 2.0 and exponent 1.5 on the stick, a hold
            // that gives only sensitivity = 0.5 has 0.5 and 1.5.
            HoldSet hold{0, *profile.mouse};
            bool ok = true;
            bool hasInput = false;
            for (auto&& [name, value] : table) {
                if (name.str() == "input") {
                    hasInput = true;
                    if (!ReadCode(name, value, InputType::Key, hold.code)) {
                        ok = false;
                        continue;
                    }
                    ok = CheckTableInput(Where(name, value), hold.code, profile.controls, "hold", "holds a set", seen) && ok;
                } else {
                    // Goes through the same reader as the mouse table, so a hold's settings have
                    // the same names and limits, and a setting added there works in both.
                    ok = ReadMouseSetting(name, value, "[hold]", hold.mouse) && ok;
                }
            }
            if (!hasInput) ok = Fail(table.source(), "[[hold]] needs input = \"NAME\", the key or button to hold");
            if (ok) profile.holds.push_back(hold);
        }
        return true;
    }

    bool ReadStick(const toml::key& key, const toml::node& node, Stick stick, Profile& profile) {
        const toml::table* table = Table(key, node);
        if (table == nullptr) return false;
        for (auto&& [name, value] : *table) {
            if (name.str() == "keys") {
                ReadKeyPushes(name, value, stick, profile.keyPushes);
            } else if (name.str() == "mouse") {
                // One mouse drives one stick. As left_stick is read before right_stick, a profile
                // that gives both keeps the left one and gets the mistake at the right.
                if (profile.mouse) {
                    Fail(Where(name, value), "the mouse already drives the other stick");
                    continue;
                }
                MouseStick mouse;
                mouse.stick = stick;
                ReadMouse(name, value, std::string(key.str()).append(".mouse"), mouse);
                // Stored even when some of its settings failed. Otherwise each [[hold]] would add
                // that the profile has no mouse stick, which is not what is wrong.
                profile.mouse = mouse;
            } else {
                Unknown(name, std::string(key.str()));
            }
        }
        return true;
    }

    bool ReadKeyPushes(const toml::key& key, const toml::node& node, Stick stick, std::vector<KeyPush>& pushes) {
        const toml::table* table = Table(key, node);
        if (table == nullptr) return false;
        for (auto&& [name, value] : *table) {
            KeyPush push;
            push.stick = stick;
            // The name is looked up before the pair is examined, so an unknown key with a bad pair
            // is reported for both.
            const bool named = NameToCode(name.source(), InputType::Key, name.str(), push.code);
            const toml::array* pair = value.as_array();
            if (pair == nullptr || pair->size() != 2 || !(*pair)[0].is_integer() || !(*pair)[1].is_integer()) {
                Fail(Where(name, value), Quote(name.str()) + " must be [x, y], each -127 to 127");
                continue;
            }
            // Two separate results rather than one joined condition, so that a bad x does not keep
            // y from being checked.
            const bool x = ReadInt(name, (*pair)[0], -kStickLimit, kStickLimit, push.x);
            const bool y = ReadInt(name, (*pair)[1], -kStickLimit, kStickLimit, push.y);
            if (named && x && y) pushes.push_back(push);
        }
        return true;
    }

    bool ReadMouse(const toml::key& key, const toml::node& node, const std::string& section, MouseStick& mouse) {
        const toml::table* table = Table(key, node);
        if (table == nullptr) return false;
        for (auto&& [name, value] : *table) ReadMouseSetting(name, value, section, mouse);
        return true;
    }

    bool ReadMouseSetting(const toml::key& name, const toml::node& value, const std::string& section, MouseStick& mouse) {
        // A number is stored before its own limit is tested, so a refused one stays in mouse. It
        // goes no further, as the recorded mistake makes ParseProfile return no profile.
        const std::string_view setting = name.str();
        if (setting == "dead_zone") {
            // Below 0 it would add movement to a resting mouse.
            if (!ReadFloat(name, value, mouse.deadZone)) return false;
            if (mouse.deadZone < 0.0f) return Fail(Where(name, value), "dead_zone must be at least 0");
        } else if (setting == "y_scale") {
            // No limit beyond being finite: y_scale, sensitivity and smoothness may be 0 or
            // negative here, unlike dead_zone, offset and exponent.
            return ReadFloat(name, value, mouse.yScale);
        } else if (setting == "offset") {
            // Below 0 it would pull a moving stick back, even past the centre.
            if (!ReadFloat(name, value, mouse.offset)) return false;
            if (mouse.offset < 0.0f) return Fail(Where(name, value), "offset must be at least 0");
        } else if (setting == "offset_type") {
            std::string type;
            if (!ReadString(name, value, type)) return false;
            if (type == "radial") {
                mouse.offsetType = DEADZONE_RADIAL;
            } else if (type == "per_axis") {
                mouse.offsetType = DEADZONE_PER_AXIS;
            } else {
                return Fail(Where(name, value), "offset_type must be \"radial\" or \"per_axis\"");
            }
        } else if (setting == "exponent") {
            // pow(0, 0) is 1: a resting mouse would hold the stick off centre.
            if (!ReadFloat(name, value, mouse.exponent)) return false;
            if (mouse.exponent <= 0.0f) {
                return Fail(Where(name, value), "exponent must be greater than 0, or the stick never returns to centre");
            }
        } else if (setting == "sensitivity") {
            return ReadFloat(name, value, mouse.sensitivity);
        } else if (setting == "smoothness") {
            return ReadFloat(name, value, mouse.smoothness);
        } else if (setting == "invert_y") {
            return ReadBool(name, value, mouse.invertY);
        } else {
            return Unknown(name, section);
        }
        return true;
    }

    bool ReadAxes(const toml::key& key, const toml::node& node, std::vector<AxisBinding>& axes) {
        const toml::table* table = Table(key, node);
        if (table == nullptr) return false;
        for (auto&& [name, value] : *table) {
            AxisBinding binding;
            // An unknown axis name does not end the entry; its settings are still read for
            // mistakes, and ok keeps the binding out of the list.
            bool ok = NameToCode(name.source(), InputType::Absolute, name.str(), binding.code);
            const toml::table* settings = Table(name, value);
            // Without a table there is nothing to look through, and the "needs axis" message would
            // only repeat the mistake already recorded.
            if (settings == nullptr) continue;
            bool hasAxis = false;
            for (auto&& [setting, item] : *settings) {
                if (setting.str() == "axis") {
                    ok = ReadInt(setting, item, 0, kAxisCount - 1, binding.axis) && ok;
                    hasAxis = true;
                } else if (setting.str() == "scale") {
                    ok = ReadFloat(setting, item, binding.scale) && ok;
                } else if (setting.str() == "dead_zone") {
                    // The range is tested only on a number that could be read, so one setting
                    // gives one message. At a dead zone of 1 no travel would be left to rescale:
                    // with 0.2 the remaining 0.8 is stretched over 0 to 1.
                    if (!ReadFloat(setting, item, binding.deadZone)) {
                        ok = false;
                    } else if (binding.deadZone < 0.0f || binding.deadZone >= 1.0f) {
                        ok = Fail(Where(setting, item), "dead_zone must be at least 0 and below 1");
                    }
                } else if (setting.str() == "invert") {
                    ok = ReadBool(setting, item, binding.invert) && ok;
                } else {
                    ok = Unknown(setting, std::string("axes.").append(name.str()));
                }
            }
            // An axis entry has to say where it goes. AxisBinding starts at axis 0, so without
            // this test a forgotten setting would quietly drive the left stick's x.
            if (!hasAxis) ok = Fail(Where(name, value), Quote(name.str()) + " needs axis = 0 to 3");
            if (ok) axes.push_back(binding);
        }
        return true;
    }

    bool ReadTriggers(const toml::key& key, const toml::node& node, std::vector<TriggerBinding>& triggers) {
        const toml::table* table = Table(key, node);
        if (table == nullptr) return false;
        for (auto&& [name, value] : *table) {
            TriggerBinding binding;
            bool ok = NameToCode(name.source(), InputType::Absolute, name.str(), binding.code);
            const toml::table* settings = Table(name, value);
            if (settings == nullptr) continue;
            bool hasDigital = false;
            for (auto&& [setting, item] : *settings) {
                if (setting.str() == "digital") {
                    ok = ReadInt(setting, item, 0, kDigitalCount - 1, binding.digital) && ok;
                    hasDigital = true;
                } else if (setting.str() == "threshold") {
                    // A binding whose table leaves threshold out keeps the 0.5 from
                    // TriggerBinding; the limits below concern just a value the file gives.
                    if (!ReadFloat(setting, item, binding.threshold)) {
                        ok = false;
                    } else if (binding.threshold <= 0.0f || binding.threshold > 1.0f) {
                        // Above 1 a trigger could never press; 0 would press at rest.
                        ok = Fail(Where(setting, item), "threshold must be above 0 and at most 1");
                    }
                } else {
                    ok = Unknown(setting, std::string("triggers.").append(name.str()));
                }
            }
            // As with the axes, digital starts at 0 in the binding, and a missing setting would
            // otherwise press input 0.
            if (!hasDigital) ok = Fail(Where(name, value), Quote(name.str()) + " needs digital = 0 to 16");
            if (ok) triggers.push_back(binding);
        }
        return true;
    }

    // A control key that also pressed a button would do both at once.
    void CheckControlsUnbound(const toml::table& root, const ControlKeys& controls) {
        const std::array<std::uint16_t, 4> keys{controls.grab, controls.nextProfile, controls.quit, controls.tune};
        // These are the sections whose setting names are keys. Holds and macros give theirs as a
        // value and are compared with the control keys in CheckTableInput.
        for (const char* section : {"buttons", "left_stick.keys", "right_stick.keys"}) {
            const toml::table* table = root.at_path(section).as_table();
            // A section that is absent, or is no table, gives null. The second case has its
            // mistake from the section's own reader.
            if (table == nullptr) continue;
            for (auto&& [name, value] : *table) {
                const std::optional<std::uint16_t> code = InputCode(InputType::Key, name.str());
                // Names without a code are passed over, having been reported when their section
                // was read. Code 0 is passed over because it stands for no key: a control that
                // could not be read is 0 and must not match anything.
                if (code && *code != 0 && std::find(keys.begin(), keys.end(), *code) != keys.end()) {
                    Fail(name.source(), Quote(name.str()) +
                                            " is one of the control keys (grab, next_profile, quit, tune); "
                                            "choose another key or change [controls]");
                }
            }
        }
    }

    // The same input under two names in one section ("W" and "#17") would
    // act twice: two presses, or two pushes adding up.
    void CheckBoundOnce(const toml::table& root) {
        // Each section is compared with itself alone, so one key may press a button and push a
        // stick at once. The type says which set of names the section's keys are looked up in.
        constexpr std::pair<const char*, InputType> kSections[] = {{"buttons", InputType::Key},
                                                                   {"left_stick.keys", InputType::Key},
                                                                   {"right_stick.keys", InputType::Key},
                                                                   {"axes", InputType::Absolute},
                                                                   {"triggers", InputType::Absolute}};
        for (const auto& [section, type] : kSections) {
            const toml::table* table = root.at_path(section).as_table();
            if (table == nullptr) continue;
            // name points into the parsed document, which outlives this list.
            struct Bound {
                std::uint16_t code;
                std::string_view name;
                toml::source_region where;
            };
            std::vector<Bound> bound;
            for (auto&& [name, value] : *table) {
                if (const std::optional<std::uint16_t> code = InputCode(type, name.str())) {
                    bound.push_back({*code, name.str(), name.source()});
                }
            }
            // Said at the later line, naming the first.
            std::stable_sort(bound.begin(), bound.end(),
                             [](const Bound& a, const Bound& b) { return a.where.begin.line < b.where.begin.line; });
            for (std::size_t i = 0; i < bound.size(); ++i) {
                const auto first = std::find_if(bound.begin(), bound.begin() + static_cast<std::ptrdiff_t>(i),
                                                [&](const Bound& b) { return b.code == bound[i].code; });
                if (first == bound.begin() + static_cast<std::ptrdiff_t>(i)) continue;
                Fail(bound[i].where, Quote(bound[i].name) + " is " + Quote(first->name) + " again (line " +
                                         std::to_string(first->where.begin.line) + "); bind each input once in [" +
                                         section + "]");
            }
        }
    }

    // One message with the line it belongs to. The path is the same for each and is put in front
    // by Errors.
    struct Mistake {
        std::uint32_t line;
        std::string what;
    };

    std::string path_;
    std::vector<Mistake> mistakes_;
};

}  // namespace

std::optional<Profile> ParseProfile(std::string_view text, const std::string& path, std::string& error) {
    // Runs on the raw text before the parser sees it, and a problem found here means the parser is
    // not called. The message is put together in the PATH:LINE: form that Errors uses too.
    if (const std::optional<TomlTextProblem> problem = CheckTomlText(text)) {
        error = path + ":" + std::to_string(problem->line) + ": " + problem->what;
        return std::nullopt;
    }
    toml::table root;
    try {
        // path does not make toml++ open a file; it only names the source of the text, so text
        // that is not saved yet can be checked under the name it will have.
        root = toml::parse(text, path);
    } catch (const toml::parse_error& failure) {
        // The parser throws at the first syntax error, so a file with broken TOML gives a single
        // mistake and its settings are not looked at until that is mended.
        error = path + ":" + std::to_string(failure.source().begin.line) + ": " + Printable(failure.description());
        return std::nullopt;
    }
    ProfileReader reader(path);
    Profile profile;
    // On failure the partly filled profile is dropped here, and error gets one line for each
    // mistake.
    if (!reader.Read(root, profile)) {
        error = reader.Errors();
        return std::nullopt;
    }
    return profile;
}

std::optional<Profile> LoadProfile(const std::string& path, std::string& error) {
    // A file that cannot be read ends here with the error ReadTextFile gave; otherwise error comes
    // from ParseProfile, so both kinds reach the caller in the same string.
    const std::optional<std::string> text = ReadTextFile(path, error);
    if (!text) return std::nullopt;
    return ParseProfile(*text, path, error);
}

}  // namespace zav::padmap
