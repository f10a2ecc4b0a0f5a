#include "mouse_speed.h"

#include <algorithm>
#include <cmath>

namespace zav::padmap {
namespace {

constexpr std::size_t kGapsKept = 16;
constexpr double kMicrosecondsPerSecond = 1e6;

// Two report intervals, so that a window always holds a whole report.
std::int64_t WindowUs(std::int64_t intervalUs) {
    return std::max(kMinSpeedWindowUs, 2 * intervalUs);
}

// A report is overdue half an interval after it was due; the interval is the
// longer of the mouse's and the last report's own, since a slowly moved mouse
// reports only when a count has built up.
std::int64_t OverdueUs(std::int64_t intervalUs, std::int64_t lastSpanUs) {
    return std::max(intervalUs, lastSpanUs) * 3 / 2;
}

// A mouse reports on its own clock, a whole number of intervals apart, and
// its time stamps scatter around that clock by when the system got to them.
// The clock is followed a quarter of the way toward each stamp, so that the
// scatter hardly shows in the speed, and its interval learns from each step,
// so that a clock running fast or slow is followed too.
std::int64_t OnTheMouseClock(std::int64_t previousUs, std::int64_t stampUs, std::int64_t gapUs, double& clockUs) {
    // Sooner than half the clock's interval: the clock was learnt from a
    // mouse moved slowly. Start it again from this report.
    if (clockUs == 0 || static_cast<double>(stampUs - previousUs) < clockUs / 2) {
        clockUs = static_cast<double>(gapUs);
        return std::max(stampUs, previousUs + 1);
    }
    const double intervals = std::max(1.0, std::round(static_cast<double>(stampUs - previousUs) / clockUs));
    const double due = static_cast<double>(previousUs) + intervals * clockUs;
    const double error = static_cast<double>(stampUs) - due;
    clockUs += error / intervals / 16.0;
    const auto followed = static_cast<std::int64_t>(std::llround(due + error / 4.0));
    return std::max(followed, previousUs + 1);
}

}  // namespace

MouseSpeed::Mouse& MouseSpeed::Of(std::uint16_t device) {
    for (Mouse& mouse : mice_) {
        if (mouse.device == device) return mouse;
    }
    mice_.push_back({});
    mice_.back().device = device;
    return mice_.back();
}

// The interval is the second shortest of the latest gaps, so that one early
// report in jitter does not shrink it alone. A mouse moved slowly reports only
// when a count has built up and looks slower meanwhile, as for averaging it
// is; two reports at its own pace bring the interval back.
void MouseSpeed::NoteGap(Mouse& mouse, std::int64_t gapUs) {
    if (mouse.gaps.size() < kGapsKept) {
        mouse.gaps.push_back(gapUs);
    } else {
        mouse.gaps[mouse.nextGap] = gapUs;
    }
    mouse.nextGap = (mouse.nextGap + 1) % kGapsKept;
    std::vector<std::int64_t> sorted = mouse.gaps;
    const std::size_t rank = std::min<std::size_t>(1, sorted.size() - 1);
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank), sorted.end());
    mouse.intervalUs = sorted[rank];
}

void MouseSpeed::Move(std::uint16_t device, std::int64_t timeUs, bool horizontal, std::int32_t delta) {
    if (delta == 0) return;
    Mouse& mouse = Of(device);
    // The same report, or one stamped out of order: counted with the last.
    if (mouse.reports.empty() || timeUs - mouse.lastStampUs >= kSameReportUs) {
        Report report{timeUs, mouse.intervalUs, 0, 0};
        if (!mouse.reports.empty()) {
            const std::int64_t gapUs = timeUs - mouse.lastStampUs;
            if (gapUs <= kMaxReportSpanUs) {
                NoteGap(mouse, gapUs);
                const std::int64_t previousUs = mouse.reports.back().endUs;
                report.endUs = OnTheMouseClock(previousUs, timeUs, gapUs, mouse.clockUs);
                report.spanUs = report.endUs - previousUs;
            }
        }
        mouse.lastStampUs = timeUs;
        mouse.reports.push_back(report);
    }
    (horizontal ? mouse.reports.back().x : mouse.reports.back().y) += delta;
}

Speed MouseSpeed::SpeedOf(Mouse& mouse, std::int64_t nowUs) {
    if (mouse.reports.empty()) return {};
    const Report& last = mouse.reports.back();
    const std::int64_t windowUs = WindowUs(mouse.intervalUs);
    const std::int64_t endUs = std::max(last.endUs, nowUs - OverdueUs(mouse.intervalUs, last.spanUs));
    const std::int64_t beginUs = endUs - windowUs;
    // The last report stays: the next one's gap is measured from it.
    while (mouse.reports.size() > 1 && mouse.reports.front().endUs <= beginUs) mouse.reports.pop_front();
    double x = 0.0;
    double y = 0.0;
    for (const Report& report : mouse.reports) {
        const std::int64_t from = std::max(report.endUs - report.spanUs, beginUs);
        const std::int64_t to = std::min(report.endUs, endUs);
        if (to <= from) continue;
        const double share = static_cast<double>(to - from) / static_cast<double>(report.spanUs);
        x += static_cast<double>(report.x) * share;
        y += static_cast<double>(report.y) * share;
    }
    const double perSecond = kMicrosecondsPerSecond / static_cast<double>(windowUs);
    return {x * perSecond, y * perSecond};
}

Speed MouseSpeed::At(std::int64_t nowUs) {
    Speed total;
    for (Mouse& mouse : mice_) {
        const Speed speed = SpeedOf(mouse, nowUs);
        total.x += speed.x;
        total.y += speed.y;
    }
    return total;
}

std::int64_t MouseSpeed::ReportIntervalUs(std::uint16_t device) const {
    for (const Mouse& mouse : mice_) {
        if (mouse.device == device) return mouse.intervalUs;
    }
    return kAssumedReportIntervalUs;
}

}  // namespace zav::padmap
