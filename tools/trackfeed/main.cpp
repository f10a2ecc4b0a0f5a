#include "tools/trackfeed/trackfeed.h"

int main(int argc, char** argv) { return trackfeed::Run(argc, argv); }
