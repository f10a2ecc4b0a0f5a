// What taking one queued input report without waiting gave. Every source of
// input reports answers in these terms: hidraw and virtual adapter devices,
// the wire to a virtual adapter, and the test fakes.
#pragma once

namespace zav::platform {

enum class ReportRead {
    Report,  // one report was taken
    Empty,   // none is queued (yet)
    Failed,  // the device is gone
};

}  // namespace zav::platform
