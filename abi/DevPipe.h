/*
 * DevPipe: the device-service library of Tesselix (libDevPipe.so, DevPipe.dll).
 *
 * The program never opens the keyboard itself. It loads this library at run time from its
 * own folder, looks up the twelve operations below by name, and exchanges 64-byte frames
 * with the keyboard through them. The library also reports keyboards arriving and leaving
 * and passes on the keyboard's own notices.
 *
 * Backends: real keyboards through hidapi, or the built-in keyboard emulator when the
 * environment variable DEVPIPE_EMULATE names a state file (the emulated keyboard's memory
 * is kept in that file). DEVPIPE_TRACE=<file> logs every report sent and received.
 *
 * Conventions of every call:
 *  - Nothing throws and nothing aborts; every failure is a return value.
 *  - Requests name their target by a DevPipeSelector. The selector must select all four
 *    fields (DEVPIPE_SELECT_ALL) and name this keyboard's vendor and product and one of
 *    its three channels (DEVPIPE_USAGE_PAGE_* / DEVPIPE_USAGE_*); anything else is
 *    refused with DEVPIPE_ERROR_BAD_ARGUMENT.
 *  - Every Request* call carries a request id (see "Request id" below); a request whose id
 *    does not match its contents is refused with DEVPIPE_ERROR_REQUEST_ID and nothing is
 *    sent or registered.
 *  - Report buffers follow the hidapi rule: the first byte of a report is its report id.
 *  - Every call is thread-safe and may come from any thread, a callback's included (except
 *    End, which a callback must not call).
 *  - Callbacks run on the library's own threads, one per channel (control, consumer, LED),
 *    so a consumer notice being handled never delays a control answer. The callbacks of
 *    one channel run one after another, in the order the reports arrived.
 *  - Records handed to a callback are valid only until it returns.
 *  - The keyboard is unplugged, in the middle of a transfer or not: writes then fail with
 *    DEVPIPE_ERROR_IO or DEVPIPE_ERROR_NO_DEVICE, answers that were due never come, and the
 *    standing reads hear DEVPIPE_NOTIFY_DEVICES_CHANGED with the new count. No call waits
 *    for an answer of the keyboard. Whenever the keyboard being served is closed (it left,
 *    or a read or write on it failed), the count first drops to 0, even when that keyboard
 *    or another one is opened again at once, so that a caller knows that what it learnt
 *    from the keyboard may no longer hold.
 *
 * The records are laid out for 64-bit builds, as given below; the program reads them by
 * these definitions.
 */
#ifndef TESSELIX_DEVPIPE_H
#define TESSELIX_DEVPIPE_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(DEVPIPE_BUILDING_LIBRARY)
#define DEVPIPE_API __declspec(dllexport)
#else
#define DEVPIPE_API __declspec(dllimport)
#endif
#else
#define DEVPIPE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The keyboard and its channels ---------------------------------------------------- */

#define DEVPIPE_VENDOR_ID 0x0C45u
#define DEVPIPE_PRODUCT_ID 0x767Eu

/* Control channel: 64-byte command frames both ways (report id 4). */
#define DEVPIPE_USAGE_PAGE_CONTROL 0xFF1Cu
#define DEVPIPE_USAGE_CONTROL 0x0092u
/* Consumer channel: the keyboard's notices (bank switch, lighting changed, ...). */
#define DEVPIPE_USAGE_PAGE_CONSUMER 0x000Cu
#define DEVPIPE_USAGE_CONSUMER 0x0001u
/* LED status channel: the status bytes written by RequestStatusWrite. */
#define DEVPIPE_USAGE_PAGE_LED 0x0008u
#define DEVPIPE_USAGE_LED 0x0089u

/* Channel tags, passed back in DevPipeRequest.tag. */
#define DEVPIPE_TAG_CTRL 0x4354524Cu /* 'CTRL' */
#define DEVPIPE_TAG_CONS 0x434F4E53u /* 'CONS' */
#define DEVPIPE_TAG_LED 0x004C4544u  /* 'LED' */

