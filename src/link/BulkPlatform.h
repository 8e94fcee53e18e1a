#pragma once

#include "link/UsbGuid.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The platform operations the manager's bulk link relies on. The link's own algorithms
// (enumeration order, descriptor and pipe checks, the time-out cache) live in WUsbBulkD; a
// back end only mirrors the system calls. Handles are opaque non-negative numbers; kNoHandle
// marks an invalid one. Every operation reports failure by its result and never throws.
class BulkPlatform {
public:
    using Handle = int64_t;
    static constexpr Handle kNoHandle = -1;

    static constexpr uint8_t kDeviceDescriptor = 1;
    static constexpr uint8_t kStringDescriptor = 3;
    static constexpr uint16_t kLanguageUsEnglish = 1033;
    static constexpr uint8_t kPipeTypeBulk = 2;

    struct PipeInfo {
        uint8_t Type = 0;     // USB transfer type: 0 control, 1 isochronous, 2 bulk, 3 interrupt
        uint8_t PipeId = 0;   // endpoint address; bit 7 set for an IN pipe
    };

    virtual ~BulkPlatform() = default;

    // The device paths of the present interfaces of `interfaceClass`, in enumeration order.
    // Empty when there are none or the list cannot be had.
    virtual std::vector<std::string> ListInterfacePaths(const UsbGuid& interfaceClass) = 0;

    // Opens a device path for reading and writing. kNoHandle when it cannot be opened; a path
    // that this program already holds open is refused.
    virtual Handle OpenPath(const std::string& path) = 0;
    virtual void ClosePath(Handle file) = 0;

    // Initialises the USB interface on an open path; kNoHandle on failure.
    virtual Handle InitializeUsb(Handle file) = 0;
    virtual void FreeUsb(Handle usb) = 0;

    // Reads a descriptor into `buffer` (up to `capacity` bytes); `count` receives the bytes
    // returned. False on failure.
    virtual bool GetDescriptor(Handle usb, uint8_t type, uint8_t index, uint16_t language, uint8_t* buffer,
                               size_t capacity, size_t& count) = 0;
    // The endpoint count of the interface descriptor of `alternateSetting`. False on failure.
    virtual bool QueryInterfaceSettings(Handle usb, uint8_t alternateSetting, uint8_t& endpointCount) = 0;
    virtual bool QueryPipe(Handle usb, uint8_t alternateSetting, uint8_t pipeIndex, PipeInfo& pipe) = 0;
    // Sets the transfer time-out of one pipe; every later read of that pipe waits at most so long.
    virtual bool SetPipeTimeout(Handle usb, uint8_t pipeId, uint32_t milliseconds) = 0;

    // One blocking write; `written` receives the bytes moved. False when the write failed.
    virtual bool WritePipe(Handle usb, uint8_t pipeId, const uint8_t* bytes, size_t count, size_t& written) = 0;
    // One blocking read of up to `capacity` bytes, ending when data came or the pipe's time-out
    // expired. The bytes that came count also when the time-out ended the read: they may be
    // part of a frame or more than one frame, and putting frames together is the caller's
    // task. Bytes the device sent beyond `capacity` are not lost: the next reads hand them out
    // first, without waiting, for as long as the USB handle lives. True when bytes came; false
    // when none came (a time-out or a failure), and `received` then is 0.
    virtual bool ReadPipe(Handle usb, uint8_t pipeId, uint8_t* buffer, size_t capacity, size_t& received) = 0;
};
