/*
 * Starts a real UiServer on the loopback and sends it HTTP requests, with a background thread in
 * the place of the program's send loop. A page's request goes through the server to the LiveBoard;
 * the thread takes it from there, applies it and publishes a snapshot, which the server's answers
 * and the live view draw on. Tests therefore check two ends: the HTTP answer, and what reached the
 * thread's mouse stick or the files on disk. The board is shared by server, thread and test, and
 * has to outlive the first two.
 */
#include "ui_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "event_log.h"
#include "profile_loader.h"
#include "zavcore.h"

namespace zav::padmap {
namespace {

using Json = nlohmann::json;

// The server is set up with this value, and requests meant to pass the token check carry it,
// either in the X-Padmap-Token header or as token= in the query.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

// Has what a save could easily lose: CRLF line ends, a comment behind a value, a blank line and a
// comment after the last setting. Several tests compare the file with it byte for byte, and the
// 1.5 is what the live view test looks for.
const std::string kProfileText =
    "# aiming\r\n"
    "[buttons]\r\n"
    "SPACE = 14\r\n"
    "[right_stick.mouse]\r\n"
    "sensitivity = 1.5   # quick\r\n"
    "\r\n"
    "# the rest as it was\r\n";

// Binary mode keeps \r\n as it is on every platform, so comparisons see the real line ends. A file
// that cannot be opened reads as an empty string, not as an error.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Replaces the whole file. The stream is a temporary, so it is flushed and closed when the
// statement ends, before a following request can read the file.
void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The send loop's part: takes the page's changes into its mouse stick, its
// profile switches and recordings, and publishes what it would send, every
// millisecond, with a mouse event each time (5 counts right) while a recording
// runs. Its second profile is a file the server was not given.
class StandInLoop {
public:
    StandInLoop(LiveBoard& board, std::string path, MouseStick mouse)
        // As if padmap had been running a minute: a recording's times still start at 0.
        : board_(board),
          paths_{std::move(path), "other.toml"},
          start_(Clock::now() - std::chrono::minutes(1)),
          recording_(start_) {
        mouse_ = mouse;
        // Started last, since Run() uses the other members from its first pass; a start in the
        // initializer list could read mouse_ before it is set.
        thread_ = std::thread([this] { Run(); });
    }
    // The flag goes up before the join, or the join would wait for ever. The thread sees it at the
    // start of its next pass, about a millisecond later.
    ~StandInLoop() {
        stop_ = true;
        thread_.join();
    }
    // Returns a copy made under the lock that Run() holds while it applies a batch of requests, so
    // a test never sees a half-applied change.
    MouseStick Mouse() {
        const std::lock_guard lock(mutex_);
        return mouse_;
    }
    // Counts requests of every kind, also those that leave the mouse stick alone, such as a
    // profile switch. A count of 0 thus shows that nothing got as far as the loop.
    std::uint64_t Taken() const { return taken_; }
    std::size_t Current() const { return current_; }
    // Only sets the flag; it shows on the board with a later snapshot, so a test has to wait for
    // that before relying on it.
    void HoldSet(bool on) { holdSet_ = on; }

private:
    // One pass takes the waiting requests, adds one mouse event, fills a snapshot, hands the frame
    // to the recording and publishes. Requests come first, so their effect is in the snapshot of
    // the same pass.
    void Run() {
        std::int8_t x = 0;
        while (!stop_) {
            LiveSnapshot snapshot;
            {
                // Held over the whole batch and the copy into the snapshot. The rest of the pass
                // needs no lock, as it uses atomics and members that only this thread touches once
                // it runs.
                const std::lock_guard lock(mutex_);
                // The reference is not const because a RecordStart is moved out of its request
                // below.
                for (PageRequest& request : board_.TakeRequests()) {
                    if (const auto* change = std::get_if<SettingChange>(&request)) {
                        ApplySettingChange(mouse_, *change);
                    } else if (const auto* to = std::get_if<ProfileSwitch>(&request)) {
                        current_ = to->index;
                    } else if (auto* start = std::get_if<RecordStart>(&request)) {
                        recording_.Start(std::move(*start), Clock::now());
                    } else {
                        // Takes whatever is none of the three kinds above, which here means a
                        // stop. What Stop() returns goes to the board, where it can still be asked
                        // for after the recording has ended.
                        board_.SetLastRecording(recording_.Stop(Clock::now()));
                    }
                    // Raised after the request is applied. A snapshot with a count of N therefore
                    // also shows what those N requests did, and a reader may wait on the count
                    // alone.
                    ++taken_;
                }
                snapshot.mouse = mouse_;
            }
            const Clock::time_point now = Clock::now();
            InputEvent event;
            // Counted from start_, which lies a minute back, so the first event is already at
            // about 60,000,000 microseconds. The recording test relies on this to tell the two
            // time bases apart.
            event.timeUs = std::chrono::duration_cast<std::chrono::microseconds>(now - start_).count();
            event.type = InputType::Relative;
            event.code = kRelX;
            event.value = 5;
            // Called on every pass, with no check here whether a recording is running.
            recording_.Add(event);
            snapshot.profiles = {"aim", "other"};
            snapshot.profileIndex = current_;
            // The index has to be 0 or 1, as there are two names and two paths. Only this thread
            // writes current_, so index, name and path in one snapshot belong together.
            snapshot.profile = snapshot.profiles[current_];
            snapshot.path = paths_[current_];
            snapshot.status = STATUS_OK;
            // Axis 2 is the right stick's x. In a recording's trace it is found at index 3 of a
            // row, because the time comes first.
            snapshot.state.axis[2] = x;
            snapshot.state.digital[14] = 1;
            snapshot.holdSet = holdSet_;
            snapshot.changesTaken = taken_;
            snapshot.recording = recording_.Path();
            // A name as a device may give it, not UTF-8.
            snapshot.sources = {{"zav test keyboard", true}, {"mouse \xff\xfe", false}};
            // Given the state before x moves on, so the recorded frame and the published snapshot
            // of a pass have the same x.
            recording_.Frame(now, snapshot.state);
            board_.Publish(snapshot);
            // Runs from 0 to 99 and then back to 0 (99 + 1 = 100, and 100 % 100 = 0), which stays
            // within an int8_t. The recording test checks the trace with the same modulo, so
            // change both together.
            x = static_cast<std::int8_t>((x + 1) % 100);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Not owned: the board must live until the destructor has joined the thread.
    LiveBoard& board_;
    // In the order of the names in snapshot.profiles, since one index picks from both.
    std::vector<std::string> paths_;
    // Written by the loop's thread and read by the test's without the mutex, hence atomic.
    std::atomic<std::size_t> current_{0};
    std::atomic<bool> holdSet_{false};
    // Guards mouse_, which has several fields and so cannot be read in one step.
    std::mutex mutex_;
    MouseStick mouse_;
    std::atomic<std::uint64_t> taken_{0};
    std::atomic<bool> stop_{false};
    // Must stay declared before recording_, which is constructed from it: members are initialized
    // in the order of their declaration.
    Clock::time_point start_;
    PageRecording recording_;
    std::thread thread_;
};

// Gives each test its own directory, profile file, board, loop and server, so no test sees the
// changes or recordings of another.
class UiServerTest : public testing::Test {
protected:
    // The order matters: the file has to exist before it is loaded, and the loop needs the loaded
    // mouse stick. The server comes last, so a loop is there to take its first request. A failed
    // assertion here keeps the test body from running.
    void SetUp() override {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        // The test's name is part of the directory's, so tests run as separate processes at the
        // same time do not share files.
        dir_ = std::filesystem::path(runtime != nullptr ? runtime : std::filesystem::temp_directory_path().string()) /
               ("ui-server-test-" + std::to_string(testing::UnitTest::GetInstance()->random_seed()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a broken-off run may have left. An old recording would shift the numbers in
        // the names of new ones, and an old .bak would fail the test that expects none.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "aim.toml").string();
        WriteFile(path_, kProfileText);
        std::string error;
        const std::optional<Profile> profile = LoadProfile(path_, error);
        // Both parts are needed: a profile can load without mouse settings, and the next line
        // dereferences them.
        ASSERT_TRUE(profile && profile->mouse) << error;
        // Kept as the reference for tests which check that nothing changed.
        loaded_ = *profile->mouse;
        loop_ = std::make_unique<StandInLoop>(board_, path_, loaded_);
        records_ = dir_ / "recordings";
        std::filesystem::create_directories(records_);
        StartServer();
    }
    // May be called again within a test: the assignment destroys the earlier server before the new
    // one is started. Only aim.toml is among the files given; the loop's second profile,
    // other.toml, is left out on purpose for the tests of refusals.
    void StartServer() {
        server_ = std::make_unique<UiServer>(
            PageSetup{board_, ZAVComputeStickValues, kToken, {{path_, kProfileText}}, records_.string()});
        std::string error;
        // Port 0 lets the system choose a free port, so runs side by side do not collide. The real
        // number is known only after the start, from Port().
        ASSERT_TRUE(server_->Start(0, error)) << error;
        host_ = "127.0.0.1:" + std::to_string(server_->Port());
    }
    // The server goes first, while there is still a loop to take a request in progress. Then the
    // loop's thread ends, and only then is the directory removed that a recording may be writing
    // to.
    void TearDown() override {
        server_.reset();
        loop_.reset();
        std::filesystem::remove_all(dir_);
    }

    // A new client for each call, so threads do not share a connection. The read timeout turns an
    // answer that never comes into a failed result after 10 seconds instead of a hanging test.
    httplib::Client Client() const {
        httplib::Client client("127.0.0.1", server_->Port());
        client.set_read_timeout(std::chrono::seconds(10));
        return client;
    }

    // Sends what the page would send: the token in its header and a JSON content type. The result
    // is empty if no HTTP answer came; a refusal is still a result, with its status.
    httplib::Result Post(const std::string& path, const std::string& body) {
        return Client().Post(path.c_str(), {{"X-Padmap-Token", kToken}}, body, "application/json");
    }

    std::filesystem::path dir_;
    std::filesystem::path records_;
    std::string path_;
    MouseStick loaded_;
    // Declared before loop_ and server_, and so destroyed after them, even if TearDown() did not
    // get to reset them.
    LiveBoard board_;
    std::unique_ptr<StandInLoop> loop_;
    std::unique_ptr<UiServer> server_;
    std::string host_;
};

// One request and the answer it must get; despite the name, some cases are answered with 200.
struct RefusalCase {
    const char* what;
    const char* method;
    std::string path;
    httplib::Headers headers;  // "PORT" in a value stands for the server's port
    std::string body;
    // An empty string sends the request with neither a body nor a Content-Type.
    const char* contentType;
    int status;
    // Text that must occur somewhere in the answer's body; "PORT" is filled in here as well.
    const char* because;
};

// The case table is written before the port is known. With port 40000, "evil.example:PORT" becomes
// "evil.example:40000". Only the first "PORT" is replaced, and text without one comes back
// unchanged.
std::string WithPort(std::string text, int port) {
    const std::size_t at = text.find("PORT");
    if (at != std::string::npos) text.replace(at, 4, std::to_string(port));
    return text;
}

// Each request is answered as listed, and none of them changes the mouse stick.
TEST_F(UiServerTest, AnswersOrRefusesEachRequestAsListed) {
    const httplib::Headers token = {{"X-Padmap-Token", kToken}};
    const std::string json = "application/json";
    // A case aimed at one check is otherwise acceptable where it can be: the change without a
    // token has a valid body, so the 403 can only come from the token. The cases expected to give
    // 200 are GETs that change nothing, which the checks after the loop rely on. The oversized
    // body is 65536 spaces against a limit of 16384 bytes.
    const std::vector<RefusalCase> cases = {
        {"the page", "GET", "/?token=x", {}, "", "", 200, "<!doctype html>"},
        {"its script", "GET", "/app.js", {}, "", "", 200, "EventSource"},
        {"a Host of another name (DNS rebinding)", "GET", "/", {{"Host", "evil.example:PORT"}}, "", "", 403,
         "Host 'evil.example:PORT' is not this page's address"},
        {"a Host with another port", "GET", "/", {{"Host", "127.0.0.1:1"}}, "", "", 403, "not this page's address"},
        {"localhost", "GET", "/", {{"Host", "localhost:PORT"}}, "", "", 200, "<!doctype html>"},
        {"IPv6 loopback", "GET", "/", {{"Host", "[::1]:PORT"}}, "", "", 200, "<!doctype html>"},
        {"a file not compiled in", "GET", "/../CMakeLists.txt", {}, "", "", 404, "no such page"},
        {"a file of the system", "GET", "/etc/passwd", {}, "", "", 404, "no such page"},
        {"setup without a token", "GET", "/api/setup", {}, "", "", 403, "no token"},
        {"setup with a wrong token", "GET", "/api/setup?token=0123", {}, "", "", 403, "wrong token"},
        {"setup with the token", "GET", std::string("/api/setup?token=") + kToken, {}, "", "", 200, "\"settings\""},
        {"live view with a wrong token", "GET", "/api/live?token=abc", {}, "", "", 403, "wrong token"},
        {"a change without a token", "POST", "/api/setting", {}, R"({"name":"sensitivity","value":2})", "application/json",
         403, "no token"},
        {"a change from another site", "POST", "/api/setting",
         {{"X-Padmap-Token", kToken}, {"Origin", "http://evil.example"}}, R"({"name":"sensitivity","value":2})",
         "application/json", 403, "Origin 'http://evil.example' is not this page"},
        {"a change from the page on another port", "POST", "/api/setting",
         {{"X-Padmap-Token", kToken}, {"Origin", "http://127.0.0.1:1"}}, R"({"name":"sensitivity","value":2})",
         "application/json", 403, "is not this page"},
        {"a change as a form", "POST", "/api/setting", token, "name=sensitivity&value=2",
         "application/x-www-form-urlencoded", 415, "application/json"},
        {"a save without a token", "POST", "/api/save", {}, "{}", "application/json", 403, "no token"},
        {"GET of a change", "GET", std::string("/api/setting?token=") + kToken, {}, "", "", 405,
         "method GET not allowed on /api/setting (use POST)"},
        {"POST to the page", "POST", "/", token, "{}", "application/json", 405, "method POST not allowed"},
        {"DELETE of the save", "DELETE", "/api/save", token, "", "", 405, "not allowed"},
        {"a body beyond the cap", "POST", "/api/setting", token, std::string(64 * 1024, ' '), "application/json", 413,
         "larger than 16384 bytes"},
        {"malformed JSON", "POST", "/api/setting", token, R"({"name":"sensitivity",)", "application/json", 400,
         "malformed JSON"},
        {"JSON but no object", "POST", "/api/setting", token, "[1, 2]", "application/json", 400, "send {"},
        {"no value", "POST", "/api/setting", token, R"({"name":"sensitivity"})", "application/json", 400, "send {"},
        {"an unknown setting", "POST", "/api/setting", token, R"({"name":"speed","value":2})", "application/json", 400,
         "no setting named 'speed'"},
        {"sensitivity above the tuner's range", "POST", "/api/setting", token, R"({"name":"sensitivity","value":100.01})",
         "application/json", 400, "sensitivity takes a number from 0.01 to 100"},
        {"a dead zone below 0", "POST", "/api/setting", token, R"({"name":"dead_zone","value":-1})", "application/json",
         400, "dead_zone takes a number from 0"},
        {"an exponent of 0", "POST", "/api/setting", token, R"({"name":"exponent","value":0})", "application/json", 400,
         "exponent takes a number from 0.1 to 4"},
        {"a huge number", "POST", "/api/setting", token, R"({"name":"offset","value":1e308})", "application/json", 400,
         "offset takes"},
        {"a number as text", "POST", "/api/setting", token, R"({"name":"sensitivity","value":"2"})", "application/json",
         400, "sensitivity takes"},
        {"an unknown offset type", "POST", "/api/setting", token, R"({"name":"offset_type","value":"square"})",
         "application/json", 400, "offset_type takes \"radial\" or \"per_axis\""},
        {"invert_y not a boolean", "POST", "/api/setting", token, R"({"name":"invert_y","value":1})", "application/json",
         400, "invert_y takes true or false"},
        {"a profile beyond the last", "POST", "/api/profile", token, R"({"index":2})", "application/json", 400,
         "N from 0 to 1"},
        {"a negative profile", "POST", "/api/profile", token, R"({"index":-1})", "application/json", 400, "N from 0 to 1"},
        {"a profile by name", "POST", "/api/profile", token, R"({"index":"other"})", "application/json", 400,
         "send {\"index\": N}"},
        {"the profile file without a token", "GET", "/api/profile-file", {}, "", "", 403, "no token"},
        {"the profile file with a wrong token", "GET", "/api/profile-file?token=abc", {}, "", "", 403, "wrong token"},
        {"the last recording without a token", "GET", "/api/recording", {}, "", "", 403, "no token"},
        {"a recording started without a token", "POST", "/api/record/start", {}, "{}", "application/json", 403,
         "no token"},
        {"a recording started from another site", "POST", "/api/record/start",
         {{"X-Padmap-Token", kToken}, {"Origin", "http://evil.example"}}, "{}", "application/json", 403,
         "is not this page"},
        {"a recording started by a form", "POST", "/api/record/start", token, "", "text/plain", 415,
         "application/json"},
        {"a recording stopped from another site", "POST", "/api/record/stop",
         {{"X-Padmap-Token", kToken}, {"Origin", "http://evil.example"}}, "{}", "application/json", 403,
         "is not this page"},
        {"GET of a recording's start", "GET", std::string("/api/record/start?token=") + kToken, {}, "", "", 405,
         "use POST"},
        {"a stop with none running", "POST", "/api/record/stop", token, "{}", "application/json", 409,
         "no recording is running"},
    };
    const int port = server_->Port();
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        httplib::Headers headers;
        for (const auto& [name, value] : c.headers) headers.emplace(name, WithPort(value, port));
        // Built by hand because the method comes from the table, DELETE among them.
        httplib::Request request;
        request.method = c.method;
        request.path = c.path;
        request.headers = headers;
        if (*c.contentType != '\0') {
            request.body = c.body;
            request.set_header("Content-Type", c.contentType);
        }
        httplib::Client client = Client();
        httplib::Response response;
        httplib::Error error = httplib::Error::Success;
        // Fails only if no HTTP answer arrived at all; a refusal such as 403 counts as sent, and
        // its status is checked below.
        ASSERT_TRUE(client.send(request, response, error)) << httplib::to_string(error);
        EXPECT_EQ(response.status, c.status) << response.body;
        EXPECT_NE(response.body.find(WithPort(c.because, port)), std::string::npos) << response.body;
    }
    // Checked once after all cases. The count is the strictest of these: it would also show a
    // request that reached the loop without altering the mouse stick.
    EXPECT_EQ(loop_->Mouse(), loaded_);
    EXPECT_EQ(loop_->Taken(), 0u);
    EXPECT_EQ(loop_->Current(), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(records_));
}

// Profile 1 is one the loop knows but the server has no file for, so switching to it works while
// saving it is refused.
TEST_F(UiServerTest, ProfileSwitchReachesTheLoopAndSaveWritesOnlyGivenFiles) {
    const httplib::Result result = Post("/api/profile", R"({"index":1})");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200) << result->body;
    EXPECT_NE(result->body.find("\"profile\":\"other\""), std::string::npos) << result->body;
    // Read without waiting: the answer to the switch comes only after the loop has taken it.
    EXPECT_EQ(loop_->Current(), 1u);
    const httplib::Result save = Post("/api/save", "{}");
    ASSERT_TRUE(save);
    EXPECT_EQ(save->status, 403);
    EXPECT_NE(save->body.find("writes only the profile files it was given"), std::string::npos) << save->body;
    // The path is relative, so a wrongly written file would turn up in the test's working
    // directory, not in dir_.
    EXPECT_FALSE(std::filesystem::exists("other.toml"));
}

TEST_F(UiServerTest, AnswersOnTheIpv6LoopbackToo) {
    // There are two reasons for not serving ::1: the machine has no IPv6 loopback, or the chosen
    // port was taken there. The probe tells them apart by binding any port on ::1; if even that
    // fails, the test is skipped.
    if (!server_->ServesIpv6()) {
        httplib::Server probe;
        probe.set_address_family(AF_INET6);
        if (probe.bind_to_any_port("::1") <= 0) GTEST_SKIP() << "no IPv6 loopback here";
        // Another program held the port on ::1 alone, so it was served on IPv4 only: not so on another port.
        StartServer();
        ASSERT_TRUE(server_->ServesIpv6());
    }
    httplib::Client client("::1", server_->Port());
    // The address stands in brackets in a Host header, to part its colons from the one before the
    // port, but bare in the client's constructor.
    const std::string host = "[::1]:" + std::to_string(server_->Port());
    const httplib::Result result = client.Get("/", {{"Host", host}});
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 200) << result->body;
}

// A change to send, and a function that turns the mouse stick as it was before into the one
// expected after it.
struct ChangeCase {
    std::string body;
    MouseStick (*expected)(MouseStick);
};

TEST_F(UiServerTest, EachSettingChangeReachesTheLoopsMouseStick) {
    const std::vector<ChangeCase> cases = {
        {R"({"name":"sensitivity","value":3.5})", [](MouseStick m) { m.sensitivity = 3.5f; return m; }},
        {R"({"name":"exponent","value":2.25})", [](MouseStick m) { m.exponent = 2.25f; return m; }},
        {R"({"name":"dead_zone","value":1.5})", [](MouseStick m) { m.deadZone = 1.5f; return m; }},
        {R"({"name":"offset","value":20})", [](MouseStick m) { m.offset = 20.0f; return m; }},
        {R"({"name":"smoothness","value":0.3})", [](MouseStick m) { m.smoothness = 0.3f; return m; }},
        {R"({"name":"y_scale","value":0.5})", [](MouseStick m) { m.yScale = 0.5f; return m; }},
        {R"({"name":"offset_type","value":"per_axis"})", [](MouseStick m) { m.offsetType = DEADZONE_PER_AXIS; return m; }},
        {R"({"name":"invert_y","value":true})", [](MouseStick m) { m.invertY = true; return m; }},
        // Kept to hundredths, as the tuning keys keep it.
        {R"({"name":"sensitivity","value":1.234})", [](MouseStick m) { m.sensitivity = 1.23f; return m; }},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.body);
        // Worked out from the loop's present state, as the changes add up: when the exponent is
        // set, sensitivity is still 3.5 from the case before. Comparing whole mouse sticks also
        // shows that no other field moved.
        const MouseStick expected = c.expected(loop_->Mouse());
        const httplib::Result result = Post("/api/setting", c.body);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200) << result->body;
        // The answer comes once the loop has taken the change.
        EXPECT_EQ(loop_->Mouse(), expected);
    }
}

TEST_F(UiServerTest, LiveViewDeliversTheLoopsSnapshots) {
    std::vector<std::string> events;
    // Holds the bytes after the last complete event. A chunk from the network may end within an
    // event or bring several at once.
    std::string pending;
    httplib::Client client = Client();
    const httplib::Result result =
        client.Get((std::string("/api/live?token=") + kToken).c_str(), [&](const char* data, std::size_t length) {
            pending.append(data, length);
            for (std::size_t end; (end = pending.find("\n\n")) != std::string::npos;) {
                events.push_back(pending.substr(0, end));
                // The 2 skips the blank line's two newlines, so the next event starts at its
                // "data:".
                pending.erase(0, end + 2);
            }
            // Returning false ends the stream, which would otherwise go on. The client reports
            // that as an error, so the test judges by the events it collected and not by the
            // result.
            return events.size() < 5;
        });
    ASSERT_EQ(events.size(), 5u);
    std::vector<long> sequences;
    for (const std::string& event : events) {
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        ASSERT_EQ(event.rfind("data: {", 0), 0u) << event;
        EXPECT_NE(event.find("\"profile\":\"aim\""), std::string::npos) << event;
        EXPECT_NE(event.find("\"statusName\":\"STATUS_OK\""), std::string::npos) << event;
        EXPECT_NE(event.find("\"sensitivity\":1.5"), std::string::npos) << event;
        // The bytes that are not UTF-8 come as U+FFFD, each.
        EXPECT_NE(event.find(R"("sources":[{"held":true,"name":"zav test keyboard"},{"held":false,"name":"mouse )"
                             "\xEF\xBF\xBD\xEF\xBF\xBD"
                             R"("}])"),
                  std::string::npos)
            << event;
        const std::size_t at = event.find("\"sequence\":");
        ASSERT_NE(at, std::string::npos);
        // 11 is the length of "sequence": with its quotes and colon; stol then reads up to the
        // first character that is no digit.
        sequences.push_back(std::stol(event.substr(at + 11)));
    }
    // Each event is the newest snapshot: the loop publishes every millisecond, the view 40 times a second
    // (a loaded machine may hold the loop back for one event).
    for (std::size_t i = 1; i < sequences.size(); ++i) EXPECT_GE(sequences[i], sequences[i - 1]);
    // Neighbouring events may show the same snapshot, but over all five the number must have
    // grown, or the view would be repeating an old one.
    EXPECT_GT(sequences.back(), sequences.front());
}