/* Frames of the control channel. */
#define DEVPIPE_FRAME_SIZE 64
#define DEVPIPE_FRAME_REPORT_ID 4

/* Reports of the consumer channel: report id, then the 16-bit usage, little-endian. */
#define DEVPIPE_CONSUMER_REPORT_ID 3
#define DEVPIPE_CONSUMER_REPORT_SIZE 3
/* The keyboard's own notices on the consumer channel. */
#define DEVPIPE_NOTICE_BANK_SWITCH 0x02FFu
#define DEVPIPE_NOTICE_LIGHTING_CHANGED 0x0401u
#define DEVPIPE_NOTICE_SPECIAL_STATE_ON 0x1811u
#define DEVPIPE_NOTICE_SPECIAL_STATE_OFF 0x1810u

/* LED status report: report id 5, then the flags byte (bit 0: macro keys on bank B). */
#define DEVPIPE_LED_REPORT_ID 5
#define DEVPIPE_LED_REPORT_SIZE 2

/* ---- Records -------------------------------------------------------------------------- */

/* Field mask bits of a selector. */
#define DEVPIPE_SELECT_VENDOR 0x1u
#define DEVPIPE_SELECT_PRODUCT 0x2u
#define DEVPIPE_SELECT_USAGE_PAGE 0x4u
#define DEVPIPE_SELECT_USAGE 0x8u
#define DEVPIPE_SELECT_ALL 0xFu

/* The 16-byte device selector that names the target of every request (little-endian). */
typedef struct DevPipeSelector {
    uint32_t fieldMask; /*  0: DEVPIPE_SELECT_ALL */
    uint16_t vendorId;  /*  4: DEVPIPE_VENDOR_ID */
    uint16_t productId; /*  6: DEVPIPE_PRODUCT_ID */
    uint16_t usagePage; /*  8: the channel's usage page */
    uint16_t usage;     /* 10: the channel's usage */
    uint32_t reserved;  /* 12: 0 */
} DevPipeSelector;

/* What a report came with. Packed to 4 so that the consumer usage pointer sits at 28. */
#pragma pack(push, 4)
typedef struct DevPipeReportDescription {
    DevPipeSelector selector;      /*  0: the channel the report came from */
    uint32_t reportLength;         /* 16: bytes of the report, report id included */
    uint32_t reportId;             /* 20: the report's first byte */
    uint32_t unitId;               /* 24: the registration that receives the report */
    const uint16_t* consumerUsage; /* 28: the 16-bit usage of a 'CONS' report; NULL else */
} DevPipeReportDescription;
#pragma pack(pop)

/* Kinds of notification. */
#define DEVPIPE_NOTIFY_DEVICES_CHANGED 0 /* the set of attached keyboards changed */
#define DEVPIPE_NOTIFY_REPORT 1          /* a report was received */

/* The request record of a registration, as a callback sees it. */
typedef struct DevPipeRequest {
    uint32_t tag; /* 0: the tag given when registering ('CTRL', 'CONS', 'LED', ...) */
    /* 4: kind DEVPIPE_NOTIFY_REPORT: the report length in bytes;
     *    kind DEVPIPE_NOTIFY_DEVICES_CHANGED: the number of attached keyboards. */
    uint32_t value;
    const uint8_t* report;                       /*  8: the report bytes; NULL for kind 0 */
    const DevPipeReportDescription* description; /* 16: NULL for kind 0 */
} DevPipeRequest;

typedef struct DevPipeNotification {
    int32_t kind;                  /* 0: DEVPIPE_NOTIFY_* */
    uint32_t reserved;             /* 4: 0 */
    const DevPipeRequest* request; /* 8 */
} DevPipeNotification;

/* Called on the library's thread of the registration's channel, once per report received
 * on that channel and once per change of the number of attached keyboards. Returns 1. */
