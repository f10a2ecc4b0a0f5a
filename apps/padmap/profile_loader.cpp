#include "profile_loader.h"

#include <cmath>
#include <filesystem>
#include <initializer_list>

#include <toml++/toml.h>

#include "input_names.h"
#include "text_file.h"

namespace zav::padmap {
namespace {

// 'text'. Built by appending: GCC 12 warns falsely on a literal + a temporary string.
std::string Quote(std::string_view text) {
    return std::string("'").append(text).append("'");
}

// Walks the parsed document into a Profile, keeping the first mistake.
class ProfileReader {
public:
    explicit ProfileReader(const std::string& path) : path_(path) {}

    const std::string& Error() const { return error_; }

    bool Fail(const toml::source_region& where, const std::string& what) {
        if (error_.empty()) error_ = path_ + ":" + std::to_string(where.begin.line) + ": " + what;
        return false;
    }

    bool Read(const toml::table& root, Profile& profile) {
        profile.path = path_;
        profile.name = std::filesystem::path(path_).stem().string();
        profile.controls = {*InputCode(InputType::Key, "F12"), *InputCode(InputType::Key, "F11"),
                            *InputCode(InputType::Key, "F10"), *InputCode(InputType::Key, "F9")};
        for (auto&& [key, node] : root) {
            const std::string_view name = key.str();
            bool ok = true;
            if (name == "name") {
                ok = ReadString(key, node, profile.name);
            } else if (name == "devices") {
                ok = ReadDevices(key, node, profile.devices);
            } else if (name == "controls") {
                ok = ReadControls(key, node, profile.controls);
            } else if (name == "wheel_pulse_ms") {
                ok = ReadInt(key, node, kMinWheelPulseMs, kMaxWheelPulseMs, profile.wheelPulseMs);
            } else if (name == "buttons") {
                ok = ReadButtons(key, node, profile);
            } else if (name == "left_stick") {
                ok = ReadStick(key, node, Stick::Left, profile);
            } else if (name == "right_stick") {
                ok = ReadStick(key, node, Stick::Right, profile);
            } else if (name == "axes") {
                ok = ReadAxes(key, node, profile.axes);
            } else if (name == "triggers") {
                ok = ReadTriggers(key, node, profile.triggers);
            } else {
                ok = Unknown(key, "");
            }
            if (!ok) return false;
        }
        return CheckControlsUnbound(root, profile);
    }

private:
    static toml::source_region Where(const toml::key& key, const toml::node& node) {
        return key.source().begin.line != 0 ? key.source() : node.source();
    }

    bool Unknown(const toml::key& key, const std::string& section) {
        const std::string in = section.empty() ? "at the top level" : std::string("in [").append(section).append("]");
        return Fail(key.source(), std::string("unknown setting ").append(Quote(key.str())).append(" ").append(in));
    }

    const toml::table* Table(const toml::key& key, const toml::node& node) {
        const toml::table* table = node.as_table();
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
        return NameToCode(Where(key, node), type, name, out);
    }

    bool NameToCode(const toml::source_region& where, InputType type, std::string_view name, std::uint16_t& out) {
        const std::optional<std::uint16_t> code = InputCode(type, name);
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
        for (const toml::node& item : *array) {
            if (!item.is_string()) return Fail(item.source(), Quote(key.str()) + " must be a list of strings");
            out.push_back(*item.value<std::string>());
        }
        return true;
    }

    bool ReadDevices(const toml::key& key, const toml::node& node, DeviceChoice& devices) {
        const toml::table* table = Table(key, node);
        if (table == nullptr) return false;
        devices = {false, false, false, {}};
        for (auto&& [name, value] : *table) {
            if (name.str() == "names") {
                if (!ReadNames(name, value, devices.names)) return false;
            } else if (name.str() == "kinds") {
                std::vector<std::string> kinds;
                if (!ReadNames(name, value, kinds)) return false;
                for (const std::string& kind : kinds) {
                    if (kind == "keyboard") {
                        devices.keyboards = true;
                    } else if (kind == "mouse") {
                        devices.mice = true;
                    } else if (kind == "controller") {
                        devices.controllers = true;
                    } else {
                        return Fail(Where(name, value), std::string("device kind ").append(Quote(kind)).append(" is none of keyboard, mouse, controller"));
                    }
                }
            } else {
                return Unknown(name, "devices");
            }
        }
        if (!devices.keyboards && !devices.mice && !devices.controllers && devices.names.empty()) {
            return Fail(Where(key, node), "[devices] chooses no device: give kinds or names");
        }
        return true;
    }

