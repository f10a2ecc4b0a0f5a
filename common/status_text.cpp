/*
 * Turns a numeric status into the name of its constant and a sentence for the user, often with
 * what to do about it. It is a plain lookup that keeps no state between calls, and a code without
 * a case of its own still gets a text.
 */
#include "status_text.h"

#include "zavcore.h"

namespace zavping {

StatusText DescribeStatus(std::int32_t status) {
    switch (status) {
    case STATUS_OK: return {"STATUS_OK", "success"};
    case STATUS_NULL_STATE: return {"STATUS_NULL_STATE", "the program passed no controller state: a bug in the caller"};
    // An int8_t reaches down to -128 but up only to 127, so leaving -128 out makes the range
    // symmetric: full deflection is 127 from the centre either way.
    case STATUS_STICK_VALUE_INVALID:
        return {"STATUS_STICK_VALUE_INVALID", "a stick value was -128: keep every axis within -127..127"};
    case STATUS_BAD_STICK_ARGUMENTS:
        return {"STATUS_BAD_STICK_ARGUMENTS", "an output pointer, or a history pointer with smoothing on, is missing"};
    case STATUS_BAD_DEADZONE_TYPE:
        return {"STATUS_BAD_DEADZONE_TYPE", "the dead zone type must be 0 (radial) or 1 (per axis)"};
    case STATUS_ALREADY_CONNECTED:
        return {"STATUS_ALREADY_CONNECTED", "this process is already connected: disconnect first"};
    case STATUS_NOT_CONNECTED: return {"STATUS_NOT_CONNECTED", "connect before sending"};
    case STATUS_ADAPTER_NOT_FOUND:
        return {"STATUS_ADAPTER_NOT_FOUND",
                "no adapter found: is it plugged in? on Linux, is the udev rule installed? is another program holding it?"};
    case STATUS_ADAPTER_OPEN_FAILED:
        return {"STATUS_ADAPTER_OPEN_FAILED",
                "the adapter did not complete its open handshake: unplug it, plug it in again and retry"};
    case STATUS_ADAPTER_NOT_READY:
        return {"STATUS_ADAPTER_NOT_READY",
                "the adapter refused to enable its serial link: unplug it, plug it in again and retry"};
    case STATUS_ECHO_READ_FAILED:
        return {"STATUS_ECHO_READ_FAILED",
                "the adapter did not answer in time: check that the console end is connected and powered"};
    case STATUS_SEND_FAILED:
        return {"STATUS_SEND_FAILED", "the adapter stopped taking data: it may have been unplugged"};
    // Adjacent literals join into one string, so the space after the semicolon is what separates
    // the two hints.
    case STATUS_ECHO_MISMATCH:
        return {"STATUS_ECHO_MISMATCH",
                "the adapter sent back something other than the frame: check the cable to the console; "
                "another program may be talking to the adapter"};
    // The number itself is not part of the text, so a caller that wants to show which unknown code
    // came back has to print it too.
    default: return {"unknown status", "this library version does not know this code"};
    }
}

}  // namespace zavping