typedef int (*DevPipeCallback)(const DevPipeNotification* notification);

/* A registration; 0 is never a valid one. */
typedef uint32_t DevPipeUnitId;

/* ---- Result codes ---------------------------------------------------------------------- */

#define DEVPIPE_ERROR_NOT_INITIALISED (-1) /* Init was not called, or End was */
#define DEVPIPE_ERROR_BAD_ARGUMENT (-2)    /* the caller: selector, buffer or length */
#define DEVPIPE_ERROR_REQUEST_ID (-3)      /* the caller: the request id does not match */
#define DEVPIPE_ERROR_NO_DEVICE (-4)       /* no keyboard attached on that channel */
#define DEVPIPE_ERROR_IO (-5)              /* the keyboard: the write failed (e.g. unplugged) */
#define DEVPIPE_ERROR_ACCESS_DENIED (-6)   /* the system: the node could not be opened */
#define DEVPIPE_ERROR_INTERNAL (-7)        /* us: an unexpected failure inside the library */
/* Reports received for a channel while its callbacks are still busy wait in a queue of at
 * most this many; later ones are dropped until the callbacks catch up. */
#define DEVPIPE_MAX_WAITING_REPORTS 1024

#define DEVPIPE_ERROR_STATE_FILE (-8)      /* the caller: the emulator's state file is unusable */
#define DEVPIPE_ERROR_KEYBOARD_IN_USE (-9) /* another program holds the keyboard */

/* ---- Request id -------------------------------------------------------------------------
 *
 * Every Request* call carries a 32-bit request id: the unsigned sum, wrapping at 2^32, of
 * DEVPIPE_REQUEST_ID_WEIGHTS[b] for every byte b of, in this order:
 *  1. the 16 bytes of the selector, little-endian field by field as laid out above;
 *  2. the low 4 bytes of the callback pointer's value, little-endian (4 zero bytes for
 *     NULL);
 *  3. the 4 bytes of the tag, little-endian (4 zero bytes for 0);
 *  4. for the calls that carry data (RequestWrite, RequestWriteOne, RequestStatusWrite,
 *     RequestStatusSetFeature), the `length` data bytes as passed.
 * DevPipeRequestIdOf computes it. The table is fixed; both sides compile it from here. */
