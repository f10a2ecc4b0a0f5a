/*
 * Serves padmap's page and its JSON interface over HTTP on the loopback addresses. Each request
 * first passes one gate, which checks host, path and method, then the token for API paths, then
 * origin and content type for POST; after that a handler answers it. Handlers run on httplib's
 * threads and do not touch the mouse stick: they post changes to the board, wait until the send
 * loop has taken them, and read the outcome from the latest snapshot. textsMutex_ guards the
 * loaded profile texts and recordMutex_ the path of the running recording. Start binds before it
 * launches the listening threads, and the destructor ends the live views, stops the servers and
 * joins the threads.
 */
#include "ui_server.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "adapter_link.h"
#include "mouse_stick_lines.h"
#include "profile_check.h"
#include "profile_save.h"
#include "text_file.h"
#include "ui_files.h"
#include "zavcore_status.h"

namespace zav::padmap {
namespace {

using Json = nlohmann::json;

// The token may come in this header or as the query parameter "token"; the header is looked at
// first.
constexpr const char* kTokenHeader = "X-Padmap-Token";
// An open live view holds a worker thread for as long as it lasts, so the pool exceeds their limit
// by 8, which leaves threads for the other requests.
constexpr int kServerThreads = kMaxLiveViews + 8;
// A live view whose client has read nothing for this long is closed.
constexpr std::chrono::seconds kWriteTimeout{2};
constexpr time_t kKeepAliveSeconds = 1;
// A profile larger than this is not shown: it was never one padmap loaded.
constexpr std::uintmax_t kMaxProfileShown = 1024 * 1024;
// How long a change or save waits for the send loop to take what was posted: the
// loop looks once a period, up to 1 s.
constexpr std::chrono::milliseconds kApplyWait{2000};

struct Route {
    std::string_view path;
    std::string_view method;
    bool needsToken;
};

// A path must stand here as well as be registered in Route: the gate answers 404 to an API path
// missing from this table before its handler is reached. The method here decides what the gate
// lets through, so it has to match the Get or Post used there.
constexpr std::array<Route, 10> kApiRoutes = {{
    {"/api/setup", "GET", true},
    {"/api/live", "GET", true},
    {"/api/curve", "GET", true},
    {"/api/setting", "POST", true},
    {"/api/save", "POST", true},
    {"/api/profile", "POST", true},
    {"/api/profile-file", "GET", true},
    {"/api/record/start", "POST", true},
    {"/api/record/stop", "POST", true},
    {"/api/recording", "GET", true},
}};

std::string Lower(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char beyond ASCII can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::vector<std::string> OwnHosts(int port) {
    const std::string p = std::to_string(port);
    return {"127.0.0.1:" + p, "localhost:" + p, "[::1]:" + p};
}

// Compares without stopping at the first difference, so that the time taken
// tells nothing of how much of a guess was right.
bool SameToken(const std::string& given, const std::string& token) {
    // Different lengths end it at once, which also keeps given[i] within bounds in the loop.
    if (given.size() != token.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < token.size(); ++i) {
        // Gathers differing bits from each pair of characters; the sum stays 0 only when all of
        // them agree.
        difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    }
    return difference == 0;
}

// The body is never empty, and the error handler in Route relies on that to tell a refusal made
// here from one made by httplib.
void Refuse(httplib::Response& res, int status, const std::string& why) {
    res.status = status;
    res.set_content(why + "\n", "text/plain; charset=utf-8");
}

// Matches the whole path against the compiled-in list and does not go to the disk, so a path with
// ".." in it simply matches nothing. The pointer refers to the list's own entry, not to a copy.
const UiFile* FileAt(const std::string& path) {
    const std::string_view wanted = path == "/" ? "/index.html" : std::string_view(path);
    for (const UiFile& file : UiFiles()) {
        if (file.path == wanted) return &file;
    }
    return nullptr;
}

// As the profile would read it: 0.01, not the float's 0.009999999776.
double AsWritten(float value) {
    return std::stod(FormatSettingNumber(value));
}

// Apart from stick, the keys are the names SetupJson lists, so a setting's description and its
// current value can be matched by name; a change to one needs the same change in the other.
Json MouseJson(const MouseStick& mouse) {
    return {{"stick", mouse.stick == Stick::Left ? "left" : "right"},
            {"sensitivity", AsWritten(mouse.sensitivity)},
            {"exponent", AsWritten(mouse.exponent)},
            {"dead_zone", AsWritten(mouse.deadZone)},
            {"offset", AsWritten(mouse.offset)},
            {"smoothness", AsWritten(mouse.smoothness)},
            {"y_scale", AsWritten(mouse.yScale)},
            {"offset_type", mouse.offsetType == DEADZONE_PER_AXIS ? "per_axis" : "radial"},
            {"invert_y", mouse.invertY}};
}

std::string DevicesInWords(const DeviceChoice& devices) {
    std::string words;
    // Puts the comma before every item but the first: keyboards, mice and a device named Pad give
    // keyboards, mice, "Pad".
    auto add = [&](const std::string& what) { words += (words.empty() ? "" : ", ") + what; };
    if (devices.keyboards) add("keyboards");
    if (devices.mice) add("mice");
    if (devices.controllers) add("controllers");
    for (const std::string& name : devices.names) add("\"" + name + "\"");
    return words.empty() ? "none" : words;
}

// The live view's message, one snapshot as a single line of JSON. It must stay on one line, since
// a line break would split the event it is sent in.
std::string SnapshotJson(const LiveSnapshot& s) {
    Json buttons = Json::array();
    for (const std::int32_t digital : s.state.digital) buttons.push_back(digital != 0);
    Json sources = Json::array();
    for (const SourceDevice& device : s.sources) sources.push_back({{"name", device.name}, {"held", device.held}});
    // Keys without a value are sent as null rather than left out, so each message has the same
    // shape.
    Json json = {
        {"sequence", s.sequence},
        {"profile", s.profile},
        {"path", s.path},
        {"profileIndex", s.profileIndex},
        {"profiles", s.profiles},
        {"active", s.active},
        {"tuning", s.tuning},
        {"fps", s.framesPerSecond},
        {"roundTripMs", static_cast<double>(s.roundTrip.count()) / 1000.0},
        {"status", s.status},
        {"statusName", ZAVStatusName(s.status)},
        {"statusWords", StatusInWords(s.status)},
        {"buttons", buttons},
        {"axes", {s.state.axis[0], s.state.axis[1], s.state.axis[2], s.state.axis[3]}},
        {"devices", DevicesInWords(s.devices)},
        {"heldBack", s.heldBack},
        {"speed", {s.mouseSpeedX, s.mouseSpeedY}},
        {"mouse", s.mouse ? MouseJson(*s.mouse) : Json(nullptr)},
        {"holdSet", s.holdSet},
        {"recording", s.recording.empty() ? Json(nullptr) : Json(s.recording)},
        {"sources", sources},
    };
    // A device's name is the device's to choose, in bytes that need not be UTF-8.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The sticks as [ms, left x, left y, right x, right y] a frame.
Json RecordingJson(const RecordingResult& recording) {
    Json trace = Json::array();
    for (const TracePoint& point : recording.trace) {
        // Microseconds become milliseconds with their fraction: 16667 is sent as 16.667.
        trace.push_back({static_cast<double>(point.timeUs) / 1000.0, point.axes[0], point.axes[1], point.axes[2],
                         point.axes[3]});
    }
    return {{"path", recording.path},
            {"events", recording.events},
            {"seconds", static_cast<double>(recording.durationUs) / 1e6},
            {"error", recording.error.empty() ? Json(nullptr) : Json(recording.error)},
            {"trace", trace}};
}

// Describes the settings in three forms: low, high and step for a number, choices for offset_type,
// kind for invert_y. A step of 0 is passed on as it is and means two significant digits.
Json SetupJson() {
    Json settings = Json::array();
    // Counts on OffsetType being the last enum value; a setting added after it would be left out
    // here and in ParseChange.
    for (int i = 0; i <= static_cast<int>(TuneSetting::OffsetType); ++i) {
        const auto setting = static_cast<TuneSetting>(i);
        if (setting == TuneSetting::OffsetType) {
            settings.push_back({{"name", TuneSettingName(setting)}, {"choices", {"radial", "per_axis"}}});
            continue;
        }
        const SettingBounds bounds = BoundsOf(setting);
        settings.push_back({{"name", TuneSettingName(setting)},
                            {"low", bounds.low},
                            {"high", bounds.high},
                            {"step", bounds.step}});
    }
    // invert_y is not a TuneSetting, so the loop cannot supply it, and ParseChange has a branch of
    // its own for it.
    settings.push_back({{"name", "invert_y"}, {"kind", "bool"}});
    return {{"settings", settings}, {"rate", kLiveRate}};
}

// The change a request's body asks for; nothing, error saying why, when it
// is not one the tuner's table allows.
std::optional<SettingChange> ParseChange(const std::string& body, std::string& error) {
    // With false as the third argument a syntax error yields a discarded value instead of an
    // exception.
    const Json json = Json::parse(body, nullptr, false);
    if (json.is_discarded()) {
        error = "malformed JSON: send {\"name\": SETTING, \"value\": VALUE}";
        return std::nullopt;
    }
    // The order matters: json is const, and indexing a const object by a key it lacks is
    // undefined, so contains has to come before the lookup.
    if (!json.is_object() || !json.contains("name") || !json["name"].is_string() || !json.contains("value")) {
        error = "send {\"name\": SETTING, \"value\": VALUE}";
        return std::nullopt;
    }
    const std::string name = json["name"].get<std::string>();
    const Json& value = json["value"];
    SettingChange change;
    if (name == "invert_y") {
        if (!value.is_boolean()) {
            error = "invert_y takes true or false";
            return std::nullopt;
        }
        // Sets invertY and leaves the change's other fields at their defaults.
        change.invertY = value.get<bool>();
        return change;
    }
    for (int i = 0; i <= static_cast<int>(TuneSetting::OffsetType); ++i) {
        const auto setting = static_cast<TuneSetting>(i);
        if (name != TuneSettingName(setting)) continue;
        change.setting = setting;
        if (setting == TuneSetting::OffsetType) {
            // Anything but a string becomes empty text, which the test below refuses along with
            // unknown words.
            const std::string text = value.is_string() ? value.get<std::string>() : "";
            if (text != "radial" && text != "per_axis") {
                error = "offset_type takes \"radial\" or \"per_axis\"";
                return std::nullopt;
            }
            // The numbers SetSetting uses for offset_type: 0 is radial, 1 per axis.
            change.value = text == "per_axis" ? 1.0 : 0.0;
            return change;
        }
        // Tries the value on a throwaway stick, so the limits are the tuner's own and are not
        // repeated here. Only the verdict counts: 1.234 would be stored there as 1.23, but the
        // change carries 1.234 as sent.
        MouseStick scratch;
        if (!value.is_number() || !SetSetting(scratch, setting, value.get<double>())) {
            const SettingBounds bounds = BoundsOf(setting);
            // Json prints the limits in short form: "exponent takes a number from 0.1 to 4.0".
            error = name + " takes a number from " + Json(bounds.low).dump() + " to " + Json(bounds.high).dump();
            return std::nullopt;
        }
        change.value = value.get<double>();
        return change;
    }
    error = "no setting named '" + name + "'";
    return std::nullopt;
}

}  // namespace

UiServer::UiServer(PageSetup setup) : setup_(std::move(setup)) {}

UiServer::~UiServer() {
    // Set before the servers are stopped, so that a live view finds it at its next turn and ends
    // its stream instead of sending on.
    stopping_ = true;
    for (const auto& server : servers_) server->stop();
    // The handlers use this object's members, so the threads must have ended before those are
    // destroyed.
    for (std::thread& thread : threads_) thread.join();
}

// Meaningful after Start has succeeded, since port_ is settled there, above all when any free port
// was asked for.
std::string UiServer::Address() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + setup_.token;
}

bool UiServer::Start(int port, std::string& error) {
    // Both servers are built alike, handlers included, before either is bound. Each gets its own
    // thread pool, while the count of live views is shared by the two.
    auto make = [this] {
        auto server = std::make_unique<httplib::Server>();
        Route(*server);
        // httplib takes ownership of the pool and deletes it when listening ends.
        server->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
        // httplib answers a larger body with 413 by itself; the error handler in Route puts that
        // into words.
        server->set_payload_max_length(kMaxRequestBytes);
        server->set_write_timeout(kWriteTimeout);
        // An idle connection a browser keeps holds a thread, and padmap's exit, this long.
        server->set_keep_alive_timeout(kKeepAliveSeconds);
        return server;
    };
    std::unique_ptr<httplib::Server> v4 = make();
    // Port 0 lets the system choose and returns its choice, or -1. A fixed port only reports
    // success or failure, so it is turned into the same form: the port itself or -1.
    port_ = port == 0 ? v4->bind_to_any_port("127.0.0.1") : (v4->bind_to_port("127.0.0.1", port) ? port : -1);
    if (port_ <= 0) {
        error = "cannot serve the page on 127.0.0.1:" + std::to_string(port) +
                " (the port is taken? choose another with --ui PORT)";
        return false;
    }
    servers_.push_back(std::move(v4));
    // A system without IPv6, or with the port taken there, is served on IPv4 alone.
    std::unique_ptr<httplib::Server> v6 = make();
    v6->set_address_family(AF_INET6);
    // Uses the port IPv4 got, so that one port number serves both addresses. If it fails, v6 is
    // dropped at the end of this function and Start still succeeds.
    if (v6->bind_to_port("::1", port_)) servers_.push_back(std::move(v6));
    for (const auto& server : servers_) {
        // The sockets are bound by now, so the address can be handed out as soon as Start returns.
        // The thread keeps a plain pointer, so the server must stay in servers_ until the thread
        // is joined.
        threads_.emplace_back([server = server.get()] { server->listen_after_bind(); });
    }
    return true;
}

void UiServer::Route(httplib::Server& server) {
    // Sent with each response. The content policy limits the page to scripts, styles and
    // connections from its own address and rules out inline scripts, which matters when the page's
    // files are edited; the frame rules keep other pages from embedding it.
    server.set_default_headers({
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        // The token is in the page's address: no other site learns it.
        {"Referrer-Policy", "no-referrer"},
        {"Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'"},
    });

    // Every request passes here first; refusals end it.
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Built for each request because port_ is not yet known when Route runs: Start registers
        // the handlers first and binds afterwards.
        const std::vector<std::string> hosts = OwnHosts(port_);
        const std::string host = Lower(req.get_header_value("Host"));
        if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) {
            Refuse(res, 403, "refused: Host '" + req.get_header_value("Host") + "' is not this page's address (" +
                                 hosts[0] + ", " + hosts[1] + " or " + hosts[2] + ")");
            return httplib::Server::HandlerResponse::Handled;
        }
        // The type is written "struct Route" because inside the class the plain name means this
        // member function.
        const auto route = std::find_if(kApiRoutes.begin(), kApiRoutes.end(),
                                        [&](const struct Route& r) { return r.path == req.path; });
        const bool file = FileAt(req.path) != nullptr;
        if (route == kApiRoutes.end() && !file) {
            Refuse(res, 404, "no such page: " + req.path);
            return httplib::Server::HandlerResponse::Handled;
        }
        // The page's files are not in the table and accept GET alone.
        const std::string_view method = route == kApiRoutes.end() ? "GET" : route->method;
        // HEAD and OPTIONS end here too. A browser asks with OPTIONS before it sends JSON from
        // another site, and this 405 makes it give up the request.
        if (req.method != method) {
            res.set_header("Allow", std::string(method));
            Refuse(res, 405, "method " + req.method + " not allowed on " + req.path + " (use " + std::string(method) + ")");
            return httplib::Server::HandlerResponse::Handled;
        }
        // The compiled-in files need no token; the checks that follow are for API paths.
        if (route == kApiRoutes.end()) return httplib::Server::HandlerResponse::Unhandled;
        // A browser's EventSource cannot set headers, so a client reading the event stream that
        // way has to put the token in the query. When both are missing, given is empty and the
        // refusal says so.
        const std::string given =
            req.has_header(kTokenHeader) ? req.get_header_value(kTokenHeader) : req.get_param_value("token");
        if (!SameToken(given, setup_.token)) {
            Refuse(res, 403, given.empty() ? "refused: no token (open the address padmap printed)"
                                           : "refused: wrong token (open the address padmap printed)");
            return httplib::Server::HandlerResponse::Handled;
        }
        // Applies to every POST, also those whose handlers ignore the body, such as /api/save and
        // /api/record/stop: they too must be sent as application/json.
        if (req.method == "POST") {
            // Only the page itself changes settings: a browser names where a request comes from.
            if (req.has_header("Origin")) {
                const std::string origin = Lower(req.get_header_value("Origin"));
                if (std::none_of(hosts.begin(), hosts.end(), [&](const std::string& h) { return origin == "http://" + h; })) {
                    Refuse(res, 403, "refused: Origin '" + req.get_header_value("Origin") + "' is not this page");
                    return httplib::Server::HandlerResponse::Handled;
                }
            }
            // A form of another site cannot send JSON without asking first.
            if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
                // The test looks only at the beginning of the header, so "application/json;
                // charset=utf-8" is accepted.
                Refuse(res, 415, "send the request as application/json");
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        // Unhandled means that the gate has no objection and httplib goes on to the handler
        // registered for the path.
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // What httplib refuses itself (a body beyond the cap, a broken request) says why in words too.
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // A body is already there when Refuse wrote it, so that answer is left as it is.
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        const std::string why = res.status == 413 ? "refused: the request is larger than " +
                                                         std::to_string(kMaxRequestBytes) + " bytes"
                                                   : "refused: bad request (" + std::to_string(res.status) + ")";
        Refuse(res, res.status, why);
        return httplib::Server::HandlerResponse::Handled;
    }));

    for (const UiFile& file : UiFiles()) {
        // Captures a reference to the entry in the compiled-in list, not to something local to the
        // loop, so it stays valid after Route returns.
        auto serve = [&file](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(file.body), std::string(file.type));
        };
        server.Get(std::string(file.path), serve);
        if (file.path == "/index.html") server.Get("/", serve);
    }

    server.Get("/api/setup", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(SetupJson().dump(), "application/json");
    });

    server.Get("/api/curve", [this](const httplib::Request&, httplib::Response& res) {
        // One copy of the snapshot serves the whole answer, so the curve and the settings sent
        // with it belong together even if a change arrives meanwhile.
        const LiveSnapshot snapshot = setup_.board.Latest();
        if (!snapshot.mouse) {
            Refuse(res, 409, "profile " + snapshot.profile + " has no mouse stick");
            return;
        }
        Json points = Json::array();
        for (const ResponsePoint& point : ResponseCurve(*snapshot.mouse, setup_.compute, 61)) {
            // A point is [speed, first, steady], in that order, with no names, so a reader depends
            // on the positions.
            points.push_back({point.speed, point.first, point.steady});
        }
        res.set_content(Json{{"mouse", MouseJson(*snapshot.mouse)}, {"points", points}}.dump(), "application/json");
    });

    server.Get("/api/live", [this](const httplib::Request&, httplib::Response& res) {
        // Counts itself in first and compares the result, so checking for a place and taking it
        // are one step; a refused view gives its count back at once.
        if (++liveViews_ > kMaxLiveViews) {
            --liveViews_;
            Refuse(res, 503, "refused: " + std::to_string(kMaxLiveViews) + " live views are open already");
            return;
        }
        // Shared because httplib calls the provider again and again, and the time of the next
        // message has to outlive each call.
        auto next = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
        // httplib repeats the provider until it reports done or returns false. The last argument
        // runs when the stream ends, whichever way that happens, and gives the view's place back;
        // without it the places would run out.
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, next](std::size_t, httplib::DataSink& sink) {
                if (stopping_) {
                    sink.done();
                    return true;
                }
                // The first deadline is the moment the request came in, so the first snapshot goes
                // out without a wait.
                std::this_thread::sleep_until(*next);
                *next += std::chrono::microseconds(1000000 / kLiveRate);
                // A reader far behind (a suspended tab) skips what it missed.
                *next = std::max(*next, std::chrono::steady_clock::now());
                // An event in this format is a "data: " line closed by an empty line, hence the
                // two newlines.
                const std::string event = "data: " + SnapshotJson(setup_.board.Latest()) + "\n\n";
                // False when the client is gone or has not read within the write timeout, which
                // ends the stream.
                return sink.write(event.data(), event.size());
            },
            [this](bool) { --liveViews_; });
    });

    server.Post("/api/setting", [this](const httplib::Request& req, httplib::Response& res) {
        std::string error;
        const std::optional<SettingChange> change = ParseChange(req.body, error);
        if (!change) {
            Refuse(res, 400, "refused: " + error);
            return;
        }
        // Looked at before posting, so that a profile without a mouse stick gets a clear refusal
        // instead of a change with nothing to act on.
        const LiveSnapshot before = setup_.board.Latest();
        if (!before.mouse) {
            Refuse(res, 409, "refused: profile " + before.profile + " has no mouse stick");
            return;
        }
        setup_.board.Post(*change);
        // A timeout does not withdraw the change: it stays posted, and the loop may still take it
        // after this 503.
        if (!setup_.board.WaitApplied(kApplyWait)) {
            Refuse(res, 503, "padmap's loop has not taken the change yet");
            return;
        }
        // Read again so that the reply shows what the loop now holds rather than what was asked
        // for. The profile may have been switched in between, so the mouse stick can be missing
        // here.
        const LiveSnapshot after = setup_.board.Latest();
        res.set_content(Json{{"mouse", after.mouse ? MouseJson(*after.mouse) : Json(nullptr)}}.dump(),
                        "application/json");
    });

    server.Post("/api/profile", [this](const httplib::Request& req, httplib::Response& res) {
        const Json json = Json::parse(req.body, nullptr, false);
        const std::size_t count = setup_.board.Latest().profiles.size();
        // Each test protects the one after it. -1 parses as signed and 2.0 as a float, so neither
        // counts as unsigned, and the range is compared only for a whole number from 0 up.
        if (json.is_discarded() || !json.is_object() || !json.contains("index") || !json["index"].is_number_unsigned() ||
            json["index"].get<std::size_t>() >= count) {
            // With three profiles it says "N from 0 to 2". With none, count - 1 would wrap round
            // to a huge number, hence the 0.
            Refuse(res, 400, "refused: send {\"index\": N}, N from 0 to " + std::to_string(count == 0 ? 0 : count - 1) +
                                 " (the profiles in the command line's order)");
            return;
        }
        setup_.board.Post(ProfileSwitch{json["index"].get<std::size_t>()});
        if (!setup_.board.WaitApplied(kApplyWait)) {
            Refuse(res, 503, "padmap's loop has not taken the switch yet");
            return;
        }
        res.set_content(Json{{"profile", setup_.board.Latest().profile}}.dump(), "application/json");
    });

    server.Get("/api/profile-file", [this](const httplib::Request&, httplib::Response& res) {
        // The path comes from the snapshot, not from the request, so a client cannot name a file
        // to read.
        const std::string path = setup_.board.Latest().path;
        std::string loadedText;
        {
            // Held only while the text is copied, so that reading and checking the file below does
            // not hold up a save.
            const std::lock_guard lock(textsMutex_);
            const auto loaded = setup_.loadedTexts.find(path);
            if (loaded == setup_.loadedTexts.end()) {
                Refuse(res, 403, "refused: padmap shows only the profile files it was given");
                return;
            }
            loadedText = loaded->second;
        }
        // As on disk now: edited by hand since, it may no longer load (padmap keeps the profile it loaded).
        std::string error;
        std::optional<std::string> text;
        std::error_code failure;
        // When the size cannot be found out, the file is read all the same, and ReadTextFile then
        // says what is wrong.
        if (const std::uintmax_t size = std::filesystem::file_size(path, failure); !failure && size > kMaxProfileShown) {
            error = path + ": " + std::to_string(size) + " bytes, too large to be a profile";
        } else {
            text = ReadTextFile(path, error);
        }
        Json mistakes = Json::array();
        for (const ProfileMistake& mistake : text ? CheckProfileText(*text, path) : std::vector<ProfileMistake>{{0, error}}) {
            mistakes.push_back({{"line", mistake.line}, {"what", mistake.what}});
        }
        // A file that cannot be read has null as its text and counts as changed. Bytes that are
        // not UTF-8 are replaced, because dump would otherwise throw on them.
        res.set_content(Json{{"path", path},
                             {"text", text ? Json(*text) : Json(nullptr)},
                             {"mistakes", mistakes},
                             {"changedOnDisk", !text || *text != loadedText}}
                            .dump(-1, ' ', false, Json::error_handler_t::replace),
                        "application/json");
    });

    server.Post("/api/record/start", [this](const httplib::Request&, httplib::Response& res) {
        // Held until the loop has answered, so a start and a stop cannot overlap; another request
        // for this mutex may wait as long as kApplyWait.
        const std::lock_guard lock(recordMutex_);
        if (!recordingPath_.empty()) {
            Refuse(res, 409, "refused: a recording is running already (" + recordingPath_ + "); stop it first");
            return;
        }
        std::string path;
        std::string error;
        // Created before anything is posted, so a directory that cannot be written to is reported
        // here and the loop is not involved.
        RecordingFile file = CreateRecordingFile(setup_.recordDir, path, error);
        if (!file) {
            Refuse(res, 500, "cannot record: " + error);
            return;
        }
        // The open file passes to the loop by move; this side keeps just its path.
        setup_.board.Post(RecordStart{std::move(file), path});
        // Noted before the wait: after a timeout the start is still posted, and a later stop has
        // to find it.
        recordingPath_ = path;
        if (!setup_.board.WaitApplied(kApplyWait)) {
            Refuse(res, 503, "padmap's loop has not started the recording yet");
            return;
        }
        res.set_content(Json{{"recording", path}}.dump(-1, ' ', false, Json::error_handler_t::replace),
                        "application/json");
    });

    server.Post("/api/record/stop", [this](const httplib::Request&, httplib::Response& res) {
        const std::lock_guard lock(recordMutex_);
        if (recordingPath_.empty()) {
            Refuse(res, 409, "refused: no recording is running");
            return;
        }
        setup_.board.Post(RecordStop{});
        // Cleared even if the loop is slow to answer, since the stop is posted and a new recording
        // may be asked for.
        recordingPath_.clear();
        if (!setup_.board.WaitApplied(kApplyWait)) {
            Refuse(res, 503, "padmap's loop has not stopped the recording yet");
            return;
        }
        // Fetched after the loop has taken the stop; earlier it could still be the result of the
        // recording before.
        const std::shared_ptr<const RecordingResult> last = setup_.board.LastRecording();
        res.set_content(Json{{"last", last ? RecordingJson(*last) : Json(nullptr)}}.dump(
                            -1, ' ', false, Json::error_handler_t::replace),
                        "application/json");
    });

    server.Get("/api/recording", [this](const httplib::Request&, httplib::Response& res) {
        const std::shared_ptr<const RecordingResult> last = setup_.board.LastRecording();
        std::string running;
        {
            // Waits while a start or a stop is under way, so the path it copies is not one in the
            // middle of changing.
            const std::lock_guard lock(recordMutex_);
            running = recordingPath_;
        }
        res.set_content(Json{{"recording", running.empty() ? Json(nullptr) : Json(running)},
                             {"last", last ? RecordingJson(*last) : Json(nullptr)}}
                            .dump(-1, ' ', false, Json::error_handler_t::replace),
                        "application/json");
    });

    server.Post("/api/save", [this](const httplib::Request&, httplib::Response& res) {
        // Gives changes posted just before the save time to reach the snapshot that is written out
        // below.
        setup_.board.WaitApplied(kApplyWait);
        const LiveSnapshot snapshot = setup_.board.Latest();
        if (!snapshot.mouse) {
            Refuse(res, 409, "refused: profile " + snapshot.profile + " has no mouse stick");
            return;
        }
        if (snapshot.holdSet) {
            Refuse(res, 409, "refused: a hold set is in use, whose settings the page does not save; let go of its "
                             "input and save again (padmap prints its [[hold]] table at exit)");
            return;
        }
        // Held across the write, so two saves cannot both start from the same loaded text, and the
        // entry found stays valid until it is updated.
        const std::lock_guard lock(textsMutex_);
        const auto loaded = setup_.loadedTexts.find(snapshot.path);
        if (loaded == setup_.loadedTexts.end()) {
            Refuse(res, 403, "refused: padmap writes only the profile files it was given");
            return;
        }
        // Passes along the text as padmap last loaded or saved it, the basis for telling whether
        // the file has been changed by someone else.
        const SaveResult result = SaveMouseSettings(snapshot.path, loaded->second, *snapshot.mouse);
        switch (result.outcome) {
        case SaveOutcome::Saved:
            // The saved text becomes the new basis; without this, /api/profile-file would report
            // padmap's own save as a change on disk. An unchanged file needs no update and shares
            // only the reply.
            loaded->second = result.text;
            [[fallthrough]];
        case SaveOutcome::Unchanged:
            res.set_content(Json{{"message", result.message}}.dump(), "application/json");
            return;
        // 409 asks the user to settle a conflict with an edited file, while 500 below means that
        // the write itself did not succeed; in both cases the remembered text stays as it was.
        case SaveOutcome::ChangedOnDisk: Refuse(res, 409, "refused: " + result.message); return;
        case SaveOutcome::Failed: Refuse(res, 500, "not saved: " + result.message); return;
        }
    });
}

}  // namespace zav::padmap
