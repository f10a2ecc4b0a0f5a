/* Built against an installed ZAVcore, as a user's program would be.
   "consumer connect" also connects to the adapter (the virtual one in the
   tests), sends a state with button 10 pressed, and disconnects. */
#include <stdio.h>
#include <string.h>

#include <zavcore.h>
#include <zavcore_status.h>

static int Connected(void) {
    Xbox360InputState state = {{0}, {0}};
    int32_t connect, send;

    state.digital[10] = 1;
    connect = ZAVConnect();
    send = ZAVSendXbox360Input(&state);
    ZAVDisconnect();
    printf("connect: %d; send with button 10 pressed: %d\n", (int)connect, (int)send);
    return connect == STATUS_OK && send == STATUS_OK;
}

int main(int argc, char** argv) {
    int8_t x = 0, y = 0;
    StickComputeArgs args = {0};
    Xbox360InputState state = {{0}, {0}};
    int32_t status, send;

    args.deltaX = 3.0f;
    args.deltaY = 4.0f;
    args.yScale = 1.0f;
    args.exponent = 2.0f;
    args.sensitivity = 1.0f;
    args.outX = &x;
    args.outY = &y;
    status = ZAVComputeStickValues(args);
    send = ZAVSendXbox360Input(&state);
    printf("stick (3, 4) squared: status %d -> (%d, %d); send before connect: %d %s: %s\n",
           (int)status, x, y, (int)send, ZAVStatusName(send), ZAVStatusAdvice(send));
    if (status != STATUS_OK || x != 15 || y != 20 || send != STATUS_NOT_CONNECTED ||
        strcmp(ZAVStatusName(send), "STATUS_NOT_CONNECTED") != 0 ||
        (argc > 1 && strcmp(argv[1], "connect") == 0 && !Connected())) {
        printf("consumer: FAILED\n");
        return 1;
    }
    printf("consumer: OK\n");
    return 0;
}
