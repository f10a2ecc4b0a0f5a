// The built library loaded and unloaded as a program does it: an unload
// lets a connected adapter go (another program can then open it), and load,
// connect, send, unload cycles leave nothing behind.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/robustness/virtual_adapter_process.h"
#include "zavcore.h"

namespace {

// Loads the library at run time, calls its exports through pointers and closes it again, three
// cycles per test, while one virtual adapter process stays up throughout. LoadedLibrary ties the
// load to a scope, so leaving the scope is the unload. In the first test a separate zavping
// process tells from outside, by its exit status, whether the adapter is held or free.
constexpr const char* kLibrary = ZAVCORE_LIBRARY;
constexpr const char* kVirtualAdapter = ZAV_VIRTUAL_ADAPTER_PROGRAM;
constexpr const char* kZavping = ZAVPING_PROGRAM;

// The library while loaded, with the exports this test calls.
class LoadedLibrary {
public:
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
    // and not a later call.
    LoadedLibrary() : handle_(dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) return;
        connect = reinterpret_cast<decltype(connect)>(dlsym(handle_, "ZAVConnect"));
        disconnect = reinterpret_cast<decltype(disconnect)>(dlsym(handle_, "ZAVDisconnect"));
        send = reinterpret_cast<decltype(send)>(dlsym(handle_, "ZAVSendXbox360Input"));
    }
    ~LoadedLibrary() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    // The pointers start null, so this is false after a failed load as well as for a missing
    // export.
    bool Usable() const { return connect != nullptr && disconnect != nullptr && send != nullptr; }

    std::int32_t (*connect)() = nullptr;
    void (*disconnect)() = nullptr;
    std::int32_t (*send)(const Xbox360InputState*) = nullptr;

private:
    void* handle_;
};

class LibraryUnload : public ::testing::Test {
protected:
    // Must stay above adapter_: the process inherits the directory through its environment, and is
    // stopped before the directory is removed.
    zav::testing::PrivateRuntimeDirectory runtime_;
    zav::testing::VirtualAdapterProcess adapter_{kVirtualAdapter, {}};
};

TEST_F(LibraryUnload, LetsAConnectedAdapterGo) {
    ASSERT_TRUE(adapter_.Listening());
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        {
            LoadedLibrary library;
            ASSERT_TRUE(library.Usable()) << dlerror();
            ASSERT_EQ(library.connect(), STATUS_OK);
            const Xbox360InputState state{};
            EXPECT_EQ(library.send(&state), STATUS_OK);
            const zav::testing::ProgramResult held = zav::testing::RunProgram({kZavping, "-n", "1"});
            EXPECT_EQ(held.exitStatus, 1) << held.output;
        }
        // Nothing called disconnect, so only the end of the scope above can have let the adapter
        // go.
        const zav::testing::ProgramResult freed = zav::testing::RunProgram({kZavping, "-n", "5"});
        EXPECT_EQ(freed.exitStatus, 0) << "unloaded while connected, the adapter is free: " << freed.output;
    }
}

TEST_F(LibraryUnload, CyclesWithFailuresAndReconnects) {
    ASSERT_TRUE(adapter_.Listening());
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        LoadedLibrary library;
        ASSERT_TRUE(library.Usable()) << dlerror();
        Xbox360InputState refused{};
        // The same state is refused for two reasons: unconnected it yields STATUS_NOT_CONNECTED,
        // connected STATUS_STICK_VALUE_INVALID, so the connection is judged first.
        refused.axis[0] = -128;
        EXPECT_EQ(library.send(&refused), STATUS_NOT_CONNECTED);
        ASSERT_EQ(library.connect(), STATUS_OK);
        EXPECT_EQ(library.send(&refused), STATUS_STICK_VALUE_INVALID);
        EXPECT_EQ(library.send(nullptr), STATUS_NULL_STATE);
        EXPECT_EQ(library.connect(), STATUS_ALREADY_CONNECTED);
        library.disconnect();
        ASSERT_EQ(library.connect(), STATUS_OK);
        const Xbox360InputState state{};
        EXPECT_EQ(library.send(&state), STATUS_OK);
        library.disconnect();
    }
}

}  // namespace
