// padmap: keyboard, mouse and game controllers to the console through a
// profile, each frame confirmed by the adapter.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "event_log.h"
#include "padmap_options.h"
#include "page_token.h"
#include "profile_loader.h"
#include "program_platform.h"
#include "replay_source.h"
#include "send_loop.h"
#include "status_line.h"
#include "text_file.h"
#include "ui_server.h"

namespace {

// Written through StopOnRequest and read by the send loop, which gets its address; both see this
// one flag, so it is atomic.
std::atomic<bool> stopRequested{false};

}  // namespace

int main(int argc, char** argv) {
    using namespace zav::padmap;
    std::string error;
    const std::optional<PadmapOptions> options = ParseOptions(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "padmap: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }

    std::vector<Profile> profiles;
    bool allGood = true;
    // A file that fails to load does not end the loop, so a single run reports every bad profile,
    // and allGood remembers the failure for the exit code.
    for (const std::string& path : options->profiles) {
        std::optional<Profile> profile = LoadProfile(path, error);
        if (!profile) {
            std::fprintf(stderr, "%s\n", error.c_str());
            allGood = false;
            continue;
        }
        if (options->check) std::printf("%s: ok (profile %s)\n", path.c_str(), profile->name.c_str());
        profiles.push_back(std::move(*profile));
    }
    // A check run ends here, before a recording is opened or a device is touched. One bad profile
    // is enough for exit code 1, even when the others loaded.
    if (options->check || !allGood) return allGood ? 0 : 1;

    std::unique_ptr<std::FILE, FileCloser> record;
    if (!options->recordPath.empty()) {
        // Mode "w" empties an existing file at once, so this waits until the profiles have loaded.
        record.reset(std::fopen(options->recordPath.c_str(), "w"));
        if (!record) {
            std::perror(("padmap: " + options->recordPath).c_str());
            return 1;
        }
    }

    const StopOnRequest stopOnRequest(stopRequested);
    const FineTiming timing;
    StatusConsole console(stdout, !options->quiet && StatusTerminal(stdout));
    // The input source and the send loop are given this same start, so their times share one
    // origin.
    const Clock::time_point start = Clock::now();
    std::unique_ptr<InputSource> source;
    if (!options->replayPath.empty()) {
        std::optional<EventLog> log = LoadEventLog(options->replayPath, error);
        if (!log) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        source = std::make_unique<ReplaySource>(std::move(*log), start);
    } else {
        // The devices come from the first profile alone, also when several are loaded.
        source = OpenDeviceSource(profiles.front().devices, start,
                                  [&](const std::string& text) { console.Message(text); });
    }
    // Declared before page, so it is destroyed after the server that was handed it.
    LiveBoard board;
    std::unique_ptr<UiServer> page;
    if (options->pagePort >= 0) {
        std::map<std::string, std::string> texts;
        for (const Profile& profile : profiles) {
            // A profile that cannot be read again is just left out of the texts; the page still
            // starts.
            if (std::optional<std::string> text = ReadTextFile(profile.path, error)) texts[profile.path] = *text;
        }
        const std::optional<std::string> token = NewPageToken(error);
        if (!token) {
            std::fprintf(stderr, "padmap: %s\n", error.c_str());
            return 1;
        }
        // With an error_code, is_directory answers false instead of throwing, so a path that does
        // not exist ends here too.
        if (std::error_code failure; !options->recordDir.empty() && !std::filesystem::is_directory(options->recordDir, failure)) {
            std::fprintf(stderr, "padmap: --record-dir %s: not a directory\n", options->recordDir.c_str());
            return 1;
        }
        std::string recordDir = options->recordDir;
        // The default is the first profile's folder: "profiles/a" gives "profiles", while a bare
        // "a" gives an empty path, which becomes "." below.
        if (recordDir.empty()) recordDir = std::filesystem::path(profiles.front().path).parent_path().string();
        page = std::make_unique<UiServer>(
            PageSetup{board, ZAVComputeStickValues, *token, std::move(texts), recordDir.empty() ? "." : recordDir});
        if (!page->Start(options->pagePort, error)) {
            std::fprintf(stderr, "padmap: %s\n", error.c_str());
            return 1;
        }
        console.Message("padmap: page at " + page->Address());
    }
    const int result = RunSendLoop({*options, profiles, *source, console, start, record.get(), &stopRequested, {},
                                    page ? &board : nullptr});
    // The page ends before the recording is closed, and on the failing return below as well.
    page.reset();
    // What the recorder wrote is flushed; the close may still fail (a network file system).
    if (record && std::fclose(record.release()) != 0) {
        std::fprintf(stderr, "padmap: cannot write %s: %s\n", options->recordPath.c_str(), std::strerror(errno));
        // A failed close replaces the loop's result, since the recording may be incomplete.
        return 1;
    }
    return result;
}
