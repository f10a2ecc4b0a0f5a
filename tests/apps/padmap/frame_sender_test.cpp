// The sender thread and the send loop on an adapter whose calls the test
// holds: the loop must serve its keys while a connect or a send hangs, and
// the mailbox must keep every change while dropping stale period frames.
#include "frame_sender.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "input_names.h"
#include "send_loop.h"

namespace zav::padmap {
namespace {

constexpr auto kGiveUp = std::chrono::seconds(10);

Xbox360InputState WithButton(int digital) {
    Xbox360InputState state{};
    state.digital[digital] = 1;
    return state;
}

Xbox360InputState WithAxis(std::int8_t value) {
    Xbox360InputState state{};
    state.axis[0] = value;
    return state;
}

// An adapter whose connect and sends the test can hold, and whose connects
// and sends it can fail; it notes every state sent.
class HeldAdapter {
public:
    AdapterCalls Calls() {
        return {[this] {
                    std::int32_t status = STATUS_OK;
                    {
                        std::lock_guard lock(mutex_);
                        ++connects_;
                        if (away_) status = STATUS_ADAPTER_NOT_FOUND;
                    }
                    changed_.notify_all();
                    return Call(connectHeld_, status);
                },
                [this](const Xbox360InputState* state) {
                    // The answer is settled as the state is noted, so a
                    // test that saw it sent knows which sends fail next.
                    std::int32_t status = STATUS_OK;
                    {
                        std::lock_guard lock(mutex_);
                        sent_.push_back(*state);
                        if (failNext_ > 0) {
                            --failNext_;
                            status = STATUS_ECHO_READ_FAILED;
                        }
                    }
                    changed_.notify_all();
                    return Call(sendHeld_, status);
                },
                [] {}};
    }

    void HoldConnect(bool held) { Set(connectHeld_, held); }
    void HoldSends(bool held) { Set(sendHeld_, held); }
    // Connects fail while away.
    void SetAway(bool away) { Set(away_, away); }
    void FailNextSends(int count) {
        std::lock_guard lock(mutex_);
        failNext_ = count;
    }
    // Until a call is waiting on a hold, or count states were sent.
    bool AwaitHeldCall() { return Await([&] { return waiting_ > 0; }); }
    bool AwaitSent(std::size_t count) { return Await([&] { return sent_.size() >= count; }); }
    bool AwaitConnects(int count) { return Await([&] { return connects_ >= count; }); }
    // Until count more states were sent after the one that set digital to pressed.
    bool AwaitButtonThenFrames(int digital, bool pressed, std::size_t count) {
        std::size_t from = 0;
        return Await([&] {
            if (from == 0) {
                for (std::size_t i = 0; i < sent_.size(); ++i) {
                    if ((sent_[i].digital[digital] != 0) == pressed) from = i + 1;
                }
                if (from == 0) return false;
            }
            return sent_.size() >= from + count;
        });
    }
    void Forget() {
        std::lock_guard lock(mutex_);
        sent_.clear();
    }
    std::vector<Xbox360InputState> Sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    std::int32_t Call(bool& held, std::int32_t status) {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !held; });
        --waiting_;
        return status;
    }
    void Set(bool& hold, bool held) {
        {
            std::lock_guard lock(mutex_);
            hold = held;
        }
        changed_.notify_all();
    }
    bool Await(const std::function<bool()>& condition) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kGiveUp, condition);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool connectHeld_ = false;
    bool sendHeld_ = false;
    bool away_ = false;
    int connects_ = 0;
    int failNext_ = 0;
    int waiting_ = 0;
    std::vector<Xbox360InputState> sent_;
};

