#include "platform/PlatformBackends.h"

namespace {

// Interim back ends with nothing attached: they list nothing and refuse every open.
class NoBulkDevices : public BulkPlatform {
public:
    std::vector<std::string> ListInterfacePaths(const UsbGuid&) override { return {}; }
    Handle OpenPath(const std::string&) override { return kNoHandle; }
    void ClosePath(Handle) override {}
    Handle InitializeUsb(Handle) override { return kNoHandle; }
    void FreeUsb(Handle) override {}
    bool GetDescriptor(Handle, uint8_t, uint8_t, uint16_t, uint8_t*, size_t, size_t& count) override
    {
        count = 0;
        return false;
    }
    bool QueryInterfaceSettings(Handle, uint8_t, uint8_t&) override { return false; }
    bool QueryPipe(Handle, uint8_t, uint8_t, PipeInfo&) override { return false; }
    bool SetPipeTimeout(Handle, uint8_t, uint32_t) override { return false; }
    bool WritePipe(Handle, uint8_t, const uint8_t*, size_t, size_t& written) override
    {
        written = 0;
        return false;
    }
    bool ReadPipe(Handle, uint8_t, uint8_t*, size_t, size_t& received) override
    {
        received = 0;
        return false;
    }
};

class NoHidDevices : public HidPlatform {
public:
    std::vector<std::string> ListHidPaths() override { return {}; }
    Handle OpenPath(const std::string&) override { return kNoHandle; }
    bool GetAttributes(Handle, uint16_t&, uint16_t&) override { return false; }
    bool SetFeature(Handle, const uint8_t*, size_t) override { return false; }
    bool GetFeature(Handle, uint8_t*, size_t) override { return false; }
    void ClosePath(Handle) override {}
};

} // namespace

std::unique_ptr<BulkPlatform> CreateBulkPlatform() { return std::make_unique<NoBulkDevices>(); }
std::unique_ptr<HidPlatform> CreateHidPlatform() { return std::make_unique<NoHidDevices>(); }
