#!/usr/bin/env python3
"""A tracking side for padbridge, with Python's standard library alone: it
stores every line of standard input in the shared region that padbridge reads.

    my-motion-source | python3 tracker.py

Lines look like 1000,0,0,x,y; x and y drive the sticks.
"""
import signal
import sys
import time
from multiprocessing import shared_memory

NAME = "IPC_XFER_LIB_SHARED_MEMORY"
SIZE = 1024
READY, BUSY, TEXT = 0, 1, 16
MAX_TEXT = 1007
# padbridge takes a line on its next pass; half a second covers two passes
# even when a send in them runs into its time-outs.
LINGER_S = 0.5


def attach():
    # Create the region, or open the one that exists; never resize it.
    try:
        return shared_memory.SharedMemory(name=NAME, create=True, size=SIZE)
    except FileExistsError:
        return shared_memory.SharedMemory(name=NAME)


def store(region, line):
    text = line.encode("latin-1", "replace")[:MAX_TEXT] + b"\0"
    region.buf[BUSY] = 1
    region.buf[TEXT:TEXT + len(text)] = text
    region.buf[BUSY] = 0


def main():
    # SIGTERM leaves through the finally below, as Ctrl+C does.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(0))
    region = attach()
    store(region, "")  # what an earlier writer left is not ours to send
    region.buf[READY] = 1
    last_store = 0.0
    try:
        for line in sys.stdin:
            store(region, line.rstrip("\r\n"))
            last_store = time.monotonic()
    except KeyboardInterrupt:
        pass
    finally:
        # So that padbridge takes the last line.
        time.sleep(max(0.0, last_store + LINGER_S - time.monotonic()))
        region.buf[READY] = 0
        region.close()


if __name__ == "__main__":
    main()