static const uint8_t DEVPIPE_REQUEST_ID_WEIGHTS[256] = {
    0x73, 0x6E, 0xE1, 0xC4, 0x4F, 0xE3, 0x5B, 0x59, 0xD6, 0xF3, 0x8E, 0xCE, 0xC8, 0x0C, 0x77, 0xBC,
    0xD9, 0x51, 0xF7, 0xC5, 0x40, 0x36, 0x3B, 0x98, 0xFE, 0xDE, 0xED, 0xA2, 0xEF, 0x34, 0x1C, 0x95,
    0x92, 0xCB, 0xEC, 0x9A, 0x98, 0x76, 0xFD, 0x55, 0x2E, 0xA7, 0x9C, 0x9C, 0x0A, 0x88, 0xAC, 0xF7,
    0x37, 0xDB, 0x52, 0xD7, 0xA1, 0x92, 0x63, 0x97, 0x60, 0x2D, 0x8F, 0x33, 0xC4, 0xD8, 0x4A, 0xCB,
    0x25, 0x40, 0x7E, 0xD6, 0x67, 0x39, 0xF2, 0x25, 0x4F, 0x11, 0x78, 0x9E, 0x89, 0xB1, 0xD9, 0xB6,
    0x75, 0x79, 0x81, 0xAB, 0xB5, 0xD9, 0xEB, 0x87, 0x77, 0xB0, 0xCA, 0xD5, 0x83, 0x65, 0xFC, 0x20,
    0x04, 0xC6, 0x30, 0x2F, 0x16, 0xA3, 0x51, 0x03, 0x13, 0x29, 0xB9, 0x8D, 0x9D, 0xA5, 0x17, 0x2F,
    0x6B, 0x24, 0x1C, 0xF9, 0xD5, 0x84, 0xE8, 0xA0, 0x1D, 0x5C, 0x38, 0x3D, 0x83, 0x53, 0x4C, 0xCC,
    0x07, 0x54, 0x99, 0x5F, 0xFC, 0x2C, 0x33, 0x25, 0x51, 0xE8, 0xF9, 0x1E, 0x9F, 0xEC, 0x7E, 0x9C,
    0xF2, 0xD4, 0xBA, 0x79, 0x57, 0x0B, 0x75, 0x1A, 0x2A, 0x2C, 0x6F, 0x26, 0x1C, 0x1B, 0x50, 0x06,
    0x06, 0xE2, 0x52, 0x1D, 0x71, 0x4D, 0xB0, 0xC4, 0xE1, 0x46, 0xCE, 0x0C, 0xE6, 0xEE, 0x25, 0x33,
    0xE0, 0x7F, 0xF4, 0xE2, 0x95, 0xE4, 0xA8, 0x2C, 0x74, 0x15, 0x08, 0x47, 0xA6, 0x34, 0x20, 0x08,
    0xDA, 0x69, 0xF3, 0x20, 0xCD, 0x7E, 0xE0, 0x19, 0x9C, 0x39, 0xD0, 0x0E, 0xC9, 0x7D, 0x25, 0x2D,
    0x0F, 0x1F, 0x62, 0xEE, 0xE6, 0x89, 0x9A, 0x10, 0xD4, 0x11, 0x9A, 0x58, 0x7A, 0x17, 0xD6, 0x09,
    0x5A, 0xE1, 0x14, 0x22, 0x69, 0x36, 0xDA, 0x5A, 0x58, 0xBC, 0x98, 0xDC, 0xA2, 0x12, 0x96, 0xC2,
    0x56, 0xAC, 0x9C, 0x53, 0xA2, 0x72, 0x63, 0xFD, 0x23, 0x18, 0xBE, 0x11, 0xEE, 0x3B, 0x88, 0x41,
};

/* Adds the weights of `count` bytes to `sum`. */
static inline uint32_t DevPipeRequestIdAdd(uint32_t sum, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        sum += DEVPIPE_REQUEST_ID_WEIGHTS[bytes[i]];
    }
    return sum;
}

static inline uint32_t DevPipeRequestIdAddU32(uint32_t sum, uint32_t value) {
    const uint8_t bytes[4] = {(uint8_t)(value & 0xFFu), (uint8_t)((value >> 8) & 0xFFu),
                              (uint8_t)((value >> 16) & 0xFFu), (uint8_t)((value >> 24) & 0xFFu)};
    return DevPipeRequestIdAdd(sum, bytes, 4);
}

static inline uint32_t DevPipeRequestIdAddU16(uint32_t sum, uint16_t value) {
    const uint8_t bytes[2] = {(uint8_t)(value & 0xFFu), (uint8_t)((value >> 8) & 0xFFu)};
    return DevPipeRequestIdAdd(sum, bytes, 2);
}

/* The request id of a request; `data` may be NULL when `length` is 0. */
static inline uint32_t DevPipeRequestIdOf(const DevPipeSelector* selector, DevPipeCallback callback,
                                          uint32_t tag, const uint8_t* data, size_t length) {
    uint32_t sum = 0;
    sum = DevPipeRequestIdAddU32(sum, selector->fieldMask);
    sum = DevPipeRequestIdAddU16(sum, selector->vendorId);
    sum = DevPipeRequestIdAddU16(sum, selector->productId);
    sum = DevPipeRequestIdAddU16(sum, selector->usagePage);
    sum = DevPipeRequestIdAddU16(sum, selector->usage);
    sum = DevPipeRequestIdAddU32(sum, selector->reserved);
    sum = DevPipeRequestIdAddU32(sum, (uint32_t)((uintptr_t)callback & 0xFFFFFFFFu));
    sum = DevPipeRequestIdAddU32(sum, tag);
    if (data != NULL) {
        sum = DevPipeRequestIdAdd(sum, data, length);
    }
    return sum;
}

