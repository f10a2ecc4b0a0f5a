#include "ui_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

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

#include "profile_loader.h"
#include "zavcore.h"

namespace zav::padmap {
namespace {

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

const std::string kProfileText =
    "# aiming\r\n"
    "[buttons]\r\n"
    "SPACE = 14\r\n"
    "[right_stick.mouse]\r\n"
    "sensitivity = 1.5   # quick\r\n"
    "\r\n"
    "# the rest as it was\r\n";

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The send loop's part: takes the page's changes into its mouse stick and
// its profile switches, and publishes what it would send, every millisecond.
// Its second profile is a file the server was not given.
class StandInLoop {
public:
    StandInLoop(LiveBoard& board, std::string path, MouseStick mouse) : board_(board), paths_{std::move(path), "other.toml"} {
        mouse_ = mouse;
        thread_ = std::thread([this] { Run(); });
    }
    ~StandInLoop() {
        stop_ = true;
        thread_.join();
    }
    MouseStick Mouse() {
        const std::lock_guard lock(mutex_);
        return mouse_;
    }
    std::uint64_t Taken() const { return taken_; }
    std::size_t Current() const { return current_; }
    void HoldSet(bool on) { holdSet_ = on; }

private:
    void Run() {
        std::int8_t x = 0;
        while (!stop_) {
            LiveSnapshot snapshot;
            {
                const std::lock_guard lock(mutex_);
                for (const PageRequest& request : board_.TakeRequests()) {
                    if (const auto* change = std::get_if<SettingChange>(&request)) {
                        ApplySettingChange(mouse_, *change);
                    } else {
                        current_ = std::get<ProfileSwitch>(request).index;
                    }
                    ++taken_;
                }
                snapshot.mouse = mouse_;
            }
            snapshot.profiles = {"aim", "other"};
            snapshot.profileIndex = current_;
            snapshot.profile = snapshot.profiles[current_];
            snapshot.path = paths_[current_];
            snapshot.status = STATUS_OK;
            snapshot.state.axis[2] = x;
            snapshot.state.digital[14] = 1;
            snapshot.holdSet = holdSet_;
            snapshot.changesTaken = taken_;
            board_.Publish(snapshot);
            x = static_cast<std::int8_t>((x + 1) % 100);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    LiveBoard& board_;
    std::vector<std::string> paths_;
    std::atomic<std::size_t> current_{0};
    std::atomic<bool> holdSet_{false};
    std::mutex mutex_;
    MouseStick mouse_;
    std::atomic<std::uint64_t> taken_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class UiServerTest : public testing::Test {
protected:
    void SetUp() override {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        dir_ = std::filesystem::path(runtime != nullptr ? runtime : std::filesystem::temp_directory_path().string()) /
               ("ui-server-test-" + std::to_string(testing::UnitTest::GetInstance()->random_seed()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "aim.toml").string();
        WriteFile(path_, kProfileText);
        std::string error;
        const std::optional<Profile> profile = LoadProfile(path_, error);
        ASSERT_TRUE(profile && profile->mouse) << error;
        loaded_ = *profile->mouse;
        loop_ = std::make_unique<StandInLoop>(board_, path_, loaded_);
        server_ = std::make_unique<UiServer>(PageSetup{board_, ZAVComputeStickValues, kToken, {{path_, kProfileText}}});
        ASSERT_TRUE(server_->Start(0, error)) << error;
        host_ = "127.0.0.1:" + std::to_string(server_->Port());
    }
    void TearDown() override {
        server_.reset();
        loop_.reset();
        std::filesystem::remove_all(dir_);
    }

    httplib::Client Client() const {
        httplib::Client client("127.0.0.1", server_->Port());
        client.set_read_timeout(std::chrono::seconds(10));
        return client;
    }

    httplib::Result Post(const std::string& path, const std::string& body) {
        return Client().Post(path.c_str(), {{"X-Padmap-Token", kToken}}, body, "application/json");
    }

    std::filesystem::path dir_;
    std::string path_;
    MouseStick loaded_;
    LiveBoard board_;
    std::unique_ptr<StandInLoop> loop_;
    std::unique_ptr<UiServer> server_;
    std::string host_;
};

struct RefusalCase {
    const char* what;
    const char* method;
    std::string path;
    httplib::Headers headers;  // "PORT" in a value stands for the server's port
    std::string body;
    const char* contentType;
    int status;
    const char* because;
};

std::string WithPort(std::string text, int port) {
    const std::size_t at = text.find("PORT");
    if (at != std::string::npos) text.replace(at, 4, std::to_string(port));
    return text;
}

// Each request is answered as listed, and none of them changes the mouse stick.
TEST_F(UiServerTest, AnswersOrRefusesEachRequestAsListed) {
    const httplib::Headers token = {{"X-Padmap-Token", kToken}};
    const std::string json = "application/json";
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
    };
    const int port = server_->Port();
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        httplib::Headers headers;
        for (const auto& [name, value] : c.headers) headers.emplace(name, WithPort(value, port));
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
        ASSERT_TRUE(client.send(request, response, error)) << httplib::to_string(error);
        EXPECT_EQ(response.status, c.status) << response.body;
        EXPECT_NE(response.body.find(WithPort(c.because, port)), std::string::npos) << response.body;
    }
    EXPECT_EQ(loop_->Mouse(), loaded_);
    EXPECT_EQ(loop_->Taken(), 0u);
    EXPECT_EQ(loop_->Current(), 0u);
}

TEST_F(UiServerTest, ProfileSwitchReachesTheLoopAndSaveWritesOnlyGivenFiles) {
    const httplib::Result result = Post("/api/profile", R"({"index":1})");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200) << result->body;
    EXPECT_NE(result->body.find("\"profile\":\"other\""), std::string::npos) << result->body;
    EXPECT_EQ(loop_->Current(), 1u);
    const httplib::Result save = Post("/api/save", "{}");
    ASSERT_TRUE(save);
    EXPECT_EQ(save->status, 403);
    EXPECT_NE(save->body.find("writes only the profile files it was given"), std::string::npos) << save->body;
    EXPECT_FALSE(std::filesystem::exists("other.toml"));
}

TEST_F(UiServerTest, AnswersOnTheIpv6LoopbackToo) {
    httplib::Client client("::1", server_->Port());
    const std::string host = "[::1]:" + std::to_string(server_->Port());
    const httplib::Result result = client.Get("/", {{"Host", host}});
    if (!result && result.error() == httplib::Error::Connection) GTEST_SKIP() << "no IPv6 loopback here";
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 200) << result->body;
}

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
    std::string pending;
    httplib::Client client = Client();
    const httplib::Result result =
        client.Get((std::string("/api/live?token=") + kToken).c_str(), [&](const char* data, std::size_t length) {
            pending.append(data, length);
            for (std::size_t end; (end = pending.find("\n\n")) != std::string::npos;) {
                events.push_back(pending.substr(0, end));
                pending.erase(0, end + 2);
            }
            return events.size() < 5;
        });
    ASSERT_EQ(events.size(), 5u);
    std::vector<long> sequences;
    for (const std::string& event : events) {
        ASSERT_EQ(event.rfind("data: {", 0), 0u) << event;
        EXPECT_NE(event.find("\"profile\":\"aim\""), std::string::npos) << event;
        EXPECT_NE(event.find("\"statusName\":\"STATUS_OK\""), std::string::npos) << event;
        EXPECT_NE(event.find("\"sensitivity\":1.5"), std::string::npos) << event;
        const std::size_t at = event.find("\"sequence\":");
        ASSERT_NE(at, std::string::npos);
        sequences.push_back(std::stol(event.substr(at + 11)));
    }
    // Each event is the newest snapshot: the loop publishes every millisecond, the view 40 times a second
    // (a loaded machine may hold the loop back for one event).
    for (std::size_t i = 1; i < sequences.size(); ++i) EXPECT_GE(sequences[i], sequences[i - 1]);
    EXPECT_GT(sequences.back(), sequences.front());
}

TEST_F(UiServerTest, ClientsThatNeverReadHoldUpNeitherTheLoopNorTheOtherRequests) {
    std::mutex mutex;
    std::condition_variable release;
    bool done = false;
    std::vector<std::thread> stalled;
    for (int i = 0; i < 10; ++i) {
        stalled.emplace_back([&] {
            httplib::Client client = Client();
            client.Get((std::string("/api/live?token=") + kToken).c_str(), [&](const char*, std::size_t) {
                std::unique_lock lock(mutex);
                release.wait(lock, [&] { return done; });
                return false;
            });
        });
    }
    // Let them open (two are refused: the server keeps to its live view count).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::uint64_t published = board_.Latest().sequence;
    const httplib::Result result = Post("/api/setting", R"({"name":"sensitivity","value":4})");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200) << result->body;
    EXPECT_EQ(loop_->Mouse().sensitivity, 4.0f);
    EXPECT_GT(board_.Latest().sequence, published);
    {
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
    EXPECT_EQ(saved,
              "# aiming\r\n"
              "[buttons]\r\n"
              "SPACE = 14\r\n"
              "[right_stick.mouse]\r\n"
              "sensitivity = 2.5   # quick\r\n"
              "offset_type = \"per_axis\"\r\n"
              "\r\n"
              "# the rest as it was\r\n");
    EXPECT_EQ(ReadFile(path_ + ".bak"), kProfileText);
    std::string error;
    const std::optional<Profile> reloaded = LoadProfile(path_, error);
    ASSERT_TRUE(reloaded) << error;
    EXPECT_EQ(reloaded->mouse, loop_->Mouse());

    // A second save starts from what the first wrote.
    ASSERT_EQ(Post("/api/setting", R"({"name":"sensitivity","value":3})")->status, 200);
    EXPECT_EQ(Post("/api/save", "{}")->status, 200);
    EXPECT_NE(ReadFile(path_).find("sensitivity = 3.0   # quick\r\n"), std::string::npos);
    EXPECT_EQ(ReadFile(path_ + ".bak"), saved);
}

TEST_F(UiServerTest, SaveRefusesWhileAHoldSetIsInUse) {
    ASSERT_EQ(Post("/api/setting", R"({"name":"sensitivity","value":2.5})")->status, 200);
    loop_->HoldSet(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!board_.Latest().holdSet && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(board_.Latest().holdSet);
    const httplib::Result result = Post("/api/save", "{}");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 409);
    EXPECT_NE(result->body.find("a hold set is in use"), std::string::npos) << result->body;
    EXPECT_EQ(ReadFile(path_), kProfileText);
}

TEST_F(UiServerTest, SaveRefusesAFileChangedOnDisk) {
    const std::string byHand = kProfileText + "# edited by hand\r\n";
    WriteFile(path_, byHand);
    ASSERT_EQ(Post("/api/setting", R"({"name":"sensitivity","value":2.5})")->status, 200);
    const httplib::Result result = Post("/api/save", "{}");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 409);
    EXPECT_NE(result->body.find("changed on disk since padmap loaded it"), std::string::npos) << result->body;
    EXPECT_EQ(ReadFile(path_), byHand);
    EXPECT_FALSE(std::filesystem::exists(path_ + ".bak"));
}

}  // namespace
}  // namespace zav::padmap
