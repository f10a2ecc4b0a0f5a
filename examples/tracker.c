/* A tracking side for padbridge in C: stores every line of standard input in
 * the shared region that padbridge reads.
 *
 *     cc -std=c11 -o tracker tracker.c
 *     my-motion-source | ./tracker
 *
 * Lines look like 1000,0,0,x,y; x and y drive the sticks. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { REGION_SIZE = 1024, READY = 0, BUSY = 1, TEXT = 16, MAX_TEXT = 1007 };
/* padbridge takes a line on its next pass; half a second covers two passes
 * even when a send in them runs into its time-outs. */
static const long LINGER_NS = 500000000L;
static const char *const REGION_NAME = "/IPC_XFER_LIB_SHARED_MEMORY";

static volatile sig_atomic_t stop_requested;

static void request_stop(int signal_number) {
    (void)signal_number;
    stop_requested = 1;
}

/* Each flag is one byte; release orders the stores before it ahead of it. */
static void store_flag(unsigned char *region, int offset, unsigned char value) {
    atomic_store_explicit((_Atomic unsigned char *)(region + offset), value, memory_order_release);
}

static void store_text(unsigned char *region, const char *text) {
    store_flag(region, BUSY, 1);
    atomic_thread_fence(memory_order_release); /* busy = 1 before any byte of text */
    memcpy(region + TEXT, text, strlen(text) + 1);
    store_flag(region, BUSY, 0);
}

/* Sleeps until LINGER_NS after `since`. */
static void linger_after(struct timespec since) {
    since.tv_nsec += LINGER_NS;
    if (since.tv_nsec >= 1000000000L) {
        since.tv_sec += 1;
        since.tv_nsec -= 1000000000L;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &since, NULL);
}

int main(void) {
    /* Create the region, or open the one that exists. */
    int fd = shm_open(REGION_NAME, O_RDWR | O_CREAT, 0600);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) {
        perror("tracker: shm_open");
        return 1;
    }
    /* Size a new region; never shrink one, since others map it. */
    if (status.st_size < REGION_SIZE && ftruncate(fd, REGION_SIZE) != 0) {
        perror("tracker: ftruncate");
        return 1;
    }
    unsigned char *region = mmap(NULL, REGION_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (region == MAP_FAILED) {
        perror("tracker: mmap");
        return 1;
    }

    /* Ctrl+C and SIGTERM end the loop, so that readyFlag is cleared. Without
     * SA_RESTART, a read that is waiting returns at once. */
    struct sigaction action = {0};
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, NULL);
    sigaction(SIGTERM, &action, NULL);

    /* An empty text first: what an earlier writer left is not ours to send. */
    store_text(region, "");
    store_flag(region, READY, 1);
    struct timespec last_store = {0, 0};
    char line[MAX_TEXT + 2];
    while (!stop_requested && fgets(line, sizeof line, stdin) != NULL) {
        if (strchr(line, '\n') == NULL) { /* too long: keep the start, drop the rest */
            int c;
            while ((c = getchar()) != EOF && c != '\n') {
            }
        }
        line[strcspn(line, "\r\n")] = '\0';
        line[MAX_TEXT] = '\0';
        store_text(region, line);
        clock_gettime(CLOCK_MONOTONIC, &last_store);
    }
    linger_after(last_store); /* so that padbridge takes the last line */
    store_flag(region, READY, 0);
    munmap(region, REGION_SIZE);
    return 0;
}
