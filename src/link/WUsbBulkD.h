#pragma once

#include "link/BulkPlatform.h"
#include "link/UsbGuid.h"
#include "link/WUsbErr.h"

#include <cstdint>

class TraceSet;

// Finds the manager among the present devices by its interface GUID, opens it, reads its
// serial number, finds its one bulk IN and one bulk OUT pipe, sets the IN pipe's time-out and
// closes it again. Held by value; never copied.
class WUsbBulkD {
public:
    WUsbBulkD(const UsbGuid& interfaceGuid, TraceSet& trace, BulkPlatform& platform);
    virtual ~WUsbBulkD();
    WUsbBulkD(const WUsbBulkD&) = delete;
    WUsbBulkD& operator=(const WUsbBulkD&) = delete;

    // Opens the first device in enumeration order that opens and passes the descriptor and
    // pipe checks; true when the link is open afterwards (also when it was open already).
    // Never throws. A device another object holds is passed over. A new link starts with
    // ForgetLinkInput, as does a closed one.
    bool Link();
    // What the last Link found. A refused open is told apart from no device, so that a caller
    // can say that the device is there but held (by another program, or by another object of
    // this one) or closed to this program by the system.
    enum class LinkResult {
        Open,      // the link is open
        NoDevice,  // no interface was listed
        Refused,   // a listed device could not be opened or its USB interface not initialised
        Rejected,  // every listed device opened, and failed the descriptor or pipe checks
    };
    LinkResult LastLinkResult() const { return LastResult; }
    // Frees the USB interface and closes the path; does nothing on a closed object.
    void Close();
    // Passes the failure's text ("<text>, rozk: <letter>") to the trace sink, so that a
    // catcher that closes the link silently still leaves its reason.
    void TraceFailure(const WUsbErr& failure);
    // Sets the IN pipe's transfer time-out, cached: the same value again, or a closed object,
    // makes no platform call. Throws WUsbErr code 0 when the platform refuses.
    void SetPipeTimeout(uint32_t milliseconds);

    // The link counts as present while the USB interface handle is valid.
    bool HasUsbHandle() const { return UsbHandle != BulkPlatform::kNoHandle; }
    bool LinkIsOpen() const { return IsOpen; }
    uint32_t DeviceNumber() const { return SerialNumber; }
    uint32_t CurrentPipeTimeout() const { return PipeTimeout; }
    uint8_t InPipeId() const { return static_cast<uint8_t>(InPipe); }
    uint8_t OutPipeId() const { return static_cast<uint8_t>(OutPipe); }

protected:
    // What a link built on this one forgets of its input when a link opens anew or closes
    // (kept frames, part of a frame); Link and Close stay the only ways in, so that a call
    // through this class forgets it too. The destructor's Close reaches only this empty one.
    virtual void ForgetLinkInput() {}

    const UsbGuid& InterfaceGuid;
    BulkPlatform::Handle FileHandle = BulkPlatform::kNoHandle;
    BulkPlatform::Handle UsbHandle = BulkPlatform::kNoHandle;
    TraceSet& Trace;
    BulkPlatform& Platform;
    uint16_t InPipe = 0;
    uint16_t OutPipe = 0;
    uint32_t SerialNumber = 0;
    uint32_t PipeTimeout = 0;
    bool IsOpen = false;
    bool Drained = false;
    LinkResult LastResult = LinkResult::NoDevice;

private:
    // The device-information read: descriptors, serial number, pipes. False rejects the device.
    bool ReadDeviceInformation();
};

// The serial-number text as an unsigned hexadecimal number, as strtoul with base 16 reads it:
// leading white space skipped, optional sign and 0x prefix, digits up to the first non-digit;
// no digit gives 0, overflow 0xFFFFFFFF, a minus sign negates modulo 2^32.
uint32_t ParseSerialNumber(const char16_t* text);
