// What the code under test did through the scripted fake, in order, as
// short lines that tests compare with a table: "set 40 02", "get 42 00",
// "sleep 50", "flush", "read", "write".
#pragma once

#include <string>
#include <vector>

#include "tests/fakes/fake_hid_platform.h"
#include "tests/fakes/hex_bytes.h"

namespace zav::testing {

inline std::vector<std::string> Trace(const FakeHidPlatform& fake) {
    std::vector<std::string> trace;
    for (const FakeCall& call : fake.Calls()) {
        switch (call.op) {
        case FakeOp::SetFeature: trace.push_back("set " + Hex(call.bytes)); break;
        case FakeOp::GetFeature: trace.push_back("get " + Hex(call.bytes)); break;
        case FakeOp::Sleep: trace.push_back("sleep " + std::to_string(call.value)); break;
        case FakeOp::FlushQueue: trace.push_back("flush"); break;
        case FakeOp::StartRead: trace.push_back("read"); break;
        case FakeOp::StartWrite: trace.push_back("write"); break;
        default: break;
        }
    }
    return trace;
}

// The feature reports alone.
inline std::vector<std::string> FeatureTrace(const FakeHidPlatform& fake) {
    std::vector<std::string> trace;
    for (const FakeCall& call : fake.Calls()) {
        if (call.op == FakeOp::SetFeature) trace.push_back("set " + Hex(call.bytes));
        if (call.op == FakeOp::GetFeature) trace.push_back("get " + Hex(call.bytes));
    }
    return trace;
}

}  // namespace zav::testing
