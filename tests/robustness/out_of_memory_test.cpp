// Running out of memory while the Linux backend opens an adapter fails that
// open, as any other failure of it does: the connect reports no adapter
// instead of throwing through the export, and connects once memory is there
// again. The counting allocator replaces the global allocation functions,
// so this runs as a program of its own.
#include <gtest/gtest.h>

#include "tests/fakes/counting_allocator.h"
#include "tests/robustness/virtual_adapter_process.h"
#include "zavcore.h"

namespace zav {
namespace {

// The virtual adapter link's input queue: 63 reports of 64 bytes.
constexpr std::size_t kLinkQueueBytes = 63 * 64;

TEST(OutOfMemory, OpeningTheVirtualAdapterFailsTheConnectWithoutThrowing) {
    testing::PrivateRuntimeDirectory runtime;
    testing::VirtualAdapterProcess adapter(ZAV_VIRTUAL_ADAPTER_PROGRAM, {});
    ASSERT_TRUE(adapter.Listening());

    testing::RefuseAllocationsOfSize(kLinkQueueBytes);
    std::int32_t status = STATUS_OK;
    EXPECT_NO_THROW(status = ZAVConnect());
    testing::RefuseAllocationsOfSize(0);
    EXPECT_EQ(status, STATUS_ADAPTER_NOT_FOUND);

    EXPECT_EQ(ZAVConnect(), STATUS_OK);
    ZAVDisconnect();
}

}  // namespace
}  // namespace zav
