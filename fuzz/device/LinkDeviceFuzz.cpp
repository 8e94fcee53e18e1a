// The device checks of the manager link's Link, through the bulk seam: every answer of the
// platform comes from the input. The input lists up to four devices; for each it says whether
// the path opens and the USB interface initialises, gives the device descriptor (bytes, the
// count the driver reports, or a failure), the serial-number string descriptor (bytes and a
// claimed count that may lie, or a failure), the endpoint count and each pipe's type and ID (or
// failures), and whether the IN pipe takes its time-out. Link, a second object's Link and the
// time-out run on it. Besides crashes and sanitizer reports, a broken contract is a finding: an
// open link without exactly one bulk IN and one bulk OUT pipe, a handle left open after Close,
// two objects holding one device.
#include "link/BulkPlatform.h"
#include "link/UsbGuid.h"
#include "link/VeWUsbBulkD.h"
#include "link/WUsbErr.h"
#include "support/FuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxDevices = 4;
constexpr size_t kMaxDescriptor = 300;   // beyond the 254 bytes the link asks for
constexpr size_t kMaxClaimedCount = 600;
constexpr uint8_t kMaxEndpoints = 8;

struct Pipe {
    bool Fails = false;
    BulkPlatform::PipeInfo Info;
};

struct Device {
    std::string Path;
    bool Opens = true;
    bool Initialises = true;
    bool DeviceFails = false;
    std::vector<uint8_t> DeviceDescriptor;
    bool StringFails = false;
    std::vector<uint8_t> StringDescriptor;
    std::optional<size_t> ClaimedCount;
    bool SettingsFail = false;
    uint8_t Endpoints = 0;
    std::vector<Pipe> Pipes;
    bool TimeoutRefused = false;
    bool FileHeld = false;
    bool UsbHeld = false;
};

class ScriptedDevices : public BulkPlatform {
public:
    explicit ScriptedDevices(FuzzedDataProvider& input)
    {
        for (size_t i = input.ConsumeIntegralInRange<size_t>(0, kMaxDevices); i > 0; --i) {
            Device device;
            device.Path = "fuzz-usb:" + std::to_string(Devices.size());
            device.Opens = input.ConsumeProbability<float>() > 0.1f;
            device.Initialises = input.ConsumeProbability<float>() > 0.1f;
            device.DeviceFails = input.ConsumeProbability<float>() < 0.1f;
            device.DeviceDescriptor = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 20));
            device.StringFails = input.ConsumeProbability<float>() < 0.1f;
            device.StringDescriptor = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, kMaxDescriptor));
            if (input.ConsumeBool())
                device.ClaimedCount = input.ConsumeIntegralInRange<size_t>(0, kMaxClaimedCount);
            device.SettingsFail = input.ConsumeProbability<float>() < 0.1f;
            device.Endpoints = input.ConsumeIntegralInRange<uint8_t>(0, kMaxEndpoints);
            for (uint8_t p = 0; p < device.Endpoints; ++p)
                device.Pipes.push_back(Pipe{input.ConsumeProbability<float>() < 0.05f,
                                            {input.ConsumeIntegralInRange<uint8_t>(0, 3), input.ConsumeIntegral<uint8_t>()}});
            device.TimeoutRefused = input.ConsumeBool();
            Devices.push_back(std::move(device));
        }
    }

    // What Link must say of a failure: no device listed; one that could not be opened or
    // initialised; every one opened and rejected.
    WUsbBulkD::LinkResult ExpectedFailure() const
    {
        if (Devices.empty())
            return WUsbBulkD::LinkResult::NoDevice;
        for (const Device& device : Devices)
            if (!device.Opens || !device.Initialises)
                return WUsbBulkD::LinkResult::Refused;
        return WUsbBulkD::LinkResult::Rejected;
    }

    // Whether every handle the link took has been given back.
    bool AllReleased() const
    {
        for (const Device& device : Devices)
            if (device.FileHeld || device.UsbHeld)
                return false;
        return true;
    }
    size_t HeldDevices() const
    {
        size_t held = 0;
        for (const Device& device : Devices)
            held += device.UsbHeld ? 1 : 0;
        return held;
    }
    // The device whose interface is held, the first of them in enumeration order.
    const Device* FirstHeld() const
    {
        for (const Device& device : Devices)
            if (device.UsbHeld)
                return &device;
        return nullptr;
    }

    std::vector<std::string> ListInterfacePaths(const UsbGuid&) override
    {
        std::vector<std::string> paths;
        for (const Device& device : Devices)
            paths.push_back(device.Path);
        return paths;
    }
    Handle OpenPath(const std::string& path) override
    {
        for (size_t i = 0; i < Devices.size(); ++i) {
            Device& device = Devices[i];
            if (device.Path != path)
                continue;
            if (!device.Opens || device.FileHeld)
                return kNoHandle;
            device.FileHeld = true;
            return static_cast<Handle>(2 * i + 1);
        }
        return kNoHandle;
    }
    void ClosePath(Handle file) override
    {
        Expect(file % 2 == 1 && Of(file) != nullptr && Of(file)->FileHeld, "only a held path is closed");
        Of(file)->FileHeld = false;
    }
    Handle InitializeUsb(Handle file) override
    {
        Device* device = file % 2 == 1 ? Of(file) : nullptr;
        if (device == nullptr || !device->FileHeld || device->UsbHeld || !device->Initialises)
            return kNoHandle;
        device->UsbHeld = true;
        return file - 1;
    }
    void FreeUsb(Handle usb) override
    {
        Expect(usb % 2 == 0 && Of(usb) != nullptr && Of(usb)->UsbHeld, "only a held interface is freed");
        Of(usb)->UsbHeld = false;
    }
    bool GetDescriptor(Handle usb, uint8_t type, uint8_t, uint16_t, uint8_t* buffer, size_t capacity,
                       size_t& count) override
    {
        Device* device = Usb(usb);
        count = 0;
        if (device == nullptr)
            return false;
        const bool string = type == kStringDescriptor;
        if (string ? device->StringFails : device->DeviceFails)
            return false;
        const std::vector<uint8_t>& descriptor = string ? device->StringDescriptor : device->DeviceDescriptor;
        count = std::min(capacity, descriptor.size());
        if (count > 0)
            std::memcpy(buffer, descriptor.data(), count);
        // A driver that lies about what it copied.
        if (string && device->ClaimedCount)
            count = *device->ClaimedCount;
        return true;
    }
    bool QueryInterfaceSettings(Handle usb, uint8_t, uint8_t& endpointCount) override
    {
        Device* device = Usb(usb);
        if (device == nullptr || device->SettingsFail)
            return false;
        endpointCount = device->Endpoints;
        return true;
    }
    bool QueryPipe(Handle usb, uint8_t, uint8_t pipeIndex, PipeInfo& pipe) override
    {
        Device* device = Usb(usb);
        Expect(device == nullptr || pipeIndex < device->Endpoints, "pipes are asked for below the endpoint count");
        if (device == nullptr || device->Pipes[pipeIndex].Fails)
            return false;
        pipe = device->Pipes[pipeIndex].Info;
        return true;
    }
    bool SetPipeTimeout(Handle usb, uint8_t, uint32_t) override
    {
        Device* device = Usb(usb);
        return device != nullptr && !device->TimeoutRefused;
    }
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

