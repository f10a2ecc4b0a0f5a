/* ZAVcore: drives a USB controller adapter for an Xbox 360 console.
 *
 * Four exports: connect, send one controller state (confirmed by the
 * adapter's echo), disconnect, and a pure stick computation. Every call runs
 * on the caller's thread; connect, send and disconnect are to be called from
 * one thread at a time. */
#ifndef ZAVCORE_H
#define ZAVCORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#  if defined(ZAVCORE_BUILDING)
#    define ZAVCORE_API __declspec(dllexport)
#  else
#    define ZAVCORE_API __declspec(dllimport)
#  endif
#elif defined(ZAVCORE_BUILDING)
#  define ZAVCORE_API __attribute__((visibility("default")))
#else
#  define ZAVCORE_API
#endif

/* Status codes: 0 success, 101-106 misuse by the caller, 401-406 failure at
 * the adapter. zavcore_status.h gives each in words with what to do about it. */
enum {
    STATUS_OK = 0,                     /* success */
    STATUS_NULL_STATE = 101,           /* no controller state was passed */
    STATUS_STICK_VALUE_INVALID = 102,  /* a stick value was -128 */
    STATUS_BAD_STICK_ARGUMENTS = 103,  /* an output pointer, or a history pointer with smoothing on, is missing */
    STATUS_BAD_DEADZONE_TYPE = 104,    /* the dead zone type is neither 0 (radial) nor 1 (per axis) */
    STATUS_ALREADY_CONNECTED = 105,    /* this process is already connected */
    STATUS_NOT_CONNECTED = 106,        /* send before connect */
    STATUS_ADAPTER_NOT_FOUND = 401,    /* no adapter found, or another program holds it */
    STATUS_ADAPTER_OPEN_FAILED = 402,  /* the adapter did not complete its open handshake */
    STATUS_ADAPTER_NOT_READY = 403,    /* the adapter refused to enable its serial link */
    STATUS_ECHO_READ_FAILED = 404,     /* the adapter did not answer in time */
    STATUS_SEND_FAILED = 405,          /* the adapter stopped taking data */
    STATUS_ECHO_MISMATCH = 406         /* the adapter sent back something other than the frame */
};

/* deadZoneType of StickComputeArgs. */
enum {
    DEADZONE_RADIAL = 0,   /* offset added to the output length before smoothing */
    DEADZONE_PER_AXIS = 1  /* offset added to each nonzero component after smoothing; a component
                              with no movement returns to 0 once it has smoothed to below 0.5 */
};

/* One controller state. digital: 0 released, any other value pressed.
 * axis: -127..127; -128 is refused with STATUS_STICK_VALUE_INVALID. */
typedef struct Xbox360InputState {
    int32_t digital[17];
    int8_t axis[4];
} Xbox360InputState;

#ifdef __cplusplus
static_assert(sizeof(Xbox360InputState) == 72, "Xbox360InputState must be 72 bytes");
#else
_Static_assert(sizeof(Xbox360InputState) == 72, "Xbox360InputState must be 72 bytes");
#endif

/* Argument block of ZAVComputeStickValues, passed by value. */
typedef struct StickComputeArgs {
    float deltaX;
    float deltaY;
    float deadZone;
    float yScale;
    float deadZoneOffset;
    int32_t deadZoneType;
    float exponent;
    float sensitivity;
    float smoothness;
    /* Smoothing history: one pair per stick, starting at 0; a value that is
     * not finite is read as 0. */
    float* historyX;
    float* historyY;
    int8_t* outX;
    int8_t* outY;
} StickComputeArgs;

/* Fails with STATUS_ECHO_READ_FAILED when the adapter does not announce
 * itself within about a second. */
ZAVCORE_API int32_t ZAVConnect(void);
ZAVCORE_API void ZAVDisconnect(void);
/* Fails with STATUS_ECHO_READ_FAILED when no echo comes within 200 ms. A
 * failed send keeps the connection; the next send first discards whatever
 * the adapter sent late, so that it checks the echo of its own state. */
ZAVCORE_API int32_t ZAVSendXbox360Input(const Xbox360InputState* state);
ZAVCORE_API int32_t ZAVComputeStickValues(StickComputeArgs args);

#ifdef __cplusplus
}
#endif

#endif