bool Same(const Xbox360InputState& a, const Xbox360InputState& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void ExpectSent(const std::vector<Xbox360InputState>& sent, const std::vector<Xbox360InputState>& expected) {
    ASSERT_EQ(sent.size(), expected.size());
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(Same(sent[i], expected[i])) << "state " << i;
}

TEST(FrameSender, KeepsEveryChangeButOnlyTheNewestTwoPeriodFrames) {
    HeldAdapter adapter;
    adapter.HoldSends(true);
    FrameSender sender(adapter.Calls());
    sender.Post(WithAxis(1), FrameKind::Period);
    ASSERT_TRUE(adapter.AwaitHeldCall());
    // While that send hangs: a button down and up again, and four periods,
    // the last saying nothing new.
    sender.Post(WithButton(3), FrameKind::Change);
    sender.Post(Xbox360InputState{}, FrameKind::Change);
    sender.Post(WithAxis(2), FrameKind::Period);
    sender.Post(WithAxis(3), FrameKind::Period);
    sender.Post(WithAxis(4), FrameKind::Period);
    sender.Post(WithAxis(4), FrameKind::Period);
    adapter.HoldSends(false);
    ASSERT_TRUE(adapter.AwaitSent(5));
    sender.Close();
    ExpectSent(adapter.Sent(), {WithAxis(1), WithButton(3), Xbox360InputState{}, WithAxis(3), WithAxis(4),
                                Xbox360InputState{}});
    EXPECT_EQ(sender.Figures().confirmed, 5u);
}

TEST(FrameSender, AChangeWhoseSendFailedGoesOutAgainOnceConnected) {
    HeldAdapter adapter;
    adapter.FailNextSends(1);
    FrameSender sender(adapter.Calls());
    sender.Post(WithButton(5), FrameKind::Change);
    ASSERT_TRUE(adapter.AwaitSent(2));
    sender.Close();
    ExpectSent(adapter.Sent(), {WithButton(5), WithButton(5), Xbox360InputState{}});
    const SenderFigures figures = sender.Figures();
    EXPECT_EQ(figures.failed, 1u);
    EXPECT_EQ(figures.confirmed, 1u);
    const std::vector<std::string> messages = sender.TakeMessages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1].rfind("send failed: 404 STATUS_ECHO_READ_FAILED", 0), 0u) << messages[1];
}

Xbox360InputState WithButtonAndAxis(int digital, std::int8_t value) {
    Xbox360InputState state = WithAxis(value);
    state.digital[digital] = 1;
    return state;
}

// A connect leaves the console neutral: after the adapter was away it gets
// the state as it is now, not the presses made meanwhile.
TEST(FrameSender, SendsOnlyTheNewestStateOnceTheAdapterIsBack) {
    HeldAdapter adapter;
    adapter.SetAway(true);
    FrameSender sender(adapter.Calls());
    sender.Post(WithButton(1), FrameKind::Change);
    ASSERT_TRUE(adapter.AwaitConnects(1));
    for (int i = 0; i < 10; ++i) {
        sender.Post(WithButton(i % 2 == 0 ? 2 : 4), FrameKind::Change);
        sender.Post(WithAxis(static_cast<std::int8_t>(i)), FrameKind::Period);
    }
    sender.Post(WithButton(6), FrameKind::Change);
    adapter.SetAway(false);
    ASSERT_TRUE(adapter.AwaitSent(1));
    sender.Close();
    ExpectSent(adapter.Sent(), {WithButton(6), Xbox360InputState{}});
}

// A full mailbox makes room with states whose presses the next still
// holds, so a tap posted at the cap still reaches the console.
TEST(FrameSender, AFullMailboxLosesNoPress) {
    HeldAdapter adapter;
    adapter.HoldSends(true);
    FrameSender sender(adapter.Calls());
    sender.Post(WithAxis(-1), FrameKind::Change);
    ASSERT_TRUE(adapter.AwaitHeldCall());
    for (std::int8_t i = 1; i <= 70; ++i) sender.Post(WithAxis(i), FrameKind::Change);
    sender.Post(WithButtonAndAxis(3, 70), FrameKind::Change);
    sender.Post(WithAxis(70), FrameKind::Change);
    adapter.HoldSends(false);
    ASSERT_TRUE(adapter.AwaitSent(65));
    sender.Close();
    std::vector<Xbox360InputState> expected{WithAxis(-1)};
    for (std::int8_t i = 9; i <= 70; ++i) expected.push_back(WithAxis(i));
    expected.push_back(WithButtonAndAxis(3, 70));
    expected.push_back(WithAxis(70));
    expected.push_back(Xbox360InputState{});
    ExpectSent(adapter.Sent(), expected);
}

