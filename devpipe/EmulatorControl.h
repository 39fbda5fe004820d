/*
 * Control of the emulated keyboard inside libDevPipe, for tests and tools.
 *
 * These calls are exported beside the twelve operations of DevPipe.h. They act on the
 * keyboard emulator that Init starts when DEVPIPE_EMULATE names a state file; with the
 * hidapi backend (or before Init) every call returns DEVPIPE_ERROR_NOT_EMULATED and does
 * nothing. All calls are thread-safe and never block on the keyboard, except where noted.
 *
 * Unless stated otherwise a call returns 1 on success or a negative DEVPIPE_ERROR_* of
 * DevPipe.h.
 */
#ifndef TESSELIX_DEVPIPE_EMULATOR_CONTROL_H
#define TESSELIX_DEVPIPE_EMULATOR_CONTROL_H

#include "abi/DevPipe.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DEVPIPE_ERROR_NOT_EMULATED (-20)

/* ---- Plug and unplug ------------------------------------------------------------------- */

/* DevPipeEmuSetAttached(attached): plugs the emulated keyboard in (1) or pulls it out (0).
 * A change is reported to every standing read as DEVPIPE_NOTIFY_DEVICES_CHANGED with the
 * new count, and an unplug saves the state file. Frames sent while unplugged are refused
 * (DEVPIPE_ERROR_NO_DEVICE); answers still pending are lost. The keyboard starts attached
 * unless DEVPIPE_EMULATE_DETACHED=1 is set when Init runs. */
DEVPIPE_API int DevPipeEmuSetAttached(int attached);

/* ---- Notices ----------------------------------------------------------------------------- */

/* DevPipeEmuSendNotice(usage): the keyboard sends the consumer report with `usage` (e.g.
 * DEVPIPE_NOTICE_BANK_SWITCH). Returns 1, or DEVPIPE_ERROR_NO_DEVICE while unplugged. A bank
 * switch notice also flips the keyboard's own current bank. */
DEVPIPE_API int DevPipeEmuSendNotice(uint16_t usage);

/* ---- Timing and faults ------------------------------------------------------------------- */

/* DevPipeEmuSetLatency(microseconds): time between receiving a frame and answering it
 * (0 to 10 s; 0 at start, or DEVPIPE_EMULATE_LATENCY_US when Init runs). */
DEVPIPE_API int DevPipeEmuSetLatency(int microseconds);

/* Fault kinds. Each acts on one control frame that the keyboard receives. */
#define DEVPIPE_EMU_FAULT_NONE 0
#define DEVPIPE_EMU_FAULT_DROP 1    /* no answer; the frame is not acted on */
#define DEVPIPE_EMU_FAULT_DELAY 2   /* acted on; answered `parameter` ms later than usual */
#define DEVPIPE_EMU_FAULT_CORRUPT 3 /* acted on; answer bytes 8..63 XOR 0x5A, stale checksum */
#define DEVPIPE_EMU_FAULT_ECHO_OTHER                                                               \
    4                                  /* acted on; answer carries command `parameter` (or         \
                                          the request's command + 1 when 0) */
#define DEVPIPE_EMU_FAULT_STATUS_254 5 /* refused busy: status 254, memory untouched */
#define DEVPIPE_EMU_FAULT_STATUS_255 6 /* refused: status 255, memory untouched */
#define DEVPIPE_EMU_FAULT_UNPLUG 7     /* the keyboard leaves on receiving it; no answer */

/* DevPipeEmuInjectFault(kind, skip, count, parameter): the next `skip` control frames are
 * handled normally, the `count` frames after them get fault `kind`; then the keyboard is
 * well again. A new call replaces the previous fault; kind DEVPIPE_EMU_FAULT_NONE clears
 * it. Returns 1, or DEVPIPE_ERROR_BAD_ARGUMENT for an unknown kind or a negative number. */
DEVPIPE_API int DevPipeEmuInjectFault(int kind, int skip, int count, int parameter);

/* DevPipeEmuFramesReceived(): control frames the keyboard received since Init or the last
 * DevPipeEmuResetCounters, faulty ones included (>= 0). */
DEVPIPE_API int DevPipeEmuFramesReceived(void);

