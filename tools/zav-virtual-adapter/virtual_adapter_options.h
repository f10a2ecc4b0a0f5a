// Command line of zav-virtual-adapter.
#pragma once

#include <optional>
#include <string>

#include "adapter/adapter_model.h"

namespace zav::virtual_adapter {

struct VirtualAdapterOptions {
    adapter::AdapterOptions model;
    std::string name;       // empty: the unnamed adapter
    std::string framesOut;  // empty: no frame file
    bool quiet = false;
    bool help = false;
};

// Parses argv; on a bad argument returns nothing and sets `error`.
std::optional<VirtualAdapterOptions> ParseOptions(int argc, char** argv, std::string& error);

const char* Usage();

}  // namespace zav::virtual_adapter