TEST_F(UiServerTest, ClientsThatNeverReadHoldUpNeitherTheLoopNorTheOtherRequests) {
    // These three are captured by reference in the threads, so they have to stay alive until the
    // joins at the end.
    std::mutex mutex;
    std::condition_variable release;
    bool done = false;
    std::vector<std::thread> stalled;
    for (int i = 0; i < 10; ++i) {
        stalled.emplace_back([&] {
            httplib::Client client = Client();
            client.Get((std::string("/api/live?token=") + kToken).c_str(), [&](const char*, std::size_t) {
                std::unique_lock lock(mutex);
                // While the receiver waits here, its client reads nothing more from the socket, so
                // what the server sends to it piles up.
                release.wait(lock, [&] { return done; });
                return false;
            });
        });
    }
    // Let them open (two are refused: the server keeps to its live view count).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Taken before the change is posted; a higher number afterwards shows that the loop kept
    // publishing with the stalled clients connected.
    const std::uint64_t published = board_.Latest().sequence;
    const httplib::Result result = Post("/api/setting", R"({"name":"sensitivity","value":4})");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200) << result->body;
    EXPECT_EQ(loop_->Mouse().sensitivity, 4.0f);
    EXPECT_GT(board_.Latest().sequence, published);
    {
        // Set under the lock, so that no thread can check the flag, find it false and then miss
        // the notification before it starts to wait.
        const std::lock_guard lock(mutex);
        done = true;
    }
    release.notify_all();
    for (std::thread& thread : stalled) thread.join();
}

