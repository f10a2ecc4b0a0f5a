/*
 * Passes the command line on and returns the result as exit status.
 */
#include "apps/camtrack/camtrack.h"

int main(int argc, char** argv) { return zav::camtrack::Run(argc, argv); }