    bool ReadControls(const toml::key& key, const toml::node& node, ControlKeys& controls) {
        const toml::table* table = Table(key, node);
        if (table == nullptr) return false;
        for (auto&& [name, value] : *table) {
            std::uint16_t* target = name.str() == "grab"           ? &controls.grab
                                    : name.str() == "next_profile" ? &controls.nextProfile
                                    : name.str() == "quit"         ? &controls.quit
                                    : name.str() == "tune"         ? &controls.tune
                                                                   : nullptr;
            if (target == nullptr) return Unknown(name, "controls");
            if (!ReadCode(name, value, InputType::Key, *target)) return false;
        }
        return true;
    }

    // Keys and buttons held, and wheel notches pulsed.
    bool ReadButtons(const toml::key& key, const toml::node& node, Profile& profile) {
        const toml::table* table = Table(key, node);
        if (table == nullptr) return false;
        for (auto&& [name, value] : *table) {
            if (const std::optional<WheelDirection> direction = WheelDirectionFromName(name.str())) {
                WheelBinding binding{*direction};
                if (!ReadInt(name, value, 0, kDigitalCount - 1, binding.digital)) return false;
                profile.wheel.push_back(binding);
                continue;
            }
            ButtonBinding binding;
            if (!NameToCode(name.source(), InputType::Key, name.str(), binding.code)) return false;
            if (!ReadInt(name, value, 0, kDigitalCount - 1, binding.digital)) return false;
            profile.buttons.push_back(binding);
        }
        return true;
    }

