/*
 * Opens the event nodes of a directory, keeps the devices the choice takes and turns their evdev
 * events into InputEvents timed from start_. Wait drives it all: it tells the watchdog the loop is
 * back, then Poll sleeps on inotify and the devices, retries grabs and refused nodes, reads what
 * is ready, drops lost devices and last opens new nodes. UpdateGrab keeps the kernel's grab, the
 * grabbed flag and the watchdog's list in step. Nothing here takes a lock, so the calls must come
 * from one thread; the watchdog's own thread touches only descriptors.
 */
#include "linux/evdev_source.h"

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <libevdev/libevdev.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <filesystem>
#include <fstream>

#include "axis_scale.h"
#include "hat_buttons.h"
#include "input_names.h"

namespace zav::padmap {
namespace {

constexpr std::chrono::seconds kGrabRetryInterval{1};
// A new node is made before udev gives it its group and mode.
constexpr std::chrono::seconds kPermissionGrace{1};
// While a new node is refused, Poll sleeps no longer than this, which gives about 50 tries within
// the grace second.
constexpr std::chrono::milliseconds kRefusedRetryInterval{20};
// The longest the loop may stay away from the devices while holding them.
constexpr std::chrono::milliseconds kLoopStallLimit{500};

// ReadDevice drops codes above these limits and ends its release loops at them, so a smaller limit
// would leave keys unread and unreleased.
static_assert(kMaxKeyCode == KEY_MAX && kMaxRelativeCode == REL_MAX && kMaxAbsoluteCode == ABS_MAX,
              "padmap keeps state for every evdev code");

// Letters and space are asked for because power buttons and media keys report EV_KEY too.
bool IsKeyboard(const libevdev* dev) {
    return libevdev_has_event_code(dev, EV_KEY, KEY_A) && libevdev_has_event_code(dev, EV_KEY, KEY_Z) &&
           libevdev_has_event_code(dev, EV_KEY, KEY_SPACE);
}

bool IsMouse(const libevdev* dev) {
    return libevdev_has_event_code(dev, EV_REL, REL_X) && libevdev_has_event_code(dev, EV_REL, REL_Y) &&
           libevdev_has_event_code(dev, EV_KEY, BTN_LEFT);
}

// The two button codes are the first of the gamepad and joystick ranges; a device with buttons but
// no absolute axis does not count.
bool IsController(const libevdev* dev) {
    return (libevdev_has_event_code(dev, EV_KEY, BTN_GAMEPAD) || libevdev_has_event_code(dev, EV_KEY, BTN_JOYSTICK)) &&
           libevdev_has_event_type(dev, EV_ABS);
}

// Used for the message only. The first match wins, while Chosen tests each kind on its own.
const char* KindOf(const libevdev* dev) {
    if (IsController(dev)) return "controller";
    if (IsMouse(dev)) return "mouse";
    if (IsKeyboard(dev)) return "keyboard";
    return "device";
}

// One match is enough, so names can add a device but not exclude one. A name matches as a
// case-sensitive part: "Pad" takes "Game Pad 2", and an empty string would take every device.
bool Chosen(const DeviceChoice& choice, const libevdev* dev) {
    if (choice.keyboards && IsKeyboard(dev)) return true;
    if (choice.mice && IsMouse(dev)) return true;
    if (choice.controllers && IsController(dev)) return true;
    const std::string name = libevdev_get_name(dev) ? libevdev_get_name(dev) : "";
    return std::any_of(choice.names.begin(), choice.names.end(),
                       [&](const std::string& part) { return name.find(part) != std::string::npos; });
}

// Straight to the kernel rather than through libevdev, which keeps a note of
// the grab of its own that the watchdog's letting go would leave wrong.
bool Grab(int fd, bool on) {
    // The kernel lets one descriptor hold a device at a time, so this fails while another program
    // has it.
    return ioctl(fd, EVIOCGRAB, on ? 1 : 0) == 0;
}

// Reads the state libevdev keeps, which is only as new as the last event read. Mouse and
// controller buttons lie in the same code range and count as keys.
bool AnyKeyDown(const libevdev* dev) {
    for (unsigned code = 0; code <= KEY_MAX; ++code) {
        if (libevdev_has_event_code(dev, EV_KEY, code) && libevdev_get_event_value(dev, EV_KEY, code) != 0) return true;
    }
    return false;
}

bool IsTrigger(unsigned code) {
    return code == ABS_Z || code == ABS_RZ || code == ABS_GAS || code == ABS_BRAKE;
}

// The range comes from the device itself, so controllers with different ranges share one scale.
// Without a range the value is only clamped.
std::int32_t NormalizedAxis(const libevdev* dev, unsigned code, int value) {
    const input_absinfo* info = libevdev_get_abs_info(dev, code);
    if (info == nullptr) return std::clamp(value, -kAxisFull, kAxisFull);
    return ScaledAxis(value, info->minimum, info->maximum, IsTrigger(code));
}

// The device's name from sysfs, readable when the node itself is not.
std::string SysfsName(const std::string& node) {
    // For /dev/input/event3 this reads /sys/class/input/event3/device/name. If that fails the name
    // stays empty and the message leaves it out.
    std::ifstream file("/sys/class/input/" + std::filesystem::path(node).filename().string() + "/device/name");
    std::string name;
    std::getline(file, name);
    return name;
}

}  // namespace

// Owns the descriptor and the libevdev state built on it; libevdev does not close the descriptor
// itself.
struct EvdevSource::Device {
    std::string node;
    std::string name;
    platform::UniqueFd fd;
    libevdev* dev = nullptr;
    bool grabbed = false;
    // Not cleared again, so the message comes once for each time the device is opened.
    bool busyExplained = false;
    bool keysDown = false;  // should be held, but a key reads as down
    bool keysDownExplained = false;
    Clock::time_point keysDownSince{};
    // Set by ReadDevice, acted on by Poll once all ready devices are read.
    bool gone = false;
    std::int32_t hat[2] = {};  // HAT0X, HAT0Y as last read, for their d-pad buttons
    GrabWatchdog* watchdog = nullptr;

