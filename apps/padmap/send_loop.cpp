#include "send_loop.h"

#include <deque>

#include "adapter_link.h"
#include "event_log.h"
#include "mapper.h"
#include "tuner.h"

namespace zav::padmap {
namespace {

constexpr std::chrono::milliseconds kStatusInterval{250};

std::int64_t Since(Clock::time_point start, Clock::time_point now) {
    return std::chrono::duration_cast<std::chrono::microseconds>(now - start).count();
}

// Confirmed sends over the last second.
class RateMeter {
public:
    void Add(Clock::time_point at) { times_.push_back(at); }
    double PerSecond(Clock::time_point now) {
        while (!times_.empty() && now - times_.front() > std::chrono::seconds(1)) times_.pop_front();
        return static_cast<double>(times_.size());
    }

private:
    std::deque<Clock::time_point> times_;
};

}  // namespace

int RunSendLoop(const LoopSetup& setup) {
    std::vector<Profile> profiles = setup.profiles;  // tuning changes the mouse stick live
    std::size_t current = 0;
    Mapper mapper(profiles[current]);
    bool active = true;
    setup.source.SetGrab(active);
    AdapterLink link([&](const std::string& text) { setup.console.Message(text); });
    RateMeter rate;
    Tuner tuner(ZAVComputeStickValues);
    auto leaveTuning = [&] {
        if (tuner.Active()) setup.console.Message(tuner.Leave(*profiles[current].mouse));
    };

    // Let go, the console gets everything released.
    auto state = [&] { return active ? mapper.State() : Xbox360InputState{}; };
    auto send = [&](Clock::time_point now) {
        if (link.Send(state(), now) == STATUS_OK) rate.Add(now);
    };

    setup.console.Message("profile " + profiles[current].name + " (" + profiles[current].path + ")");
    const std::chrono::microseconds period = setup.options.period;
    Clock::time_point nextFrame = setup.start;
    Clock::time_point nextStatus = setup.start;
    std::vector<InputEvent> events;
    bool quit = false;
    while (!quit && (setup.stop == nullptr || *setup.stop == 0)) {
        events.clear();
        const bool more = setup.source.Wait(nextFrame, events);
        Clock::time_point now = Clock::now();
        for (const InputEvent& event : events) {
            if (setup.record != nullptr) std::fprintf(setup.record, "%s\n", FormatEvent(event).c_str());
            switch (ControlFor(profiles[current], event)) {
            case ControlAction::Quit:
                quit = true;
                break;
            case ControlAction::ToggleGrab:
                if (active) leaveTuning();  // let go, the keys belong to the desktop again
                active = !active;
                mapper.Reset();
                setup.source.SetGrab(active);
                setup.console.Message(active ? "devices taken" : "devices let go: press the grab key to take them again");
                send(now);
                break;
            case ControlAction::ToggleTune:
                if (tuner.Active()) {
                    leaveTuning();
                } else if (!active) {
                    setup.console.Message("tuning needs the devices: press the grab key to take them first");
                } else if (profiles[current].mouse) {
                    setup.console.Message(tuner.Enter(*profiles[current].mouse, profiles[current].controls.tune));
                } else {
                    setup.console.Message("nothing to tune: profile " + profiles[current].name + " has no mouse stick");
                }
                break;
            case ControlAction::NextProfile:
                leaveTuning();
                current = (current + 1) % profiles.size();
                mapper = Mapper(profiles[current]);
                setup.source.Choose(profiles[current].devices);
                setup.console.Message("profile " + profiles[current].name + " (" + profiles[current].path + ")");
                send(now);
                break;
            case ControlAction::None: {
                const TuneReply reply = tuner.Active() ? tuner.Apply(event, *profiles[current].mouse) : TuneReply{};
                if (!reply.text.empty()) setup.console.Message(reply.text);
                if (!reply.consumed && active && mapper.Apply(event)) send(now);
                break;
            }
            }
            if (quit) break;
        }
        if (quit || !more) break;
        now = Clock::now();
        if (now < nextFrame) continue;
        if (active) mapper.Advance(Since(setup.start, now));
        mapper.HoldAtOffset(tuner.FindingDeadZone());
        StickComputeArgs args{};
        if (active && mapper.TakeMouseArgs(args)) ZAVComputeStickValues(args);
        send(now);
        nextFrame += period;
        // Behind by more than a period (a slow connect): start afresh rather than burst.
        if (now - nextFrame > period) nextFrame = now + period;
        if (now >= nextStatus) {
            setup.console.Status(FormatStatusLine({profiles[current].name, active, tuner.Active(),
                                                   rate.PerSecond(now), link.RoundTrip(), link.LastStatus(),
                                                   state()}));
            nextStatus = now + kStatusInterval;
        }
    }
    if (setup.record != nullptr) {
        std::fprintf(setup.record, "%s\n", FormatEnd(Since(setup.start, Clock::now())).c_str());
        std::fflush(setup.record);
    }
    link.Close();
    if (const std::string summary = TuningSummary(setup.profiles, profiles); !summary.empty()) {
        setup.console.Message(summary);
    }
    setup.console.Message(std::to_string(link.Confirmed()) + " frames confirmed, " + std::to_string(link.Failed()) +
                          " failed");
    return 0;
}

}  // namespace zav::padmap