    bool ReadStick(const toml::key& key, const toml::node& node, Stick stick, Profile& profile) {
        const toml::table* table = Table(key, node);
        if (table == nullptr) return false;
        for (auto&& [name, value] : *table) {
            if (name.str() == "keys") {
                if (!ReadKeyPushes(name, value, stick, profile.keyPushes)) return false;
            } else if (name.str() == "mouse") {
                if (profile.mouse) return Fail(Where(name, value), "the mouse already drives the other stick");
                MouseStick mouse;
                mouse.stick = stick;
                if (!ReadMouse(name, value, std::string(key.str()).append(".mouse"), mouse)) return false;
                profile.mouse = mouse;
            } else {
                return Unknown(name, std::string(key.str()));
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
            if (!NameToCode(name.source(), InputType::Key, name.str(), push.code)) return false;
            const toml::array* pair = value.as_array();
            if (pair == nullptr || pair->size() != 2 || !(*pair)[0].is_integer() || !(*pair)[1].is_integer()) {
                return Fail(Where(name, value), Quote(name.str()) + " must be [x, y], each -127 to 127");
            }
            if (!ReadInt(name, (*pair)[0], -kStickLimit, kStickLimit, push.x) ||
                !ReadInt(name, (*pair)[1], -kStickLimit, kStickLimit, push.y)) {
                return false;
            }
            pushes.push_back(push);
        }
        return true;
    }

    bool ReadMouse(const toml::key& key, const toml::node& node, const std::string& section, MouseStick& mouse) {
        const toml::table* table = Table(key, node);
        if (table == nullptr) return false;
        for (auto&& [name, value] : *table) {
            const std::string_view setting = name.str();
            bool ok = true;
            if (setting == "dead_zone") {
                ok = ReadFloat(name, value, mouse.deadZone);
            } else if (setting == "y_scale") {
                ok = ReadFloat(name, value, mouse.yScale);
            } else if (setting == "offset") {
                ok = ReadFloat(name, value, mouse.offset);
            } else if (setting == "offset_type") {
                std::string type;
                ok = ReadString(name, value, type);
                if (ok && type == "radial") {
                    mouse.offsetType = DEADZONE_RADIAL;
                } else if (ok && type == "per_axis") {
                    mouse.offsetType = DEADZONE_PER_AXIS;
                } else if (ok) {
                    return Fail(Where(name, value), "offset_type must be \"radial\" or \"per_axis\"");
                }
            } else if (setting == "exponent") {
                ok = ReadFloat(name, value, mouse.exponent);
                // pow(0, 0) is 1: a resting mouse would hold the stick off centre.
                if (ok && mouse.exponent <= 0.0f) {
                    return Fail(Where(name, value), "exponent must be greater than 0, or the stick never returns to centre");
                }
            } else if (setting == "sensitivity") {
                ok = ReadFloat(name, value, mouse.sensitivity);
            } else if (setting == "smoothness") {
                ok = ReadFloat(name, value, mouse.smoothness);
            } else if (setting == "invert_y") {
                ok = ReadBool(name, value, mouse.invertY);
            } else {
                return Unknown(name, section);
            }
            if (!ok) return false;
        }
        return true;
    }

    bool ReadAxes(const toml::key& key, const toml::node& node, std::vector<AxisBinding>& axes) {
        const toml::table* table = Table(key, node);
        if (table == nullptr) return false;
        for (auto&& [name, value] : *table) {
            AxisBinding binding;
            if (!NameToCode(name.source(), InputType::Absolute, name.str(), binding.code)) return false;
            const toml::table* settings = Table(name, value);
            if (settings == nullptr) return false;
            bool hasAxis = false;
            for (auto&& [setting, item] : *settings) {
                bool ok = true;
                if (setting.str() == "axis") {
                    ok = ReadInt(setting, item, 0, kAxisCount - 1, binding.axis);
                    hasAxis = true;
                } else if (setting.str() == "scale") {
                    ok = ReadFloat(setting, item, binding.scale);
                } else if (setting.str() == "dead_zone") {
                    ok = ReadFloat(setting, item, binding.deadZone);
                    if (ok && (binding.deadZone < 0.0f || binding.deadZone >= 1.0f)) {
                        return Fail(Where(setting, item), "dead_zone must be at least 0 and below 1");
                    }
                } else if (setting.str() == "invert") {
                    ok = ReadBool(setting, item, binding.invert);
                } else {
                    return Unknown(setting, std::string("axes.").append(name.str()));
                }
                if (!ok) return false;
            }
            if (!hasAxis) return Fail(Where(name, value), Quote(name.str()) + " needs axis = 0 to 3");
            axes.push_back(binding);
        }
        return true;
    }

    bool ReadTriggers(const toml::key& key, const toml::node& node, std::vector<TriggerBinding>& triggers) {
        const toml::table* table = Table(key, node);
        if (table == nullptr) return false;
        for (auto&& [name, value] : *table) {
            TriggerBinding binding;
            if (!NameToCode(name.source(), InputType::Absolute, name.str(), binding.code)) return false;
            const toml::table* settings = Table(name, value);
            if (settings == nullptr) return false;
            bool hasDigital = false;
            for (auto&& [setting, item] : *settings) {
                bool ok = true;
                if (setting.str() == "digital") {
                    ok = ReadInt(setting, item, 0, kDigitalCount - 1, binding.digital);
                    hasDigital = true;
                } else if (setting.str() == "threshold") {
                    ok = ReadFloat(setting, item, binding.threshold);
                    if (ok && (binding.threshold <= 0.0f || binding.threshold > 1.0f)) {
                        return Fail(Where(setting, item), "threshold must be above 0 and at most 1");
                    }
                } else {
                    return Unknown(setting, std::string("triggers.").append(name.str()));
                }
                if (!ok) return false;
            }
            if (!hasDigital) return Fail(Where(name, value), Quote(name.str()) + " needs digital = 0 to 16");
            triggers.push_back(binding);
        }
        return true;
    }

    // A control key that also pressed a button would do both at once.
    bool CheckControlsUnbound(const toml::table& root, const Profile& profile) {
        for (const std::uint16_t control :
             {profile.controls.grab, profile.controls.nextProfile, profile.controls.quit, profile.controls.tune}) {
            for (const char* section : {"buttons", "left_stick.keys", "right_stick.keys"}) {
                const toml::table* table = root.at_path(section).as_table();
                if (table == nullptr) continue;
                for (auto&& [name, value] : *table) {
                    if (InputCode(InputType::Key, name.str()) == control) {
                        return Fail(name.source(), Quote(name.str()) +
                                                       " is one of the control keys (grab, next_profile, quit, tune); "
                                                       "choose another key or change [controls]");
                    }
                }
            }
        }
        return true;
    }

    std::string path_;
    std::string error_;
};

}  // namespace

std::optional<Profile> ParseProfile(std::string_view text, const std::string& path, std::string& error) {
    toml::table root;
    try {
        root = toml::parse(text, path);
    } catch (const toml::parse_error& failure) {
        error = path + ":" + std::to_string(failure.source().begin.line) + ": " + std::string(failure.description());
        return std::nullopt;
    }
    ProfileReader reader(path);
    Profile profile;
    if (!reader.Read(root, profile)) {
        error = reader.Error();
        return std::nullopt;
    }
    return profile;
}

std::optional<Profile> LoadProfile(const std::string& path, std::string& error) {
    const std::optional<std::string> text = ReadTextFile(path, error);
    if (!text) return std::nullopt;
    return ParseProfile(*text, path, error);
}

}  // namespace zav::padmap
