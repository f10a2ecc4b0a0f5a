/* Turns a few mouse-style movements into stick values with ZAVcore, and
 * shows that sending needs a connection first. Plain C: the header is C-clean. */
#include <stdio.h>

#include "zavcore.h"

int main(void) {
    static const float moves[][2] = {{3, 4}, {-3, -4}, {0, 10}, {40, -25}, {1000000, 0}};
    float historyX = 0, historyY = 0;
    int8_t x = 0, y = 0;
    size_t i;

    printf("movement          -> stick (exponent 1.5, sensitivity 0.5, dead zone 1)\n");
    for (i = 0; i < sizeof moves / sizeof moves[0]; ++i) {
        StickComputeArgs args = {0};
        int32_t status;
        args.deltaX = moves[i][0];
        args.deltaY = moves[i][1];
        args.deadZone = 1.0f;
        args.yScale = 1.0f;
        args.deadZoneType = DEADZONE_RADIAL;
        args.exponent = 1.5f;
        args.sensitivity = 0.5f;
        args.historyX = &historyX;
        args.historyY = &historyY;
        args.outX = &x;
        args.outY = &y;
        status = ZAVComputeStickValues(args);
        printf("(%9.0f, %4.0f) -> (%4d, %4d)  status %d\n", moves[i][0], moves[i][1], x, y, (int)status);
    }

    {
        Xbox360InputState state = {{0}, {0}};
        printf("ZAVSendXbox360Input before ZAVConnect: %d (106 = not connected)\n",
               (int)ZAVSendXbox360Input(&state));
    }
    return 0;
}
