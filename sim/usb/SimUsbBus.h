#pragma once

#include "link/BulkPlatform.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Clock;
class SimManager;

// The bulk side of the simulated installation: the managers plugged into the PC, behind the
// bulk-platform seam. Any number of managers can be plugged and unplugged at any moment; they
// are listed in plug order, each under a path of its own that a new plug-in never reuses.
// A path this program holds open is refused on a second open. Handles belong to one plug-in:
// when the manager is unplugged or restarts, every call on them fails at once and closing
// them changes nothing. A restarting manager stays plugged, but is neither listed nor opened,
// and has no power, for its restart time.
//
// Time: a read waits on the clock. With the IN queue empty, or its next transfer not due
// within the pipe's time-out, the read sleeps the time-out and fails with 0 bytes; otherwise
// it sleeps until the transfer is due and returns it. A read returns at most one transfer
// (bulk transfers end at a frame boundary) and at most the capacity asked; the rest of a
// longer transfer stays queued. A pipe whose time-out was never set waits 0 ms.
// The bench does not own its managers; a manager must outlive its time on the bench.
class SimUsbBus : public BulkPlatform {
public:
    explicit SimUsbBus(Clock& clock);

    // Plugs a manager in at the end of the enumeration order; one already plugged stays as it is.
    void Plug(SimManager& manager);
    // Takes a manager off the bench at once; nothing happens when it is not plugged.
    void Unplug(SimManager& manager);
    bool IsPlugged(const SimManager& manager) const;
    // Whether this program holds the manager's path open.
    bool IsHeld(const SimManager& manager) const;
    // Paths held open on present managers.
    size_t HeldCount() const { return Files.size(); }
    // The manager's current path; empty when it is not plugged.
    std::string PathOf(const SimManager& manager) const;

    // Every reply is due this long after its request (default 0); ravuve-bench sets about
    // 1 ms so that it paces like a USB link.
    void SetRoundTripDelayMs(uint32_t milliseconds) { RoundTripDelayMs = milliseconds; }
    // Calls through the seam since the bench was made, of any operation.
    uint64_t PlatformCalls() const { return Calls; }
    // SetPipeTimeout calls since the bench was made.
    uint64_t PipeTimeoutCalls() const { return TimeoutCalls; }
    // The time-out set on the manager's IN pipe through its open interface; 0 when none is.
    uint32_t InPipeTimeoutOf(const SimManager& manager) const;

    std::vector<std::string> ListInterfacePaths(const UsbGuid& interfaceClass) override;
    Handle OpenPath(const std::string& path) override;
    void ClosePath(Handle file) override;
    Handle InitializeUsb(Handle file) override;
    void FreeUsb(Handle usb) override;
    bool GetDescriptor(Handle usb, uint8_t type, uint8_t index, uint16_t language, uint8_t* buffer, size_t capacity,
                       size_t& count) override;
    bool QueryInterfaceSettings(Handle usb, uint8_t alternateSetting, uint8_t& endpointCount) override;
    bool QueryPipe(Handle usb, uint8_t alternateSetting, uint8_t pipeIndex, PipeInfo& pipe) override;
    bool SetPipeTimeout(Handle usb, uint8_t pipeId, uint32_t milliseconds) override;
    bool WritePipe(Handle usb, uint8_t pipeId, const uint8_t* bytes, size_t count, size_t& written) override;
    bool ReadPipe(Handle usb, uint8_t pipeId, uint8_t* buffer, size_t capacity, size_t& received) override;

private:
    struct Slot {
        SimManager* Device;
        std::string Path;
        uint64_t AwayUntilMs = 0;  // a restart's end; 0 when the manager is there
    };
    struct Interface {
        Handle File;
        std::map<uint8_t, uint32_t> Timeouts;  // by pipe ID
    };

    std::string NewPath();
    // Powers up the restarted managers whose restart time has passed.
    void BringBackRestarted();
    Slot* FindPath(const std::string& path);
    const Slot* FindDevice(const SimManager& manager) const;
    SimManager* DeviceOfFile(Handle file);
    SimManager* DeviceOfUsb(Handle usb);
    bool HasPipe(const SimManager& manager, uint8_t pipeId) const;
    // The time-out set on the IN pipe of an open interface; 0 when none is.
    uint32_t InPipeTimeout(Handle usb) const;
    void DropHandles(const std::string& path);
    void AfterTransfer(SimManager& manager);
    uint64_t NowMs() const;

    Clock& Time;
    std::vector<Slot> Slots;
    std::map<Handle, std::string> Files;       // open paths
    std::map<Handle, Interface> Interfaces;    // initialised USB interfaces
    Handle NextHandle = 1;
    uint64_t NextPathNumber = 0;
    uint32_t RoundTripDelayMs = 0;
    uint64_t Calls = 0;
    uint64_t TimeoutCalls = 0;
};
