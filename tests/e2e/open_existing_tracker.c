/* A tracker of the kind that expects the region to be there: it opens the
 * existing object without O_CREAT and maps 1024 bytes without sizing it, so
 * an object shorter than that ends it with SIGBUS at its first store.
 *   open_existing_tracker LINE   store LINE, hold it until standard input ends */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: open_existing_tracker LINE\n");
        return 2;
    }
    int fd = shm_open("/IPC_XFER_LIB_SHARED_MEMORY", O_RDWR, 0);
    if (fd < 0) {
        perror("open_existing_tracker: shm_open");
        return 1;
    }
    volatile unsigned char *region = mmap(NULL, 1024, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (region == MAP_FAILED) {
        perror("open_existing_tracker: mmap");
        return 1;
    }
    region[0] = 1;
    region[1] = 1;
    for (size_t i = 0; i <= strlen(argv[1]); ++i) {
        region[16 + i] = (unsigned char)argv[1][i];
    }
    region[1] = 0;
    while (getchar() != EOF) {
    }
    region[0] = 0;
    return 0;
}