enum class AtClose { Connected, Away, BackMeanwhile, ReleaseNotEchoed };

class FrameSenderClosing : public ::testing::TestWithParam<AtClose> {};

// Quitting while the adapter is away still leaves the console released once
// it answers the one connect, and says so only when confirmed.
TEST_P(FrameSenderClosing, SaysWhetherTheConsoleWasLeftReleased) {
    HeldAdapter adapter;
    const AtClose at = GetParam();
    const bool away = at == AtClose::Away || at == AtClose::BackMeanwhile;
    adapter.SetAway(away);
    FrameSender sender(adapter.Calls());
    sender.Post(WithButton(5), FrameKind::Change);
    if (away) {
        ASSERT_TRUE(adapter.AwaitConnects(1));
    } else {
        ASSERT_TRUE(adapter.AwaitSent(1));
    }
    if (at == AtClose::BackMeanwhile) adapter.SetAway(false);
    if (at == AtClose::ReleaseNotEchoed) adapter.FailNextSends(1);
    const bool confirmed = sender.Close();
    EXPECT_EQ(confirmed, at == AtClose::Connected || at == AtClose::BackMeanwhile);
    EXPECT_EQ(sender.Close(), confirmed) << "a second close changed the answer";
    const std::vector<Xbox360InputState> sent = adapter.Sent();
    if (at == AtClose::Away) {
        EXPECT_TRUE(sent.empty());
    } else {
        ASSERT_FALSE(sent.empty());
        EXPECT_TRUE(Same(sent.back(), Xbox360InputState{}));
    }
}

INSTANTIATE_TEST_SUITE_P(States, FrameSenderClosing,
                         ::testing::Values(AtClose::Connected, AtClose::Away, AtClose::BackMeanwhile,
                                           AtClose::ReleaseNotEchoed));

// Hands events to the loop as a device backend would, and notes the grab.
class ScriptedSource final : public InputSource {
public:
    bool Wait(Clock::time_point deadline, std::vector<InputEvent>& events) override {
        std::unique_lock lock(mutex_);
        changed_.wait_until(lock, deadline, [&] { return !pending_.empty(); });
        events.insert(events.end(), pending_.begin(), pending_.end());
        pending_.clear();
        return true;
    }
    void SetGrab(bool grab) override {
        {
            std::lock_guard lock(mutex_);
            grabs_.push_back(grab);
        }
        changed_.notify_all();
    }
    void Choose(const DeviceChoice&) override {}
    std::vector<SourceDevice> Devices() const override { return {}; }

    void Press(std::uint16_t code) { Add(code, kPressed); }
    void Release(std::uint16_t code) { Add(code, kReleased); }
    // Until the grab was set count times.
    bool AwaitGrabs(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kGiveUp, [&] { return grabs_.size() >= count; });
    }
    std::vector<bool> Grabs() {
        std::lock_guard lock(mutex_);
        return grabs_;
    }