/* ---- The twelve operations ------------------------------------------------------------- */

/* Debug(query, text, capacity): asks the library about itself. Writes a NUL-terminated
 * UTF-8 text of at most capacity - 1 characters into `text` (when `text` is not NULL and
 * capacity > 0; longer texts are cut) and returns a number, both depending on `query`:
 *
 *  DEVPIPE_DEBUG_BACKEND: returns DEVPIPE_BACKEND_HID or DEVPIPE_BACKEND_EMULATOR (0
 *    before Init); text: "hidapi" or "emulator:<state file>".
 *  DEVPIPE_DEBUG_OPEN_PROBLEM: the latest failure to open one of the keyboard's nodes
 *    since Init, cleared when the keyboard's nodes all open. Returns
 *    DEVPIPE_PROBLEM_NONE, DEVPIPE_PROBLEM_ACCESS_DENIED (the system refused access:
 *    EACCES/EPERM) or DEVPIPE_PROBLEM_OPEN_FAILED (any other reason); text: the node's
 *    path, e.g. "/dev/hidraw3". When several nodes fail, the control node is reported
 *    first, then the consumer node, then the LED node. Without the control node the
 *    keyboard is not counted; without the others it works but sends no notices or LED
 *    status.
 *  DEVPIPE_DEBUG_OPEN_PROBLEM_TAG: returns the channel tag of that node (DEVPIPE_TAG_*, 0
 *    when none); text: the device and channel, e.g. "0c45:767e control (usage page 0xff1c,
 *    usage 0x0092)".
 *  DEVPIPE_DEBUG_OPEN_PROBLEM_TEXT: returns the same as DEVPIPE_DEBUG_OPEN_PROBLEM; text:
 *    an English sentence for logs saying which device, which node and how to fix it. The
 *    program builds its own localised message from the two queries above; the fix for a
 *    refused access on Linux is installing the udev rule "70-tesselix.rules" (shipped in
 *    lib/udev/rules.d) and plugging the keyboard in again.
 *  DEVPIPE_DEBUG_START_PROBLEM_TEXT: why the latest Init failed, kept until the next
 *    Init. Returns its result (0 when it succeeded); text: an English sentence naming
 *    what stopped it, e.g. the emulator's state file that exists but is no state file.
 *
 * An unknown query returns DEVPIPE_ERROR_BAD_ARGUMENT. Any thread; works before Init. */
#define DEVPIPE_DEBUG_BACKEND 0
#define DEVPIPE_DEBUG_OPEN_PROBLEM 1
#define DEVPIPE_DEBUG_OPEN_PROBLEM_TAG 2
#define DEVPIPE_DEBUG_OPEN_PROBLEM_TEXT 3
#define DEVPIPE_DEBUG_START_PROBLEM_TEXT 4

#define DEVPIPE_BACKEND_HID 1
#define DEVPIPE_BACKEND_EMULATOR 2

#define DEVPIPE_PROBLEM_NONE 0
#define DEVPIPE_PROBLEM_ACCESS_DENIED 1
#define DEVPIPE_PROBLEM_OPEN_FAILED 2

DEVPIPE_API int Debug(int query, char* text, int capacity);

/* Init(flags): starts the library: chooses the backend (DEVPIPE_EMULATE), starts the
 * channel threads and the hot-plug watch, and opens the keyboard if one is attached.
 * `flags` must be 0. Returns 1 when ready, DEVPIPE_ERROR_BAD_ARGUMENT for other flags,
 * DEVPIPE_ERROR_INTERNAL when a thread or the backend cannot be started, and with
 * DEVPIPE_EMULATE DEVPIPE_ERROR_STATE_FILE when the named file exists but cannot be read as
 * a state file (it is then left untouched; a missing file is created). Calling it again
 * while started returns 1 and changes nothing. A refused open is not a failure of Init:
 * the keyboard is then simply not counted, and Debug tells why. */
