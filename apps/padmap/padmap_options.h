// padmap's command line.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zav::padmap {

constexpr std::chrono::milliseconds kDefaultPeriod{4};
constexpr long kMaxPeriodMs = 1000;

struct PadmapOptions {
    bool help = false;
    bool check = false;
    bool quiet = false;
    std::chrono::milliseconds period = kDefaultPeriod;
    std::string recordPath;
    std::string replayPath;
    std::string recordDir;  // where the page's recordings go; empty: beside the first profile
    int pagePort = -1;  // the page's port with --ui, 0 for any free one; -1: no page
    std::vector<std::string> profiles;
};

std::string Usage();

std::optional<PadmapOptions> ParseOptions(int argc, char** argv, std::string& error);

}  // namespace zav::padmap