private:
    void Add(std::uint16_t code, std::int32_t value) {
        {
            std::lock_guard lock(mutex_);
            pending_.push_back({0, InputType::Key, code, value});
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<InputEvent> pending_;
    std::vector<bool> grabs_;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

enum class Hang { Connect, Send };

class SendLoopWithAHangingAdapter : public ::testing::TestWithParam<Hang> {};

// The let-go and quit keys act while the adapter's call hangs: were the loop
// waiting on the adapter, the grab would never change and this would give up.
TEST_P(SendLoopWithAHangingAdapter, LetsGoAndQuitsWithoutWaitingForIt) {
    HeldAdapter adapter;
    if (GetParam() == Hang::Connect) adapter.HoldConnect(true);
    if (GetParam() == Hang::Send) adapter.HoldSends(true);
    Profile profile;
    profile.name = "held";
    profile.controls.grab = *InputCode(InputType::Key, "F12");
    profile.controls.quit = *InputCode(InputType::Key, "F10");
    profile.buttons.push_back({*InputCode(InputType::Key, "SPACE"), 2});
    const std::vector<Profile> profiles{profile};
    PadmapOptions options;
    options.quiet = true;
    ScriptedSource source;
    std::unique_ptr<std::FILE, FileCloser> quiet(std::tmpfile());
    ASSERT_NE(quiet, nullptr);
    StatusConsole console(quiet.get(), false);
    LoopSetup setup{options, profiles, source, console, Clock::now()};
    setup.adapter = adapter.Calls();
    std::thread loop([&] { RunSendLoop(setup); });

    ASSERT_TRUE(adapter.AwaitHeldCall());
    source.Press(profile.controls.grab);
    EXPECT_TRUE(source.AwaitGrabs(2)) << "the let-go key waited on the adapter";
    source.Press(profile.controls.quit);
    EXPECT_TRUE(source.AwaitGrabs(3)) << "the quit key waited on the adapter";
    EXPECT_EQ(source.Grabs(), (std::vector<bool>{true, false, false}));
    adapter.HoldConnect(false);
    adapter.HoldSends(false);
    loop.join();
    // The last state the console got: everything released.
    const std::vector<Xbox360InputState> sent = adapter.Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(Same(sent.back(), Xbox360InputState{}));
}

INSTANTIATE_TEST_SUITE_P(Hangs, SendLoopWithAHangingAdapter, ::testing::Values(Hang::Connect, Hang::Send));

// A toggled button goes out released when the devices are let go and when
// the profile changes, and stays released when they are taken back or the
// profile comes round again, until it is pressed again.
TEST(SendLoop, ToggledButtonReleasedByALetGoAndAProfileSwitch) {
    HeldAdapter adapter;
    Profile profile;
    profile.name = "toggle";
    profile.controls = {*InputCode(InputType::Key, "F12"), *InputCode(InputType::Key, "F11"),
                        *InputCode(InputType::Key, "F10"), 0};
    const std::uint16_t toggle = *InputCode(InputType::Key, "CAPSLOCK");
    profile.buttons.push_back({toggle, 3, true});
    const std::vector<Profile> profiles{profile, profile};
    PadmapOptions options;
    options.quiet = true;
    options.period = std::chrono::milliseconds(1);
    ScriptedSource source;
    std::unique_ptr<std::FILE, FileCloser> quiet(std::tmpfile());
    ASSERT_NE(quiet, nullptr);
    StatusConsole console(quiet.get(), false);
    LoopSetup setup{options, profiles, source, console, Clock::now()};
    setup.adapter = adapter.Calls();
    std::thread loop([&] { RunSendLoop(setup); });
    const auto tap = [&](std::uint16_t code) {
        source.Press(code);
        source.Release(code);
    };
    const auto lastPressed = [&] {
        const std::vector<Xbox360InputState> sent = adapter.Sent();
        return !sent.empty() && sent.back().digital[3] != 0;
    };

    tap(toggle);
    ASSERT_TRUE(adapter.AwaitButtonThenFrames(3, true, 3));
    EXPECT_TRUE(lastPressed()) << "a toggle holds its press once the key is up";
    adapter.Forget();
    tap(profile.controls.grab);  // let go
    tap(profile.controls.grab);  // and take again
    ASSERT_TRUE(source.AwaitGrabs(3));
    ASSERT_TRUE(adapter.AwaitButtonThenFrames(3, false, 3));
    EXPECT_FALSE(lastPressed()) << "taken back, the toggle starts released";

    tap(toggle);
    ASSERT_TRUE(adapter.AwaitButtonThenFrames(3, true, 3));
    adapter.Forget();
    tap(profile.controls.nextProfile);
    ASSERT_TRUE(adapter.AwaitButtonThenFrames(3, false, 3));
    adapter.Forget();
    tap(profile.controls.nextProfile);  // round to the first again
    ASSERT_TRUE(adapter.AwaitSent(5));
    EXPECT_FALSE(lastPressed()) << "back at the first profile, the toggle is still released";
    tap(toggle);
    EXPECT_TRUE(adapter.AwaitButtonThenFrames(3, true, 1)) << "and the next press turns it on";
    source.Press(profile.controls.quit);
    loop.join();
}

// While a hold set's input is held, tuning steps that set: the lines to
// keep are its [[hold]] table, and the stick's own set is left as it was.
TEST(SendLoop, TuningStepsTheHoldSetInUse) {
    HeldAdapter adapter;
    Profile profile;
    profile.name = "aim";
    profile.path = "aim.toml";
    profile.controls = {*InputCode(InputType::Key, "F12"), 0, *InputCode(InputType::Key, "F10"),
                        *InputCode(InputType::Key, "F9")};
    profile.mouse = MouseStick{};
    const std::uint16_t aim = *InputCode(InputType::Key, "MOUSE_RIGHT");
    MouseStick aiming;
    aiming.sensitivity = 0.5f;
    profile.holds = {{aim, aiming}};
    const std::vector<Profile> profiles{profile};
    PadmapOptions options;
    options.quiet = true;
    ScriptedSource source;
    std::unique_ptr<std::FILE, FileCloser> out(std::tmpfile());
    ASSERT_NE(out, nullptr);
    {
        StatusConsole console(out.get(), false);
        LoopSetup setup{options, profiles, source, console, Clock::now()};
        setup.adapter = adapter.Calls();
        std::thread loop([&] { RunSendLoop(setup); });
        source.Press(aim);
        source.Press(profile.controls.tune);
        source.Press(*InputCode(InputType::Key, "UP"));
        source.Press(profile.controls.tune);
        source.Release(aim);
        source.Press(profile.controls.quit);
        loop.join();
    }
    std::rewind(out.get());
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out.get())) > 0;) text.append(buffer, n);
    EXPECT_NE(text.find("profile lines to keep:\n[[hold]]\ninput = \"MOUSE_RIGHT\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("sensitivity = 0.51\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("[right_stick.mouse]"), std::string::npos) << "the stick's own set is untouched\n" << text;
}