DEVPIPE_API int Init(int flags);

/* End(): cancels every registration, stops the library's threads (waiting for running
 * callbacks to return) and closes the keyboard; the emulator saves its state file. Returns
 * 1, or DEVPIPE_ERROR_NOT_INITIALISED. Called from a callback it does nothing and returns
 * DEVPIPE_ERROR_BAD_ARGUMENT. Init may be called again afterwards. */
DEVPIPE_API int End(void);

/* RequestGetDeviceCount(selector, callback, tag, requestId, unitIdOut): the number of
 * keyboards attached and usable (the library could open the served keyboard's control
 * node; with several attached, the first found is the one served). `callback` and `tag`
 * only enter the request id (pass NULL and 0); `unitIdOut` is not used (pass NULL). Returns the
 * count (0: none) or a negative DEVPIPE_ERROR_*; callers treat anything below 1 as no keyboard. Any
 * thread; does not block on the keyboard. */
DEVPIPE_API int RequestGetDeviceCount(const DevPipeSelector* selector, DevPipeCallback callback,
                                      uint32_t tag, uint32_t requestId, DevPipeUnitId* unitIdOut);

/* DeleteRequestFromUnitId(unitId): cancels a registration made by RequestAsyncRead or
 * RequestStatusWrite. When it returns, its callback is not running and will not be called
 * again (unless called from that callback's own channel thread: then after it returns).
 * Returns 1 when cancelled, 0 when there was nothing to cancel (0 or an unknown id). */
DEVPIPE_API int DeleteRequestFromUnitId(DevPipeUnitId unitId);

/* DeleteRequestFromHandle(request): the same, naming the registration by the request
 * record its callback was given. Returns 1 when cancelled, 0 when there was nothing to
 * cancel (NULL or a record of no live registration). */
DEVPIPE_API int DeleteRequestFromHandle(const DevPipeRequest* request);

/* RequestWrite(selector, callback, tag, data, length, requestId, unitIdOut): writes
 * `length` bytes as consecutive 64-byte reports on the channel (the last one zero-filled
 * to 64). Each report's first byte is its report id. `callback`, `tag` only enter the
 * request id; `unitIdOut` is not used (pass NULL). Returns the number of reports written (> 0), or
 * a negative DEVPIPE_ERROR_*: BAD_ARGUMENT for length 0 or data NULL, NO_DEVICE without a keyboard,
 * IO when a write fails (reports before it were written). Blocks only for the writes themselves;
 * answers arrive through the channel's standing read. */
DEVPIPE_API int RequestWrite(const DevPipeSelector* selector, DevPipeCallback callback,
                             uint32_t tag, const uint8_t* data, int length, uint32_t requestId,
                             DevPipeUnitId* unitIdOut);

/* RequestWriteOne(selector, callback, tag, data, length, requestId, unitIdOut): writes one
 * report of 1 to 64 bytes (a frame on the control channel: 64 bytes, report id 4); shorter
 * data is zero-filled to 64. `callback`, `tag` only enter the request id; `unitIdOut` is
 * not used (pass NULL). Returns 64 when the report was written, or a negative DEVPIPE_ERROR_*:
 * BAD_ARGUMENT (data NULL, length outside 1..64), REQUEST_ID, NO_DEVICE (no keyboard),
 * IO (the write failed, e.g. the keyboard was unplugged). The keyboard's answer to a frame
 * arrives as a report through the control channel's standing read. */
DEVPIPE_API int RequestWriteOne(const DevPipeSelector* selector, DevPipeCallback callback,
                                uint32_t tag, const uint8_t* data, int length, uint32_t requestId,
                                DevPipeUnitId* unitIdOut);

