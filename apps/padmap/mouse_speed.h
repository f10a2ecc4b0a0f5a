// Mouse movement as a speed, so that aiming depends on the hand alone, not
// on how often the mouse reports or how often padmap sends. Each report
// stands for the movement since the same mouse's previous one, spread evenly
// over that time as the mouse's own clock measures it (followed through the
// scatter of the time stamps); the speed is that movement averaged over a
// short window ending at the newest report. Frames between two reports see the same
// speed, a late frame gathers nothing to catch up with, and a steady hand
// gives a steady speed however the reports jitter. Pure: times are the
// events' own.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace zav::padmap {

// Counts per second.
struct Speed {
    double x = 0.0;
    double y = 0.0;
};

// The shortest averaging window: two periods at the default period, enough
// that a count more or less in the window moves the stick by about one.
constexpr std::int64_t kMinSpeedWindowUs = 8000;
// A gap longer than this between two reports is a start from rest: the
// report then stands for one report interval only.
constexpr std::int64_t kMaxReportSpanUs = 25000;
// Movements closer together than this are one report: no mouse reports
// faster than 8000 Hz, and an interval learnt from a split report would
// have the speed wait for reports that never come.
constexpr std::int64_t kSameReportUs = 100;
// What a mouse is taken to report at until its reports say otherwise: the
// fastest rate in common use. The shortest window still holds the first
// report of the slowest (125 Hz) until its second comes.
constexpr std::int64_t kAssumedReportIntervalUs = 1000;

class MouseSpeed {
public:
    // One relative x or y movement of device at timeUs; movements of the
    // same device within kSameReportUs are one report.
    void Move(std::uint16_t device, std::int64_t timeUs, bool horizontal, std::int32_t delta);

    // The speed of all mice together at nowUs. A mouse whose next report is
    // overdue slows to a stop over one window.
    Speed At(std::int64_t nowUs);

    // The report interval a device's reports show so far.
    std::int64_t ReportIntervalUs(std::uint16_t device) const;

    void Reset() { mice_.clear(); }

private:
    struct Report {
        std::int64_t endUs = 0;
        std::int64_t spanUs = 0;  // the time its movement took
        std::int64_t x = 0;
        std::int64_t y = 0;
    };
    struct Mouse {
        std::uint16_t device = 0;
        std::deque<Report> reports;     // oldest first, each ending on the mouse's clock
        std::int64_t lastStampUs = 0;   // the newest report's own time stamp
        double clockUs = 0.0;           // its clock's interval, once learnt
        std::vector<std::int64_t> gaps; // the latest gaps between reports, for the interval
        std::size_t nextGap = 0;
        std::int64_t intervalUs = kAssumedReportIntervalUs;
    };

    Mouse& Of(std::uint16_t device);
    static void NoteGap(Mouse& mouse, std::int64_t gapUs);
    static Speed SpeedOf(Mouse& mouse, std::int64_t nowUs);

    std::vector<Mouse> mice_;
};

}  // namespace zav::padmap