    // Runs before the fd member closes. The watchdog must forget the descriptor first, or it could
    // act on a number already reused for another file.
    ~Device() {
        if (dev == nullptr) return;
        if (grabbed) {
            watchdog->Released(fd.Get());
            Grab(fd.Get(), false);
        }
        libevdev_free(dev);
    }
};

EvdevSource::EvdevSource(const DeviceChoice& choice, Clock::time_point start, Notify notify, std::string directory)
    : choice_(choice), start_(start), notify_(std::move(notify)), directory_(std::move(directory)),
      watchdog_(kLoopStallLimit) {
    inotify_.Reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // A missing directory is no error: RetryGrabs tries the watch again each second.
    if (!Watch() && errno != ENOENT) {
        notify_("cannot watch " + directory_ + " for devices plugged in later: " + std::strerror(errno));
    }
    // Scanned after the watch is set, so a node made in between is not missed. One seen both ways
    // is opened once, as TryOpen skips nodes it already has.
    Scan();
    if (devices_.empty()) notify_("no input device matches the profile's [devices] yet; waiting for one to be plugged in");
}

// Defined here because the unique_ptrs need the complete Device to delete it.
EvdevSource::~EvdevSource() = default;

void EvdevSource::Scan() {
    std::error_code error;
    std::vector<std::string> nodes;
    // With the error code, a directory that cannot be opened gives no nodes instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(directory_, error)) {
        if (entry.path().filename().string().rfind("event", 0) == 0) nodes.push_back(entry.path().string());
    }
    // Sorted as text, so event10 comes before event2.
    std::sort(nodes.begin(), nodes.end());
    for (const std::string& node : nodes) TryOpen(node, false);
}

