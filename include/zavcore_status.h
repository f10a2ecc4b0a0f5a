/* ZAVcore's status codes in words: the constant's name, and what a user can
 * do about it. Header-only, so a program prints the same words as the
 * project's own tools without linking anything more than ZAVcore. */
#ifndef ZAVCORE_STATUS_H
#define ZAVCORE_STATUS_H

#include "zavcore.h"

/* The constant's name, or "unknown status" for a code this header does not know. */
static inline const char* ZAVStatusName(int32_t status) {
    switch (status) {
    case STATUS_OK: return "STATUS_OK";
    case STATUS_NULL_STATE: return "STATUS_NULL_STATE";
    case STATUS_STICK_VALUE_INVALID: return "STATUS_STICK_VALUE_INVALID";
    case STATUS_BAD_STICK_ARGUMENTS: return "STATUS_BAD_STICK_ARGUMENTS";
    case STATUS_BAD_DEADZONE_TYPE: return "STATUS_BAD_DEADZONE_TYPE";
    case STATUS_ALREADY_CONNECTED: return "STATUS_ALREADY_CONNECTED";
    case STATUS_NOT_CONNECTED: return "STATUS_NOT_CONNECTED";
    case STATUS_ADAPTER_NOT_FOUND: return "STATUS_ADAPTER_NOT_FOUND";
    case STATUS_ADAPTER_OPEN_FAILED: return "STATUS_ADAPTER_OPEN_FAILED";
    case STATUS_ADAPTER_NOT_READY: return "STATUS_ADAPTER_NOT_READY";
    case STATUS_ECHO_READ_FAILED: return "STATUS_ECHO_READ_FAILED";
    case STATUS_SEND_FAILED: return "STATUS_SEND_FAILED";
    case STATUS_ECHO_MISMATCH: return "STATUS_ECHO_MISMATCH";
    default: return "unknown status";
    }
}

/* What the status means to a user and what to do about it, in lower case. */
static inline const char* ZAVStatusAdvice(int32_t status) {
    switch (status) {
    case STATUS_OK: return "success";
    case STATUS_NULL_STATE: return "the program passed no controller state: a bug in the caller";
    case STATUS_STICK_VALUE_INVALID: return "a stick value was -128: keep every axis within -127..127";
    case STATUS_BAD_STICK_ARGUMENTS:
        return "an output pointer, or a history pointer with smoothing on, is missing";
    case STATUS_BAD_DEADZONE_TYPE: return "the dead zone type must be 0 (radial) or 1 (per axis)";
    case STATUS_ALREADY_CONNECTED: return "this process is already connected: disconnect first";
    case STATUS_NOT_CONNECTED: return "connect before sending";
    case STATUS_ADAPTER_NOT_FOUND:
        return "no adapter found: is it plugged in? on Linux, is the udev rule installed? "
               "is another program holding it?";
    case STATUS_ADAPTER_OPEN_FAILED:
        return "the adapter did not complete its open handshake: unplug it, plug it in again and retry";
    case STATUS_ADAPTER_NOT_READY:
        return "the adapter refused to enable its serial link: unplug it, plug it in again and retry";
    case STATUS_ECHO_READ_FAILED:
        return "the adapter did not answer in time: check that the console end is connected and powered";
    case STATUS_SEND_FAILED: return "the adapter stopped taking data: it may have been unplugged";
    case STATUS_ECHO_MISMATCH:
        return "the adapter sent back something other than the frame: check the cable to the console; "
               "another program may be talking to the adapter";
    default: return "this library version does not know this code";
    }
}

#endif