TEST_F(UiServerTest, SaveWritesTheChangedValueKeepsTheRestAndABackup) {
    ASSERT_EQ(Post("/api/setting", R"({"name":"sensitivity","value":2.5})")->status, 200);
    ASSERT_EQ(Post("/api/setting", R"({"name":"offset_type","value":"per_axis"})")->status, 200);
    const httplib::Result result = Post("/api/save", "{}");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200) << result->body;
    EXPECT_NE(result->body.find("saved to"), std::string::npos) << result->body;
    const std::string saved = ReadFile(path_);
    // Compared whole. The new number replaces the old one in place with its comment kept, the
    // setting that was absent goes to the end of its section, before the blank line, and the added
    // line ends in CRLF like the others.
    EXPECT_EQ(saved,
              "# aiming\r\n"
              "[buttons]\r\n"
              "SPACE = 14\r\n"
              "[right_stick.mouse]\r\n"
              "sensitivity = 2.5   # quick\r\n"
              "offset_type = \"per_axis\"\r\n"
              "\r\n"
              "# the rest as it was\r\n");
    // The backup holds the text as it was before this save.
    EXPECT_EQ(ReadFile(path_ + ".bak"), kProfileText);
    std::string error;
    const std::optional<Profile> reloaded = LoadProfile(path_, error);
    ASSERT_TRUE(reloaded) << error;
    // Closes the circle: loading the saved file must give exactly the values the loop is using.
    EXPECT_EQ(reloaded->mouse, loop_->Mouse());

    // A second save starts from what the first wrote.
    ASSERT_EQ(Post("/api/setting", R"({"name":"sensitivity","value":3})")->status, 200);
    EXPECT_EQ(Post("/api/save", "{}")->status, 200);
    // 3 was sent, and 3.0 is written: the value stays a float in TOML.
    EXPECT_NE(ReadFile(path_).find("sensitivity = 3.0   # quick\r\n"), std::string::npos);
    // Each save replaces the backup, so it now holds the result of the first save and no longer
    // the original text.
    EXPECT_EQ(ReadFile(path_ + ".bak"), saved);
}

