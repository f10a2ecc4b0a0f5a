// zav-virtual-adapter: an adapter in software, found by ZAVcore as hardware.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>

#include "adapter_server.h"
#include "live_view.h"
#include "virtual_adapter_options.h"

namespace {

// The one thing the handler touches: a flag of the type that C++ lets a signal handler write. The
// main loop tests it before each round.
volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) { stopRequested = 1; }

// The signal also interrupts a waiting poll, so the loop ends without sitting out its timeout.
// main then returns normally and the destructors restore the terminal and remove the socket.
void InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal (the demo's tmux session ending) ends it as cleanly.
    sigaction(SIGHUP, &action, nullptr);
    // Writing to a closed pipe on stdout would otherwise kill the process before those destructors
    // run.
    std::signal(SIGPIPE, SIG_IGN);
}

struct FileCloser {
    // unique_ptr calls this only for a non-null pointer, so fclose does not get null after a
    // failed open.
    void operator()(std::FILE* file) const { std::fclose(file); }
};

void WriteFrame(std::FILE* out, const zav::ControllerFrame& wire) {
    std::fprintf(out, "%02X %02X %02X %02X %02X %02X\n", wire[0], wire[1], wire[2], wire[3], wire[4], wire[5]);
    std::fflush(out);
}

// Frames per second over the last second.
class RateMeter {
public:
    // `frames` is the running total, not the number since the last call. The sample just added has
    // age zero, so the loop below stops at it and the queue does not run empty.
    void Count(std::uint64_t frames, std::chrono::steady_clock::time_point now) {
        samples_.push_back({now, frames});
        while (now - samples_.front().time > std::chrono::seconds(1)) samples_.pop_front();
    }
    double PerSecond() const {
        // Needs two samples to span a time. Totals of 100 and 160 taken 0.96 s apart give 62.5.
        if (samples_.size() < 2) return 0;
        const double seconds =
            std::chrono::duration<double>(samples_.back().time - samples_.front().time).count();
        return seconds > 0 ? static_cast<double>(samples_.back().frames - samples_.front().frames) / seconds : 0;
    }

private:
    struct Sample {
        std::chrono::steady_clock::time_point time;
        std::uint64_t frames;
    };
    std::deque<Sample> samples_;
};

// What a script sees of the connection in place of the live view.
const char* LinkEvent(const zav::adapter::AdapterModel& model) {
    // main compares these results as pointers, so each state must return its own fixed literal;
    // text built anew would look like a change each round.
    if (!model.LinkOpen()) return "link closed";
    return model.Enabled() ? "link open, serial enabled" : "link open";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zav::virtual_adapter;
    std::string error;
    const std::optional<VirtualAdapterOptions> options = ParseOptions(argc, argv, error);
    // Exit code 2 means bad arguments; 1 means the output file or the socket could not be opened.
    if (!options) {
        std::fprintf(stderr, "zav-virtual-adapter: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(Usage(), stdout);
        return 0;
    }
    // Installed before the socket exists, so that a signal during start-up also ends in an orderly
    // clean-up.
    InstallSignalHandlers();

    std::unique_ptr<std::FILE, FileCloser> framesOut;
    if (!options->framesOut.empty()) {
        framesOut.reset(std::fopen(options->framesOut.c_str(), "a"));
        if (!framesOut) {
            std::perror(("zav-virtual-adapter: " + options->framesOut).c_str());
            return 1;
        }
    }

    zav::adapter::AdapterModel model(options->model);
    // Declared after the model it refers to, and so destroyed before it.
    AdapterServer server(model, options->name);
    if (const std::string failure = server.Listen(); !failure.empty()) {
        std::fprintf(stderr, "zav-virtual-adapter: %s\n", failure.c_str());
        return 1;
    }

    std::optional<LiveView> view;
    if (!options->quiet && isatty(STDOUT_FILENO)) {
        view.emplace();
    } else {
        std::printf("zav-virtual-adapter: listening at %s\n", server.SocketPath().c_str());
        std::fflush(stdout);
    }

    RateMeter rate;
    ButtonGlow glow;
    std::uint64_t framesSeen = 0;
    std::uint64_t delayedSeen = 0;
    bool clientConnected = false;
    const char* link = LinkEvent(model);
    while (!stopRequested) {
        server.Serve(1000 / LiveView::kMaxRedrawHz);
        // Only the states at the end of two rounds are compared: a program that closes and another
        // that connects within one round print no connection line. Connecting is printed before
        // the link change and disconnecting after it, so a script reads them in a natural order.
        if (!view && (server.ClientConnected() != clientConnected || LinkEvent(model) != link)) {
            if (server.ClientConnected() && !clientConnected) std::printf("program connected\n");
            if (LinkEvent(model) != link) std::printf("%s\n", LinkEvent(model));
            if (!server.ClientConnected() && clientConnected) std::printf("program disconnected\n");
            std::fflush(stdout);
        }
        if (!view && model.Counters().delayedReportsTaken != delayedSeen) {
            delayedSeen = model.Counters().delayedReportsTaken;
            std::printf("delayed input sent (%llu reports so far)\n", static_cast<unsigned long long>(delayedSeen));
            std::fflush(stdout);
        }
        clientConnected = server.ClientConnected();
        link = LinkEvent(model);
        const auto now = std::chrono::steady_clock::now();
        const std::uint64_t received = model.Counters().framesReceived;
        // Number of the oldest frame still in the log. With 1000 received and 256 logged it is
        // 744; if 990 were seen, frames 990 to 999 are read at log places 246 to 255. Frames that
        // have already left the log are skipped.
        const std::uint64_t firstLogged = received - model.LoggedFrames();
        for (std::uint64_t n = std::max(framesSeen, firstLogged); n < received; ++n) {
            const zav::adapter::ReceivedFrame& frame = model.LoggedFrame(static_cast<std::size_t>(n - firstLogged));
            if (framesOut) WriteFrame(framesOut.get(), frame.wire);
            // Done for each new frame, not just the newest, so a press and release within one
            // round still lights up.
            glow.See(frame.console.buttons, now);
        }
        framesSeen = received;
        rate.Count(received, now);
        if (view) {
            view->Update({&model, server.SocketPath(), server.ClientConnected(), rate.PerSecond(), glow.Lit(now)});
        }
    }
    return 0;
}
