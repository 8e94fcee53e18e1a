#pragma once

#include "link/BulkPlatform.h"
#include "platform/HandleTable.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// The bulk seam on Windows: SetupAPI lists the interfaces of the class GUID, CreateFileA opens
// a path shared for reading and writing and for overlapped use (as WinUSB requires), WinUSB
// does the rest with plain blocking calls. Every pipe gets a bounded transfer time-out before
// its first transfer, so an OUT write no longer runs with the driver's endless default. Paths
// this program holds are refused through HeldPaths as on every platform.
class Win32BulkPlatform : public BulkPlatform {
public:
    Win32BulkPlatform() = default;
    ~Win32BulkPlatform() override;
    Win32BulkPlatform(const Win32BulkPlatform&) = delete;
    Win32BulkPlatform& operator=(const Win32BulkPlatform&) = delete;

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
    struct OpenFile {
        void* File = nullptr;
        std::string Path;
    };
    struct OpenUsb {
        void* Usb = nullptr;
        Handle File = kNoHandle;
        // Pipes whose transfer time-out this object has set.
        std::set<uint8_t> TimedPipes;
    };

    // Sets the pipe's PIPE_TRANSFER_TIMEOUT policy; false when the driver refuses.
    static bool SetPolicy(OpenUsb& usb, uint8_t pipeId, uint32_t milliseconds);
    // The interface of `usb` with a bounded time-out on `pipeId`, or nullptr.
    OpenUsb* ReadyForTransfer(Handle usb, uint8_t pipeId);

    HandleTable<OpenFile> Files;
    HandleTable<OpenUsb> Usbs;
};