TEST_F(UiServerTest, SaveRefusesWhileAHoldSetIsInUse) {
    ASSERT_EQ(Post("/api/setting", R"({"name":"sensitivity","value":2.5})")->status, 200);
    loop_->HoldSet(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The flag reaches the board only with the next snapshot, and a save sent earlier could go
    // through. The deadline ends the wait if no such snapshot comes.
    while (!board_.Latest().holdSet && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(board_.Latest().holdSet);
    const httplib::Result result = Post("/api/save", "{}");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 409);
    EXPECT_NE(result->body.find("a hold set is in use"), std::string::npos) << result->body;
    // The refusal has to come before anything is written, although there is a changed value to
    // save.
    EXPECT_EQ(ReadFile(path_), kProfileText);
}

TEST_F(UiServerTest, SaveRefusesAFileChangedOnDisk) {
    // Adds a comment only, so the settings still load the same: a difference in the text alone
    // must be enough for the refusal.
    const std::string byHand = kProfileText + "# edited by hand\r\n";
    WriteFile(path_, byHand);
    ASSERT_EQ(Post("/api/setting", R"({"name":"sensitivity","value":2.5})")->status, 200);
    const httplib::Result result = Post("/api/save", "{}");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 409);
    EXPECT_NE(result->body.find("changed on disk since padmap loaded it"), std::string::npos) << result->body;
    EXPECT_EQ(ReadFile(path_), byHand);
    // No backup either: the check comes before the first write.
    EXPECT_FALSE(std::filesystem::exists(path_ + ".bak"));
}

