// trackfeed: the tracking side's writer of the shared region.
#pragma once

namespace trackfeed {

// The whole program: parses the arguments, writes the region, returns the
// exit status (0 done, 1 region unavailable, 2 bad arguments).
int Run(int argc, char** argv);

}  // namespace trackfeed