// May be called any number of times for one node: from a scan, a hot-plug event or a retry.
void EvdevSource::TryOpen(const std::string& node, bool appeared) {
    for (const auto& device : devices_) {
        if (device->node == node) return;
    }
    // Non-blocking, so that ReadDevice can read until nothing is left.
    platform::UniqueFd fd(::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const auto retrying = std::find_if(retrying_.begin(), retrying_.end(), [&](const Refusal& r) { return r.node == node; });
    if (!fd.Valid()) {
        const int error = errno;
        const Clock::time_point now = Clock::now();
        if (error == EACCES || error == EPERM) {
            // A node refused at 0 s may fail silently until 1 s; the first refusal after that is
            // explained. Further hot-plug events in that time do not extend it, since the node is
            // already listed.
            if (retrying == retrying_.end() && appeared) {
                retrying_.push_back({node, now + kPermissionGrace});
                return;
            }
            if (retrying != retrying_.end() && now < retrying->until) return;
        }
        if (retrying != retrying_.end()) retrying_.erase(retrying);
        // ENOENT means the node went away again before it could be opened. A node in refused_ has
        // been explained and stays silent until an open succeeds.
        if (error == ENOENT || std::find(refused_.begin(), refused_.end(), node) != refused_.end()) return;
        refused_.push_back(node);
        const std::string name = SysfsName(node);
        std::string text = "cannot open " + node + (name.empty() ? "" : " (" + name + ")") + ": ";
        text += std::strerror(error);
        if (error == EACCES || error == EPERM) {
            text += "; input devices are readable by the 'input' group: sudo usermod -aG input $USER, "
                    "then log in again (or see docs/padmap.md for a udev rule)";
        }
        notify_(text);
        return;
    }
    // Once opened, the node's past refusals are forgotten, so a later one is explained anew.
    if (retrying != retrying_.end()) retrying_.erase(retrying);
    refused_.erase(std::remove(refused_.begin(), refused_.end(), node), refused_.end());
    auto device = std::make_unique<Device>();
    if (libevdev_new_from_fd(fd.Get(), &device->dev) < 0) return;
    if (!Chosen(choice_, device->dev)) return;
    // The steady clock runs on CLOCK_MONOTONIC on Linux, so event times can be set against start_;
    // evdev's default is the wall clock.
    libevdev_set_clock_id(device->dev, CLOCK_MONOTONIC);
    device->node = node;
    device->name = libevdev_get_name(device->dev) ? libevdev_get_name(device->dev) : "";
    device->fd = std::move(fd);
    device->watchdog = &watchdog_;
    notify_("taking " + device->name + " (" + KindOf(device->dev) + ", " + node + ")");
    UpdateGrab(*device);
    devices_.push_back(std::move(device));
}

// Brings one device in line with grab_. It does nothing when they already agree, so it can be
// called after any change and as a retry.
void EvdevSource::UpdateGrab(Device& device) {
    if (grab_ && !device.grabbed) {
        // A key still down (the Enter that started padmap) would never be
        // seen released by the desktop: wait until all are up.
        const bool keysDown = AnyKeyDown(device.dev);
        // Only the change from up to down sets the time; otherwise each retry would restart the
        // wait before the message.
        if (keysDown && !device.keysDown) device.keysDownSince = Clock::now();
        device.keysDown = keysDown;
        if (keysDown) return;
        device.keysDownExplained = false;
        if (Grab(device.fd.Get(), true)) {
            device.grabbed = true;
            watchdog_.Held(device.fd.Get());
        } else if (!device.busyExplained) {
            device.busyExplained = true;
            notify_(device.name + " is held by another program; padmap keeps trying to take it");
        }
    } else if (!grab_ && device.grabbed) {
        // The watchdog is told first, so it cannot let go of the device too and report it as lost
        // to the loop.
        watchdog_.Released(device.fd.Get());
        Grab(device.fd.Get(), false);
        device.grabbed = false;
    }
    if (!grab_) device.keysDown = false;
}

std::string EvdevSource::HeldBack() const {
    for (const auto& device : devices_) {
        if (device->keysDown) return device->name;
    }
    return {};
}

std::vector<SourceDevice> EvdevSource::Devices() const {
    std::vector<SourceDevice> devices;
    for (const auto& device : devices_) devices.push_back({device->name, device->grabbed});
    return devices;
}

// Works on a copy of the names, because TryOpen erases from retrying_.
void EvdevSource::RetryRefused() {
    std::vector<std::string> nodes;
    for (const Refusal& refusal : retrying_) nodes.push_back(refusal.node);
    for (const std::string& node : nodes) TryOpen(node, false);
}

// The directory appears with the first input device.
bool EvdevSource::Watch() {
    // IN_ATTRIB reports the change of group and mode by udev, which gives a refused node another
    // try.
    watching_ = inotify_.Valid() && inotify_add_watch(inotify_.Get(), directory_.c_str(), IN_CREATE | IN_ATTRIB) >= 0;
    return watching_;
}

// Once a second: a device another program held may be free now, and the
// directory of devices may have appeared.
void EvdevSource::RetryGrabs() {
    const Clock::time_point now = Clock::now();
    if (now < nextGrabRetry_) return;
    nextGrabRetry_ = now + kGrabRetryInterval;
    // Nodes made before the watch was set raise no event, so they have to be scanned for.
    if (!watching_ && Watch()) Scan();
    if (!grab_) return;
    for (const auto& device : devices_) {
        UpdateGrab(*device);
        // Said once held back for a while: not for the Enter that started padmap.
        if (device->keysDown && !device->keysDownExplained && now - device->keysDownSince >= kGrabRetryInterval) {
            device->keysDownExplained = true;
            notify_(device->name + " is not held yet: a key of it reads as down; it is held as soon as every key is up");
        }
    }
}

// A device with a key down is not taken here; ReadDevice takes it once the release has been read.
void EvdevSource::SetGrab(bool grab) {
    grab_ = grab;
    for (const auto& device : devices_) UpdateGrab(*device);
}

void EvdevSource::Choose(const DeviceChoice& choice) {
    choice_ = choice;
    // Erasing a device lets go of it through its destructor. Those still chosen stay open and
    // held, and the scan adds the newly chosen.
    std::erase_if(devices_, [&](const auto& device) { return !Chosen(choice_, device->dev); });
    Scan();
}

void EvdevSource::PushAxis(Device& device, std::uint16_t code, std::int32_t value, std::int64_t timeUs,
                           std::vector<InputEvent>& events) {
    events.push_back({timeUs, InputType::Absolute, code, value});
    if (code != kAbsHat0X && code != kAbsHat0Y) return;
    // The difference of the codes is 0 for HAT0X and 1 for HAT0Y. The last value is kept because
    // the buttons depend on the change, not on the new value alone.
    std::int32_t& last = device.hat[code - kAbsHat0X];
    HatAsButtons(code, last, value, timeUs, events);
    last = value;
}

void EvdevSource::ReadDevice(Device& device, std::vector<InputEvent>& events) {
    const auto startUs = std::chrono::duration_cast<std::chrono::microseconds>(start_.time_since_epoch()).count();
    unsigned flags = LIBEVDEV_READ_FLAG_NORMAL;
    for (;;) {
        input_event ev{};
        const int rc = libevdev_next_event(device.dev, flags, &ev);
        if (rc == -EAGAIN) {
            // While syncing, EAGAIN means that all differences were handed over, not that the
            // device is empty, so normal reading goes on.
            if (flags == LIBEVDEV_READ_FLAG_SYNC) {
                flags = LIBEVDEV_READ_FLAG_NORMAL;
                continue;
            }
            break;
        }
        // Any other error, such as ENODEV after unplugging, counts as losing the device.
        if (rc != LIBEVDEV_READ_STATUS_SUCCESS && rc != LIBEVDEV_READ_STATUS_SYNC) {
            device.gone = true;
            break;
        }
        // Events dropped by the kernel: libevdev hands the differences next.
        if (rc == LIBEVDEV_READ_STATUS_SYNC) flags = LIBEVDEV_READ_FLAG_SYNC;
        // An event at 12 s and 500 us with a start at 10 s gives 2,000,500 us.
        const std::int64_t timeUs = static_cast<std::int64_t>(ev.input_event_sec) * 1'000'000 + ev.input_event_usec - startUs;
        if (ev.type == EV_KEY && ev.code <= kMaxKeyCode) {
            events.push_back({timeUs, InputType::Key, ev.code, ev.value});
        } else if (ev.type == EV_REL && ev.code <= kMaxRelativeCode) {
            // The mouse's speed is told apart per device.
            events.push_back({timeUs, InputType::Relative, ev.code, ev.value, static_cast<std::uint16_t>(device.fd.Get())});
        } else if (ev.type == EV_ABS && ev.code <= kMaxAbsoluteCode) {
            PushAxis(device, ev.code, NormalizedAxis(device.dev, ev.code, ev.value), timeUs, events);
        }
    }
    if (!device.gone) {
        // The events just read may have released the last key, so the grab need not wait for the
        // next retry.
        UpdateGrab(device);
        return;
    }
    // Whatever it held is let go, so nothing stays pressed on the console.
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_).count();
    // The state kept by libevdev can still be asked after the node is gone.
    for (std::uint16_t code = 0; code <= kMaxKeyCode; ++code) {
        if (libevdev_has_event_code(device.dev, EV_KEY, code) && libevdev_get_event_value(device.dev, EV_KEY, code)) {
            events.push_back({now, InputType::Key, code, kReleased});
        }
    }
    // Goes through PushAxis so that a hat's buttons are updated along with its axis.
    for (std::uint16_t code = 0; code <= kMaxAbsoluteCode; ++code) {
        if (libevdev_has_event_code(device.dev, EV_ABS, code)) PushAxis(device, code, 0, now, events);
    }
    notify_("lost " + device.name + " (" + device.node + ")");
}