private:
    Device* Of(Handle handle)
    {
        const auto index = static_cast<size_t>(handle / 2);
        return handle >= 0 && index < Devices.size() ? &Devices[index] : nullptr;
    }
    Device* Usb(Handle usb)
    {
        Device* device = usb % 2 == 0 ? Of(usb) : nullptr;
        return device != nullptr && device->UsbHeld ? device : nullptr;
    }

    std::vector<Device> Devices;
};

// An open link's pipes are the one bulk IN and the one bulk OUT pipe of its device.
void CheckPipes(const VeWUsbBulkD& link, const Device& device)
{
    size_t in = 0;
    size_t out = 0;
    for (const Pipe& pipe : device.Pipes) {
        if (pipe.Info.Type != BulkPlatform::kPipeTypeBulk)
            continue;
        ((pipe.Info.PipeId & 0x80) != 0 ? in : out) += 1;
    }
    Expect(in == 1 && out == 1, "an open link's device has one bulk IN and one bulk OUT pipe");
    Expect((link.InPipeId() & 0x80) != 0 && (link.OutPipeId() & 0x80) == 0, "the IN pipe has bit 7, the OUT pipe not");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    ScriptedDevices devices(input);
    TraceSet trace;
    {
        VeWUsbBulkD first(ManagerInterfaceGuid(), trace, devices);
        VeWUsbBulkD second(ManagerInterfaceGuid(), trace, devices);
        if (first.Link()) {
            Expect(first.LastLinkResult() == WUsbBulkD::LinkResult::Open, "an open link says so");
            Expect(first.HasUsbHandle() && devices.HeldDevices() == 1, "an open link holds one device");
            CheckPipes(first, *devices.FirstHeld());
            if (second.Link())
                Expect(devices.HeldDevices() == 2, "a second link takes another device");
            Expect(first.Link(), "an open link stays open");
            const uint32_t timeout = input.ConsumeIntegralInRange<uint32_t>(1, 2000);
            try {
                first.SetPipeTimeout(timeout);
                first.SetPipeTimeout(timeout);
                Expect(first.CurrentPipeTimeout() == timeout, "a time-out set is cached");
            } catch (const WUsbErr& failure) {
                Expect(failure.Code == wusberr::kPipeTimeout && first.CurrentPipeTimeout() == 0,
                       "a refused time-out throws code 0 and is not cached");
            }
        } else {
            Expect(!first.HasUsbHandle() && devices.HeldDevices() == 0, "a link that found nothing holds nothing");
            Expect(first.LastLinkResult() == devices.ExpectedFailure(), "Link says why it found no device");
        }
        first.Close();
        Expect(!first.HasUsbHandle() && !first.LinkIsOpen(), "Close leaves the link closed");
        first.SetPipeTimeout(1);  // a closed link makes no platform call, and does not throw
    }
    Expect(devices.AllReleased(), "every handle is given back");
    return 0;
}
