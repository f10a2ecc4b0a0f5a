// padmap's page: a small web server on the loopback address only, serving
// the page compiled into padmap, a live view of what padmap sends (as
// server-sent events), the mouse stick's settings and response curves,
// saving the settings into the profile file, the profile file's text with its
// mistakes, and recordings started and stopped from the page. What changes anything needs
// the run's token; every request must name this server's own address as its
// Host (no DNS rebinding), and a browser's changes must come from the page
// itself (Origin).
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "live_board.h"
#include "response_plot.h"

namespace httplib {
class Server;
}

namespace zav::padmap {

constexpr int kDefaultPagePort = 8470;
// Live views at once; each holds a server thread while it is open.
constexpr int kMaxLiveViews = 8;
constexpr std::size_t kMaxRequestBytes = 16 * 1024;
// Snapshots a second on a live view.
constexpr int kLiveRate = 40;

struct PageSetup {
    LiveBoard& board;
    StickFunction compute;
    std::string token;
    // The profile files as loaded, by path: the only files the page writes.
    std::map<std::string, std::string> loadedTexts;
    // Where the page's recordings go, under names padmap chooses.
    std::string recordDir;
};

class UiServer {
public:
    explicit UiServer(PageSetup setup);
    // Stops the server: live views end, the threads are joined.
    ~UiServer();
    UiServer(const UiServer&) = delete;
    UiServer& operator=(const UiServer&) = delete;

    // Listens on 127.0.0.1 at port, any free one for 0, and on ::1 at the
    // same port where the system has it; false with error saying why (the
    // port taken).
    bool Start(int port, std::string& error);
    int Port() const { return port_; }
    // Whether ::1 is served too (not where the system has no IPv6, or the port is taken there).
    bool ServesIpv6() const { return servers_.size() > 1; }
    // The page's address with its token.
    std::string Address() const;

private:
    void Route(httplib::Server& server);

    PageSetup setup_;
    std::mutex textsMutex_;  // setup_.loadedTexts, which a save moves on
    std::vector<std::unique_ptr<httplib::Server>> servers_;  // IPv4, then IPv6 where there is one
    std::vector<std::thread> threads_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> liveViews_{0};
    std::mutex recordMutex_;       // one start or stop at a time
    std::string recordingPath_;    // the recording running, empty when none
    int port_ = 0;
};

}  // namespace zav::padmap
