#include "response_plot.h"

#include <algorithm>
#include <cmath>

#include "mapper.h"

namespace zav::padmap {
namespace {

constexpr int kColumns = 40;
constexpr int kRows = 10;
constexpr int kMargin = 6;  // " 127 |"
// The speed scale grows until the stick reaches full deflection, up to this.
constexpr int kTopSpeed = 1000;
// Smoothing creeps toward its target ever more slowly. An output that holds
// this long (4 s at the default period) has settled as far as aiming can
// tell: the rest of the creep, toward a target just past halfway between two
// outputs, takes minutes.
constexpr int kSettledPeriods = 1000;
constexpr int kScaleSteps[] = {10, 20, 25, 40, 50, 80, 100, 200, 250, 400, 500, 800, kTopSpeed};

// The reference the profile's numbers mean: a 1000 Hz mouse, a frame every 4 ms.
constexpr std::int64_t kReportUs = 1000;
constexpr int kReportsPerPeriod = static_cast<int>(kReferencePeriodUs / kReportUs);
// Long enough for a steady speed to fill the mouse's averaging window: from
// then on what holds the stick back is smoothing alone.
constexpr int kFillingPeriods = static_cast<int>((kMinSpeedWindowUs + kReferencePeriodUs - 1) / kReferencePeriodUs);

// One stick held at a speed, period after period, through the mapper exactly
// as the send loop drives it.
class HeldSpeed {
public:
    HeldSpeed(const MouseStick& mouse, StickFunction compute) : compute_(compute) {
        profile_.mouse = mouse;
    }

    // One period of reports at speed (counts per 4 ms); true when the
    // smoothing history moved.
    bool Period(int speed) {
        for (int i = 0; i < kReportsPerPeriod; ++i) {
            ++reports_;
            const std::int64_t total = std::int64_t{speed} * reports_ / kReportsPerPeriod;
            mapper_.Apply({reports_ * kReportUs, InputType::Relative, kRelX, static_cast<std::int32_t>(total - sent_)});
            sent_ = total;
        }
        mapper_.Advance(reports_ * kReportUs);
        StickComputeArgs args{};
        mapper_.TakeMouseArgs(args);
        const float x = *args.historyX;
        const float y = *args.historyY;
        compute_(args);
        return x != *args.historyX || y != *args.historyY;
    }

    int Output() const { return mapper_.State().axis[XAxisOf(profile_.mouse->stick)]; }

private:
    Profile profile_;
    Mapper mapper_{profile_};
    StickFunction compute_;
    std::int64_t reports_ = 0;
    std::int64_t sent_ = 0;
};

int SteadyWithoutSmoothing(MouseStick mouse, StickFunction compute, int speed) {
    mouse.smoothness = 0.0f;
    HeldSpeed held(mouse, compute);
    for (int period = 0; period < kFillingPeriods; ++period) held.Period(speed);
    return held.Output();
}

// The scale's top: a round speed a quarter beyond the first at full deflection.
int TopSpeed(const MouseStick& mouse, StickFunction compute) {
    int full = 1;
    while (full < kTopSpeed && SteadyWithoutSmoothing(mouse, compute, full) < kStickLimit) ++full;
    const int wanted = full + (full + 3) / 4;
    return *std::find_if(std::begin(kScaleSteps), std::end(kScaleSteps),
                         [&](int step) { return step >= wanted || step == kTopSpeed; });
}

int RowOf(int output) {
    const int row = static_cast<int>(std::lround(output * (kRows - 1) / static_cast<double>(kStickLimit)));
    return std::clamp(row, 0, kRows - 1);
}

void AddLine(std::string& plot, std::string line) {
    line.erase(line.find_last_not_of(' ') + 1);
    plot.append(line).append("\n");
}

}  // namespace

std::vector<ResponsePoint> ResponseCurve(const MouseStick& mouse, StickFunction compute, int columns) {
    const int top = TopSpeed(mouse, compute);
    std::vector<ResponsePoint> curve;
    for (int column = 0; column < columns; ++column) {
        ResponsePoint point;
        point.speed = static_cast<int>(std::lround(static_cast<double>(top) * column / (columns - 1)));
        HeldSpeed held(mouse, compute);
        bool moving = false;
        for (int period = 0; period < kFillingPeriods; ++period) moving = held.Period(point.speed);
        point.first = held.Output();
        point.steady = point.first;
        for (int still = 0; moving && still < kSettledPeriods; ++still) {
            moving = held.Period(point.speed);
            if (held.Output() != point.steady) still = 0;
            point.steady = held.Output();
        }
        curve.push_back(point);
    }
    return curve;
}

std::string PlotResponse(const MouseStick& mouse, StickFunction compute) {
    const std::vector<ResponsePoint> curve = ResponseCurve(mouse, compute, kColumns);
    const char* stick = mouse.stick == Stick::Left ? "left" : "right";
    std::string plot;
    const std::string filled = std::to_string(kFillingPeriods * kReferencePeriodUs / 1000) + " ms";
    AddLine(plot, std::string(stick).append(" stick x against sideways mouse speed: * held, . " + filled + " from rest"));
    for (int row = kRows - 1; row >= 0; --row) {
        std::string line = row == kRows - 1 ? " 127 |" : row == 0 ? "   0 |" : "     |";
        for (const ResponsePoint& point : curve) {
            line += RowOf(point.steady) == row ? '*' : RowOf(point.first) == row ? '.' : ' ';
        }
        AddLine(plot, line);
    }
    AddLine(plot, std::string("     +").append(kColumns, '-'));
    // "0" under the first column, the top speed ending under the last, the unit between.
    const std::string what = "counts per 4 ms";
    const std::string top = std::to_string(curve.back().speed);
    const std::size_t before = (kColumns - what.size()) / 2 - 1;
    std::string scale(kMargin, ' ');
    scale.append("0").append(before, ' ').append(what);
    scale.append(kColumns - 1 - before - what.size() - top.size(), ' ').append(top);
    AddLine(plot, scale);
    return plot;
}

}  // namespace zav::padmap