void EvdevSource::ReadHotplug() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(inotify_.Get(), buffer, sizeof buffer);
        if (length <= 0) return;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            const std::string name = event->len > 0 ? event->name : "";
            // Treated as just made, so a refusal gets the grace period.
            if (name.rfind("event", 0) == 0) TryOpen(directory_ + "/" + name, true);
            // Records vary in length: len counts the padded name after the header and is 0 when
            // there is none.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

bool EvdevSource::Wait(Clock::time_point deadline, std::vector<InputEvent>& events) {
    // Serving comes before the sleep and Away after it, so the limit measures the caller's work
    // and not the time spent waiting for input.
    if (const std::vector<int> letGo = watchdog_.Serving(); !letGo.empty()) TakeAgain(letGo);
    const bool more = Poll(deadline, events);
    watchdog_.Away();
    return more;
}

void EvdevSource::TakeAgain(const std::vector<int>& letGo) {
    // Only those: one taken again while away is still held.
    for (const auto& device : devices_) {
        // The kernel's grab is already gone; with the flag left set, UpdateGrab would see nothing
        // to do.
        if (std::find(letGo.begin(), letGo.end(), device->fd.Get()) != letGo.end()) device->grabbed = false;
    }
    if (!grab_) return;
    notify_("padmap was held up for over half a second: the devices were let go meanwhile; taking them again");
    for (const auto& device : devices_) UpdateGrab(*device);
}

