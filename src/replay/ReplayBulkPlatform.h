#pragma once

#include "link/BulkPlatform.h"
#include "replay/ReplayScript.h"

#include <map>
#include <string>
#include <vector>

class Clock;

// The managers of a trace behind the bulk seam: the paths listed are those of the devices the
// trace has there at the time, each with its recorded descriptors and the manager's two bulk
// pipes; every write is a request to the script, every read takes the next recorded reply. A
// read with nothing to take waits out its pipe's time-out on the clock, as a silent device
// does; one of a device gone fails at once.
class ReplayBulkPlatform : public BulkPlatform {
public:
    // The manager's pipes, as a manager reports them.
    static constexpr uint8_t kInPipe = 0x81;
    static constexpr uint8_t kOutPipe = 0x01;

    // Both must outlive this platform.
    ReplayBulkPlatform(ReplayScript& script, Clock& clock) : Script(script), Time(clock) {}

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
    // The path behind an open USB handle that is still there; null otherwise.
    const std::string* LivePath(Handle usb);
    const ReplayScript::Device* DeviceAt(const std::string& path);

    ReplayScript& Script;
    Clock& Time;
    Handle NextHandle = 1;
    std::map<Handle, std::string> Files;
    std::map<Handle, std::string> Usbs;
    uint32_t InTimeoutMs = 0;
    // The bytes of a reply beyond what the last read took: the next read has them first.
    std::vector<uint8_t> Pending;
};