/* DevPipeEmuLedStatus(buffer, capacity): copies the last LED status report that the computer
 * wrote (report id 5, then the flags byte; bit 0: macro keys on bank B), cut to `capacity`,
 * and returns its whole length: 0 while nothing was written, or DEVPIPE_ERROR_BAD_ARGUMENT. */
DEVPIPE_API int DevPipeEmuLedStatus(uint8_t* buffer, int capacity);
DEVPIPE_API int DevPipeEmuResetCounters(void);

/* ---- Memory ------------------------------------------------------------------------------- */

#define DEVPIPE_EMU_AREA_SETTINGS 0        /* 44 bytes */
#define DEVPIPE_EMU_AREA_PARAMETERS 1      /* 3 blocks of 42 bytes, then spare bytes */
#define DEVPIPE_EMU_AREA_KEY_MAPS 2        /* 3 x 378 bytes */
#define DEVPIPE_EMU_AREA_DEFAULT_KEY_MAP 3 /* 378 bytes */
#define DEVPIPE_EMU_AREA_MACROS 4          /* settings byte 11 x 128 bytes */
#define DEVPIPE_EMU_AREA_KEY_COLOURS 5     /* 3 x 512 bytes */

/* DevPipeEmuReadMemory(area, offset, buffer, length) / DevPipeEmuWriteMemory(area, offset,
 * data, length): direct access to the keyboard's memory, bypassing frames (the default
 * key map is writable here). Returns `length`, or DEVPIPE_ERROR_BAD_ARGUMENT for an unknown
 * area or a range outside it. Writes are saved to the state file at once. */
DEVPIPE_API int DevPipeEmuReadMemory(int area, int offset, uint8_t* buffer, int length);
DEVPIPE_API int DevPipeEmuWriteMemory(int area, int offset, const uint8_t* data, int length);

/* DevPipeEmuResetFactory(): the factory contents in every area, saved at once. */
DEVPIPE_API int DevPipeEmuResetFactory(void);

/* DevPipeEmuSave(): writes the state file now. It is also written on unplug and at End,
 * and after EndAccess and WriteSettings by a thread of the library's own, just after the
 * answer is on its way. Returns 1, or DEVPIPE_ERROR_IO. */
DEVPIPE_API int DevPipeEmuSave(void);

/* ---- Oracle: what the keyboard sends to the computer ---------------------------------- */

#define DEVPIPE_EMU_EVENT_KEY 1          /* keyboard usage `code` */
#define DEVPIPE_EMU_EVENT_MODIFIER 2     /* modifier bit `code` (1 Left Ctrl ... 0x80 Right Win) */
#define DEVPIPE_EMU_EVENT_MOUSE_BUTTON 3 /* button bit `code`: 1 left, 2 right, 4 middle */
#define DEVPIPE_EMU_EVENT_WHEEL 4        /* one wheel step: `code` 1 up, 0xFFFF down */
#define DEVPIPE_EMU_EVENT_CONSUMER 5     /* consumer usage `code` */
#define DEVPIPE_EMU_EVENT_SYSTEM 6       /* system control usage `code` */

typedef struct DevPipeEmuEvent {
    uint8_t kind;     /* DEVPIPE_EMU_EVENT_* */
    uint8_t pressed;  /* 1 press, 0 release; a wheel step is a single event with 1 */
    uint16_t code;    /* see the kinds */
    uint32_t delayMs; /* pause after this event before the next */
} DevPipeEmuEvent;

/* DevPipeEmuKeyOutput(profile, slot, events, capacity): what the keyboard sends when the
 * key in `slot` (0 to 125) of `profile` (0 to 2) is pressed and then released, from its
 * own memory: the key map entry, and for a macro key the macro area (every action with its
 * delay, repeated for the macro's cycles, a play count of 0 playing once; an action that
 * sends nothing adds its delay to the event before it). Writes at most `capacity` events
 * and returns how many there are in all (0: the key sends nothing, e.g. a disabled key or
 * a built-in function), or DEVPIPE_ERROR_BAD_ARGUMENT. */
DEVPIPE_API int DevPipeEmuKeyOutput(int profile, int slot, DevPipeEmuEvent* events, int capacity);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(DevPipeEmuEvent) == 8);
#endif

#endif /* TESSELIX_DEVPIPE_EMULATOR_CONTROL_H */