/* RequestStatusWrite(selector, callback, tag, data, length, requestId, unitIdOut): writes
 * a status report (on the LED channel: 2 bytes, report id 5 then the flags) and keeps it
 * as a standing registration: the library writes it again to every keyboard that attaches
 * until the registration is cancelled or replaced by a newer status write of the same
 * channel. `callback` is stored with the registration and never called for it. On success
 * *unitIdOut (when not NULL) receives the registration. Returns 1 when registered (also
 * without a keyboard: it is then written on attach), or a negative DEVPIPE_ERROR_*
 * (BAD_ARGUMENT for length outside 1..64, REQUEST_ID, IO when the write to an attached
 * keyboard failed: the registration is then kept all the same). */
DEVPIPE_API int RequestStatusWrite(const DevPipeSelector* selector, DevPipeCallback callback,
                                   uint32_t tag, const uint8_t* data, int length,
                                   uint32_t requestId, DevPipeUnitId* unitIdOut);

/* RequestStatusGet(selector, callback, tag, buffer, capacity, requestId, unitIdOut): copies
 * the status bytes of the channel's live status registration into `buffer` (at most
 * `capacity` bytes). The request id covers selector, callback and tag only; `unitIdOut`
 * must be NULL. Returns the number of bytes copied, 0 when no status is registered, or a
 * negative DEVPIPE_ERROR_*. */
DEVPIPE_API int RequestStatusGet(const DevPipeSelector* selector, DevPipeCallback callback,
                                 uint32_t tag, uint8_t* buffer, int capacity, uint32_t requestId,
                                 DevPipeUnitId* unitIdOut);

/* RequestAsyncRead(selector, callback, tag, requestId, unitIdOut): a standing read of the
 * channel. `callback` (required) is called on the channel's thread with kind
 * DEVPIPE_NOTIFY_REPORT for every report received on the channel, and with kind
 * DEVPIPE_NOTIFY_DEVICES_CHANGED and the new count whenever the number of attached
 * keyboards changes; the request record carries `tag`. Several registrations may stand
 * on one channel; each gets every report. On success *unitIdOut (when not NULL) receives
 * the registration. Returns 1, or a negative DEVPIPE_ERROR_* (BAD_ARGUMENT for a NULL
 * callback, REQUEST_ID). Works without a keyboard: reports flow once one attaches. */
DEVPIPE_API int RequestAsyncRead(const DevPipeSelector* selector, DevPipeCallback callback,
                                 uint32_t tag, uint32_t requestId, DevPipeUnitId* unitIdOut);

/* RequestStatusSetFeature(selector, callback, tag, data, length, requestId, unitIdOut):
 * sends a feature report of 1 to 64 bytes (first byte: report id) on the channel.
 * `callback`, `tag` only enter the request id; `unitIdOut` is not used (pass NULL). Returns the
 * bytes sent, or a negative DEVPIPE_ERROR_* (BAD_ARGUMENT, REQUEST_ID, NO_DEVICE, IO). The emulated
 * keyboard accepts and ignores feature reports. */
DEVPIPE_API int RequestStatusSetFeature(const DevPipeSelector* selector, DevPipeCallback callback,
                                        uint32_t tag, const uint8_t* data, int length,
                                        uint32_t requestId, DevPipeUnitId* unitIdOut);