// A macro played by the loop: its press goes out, then its stick step after
// the wait; a second press half-way cancels it, and the console is left with
// nothing of it held though its last wait has long to run.
TEST(SendLoop, MacroPlayedAndCancelledHalfway) {
    HeldAdapter adapter;
    Profile profile;
    profile.name = "macro";
    profile.controls = {*InputCode(InputType::Key, "F12"), 0, *InputCode(InputType::Key, "F10"), 0};
    const std::uint16_t start = *InputCode(InputType::Key, "G");
    profile.macros = {{start,
                       {{MacroAction::Press, 4}, {MacroAction::Wait, 0, Stick::Left, 0, 0, 20},
                        {MacroAction::StickTo, 0, Stick::Right, 0, 90}, {MacroAction::Wait, 0, Stick::Left, 0, 0, 9000}}}};
    const std::vector<Profile> profiles{profile};
    PadmapOptions options;
    options.quiet = true;
    options.period = std::chrono::milliseconds(1);
    ScriptedSource source;
    std::unique_ptr<std::FILE, FileCloser> quiet(std::tmpfile());
    ASSERT_NE(quiet, nullptr);
    StatusConsole console(quiet.get(), false);
    LoopSetup setup{options, profiles, source, console, Clock::now()};
    setup.adapter = adapter.Calls();
    std::thread loop([&] { RunSendLoop(setup); });

    source.Press(start);
    source.Release(start);
    ASSERT_TRUE(adapter.AwaitButtonThenFrames(4, true, 1));
    // The stick step comes after the wait, with the press still held.
    const auto stickHeld = [&] {
        const std::vector<Xbox360InputState> sent = adapter.Sent();
        return !sent.empty() && sent.back().axis[3] == 90 && sent.back().digital[4] != 0;
    };
    for (int i = 0; i < 100 && !stickHeld(); ++i) {
        ASSERT_TRUE(adapter.AwaitSent(adapter.Sent().size() + 1));
    }
    ASSERT_TRUE(stickHeld());
    source.Press(start);
    // The loop takes the press before its next frame; twenty frames later
    // the macro would still have seconds to run.
    ASSERT_TRUE(adapter.AwaitSent(adapter.Sent().size() + 20));
    const std::vector<Xbox360InputState> sent = adapter.Sent();
    EXPECT_TRUE(Same(sent.back(), Xbox360InputState{})) << "cancelled, nothing of it is held";
    source.Press(profile.controls.quit);
    loop.join();
}

}  // namespace
}  // namespace zav::padmap
