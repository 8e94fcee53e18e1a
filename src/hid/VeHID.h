#pragma once

#include "hid/HidPlatform.h"
#include "device/DevIdent.h"

#include <cstddef>
#include <cstdint>

class TraceSet;
struct VeHIDErr;

// The K17's link: the command frame of the bulk link carried in HID feature reports. A request
// goes in report 0x41 + k of 64·k + 63 bytes; the reply always comes in report 0x41 of 63
// bytes. Every failure throws VeHIDErr; nothing is retried, and no failure closes the object.
class VeHID {
public:
    static constexpr size_t kReportBufferSize = 576;
    static constexpr size_t kReplyReportLength = 63;
    static constexpr uint8_t kReplyReportId = 0x41;
    static constexpr size_t kMaxRequestFrame = 574;

    VeHID(uint16_t vendorId, uint16_t productId, TraceSet& trace, HidPlatform& platform);
    ~VeHID();
    VeHID(const VeHID&) = delete;
    VeHID& operator=(const VeHID&) = delete;

    // Opens the first node in enumeration order, of one node per physical device
    // (OneNodePerDevice), that opens and matches the vendor and product IDs. Meant for a closed
    // object (an open one keeps its device and answers true); never throws. Ident is not touched.
    bool Open();
    // What the last Open found. A reader that is there but held is told apart from no reader,
    // so that a caller can say that it is busy (held by another program, or by another object of
    // this one) where the platform can tell.
    enum class OpenResult {
        Open,      // the object holds a reader
        NoReader,  // no node opened and matched, and none of them is held
        Held,      // no node opened, and a node the walk tried is held
    };
    OpenResult LastOpenResult() const { return LastResult; }
    // Closes the handle if valid; always zeroes Ident.
    void Close();
    bool IsOpen() const { return Handle != HidPlatform::kNoHandle; }

    // One request and one reply; copies `replyLength` bytes of the reply report from its payload
    // on, as they stand whatever the payload length (bytes beyond the report buffer read as 0),
    // into `reply` and returns the reply's payload length.
    size_t Exchange(uint8_t letter, size_t length, const uint8_t* payload, size_t replyLength, uint8_t* reply);
    // The reply must be one byte 0, else code 7.
    void Command(uint8_t letter, size_t length, const uint8_t* payload);
    // The reply's one status byte; code 4 (with the letter) when the payload is not one byte.
    uint8_t CommandStatus(uint8_t letter, size_t length, const uint8_t* payload);
    // 'M': fills Ident. Bytes beyond the reply's payload count as zero.
    void Identify();
    // Whether the last Identify reply held the whole identity record. False while closed and
    // after a shorter reply: Ident's zero-filled words are then no version to compare with.
    bool IdentityComplete() const { return IdentComplete; }
    // The reader's firmware upgrade: 'Z' with the image's 16-byte header, 'Y' with each
    // firmware block of kFirmwareBlockSize bytes, 'y' with the reader's 8-byte table entry.
    // Each reply must be one byte 0, else code 7.
    void StartUpgrade(const uint8_t* header);
    void WriteBlock(uint16_t index, const uint8_t* block);
    void FinishUpgrade(const uint8_t* tableEntry);
    // Passes the failure's text to the trace sink, so that a catcher that closes the link
    // silently still leaves its reason.
    void TraceFailure(const VeHIDErr& failure);

    uint16_t Vendor() const { return VendorId; }
    uint16_t Product() const { return ProductId; }

    DevIdent Ident;

protected:
    void SendReport(const uint8_t* report, size_t length);
    void ReceiveReport(uint8_t* report, size_t length);

    HidPlatform::Handle Handle = HidPlatform::kNoHandle;
    bool IdentComplete = false;
    OpenResult LastResult = OpenResult::NoReader;
    uint16_t VendorId;
    uint16_t ProductId;
    TraceSet& Trace;
    HidPlatform& Platform;
};

// Request report size for a payload of `length` bytes: 64·k + 63 with k = (length + 6) / 64.
inline constexpr size_t HidRequestReportLength(size_t length) { return 64 * ((length + 6) / 64) + 63; }
inline constexpr uint8_t HidRequestReportId(size_t length) { return static_cast<uint8_t>(0x41 + (length + 6) / 64); }
