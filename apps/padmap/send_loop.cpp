/*
 * Runs padmap from start to exit in one loop: it waits on the source until a frame is due or input
 * comes, takes the page's requests, acts on control keys and feeds the other events to the tuner
 * or the mapper. A change posts a frame at once; a due period advances the mapper, computes the
 * mouse stick and posts a frame whether or not anything changed. The current profile, the tuned
 * copies and whether the devices are held are locals that the lambdas share. On the way out the
 * devices are released before the sender is closed.
 */
#include "send_loop.h"

#include <cstdio>
#include <cstring>

#include "event_recorder.h"
#include "frame_schedule.h"
#include "frame_sender.h"
#include "mapper.h"
#include "page_recording.h"
#include "tuner.h"

namespace zav::padmap {
namespace {

constexpr std::chrono::milliseconds kStatusInterval{250};
// How often the page's copy is renewed: more often than a live view reads it (40 a second).
constexpr std::chrono::milliseconds kLiveInterval{10};

// Microseconds since the start, the time scale mapper.Advance is given.
std::int64_t Since(Clock::time_point start, Clock::time_point now) {
    return std::chrono::duration_cast<std::chrono::microseconds>(now - start).count();
}

}  // namespace

int RunSendLoop(const LoopSetup& setup) {
    std::vector<Profile> profiles = setup.profiles;  // tuning changes the mouse stick live
    std::size_t current = 0;
    Mapper mapper(profiles[current]);
    bool active = true;
    setup.source.SetGrab(active);
    FrameSender sender(setup.adapter);
    auto showMessages = [&] {
        for (const std::string& text : sender.TakeMessages()) setup.console.Message(text);
    };
    EventRecorder recorder(setup.record, setup.start);
    PageRecording pageRecording(setup.start);
    Tuner tuner(ZAVComputeStickValues);
    // Tuning steps the mouse stick settings in use: a hold set's while its input is held.
    auto tunedMouse = [&]() -> MouseStick& {
        // Without an active hold this dereferences the profile's mouse, so callers check that the
        // profile has one, or that tuning is on, which needs one to begin.
        const std::optional<std::size_t> hold = mapper.ActiveHold();
        return hold ? profiles[current].holds[*hold].mouse : *profiles[current].mouse;
    };
    auto leaveTuning = [&] {
        if (!tuner.Active()) return;
        const std::optional<std::size_t> hold = mapper.ActiveHold();
        setup.console.Message(hold ? tuner.Leave(profiles[current].holds[*hold]) : tuner.Leave(*profiles[current].mouse));
    };

    // Let go, the console gets everything released.
    auto state = [&] { return active ? mapper.State() : Xbox360InputState{}; };
    auto send = [&](FrameKind kind) { sender.Post(state(), kind); };

    setup.console.Message("profile " + profiles[current].name + " (" + profiles[current].path + ")");
    const std::chrono::microseconds period = setup.options.period;
    FrameSchedule schedule(setup.start, period);
    // Both start out due, so the first period already draws the status line and publishes to the
    // page.
    Clock::time_point nextStatus = setup.start;
    Clock::time_point nextLive = setup.start;
    std::uint64_t changesTaken = 0;
    StickComputeArgs lastMouse{};
    auto publish = [&] {
        // Uses setup.live unchecked: call it only where live is known to be set.
        const SenderFigures link = sender.Figures();
        const Profile& profile = profiles[current];
        std::vector<std::string> names;
        for (const Profile& p : profiles) names.push_back(p.name);
        std::optional<MouseStick> mouse;
        if (profile.mouse) mouse = tunedMouse();
        setup.live->Publish({0, profile.name, profile.path, current, std::move(names), active, tuner.Active(),
                             link.framesPerSecond, link.roundTrip, link.status, state(), profile.devices,
                             setup.source.HeldBack(), mouse, mapper.ActiveHold().has_value(), lastMouse.deltaX,
                             lastMouse.deltaY, changesTaken, pageRecording.Path(), setup.source.Devices()});
    };
    auto switchTo = [&](std::size_t index) {
        // Has to come first: it looks up the tuned settings through current and mapper, which the
        // next lines replace.
        leaveTuning();
        current = index;
        mapper = Mapper(profiles[current]);
        setup.source.Choose(profiles[current].devices);
        setup.console.Message("profile " + profiles[current].name + " (" + profiles[current].path + ")");
        send(FrameKind::Change);
    };
    std::vector<InputEvent> events;
    bool quit = false;
    while (!quit && (setup.stop == nullptr || *setup.stop == 0)) {
        events.clear();
        // The wait may end early with events, or at the next period with none. When more is false,
        // the events that came with it are still handled below before the loop ends.
        const bool more = setup.source.Wait(schedule.Next(), events);
        showMessages();
        if (setup.live) {
            std::vector<PageRequest> requests = setup.live->TakeRequests();
            for (PageRequest& request : requests) {
                if (const auto* change = std::get_if<SettingChange>(&request)) {
                    // As a tuning key would: the settings in use, a hold set's while its input is held.
                    if (profiles[current].mouse) ApplySettingChange(tunedMouse(), *change);
                } else if (const auto* to = std::get_if<ProfileSwitch>(&request)) {
                    // An index past the list is ignored, yet the request still counts as taken
                    // below.
                    if (to->index < profiles.size()) switchTo(to->index);
                } else if (auto* start = std::get_if<RecordStart>(&request)) {
                    pageRecording.Start(std::move(*start), Clock::now());
                } else if (auto stopped = pageRecording.Stop(Clock::now())) {  // RecordStop
                    setup.live->SetLastRecording(std::move(stopped));
                }
            }
            // Counts requests, not effects: the page learns that its request was seen even where
            // it changed nothing.
            changesTaken += requests.size();
            if (!requests.empty()) publish();  // the page waits to see them taken
        }
        for (const InputEvent& event : events) {
            // Looked up event by event, since a profile switch earlier in the same batch changes
            // which keys are control keys.
            const ControlAction action = ControlFor(profiles[current], event);
            // What is typed while let go belongs to the desktop (a password,
            // say): only padmap's own keys are kept then.
            if (active || action != ControlAction::None) {
                recorder.Add(event);
                pageRecording.Add(event);
            }
            switch (action) {
            case ControlAction::Quit:
                quit = true;
                break;
            case ControlAction::ToggleGrab:
                if (active) leaveTuning();  // let go, the keys belong to the desktop again
                active = !active;
                // While let go, events do not reach the mapper. A key held down across the toggle
                // would stay pressed, its release never seen, if the state were kept.
                mapper.Reset();
                setup.source.SetGrab(active);
                setup.console.Message(active ? "devices taken" : "devices let go: press the grab key to take them again");
                // Letting go sends the all-released state now instead of at the next period.
                send(FrameKind::Change);
                break;
            case ControlAction::ToggleTune:
                if (tuner.Active()) {
                    leaveTuning();
                } else if (!active) {
                    setup.console.Message("tuning needs the devices: press the grab key to take them first");
                } else if (profiles[current].mouse) {
                    setup.console.Message(tuner.Enter(tunedMouse(), profiles[current].controls.tune));
                } else {
                    setup.console.Message("nothing to tune: profile " + profiles[current].name + " has no mouse stick");
                }
                break;
            case ControlAction::NextProfile:
                // Wraps round: with three profiles, index 2 goes to (2 + 1) % 3 = 0. With one
                // profile it starts that same profile afresh.
                switchTo((current + 1) % profiles.size());
                break;
            case ControlAction::None: {
                // While tuning, the tuner sees the event first, and what it consumes does not
                // reach the mapper, so a tuning key does not also act as a mapped one.
                const TuneReply reply = tuner.Active() ? tuner.Apply(event, tunedMouse()) : TuneReply{};
                if (!reply.text.empty()) setup.console.Message(reply.text);
                if (!reply.consumed && active && mapper.Apply(event)) send(FrameKind::Change);
                break;
            }
            }
            // Leaves the batch: events queued behind the quit key are neither recorded nor mapped.
            if (quit) break;
        }
        if (quit || !more) break;
        const Clock::time_point now = Clock::now();
        recorder.Tick(now);
        pageRecording.Tick(now);
        // An early wake-up for an event stops here. Its change frame has gone out already, and the
        // mouse stick waits for the period so that it is computed once in each.
        if (!schedule.Due(now)) continue;
        if (active) mapper.Advance(Since(setup.start, now));
        mapper.HoldAtOffset(tuner.FindingDeadZone());
        StickComputeArgs args{};
        // The mapper lends pointers into its own state through args, and the computation writes
        // the stick through them. It therefore has to run before the frame below reads state().
        if (active && mapper.TakeMouseArgs(args)) ZAVComputeStickValues(args);
        send(FrameKind::Period);
        pageRecording.Frame(now, state());
        // While let go, args is still zeroed, so the page shows no mouse movement.
        lastMouse = args;
        if (setup.live && now >= nextLive) {
            publish();
            nextLive = now + kLiveInterval;
        }
        if (now >= nextStatus) {
            const SenderFigures link = sender.Figures();
            setup.console.Status(FormatStatusLine({profiles[current].name, active, tuner.Active(),
                                                   link.framesPerSecond, link.roundTrip, link.status, state(),
                                                   setup.source.HeldBack()}));
            nextStatus = now + kStatusInterval;
        }
    }
    recorder.End(Clock::now());
    // A page recording still running is closed here too; only a failure is worth a message by now.
    if (auto stopped = pageRecording.Stop(Clock::now()); stopped && !stopped->error.empty()) {
        setup.console.Message("padmap: " + stopped->error);
    }
    if (const int error = recorder.WriteError(); error != 0) {
        std::fprintf(stderr, "padmap: cannot write %s: %s\n", setup.options.recordPath.c_str(), std::strerror(error));
    }
    // The devices go back to the desktop at once; the adapter may take a
    // while to answer (a silent one, a reconnect).
    setup.source.SetGrab(false);
    setup.console.Message("devices let go");
    const bool released = sender.Close();
    // Again after closing, for messages the sender left while it was finishing.
    showMessages();
    setup.console.Message(released ? "console left with everything released"
                                   : "adapter did not confirm everything released: the console may still hold the last frame");
    // Compares the profiles as loaded with the working copies, which is why tuning must not touch
    // setup.profiles.
    if (const std::string summary = TuningSummary(setup.profiles, profiles); !summary.empty()) {
        setup.console.Message(summary);
    }
    // Read after Close, so that the closing frames are in the totals.
    const SenderFigures link = sender.Figures();
    setup.console.Message(std::to_string(link.confirmed) + " frames confirmed, " + std::to_string(link.failed) +
                          " failed");
    // Only a recording that could not be written makes the exit status 1; an unconfirmed release
    // is reported above but does not change it.
    return recorder.WriteError() == 0 ? 0 : 1;
}

}  // namespace zav::padmap
