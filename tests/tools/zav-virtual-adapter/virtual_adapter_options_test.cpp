// The virtual adapter's command line: its name and the echo delay flags.
#include "virtual_adapter_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zav::virtual_adapter {
namespace {

// The arguments are taken by value because argv needs writable characters. The pointers lead into
// these strings, which live until ParseOptions has returned.
std::optional<VirtualAdapterOptions> Parse(std::vector<std::string> args, std::string& error) {
    // The program name goes in before any pointer is taken, since an insertion can move the
    // strings and leave earlier pointers dangling.
    args.insert(args.begin(), "zav-virtual-adapter");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    return ParseOptions(static_cast<int>(argv.size()), argv.data(), error);
}

TEST(VirtualAdapterOptions, EchoDelay) {
    struct Case {
        std::vector<std::string> args;
        bool accepted;
        std::uint32_t delayMs;
        // No value means that the flag was absent, which differs from 0: "--delay-only 0" must
        // arrive as 0. The flag is accepted only together with a delay, in either order, and the
        // delay itself may be at most 60000.
        std::optional<std::uint32_t> only;
    };
    const Case cases[] = {
        {{"--echo-delay-ms", "400"}, true, 400, std::nullopt},
        {{"--echo-delay-ms", "400", "--delay-only", "1"}, true, 400, 1},
        {{"--delay-only", "0", "--echo-delay-ms", "60000"}, true, 60000, 0},
        {{"--echo-delay-ms", "60001"}, false, 0, std::nullopt},
        {{"--echo-delay-ms", "-5"}, false, 0, std::nullopt},
        {{"--echo-delay-ms"}, false, 0, std::nullopt},
        {{"--delay-only", "1"}, false, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::string error;
        const std::optional<VirtualAdapterOptions> options = Parse(c.args, error);
        // A mismatch ends the test here, so the options are read only when parsing succeeded.
        ASSERT_EQ(options.has_value(), c.accepted) << error;
        if (!options) {
            // A refusal must come with a message, whatever its cause.
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(options->model.echoDelayMs, c.delayMs);
        EXPECT_EQ(options->model.delayOnly, c.only);
    }
}

TEST(VirtualAdapterOptions, Name) {
    struct Case {
        std::vector<std::string> args;
        // An empty string is expected when the flag is absent, yet an empty name given on the
        // command line is refused. Names run up to 32 characters, and 33 is too long. Letters,
        // digits, '-' and '_' pass, while dots, slashes and spaces do not.
        std::optional<std::string> name;  // nothing: refused
    };
    const Case cases[] = {
        {{}, ""},
        {{"--name", "a"}, "a"},
        {{"--name", "player-2_b", "--quiet"}, "player-2_b"},
        {{"--frames-out", "f", "--name", "Z9"}, "Z9"},
        {{"--name", std::string(32, 'n')}, std::string(32, 'n')},
        {{"--name", std::string(33, 'n')}, std::nullopt},
        {{"--name", ""}, std::nullopt},
        {{"--name"}, std::nullopt},
        {{"--name", "--quiet"}, std::nullopt},
        {{"--name", "../b"}, std::nullopt},
        {{"--name", "a/b"}, std::nullopt},
        {{"--name", "a.b"}, std::nullopt},
        {{"--name", "a b"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::string error;
        const std::optional<VirtualAdapterOptions> options = Parse(c.args, error);
        ASSERT_EQ(options.has_value(), c.name.has_value()) << error;
        if (options) {
            EXPECT_EQ(options->name, *c.name);
        } else if (c.args.size() == 2) {
            // Only cases with two arguments carry a value to quote. For "--name --quiet" the
            // message must show '--quiet', because the word after the flag is taken as its value
            // and then refused; for an empty name it must show ''.
            EXPECT_NE(error.find("'" + c.args[1] + "'"), std::string::npos) << "the message names the bad name: " << error;
        }
    }
}

}  // namespace
}  // namespace zav::virtual_adapter