// Takes the client by value, so a temporary can be passed to its non-const Get(). On failure it
// records the path and the answer, and returns a JSON null for the caller to notice, since a
// function with a return value cannot use ASSERT.
Json GetJson(httplib::Client client, const std::string& path) {
    const httplib::Result result = client.Get(path.c_str(), {{"X-Padmap-Token", kToken}});
    if (!result || result->status != 200) {
        ADD_FAILURE() << path << ": " << (result ? result->body : httplib::to_string(result.error()));
        return nullptr;
    }
    return Json::parse(result->body);
}

// One state of the file on disk, and what the server must say about it.
struct ProfileFileCase {
    const char* what;
    std::optional<std::string> onDisk;  // none: the file removed
    bool changed;
    std::vector<std::pair<std::uint32_t, std::string>> mistakes;  // line, part of what is wrong
};

// The active profile's file as on disk, with what --check finds in it at its lines.
TEST_F(UiServerTest, ProfileFileShowsTheTextOnDiskWithItsMistakesAtTheirLines) {
    const std::vector<ProfileFileCase> cases = {
        {"as loaded", kProfileText, false, {}},
        {"edited by hand, still good", kProfileText + "exponent = 2\r\n", true, {}},
        {"a misspelt setting and a value out of range",
         "[buttons]\nSPACE = 14\n[right_stick.mouse]\nsensitivty = 1.5\nexponent = -1\n", true,
         {{4, "unknown setting 'sensitivty' in [right_stick.mouse]"}, {5, "exponent must be greater than 0"}}},
        {"broken TOML", "[buttons]\nSPACE = \n", true, {{2, "expected value"}}},
        {"the file removed", std::nullopt, true, {{0, "cannot be read"}}},
    };
    // The cases share one path; each replaces the whole file, and the case that removes it comes
    // last.
    for (const ProfileFileCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.onDisk) {
            WriteFile(path_, *c.onDisk);
        } else {
            std::filesystem::remove(path_);
        }
        const Json file = GetJson(Client(), "/api/profile-file");
        ASSERT_TRUE(file.is_object());
        EXPECT_EQ(file["path"], path_);
        // A missing file gives null as its text, which keeps it apart from an empty file.
        EXPECT_EQ(file["text"], c.onDisk ? Json(*c.onDisk) : Json(nullptr));
        EXPECT_EQ(file["changedOnDisk"], c.changed);
        // An exact count, so an extra mistake fails too. It is an ASSERT because the loop below
        // reads the answer's list by the indexes of the expected one.
        ASSERT_EQ(file["mistakes"].size(), c.mistakes.size()) << file["mistakes"].dump();
        for (std::size_t i = 0; i < c.mistakes.size(); ++i) {
            const Json& mistake = file["mistakes"][i];
            EXPECT_EQ(mistake["line"], c.mistakes[i].first) << mistake.dump();
            EXPECT_NE(mistake["what"].get<std::string>().find(c.mistakes[i].second), std::string::npos)
                << mistake.dump();
            // A mistake at a line has the line apart; its words do not repeat the file's name.
            if (c.mistakes[i].first > 0) {
                EXPECT_EQ(mistake["what"].get<std::string>().find(path_ + ":"), std::string::npos) << mistake.dump();
            }
        }
    }
    // The mapper keeps what it loaded: nothing of the edits reached it.
    EXPECT_EQ(loop_->Mouse(), loaded_);
}

