// The library's exports against an adapter model behind the fake platform.
// The connection is process-wide: the rig rebuilds it on entry and leaves it
// idle and rebuilt on exit, so that a held adapter does not leak into the
// next test.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/connection.h"
#include "tests/fakes/fake_hid_platform.h"
#include "tests/fakes/hex_bytes.h"
#include "tests/fakes/model_device.h"
#include "zavcore.h"

namespace zav {

class ConnectionRig {
public:
    ConnectionRig() {
        ReloadConnectionForTesting();
        fake.ClearCalls();
    }
    ~ConnectionRig() {
        ZAVDisconnect();
        ReloadConnectionForTesting();
    }
    ConnectionRig(const ConnectionRig&) = delete;
    ConnectionRig& operator=(const ConnectionRig&) = delete;

    std::size_t AddAdapter() {
        return fake.AddInterface(testing::ModelAdapterInterface(u"adapter", device));
    }
    adapter::AdapterModel& Model() { return device->Model(); }

    testing::FakeHidPlatform fake;
    platform::ScopedHidPlatform scoped{fake};
    std::shared_ptr<testing::ModelDevice> device = std::make_shared<testing::ModelDevice>();
};

}  // namespace zav
