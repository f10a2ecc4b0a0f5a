// camtrack's command line.
#pragma once

#include <optional>
#include <string>

namespace zav::camtrack {

struct CamtrackOptions {
    bool help = false;
    bool headless = false;
    bool asFastAsPossible = false;
    bool echo = false;
    std::string checkPath;        // --check: validate this profile and stop
    std::string profilePath;
    std::string camera;           // a number or a device path
    std::string videoPath;
    std::optional<int> depthCamera;  // its index: 0 for the first
    std::string tracker;          // overrides the profile's
    std::optional<double> autoCentreSeconds;
    std::string printMarkerPath;
    std::string recordPath;
};

std::string Usage();

std::optional<CamtrackOptions> ParseOptions(int argc, char** argv, std::string& error);

}  // namespace zav::camtrack