// The token is right here, so the 403 is about the file: the active profile's path is not among
// those given to the server.
TEST_F(UiServerTest, ProfileFileOfAProfileNotGivenIsRefused) {
    ASSERT_EQ(Post("/api/profile", R"({"index":1})")->status, 200);
    const httplib::Result result = Client().Get("/api/profile-file", {{"X-Padmap-Token", kToken}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 403);
    EXPECT_NE(result->body.find("only the profile files it was given"), std::string::npos) << result->body;
}

TEST_F(UiServerTest, RecordingStartsStopsAndKeepsItsFileAndStickTrace) {
    // A file of that name already there is left alone: the recording takes the next.
    WriteFile(records_ / "padmap-recording-1.txt", "mine\n");
    const httplib::Result started = Post("/api/record/start", "{}");
    ASSERT_TRUE(started);
    ASSERT_EQ(started->status, 200) << started->body;
    const std::string path = (records_ / "padmap-recording-2.txt").string();
    EXPECT_EQ(Json::parse(started->body)["recording"], path);
    EXPECT_EQ(GetJson(Client(), "/api/recording")["recording"], path);

    // Only one recording runs at a time. The refusal names the one that is running, and the checks
    // further down show that it goes on unharmed.
    const httplib::Result again = Post("/api/record/start", "{}");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 409);
    EXPECT_NE(again->body.find("a recording is running already (" + path + ")"), std::string::npos) << again->body;
    // The live view says so too.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (board_.Latest().recording.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(board_.Latest().recording, path);

    // Gives the 0.1 seconds demanded below and time for up to about 100 frames. The checks ask for
    // just 10, as a loaded machine may run the loop much slower.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const httplib::Result stopped = Post("/api/record/stop", "{}");
    ASSERT_TRUE(stopped);
    ASSERT_EQ(stopped->status, 200) << stopped->body;
    const Json last = Json::parse(stopped->body)["last"];
    EXPECT_EQ(last["path"], path);
    EXPECT_EQ(last["error"], nullptr);
    EXPECT_GE(last["seconds"].get<double>(), 0.1);

    // The trace: the stand-in's right stick x counting up a step each frame, over the recording's time.
    const Json& trace = last["trace"];
    ASSERT_GE(trace.size(), 10u) << last.dump();
    for (std::size_t i = 1; i < trace.size(); ++i) {
        // Times must grow strictly, so no frame is recorded twice.
        EXPECT_GT(trace[i][0].get<double>(), trace[i - 1][0].get<double>());
        // Each row must be exactly one step on from the last, with 99 followed by 0, so a dropped
        // frame would show as a gap.
        EXPECT_EQ(trace[i][3].get<int>(), (trace[i - 1][3].get<int>() + 1) % 100) << trace.dump();
    }
    // Trace times are in milliseconds and the length is in seconds, hence the factor of 1000.
    EXPECT_LE(trace.back()[0].get<double>(), last["seconds"].get<double>() * 1000);

    // The file replays: its times count from the start of the recording, not of padmap.
    std::string error;
    const std::optional<EventLog> log = LoadEventLog(path, error);
    ASSERT_TRUE(log) << error;
    ASSERT_TRUE(log->endUs);
    EXPECT_EQ(log->events.size(), last["events"].get<std::size_t>());
    ASSERT_GE(log->events.size(), 10u);
    // 50000 microseconds leave the loop 50 ms for its first event. A time left on the loop's own
    // base would be 60,000,000 or more.
    EXPECT_LT(log->events.front().timeUs, 50000);
    EXPECT_EQ(log->events.front().code, kRelX);
    EXPECT_EQ(log->events.front().value, 5);
    // The end time in the file and the length in the answer describe the same stop and may differ
    // by a millisecond at most.
    EXPECT_NEAR(static_cast<double>(*log->endUs) / 1e6, last["seconds"].get<double>(), 0.001);
    EXPECT_EQ(ReadFile(records_ / "padmap-recording-1.txt"), "mine\n");

    const httplib::Result stopAgain = Post("/api/record/stop", "{}");
    ASSERT_TRUE(stopAgain);
    EXPECT_EQ(stopAgain->status, 409);
    const Json after = GetJson(Client(), "/api/recording");
    // The running recording is gone, but the last one can still be asked for, as a page opened
    // later would need.
    EXPECT_EQ(after["recording"], nullptr);
    EXPECT_EQ(after["last"]["path"], path);

    // The next one takes a new name.
    const httplib::Result next = Post("/api/record/start", "{}");
    ASSERT_TRUE(next);
    // Numbers 1 and 2 both exist by now, so the next free one is 3.
    EXPECT_EQ(Json::parse(next->body)["recording"], (records_ / "padmap-recording-3.txt").string());
    EXPECT_EQ(Post("/api/record/stop", "{}")->status, 200);
}

TEST_F(UiServerTest, RecordingWhereNoFileCanBeMadeIsRefusedAndStartsNothing) {
    // With the directory gone, the file cannot be created, however many numbers are tried.
    std::filesystem::remove_all(records_);
    const httplib::Result result = Post("/api/record/start", "{}");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 500);
    EXPECT_NE(result->body.find("cannot record: " + (records_ / "padmap-recording-1.txt").string()),
              std::string::npos)
        << result->body;
    // The file is tried before the loop hears of the recording, so a failure leaves nothing to
    // undo, and the stop below finds none running.
    EXPECT_EQ(loop_->Taken(), 0u);
    EXPECT_EQ(Post("/api/record/stop", "{}")->status, 409);
}

}  // namespace
}  // namespace zav::padmap