bool EvdevSource::Poll(Clock::time_point deadline, std::vector<InputEvent>& events) {
    std::vector<pollfd> fds;
    fds.push_back({inotify_.Get(), POLLIN, 0});
    for (const auto& device : devices_) fds.push_back({device->fd.Get(), POLLIN, 0});
    // To the nanosecond: a timeout in whole milliseconds would send the
    // period's frame up to a millisecond late, or spin until its deadline.
    if (!retrying_.empty()) deadline = std::min<Clock::time_point>(deadline, Clock::now() + kRefusedRetryInterval);
    // A deadline already past becomes zero, which polls without sleeping; ppoll refuses a negative
    // time.
    const auto left = std::max<Clock::duration>(deadline - Clock::now(), Clock::duration::zero());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
    const int ready = ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
    // These may append devices but remove none, so fds[i] still belongs to devices_[i - 1].
    RetryGrabs();
    RetryRefused();
    // A time-out and a signal both return true without events: this source does not end.
    if (ready <= 0) return true;
    // Devices first: the hot-plug scan may add to the list.
    for (std::size_t i = 1; i < fds.size(); ++i) {
        // Any flag counts, since an unplugged device shows as POLLHUP or POLLERR and must be read
        // to be found gone.
        if (fds[i].revents != 0) ReadDevice(*devices_[i - 1], events);
    }
    std::erase_if(devices_, [](const auto& device) { return device->gone; });
    if (fds[0].revents & POLLIN) ReadHotplug();
    return true;
}

std::unique_ptr<InputSource> OpenDeviceSource(const DeviceChoice& choice, Clock::time_point start, Notify notify) {
    return std::make_unique<EvdevSource>(choice, start, std::move(notify));
}

}  // namespace zav::padmap
