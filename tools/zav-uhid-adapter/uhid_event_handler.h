// What the adapter says to the kernel about one event read from /dev/uhid:
// the reply that a report request waits for, then every input report the
// model has queued, each exactly as long as the descriptor declares (the
// kernel drops a shorter one).
#pragma once

#include <linux/uhid.h>

#include <vector>

#include "adapter/adapter_model.h"

namespace zav::uhid {

// Appends the events to write back, in order; `out` is not cleared.
void HandleUhidEvent(const uhid_event& event, adapter::AdapterModel& model, std::vector<uhid_event>& out);

// Appends one UHID_INPUT2 event per input report the model has queued.
void CollectInputReports(adapter::AdapterModel& model, std::vector<uhid_event>& out);

}  // namespace zav::uhid
