"""A tracking process that knows nothing of the channel's code: it reaches the
region only through open() and mmap() of its file under /dev/shm.

  foreign_peer.py write NAME TEXT   attach, store TEXT, print "open", detach
                                    when standard input ends
  foreign_peer.py map NAME          map it read-only, close the descriptor,
                                    print "mapped", unmap when input ends
"""
import mmap
import os
import sys

SIZE = 1024


def main():
    mode, name = sys.argv[1], sys.argv[2]
    path = "/dev/shm/" + name
    if mode == "write":
        fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o600)
        if os.fstat(fd).st_size < SIZE:
            os.ftruncate(fd, SIZE)
        region = mmap.mmap(fd, SIZE)
        os.close(fd)
        region[0] = 1
        region[1] = 1
        data = sys.argv[3].encode() + b"\0"
        region[16:16 + len(data)] = data
        region[1] = 0
        print("open", flush=True)
        sys.stdin.read()
        region[0] = 0
    else:
        fd = os.open(path, os.O_RDONLY)
        region = mmap.mmap(fd, SIZE, prot=mmap.PROT_READ)
        os.close(fd)
        print("mapped", flush=True)
        sys.stdin.read()
    region.close()


main()