/* ---- One conversation per keyboard across programs ------------------------------------
 *
 * Two more operations beside the twelve, looked up by name when present (a library
 * without them serves every program at once, as before). A program that talks to the
 * keyboard in several frames that belong together (an access bracket, a read-modify-write)
 * holds the keyboard from the first frame to the last, so that no frame of another program
 * lands in between.
 *
 * DevPipeAcquireKeyboard(timeoutMs): holds the keyboard for the calling thread: other
 * threads of this process that acquire it wait, and so do other processes, through an
 * exclusive lock (flock) on a file named after the keyboard: for a real keyboard
 * "tesselix-keyboard-<physical device>.lock" in the user's runtime folder ($XDG_RUNTIME_DIR,
 * else the folder "tesselix-<uid>" below the temporary folder, used only when it is the user's
 * own and no one else may write it: otherwise the call fails with DEVPIPE_ERROR_IO and the
 * library says why once on stderr), named after where the keyboard is plugged (its USB
 * device), not its hidraw nodes, which change at every plug; for the emulated one
 * "<state file>.lock" beside its state file. Re-entrant on its thread: each call needs its
 * own release. Waits at most `timeoutMs` (0 to 60000) and returns 1 when held,
 * DEVPIPE_ERROR_KEYBOARD_IN_USE when the time is up (nothing is held then),
 * DEVPIPE_ERROR_NO_DEVICE when no keyboard is open (nothing is held then either),
 * DEVPIPE_ERROR_BAD_ARGUMENT, DEVPIPE_ERROR_NOT_INITIALISED, or DEVPIPE_ERROR_IO when the
 * lock file cannot be opened. The emulated keyboard reads its
 * state file again when the lock is taken and another program has written it meanwhile,
 * and writes what changed before the lock is let go, so that two programs never lose each
 * other's changes.
 *
 * DevPipeReleaseKeyboard(): ends one DevPipeAcquireKeyboard of the calling thread; the last
 * one lets the keyboard go. Returns 1, or DEVPIPE_ERROR_BAD_ARGUMENT when the thread holds
 * nothing. */
DEVPIPE_API int DevPipeAcquireKeyboard(int timeoutMs);
DEVPIPE_API int DevPipeReleaseKeyboard(void);

/* ---- Function pointer types, for binding by name at run time --------------------------- */

typedef int (*DevPipeDebugFn)(int, char*, int);
typedef int (*DevPipeInitFn)(int);
typedef int (*DevPipeEndFn)(void);
typedef int (*DevPipeRequestGetDeviceCountFn)(const DevPipeSelector*, DevPipeCallback, uint32_t,
                                              uint32_t, DevPipeUnitId*);
typedef int (*DevPipeDeleteRequestFromUnitIdFn)(DevPipeUnitId);
typedef int (*DevPipeDeleteRequestFromHandleFn)(const DevPipeRequest*);
typedef int (*DevPipeRequestWriteFn)(const DevPipeSelector*, DevPipeCallback, uint32_t,
                                     const uint8_t*, int, uint32_t, DevPipeUnitId*);
typedef DevPipeRequestWriteFn DevPipeRequestWriteOneFn;
typedef DevPipeRequestWriteFn DevPipeRequestStatusWriteFn;
typedef DevPipeRequestWriteFn DevPipeRequestStatusSetFeatureFn;
typedef int (*DevPipeRequestStatusGetFn)(const DevPipeSelector*, DevPipeCallback, uint32_t,
                                         uint8_t*, int, uint32_t, DevPipeUnitId*);
typedef int (*DevPipeRequestAsyncReadFn)(const DevPipeSelector*, DevPipeCallback, uint32_t,
                                         uint32_t, DevPipeUnitId*);
typedef int (*DevPipeAcquireKeyboardFn)(int);
typedef int (*DevPipeReleaseKeyboardFn)(void);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(DevPipeSelector) == 16);
static_assert(offsetof(DevPipeSelector, vendorId) == 4);
static_assert(offsetof(DevPipeSelector, productId) == 6);
static_assert(offsetof(DevPipeSelector, usagePage) == 8);
static_assert(offsetof(DevPipeSelector, usage) == 10);
static_assert(offsetof(DevPipeSelector, reserved) == 12);
static_assert(sizeof(void*) == 8, "the records are laid out for 64-bit builds");
static_assert(offsetof(DevPipeReportDescription, consumerUsage) == 28);
static_assert(offsetof(DevPipeNotification, request) == 8);
static_assert(offsetof(DevPipeRequest, value) == 4);
static_assert(offsetof(DevPipeRequest, report) == 8);
static_assert(offsetof(DevPipeRequest, description) == 16);
#endif

#endif /* TESSELIX_DEVPIPE_H */
