#include "platform/libusb/LibusbBulkPlatform.h"

#include "frame/CommandFrame.h"
#include "platform/HeldPaths.h"
#include "platform/PipeTimeouts.h"

#include <libusb.h>

#include <algorithm>
#include <climits>

namespace {

// USB allows at most 7 tiers below the root hub.
constexpr int kMaxPortDepth = 7;
// A control transfer's length field is 16 bits wide.
constexpr size_t kMaxControlLength = 0xFFFF;
constexpr uint8_t kTransferTypeMask = 0x03;
// wMaxPacketSize: bits 0 to 10 are the packet size, the bits above extra transactions per
// microframe, which bulk endpoints do not have.
constexpr uint16_t kPacketSizeMask = 0x07FF;
// The packet size a read transfer is cut to when the endpoint's is unknown: the largest bulk
// packet of any USB speed, of which every other bulk packet size is a divisor.
constexpr uint16_t kFallbackPacketSize = 1024;
// GET_DESCRIPTOR: a standard device request, device to host.
constexpr uint8_t kGetDescriptorRequestType = LIBUSB_ENDPOINT_IN | static_cast<uint8_t>(LIBUSB_REQUEST_TYPE_STANDARD)
    | static_cast<uint8_t>(LIBUSB_RECIPIENT_DEVICE);

// "usb:" with the bus number and the chain of port numbers, as the kernel names the device in
// sysfs ("usb:1-4.2"); "usb:BUS:ADDRESS" where the ports cannot be had.
std::string DevicePath(libusb_device* device)
{
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on operator+ here.
    std::string path = "usb:";
    path += std::to_string(libusb_get_bus_number(device));
    uint8_t ports[kMaxPortDepth];
    const int depth = libusb_get_port_numbers(device, ports, kMaxPortDepth);
    if (depth <= 0) {
        path += ':';
        path += std::to_string(libusb_get_device_address(device));
        return path;
    }
    for (int i = 0; i < depth; ++i) {
        path += i == 0 ? '-' : '.';
        path += std::to_string(ports[i]);
    }
    return path;
}

// The first interface whose default setting is vendor-specific: its number (-1 when there is
// none) and the packet sizes of that setting's endpoints.
void FindVendorInterface(libusb_device* device, LibusbBulkPlatform::ClaimedDevice& claim)
{
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS)
        return;
    for (uint8_t i = 0; i < config->bNumInterfaces && claim.InterfaceNumber < 0; ++i) {
        const libusb_interface& usbInterface = config->interface[i];
        if (usbInterface.num_altsetting <= 0 || usbInterface.altsetting[0].bInterfaceClass != LIBUSB_CLASS_VENDOR_SPEC)
            continue;
        const libusb_interface_descriptor& setting = usbInterface.altsetting[0];
        claim.InterfaceNumber = setting.bInterfaceNumber;
        for (uint8_t e = 0; e < setting.bNumEndpoints; ++e)
            claim.MaxPacketSizes[setting.endpoint[e].bEndpointAddress] = setting.endpoint[e].wMaxPacketSize;
    }
    libusb_free_config_descriptor(config);
}

void ReleaseOnBus(const LibusbBulkPlatform::ClaimedDevice& claim)
{
    libusb_release_interface(claim.Device, claim.InterfaceNumber);
    libusb_close(claim.Device);
}

int BulkTransferOnBus(libusb_device_handle* device, uint8_t pipeId, uint8_t* bytes, int length, int& transferred,
                      uint32_t milliseconds)
{
    return libusb_bulk_transfer(device, pipeId, bytes, length, &transferred, milliseconds);
}

// The length of a read transfer on an IN endpoint of `maxPacketSize` (0 when unknown): the
// fewest whole packets that hold the largest frame.
size_t ReadTransferLength(uint16_t maxPacketSize)
{
    const auto size = static_cast<uint16_t>(maxPacketSize & kPacketSizeMask);
    const size_t packet = size != 0 ? size : kFallbackPacketSize;
    return (frame::kMaxLength + packet - 1) / packet * packet;
}

// The results of a read transfer whose bytes count: it completed, it timed out after part of
// a frame had come, or the device's last packet did not fit.
bool BroughtBytes(int result)
{
    return result == LIBUSB_SUCCESS || result == LIBUSB_ERROR_TIMEOUT || result == LIBUSB_ERROR_OVERFLOW;
}

// The device list of one enumeration, freed with it.
class DeviceList {
public:
    explicit DeviceList(libusb_context* context)
    {
        if (context != nullptr)
            Count = libusb_get_device_list(context, &Devices);
    }
    ~DeviceList()
    {
        if (Devices != nullptr)
            libusb_free_device_list(Devices, 1);
    }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    libusb_device* const* begin() const { return Devices; }
    libusb_device* const* end() const { return Count > 0 ? Devices + Count : Devices; }

private:
    libusb_device** Devices = nullptr;
    ssize_t Count = 0;
};

} // namespace

LibusbBulkPlatform::DescriptorRequest LibusbBulkPlatform::GetDescriptorRequest(uint8_t type, uint8_t index,
                                                                             uint16_t language)
{
    return {static_cast<uint16_t>(type << 8 | index), type == kStringDescriptor ? language : uint16_t{0}};
}

LibusbBulkPlatform::LibusbBulkPlatform(uint16_t vendorId, uint16_t productId, std::unique_ptr<PermissionNotice> notice)
    : LibusbBulkPlatform(vendorId, productId, DeviceCalls{})
{
    Notice = std::move(notice);
    Calls = {[this](const std::string& path) { return ClaimOnBus(path); }, ReleaseOnBus, BulkTransferOnBus};
}

LibusbBulkPlatform::LibusbBulkPlatform(uint16_t vendorId, uint16_t productId, DeviceCalls calls)
    : VendorId(vendorId), ProductId(productId), Calls(std::move(calls))
{
    if (libusb_init(&Context) != LIBUSB_SUCCESS)
        Context = nullptr;
    else
        WatchHotplug();
}

LibusbBulkPlatform::~LibusbBulkPlatform()
{
    for (Handle file : Files.Handles())
        ClosePath(file);
    ContextWatch.reset();
    if (WatchingHotplug)
        libusb_hotplug_deregister_callback(Context, HotplugCallback);
    if (Context != nullptr)
        libusb_exit(Context);
}

void LibusbBulkPlatform::WatchHotplug()
{
    if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) == 0)
        return;
    // Called from libusb_handle_events*, on the thread that handles the events: this one.
    const libusb_hotplug_callback_fn changed = [](libusb_context*, libusb_device*, libusb_hotplug_event,
                                                  void* platform) {
        static_cast<LibusbBulkPlatform*>(platform)->BusChanged = true;
        return 0; // stay registered
    };
    const auto events =
        static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT);
    WatchingHotplug = libusb_hotplug_register_callback(Context, events, static_cast<libusb_hotplug_flag>(0), VendorId,
                                                       ProductId, LIBUSB_HOTPLUG_MATCH_ANY, changed, this,
                                                       &HotplugCallback)
        == LIBUSB_SUCCESS;
    if (!WatchingHotplug)
        return;
    const libusb_pollfd** descriptors = libusb_get_pollfds(Context);
    if (descriptors == nullptr)
        return;
    std::vector<pollfd> watched;
    for (const libusb_pollfd** descriptor = descriptors; *descriptor != nullptr; ++descriptor)
        watched.push_back(pollfd{(*descriptor)->fd, (*descriptor)->events, 0});
    libusb_free_pollfds(descriptors);
    if (!watched.empty())
        ContextWatch.emplace(std::move(watched));
}

bool LibusbBulkPlatform::EventsPending() { return !ContextWatch || ContextWatch->Ready(); }

bool LibusbBulkPlatform::Matches(libusb_device* device) const
{
    libusb_device_descriptor descriptor{};
    return libusb_get_device_descriptor(device, &descriptor) == LIBUSB_SUCCESS && descriptor.idVendor == VendorId
        && descriptor.idProduct == ProductId;
}

std::vector<std::string> LibusbBulkPlatform::ListOnBus() const
{
    std::vector<std::string> paths;
    for (libusb_device* device : DeviceList(Context))
        if (Matches(device))
            paths.push_back(DevicePath(device));
    return paths;
}

std::vector<std::string> LibusbBulkPlatform::ListInterfacePaths(const UsbGuid&)
{
    if (!WatchingHotplug) {
        ListedPaths = ListOnBus();
    } else {
        // Delivers the events libusb's monitor has queued, without waiting for more; the watch
        // looks again once they are handled, so that an event after them is seen next time.
        if (EventsPending()) {
            timeval noWait{0, 0};
            libusb_handle_events_timeout_completed(Context, &noWait, nullptr);
            if (ContextWatch)
                ContextWatch->Rearm();
        }
        if (BusChanged) {
            // Cleared first: an event that comes while the bus is listed marks the next listing.
            BusChanged = false;
            ListedPaths = ListOnBus();
        }
    }
    if (Notice)
        Notice->Present(ListedPaths);
    return ListedPaths;
}

LibusbBulkPlatform::ClaimedDevice LibusbBulkPlatform::ClaimOnBus(const std::string& path)
{
    ClaimedDevice claim;
    for (libusb_device* device : DeviceList(Context)) {
        if (claim.Device != nullptr || !Matches(device) || DevicePath(device) != path)
            continue;
        FindVendorInterface(device, claim);
        if (claim.InterfaceNumber < 0)
            break;
        const int result = libusb_open(device, &claim.Device);
        claim.RefusedAccess = result == LIBUSB_ERROR_ACCESS;
        if (result != LIBUSB_SUCCESS)
            claim.Device = nullptr;
    }
    if (claim.Device != nullptr) {
        // Not every platform can detach kernel drivers; the claim below tells whether it worked.
        libusb_set_auto_detach_kernel_driver(claim.Device, 1);
        const int result = libusb_claim_interface(claim.Device, claim.InterfaceNumber);
        claim.RefusedAccess = result == LIBUSB_ERROR_ACCESS;
        if (result != LIBUSB_SUCCESS) {
            libusb_close(claim.Device);
            claim.Device = nullptr;
        }
    }
    return claim;
}

BulkPlatform::Handle LibusbBulkPlatform::OpenPath(const std::string& path)
{
    if (!HeldPaths::Claim(path))
        return kNoHandle;
    ClaimedDevice claim = Calls.Claim(path);
    if (claim.Device == nullptr) {
        HeldPaths::Release(path);
        if (claim.RefusedAccess && Notice)
            Notice->Refused(path);
        return kNoHandle;
    }
    if (Notice)
        Notice->Opened(path);
    return Files.Add(OpenFile{std::move(claim), path});
}

void LibusbBulkPlatform::ClosePath(Handle file)
{
    OpenFile* open = Files.Find(file);
    if (open == nullptr)
        return;
    for (Handle usb : Usbs.HandlesWhere([&](const OpenUsb& usb) { return usb.File == file; }))
        FreeUsb(usb);
    Calls.Release(open->Claim);
    HeldPaths::Release(open->Path);
    Files.Remove(file);
}

BulkPlatform::Handle LibusbBulkPlatform::InitializeUsb(Handle file)
{
    if (Files.Find(file) == nullptr)
        return kNoHandle;
    return Usbs.Add(OpenUsb{file, {}, {}});
}

void LibusbBulkPlatform::FreeUsb(Handle usb) { Usbs.Remove(usb); }

LibusbBulkPlatform::OpenFile* LibusbBulkPlatform::FileOf(Handle usb)
{
    const OpenUsb* open = Usbs.Find(usb);
    return open == nullptr ? nullptr : Files.Find(open->File);
}

bool LibusbBulkPlatform::GetDescriptor(Handle usb, uint8_t type, uint8_t index, uint16_t language, uint8_t* buffer,
                                       size_t capacity, size_t& count)
{
    count = 0;
    const OpenFile* open = FileOf(usb);
    if (open == nullptr || buffer == nullptr)
        return false;
    const auto length = static_cast<uint16_t>(std::min(capacity, kMaxControlLength));
    const DescriptorRequest request = GetDescriptorRequest(type, index, language);
    const int result =
        libusb_control_transfer(open->Claim.Device, kGetDescriptorRequestType, LIBUSB_REQUEST_GET_DESCRIPTOR,
                                request.Value, request.Index, buffer, length, kControlTimeoutMs);
    if (result < 0)
        return false;
    count = static_cast<size_t>(result);
    return true;
}

template <class Use>
bool LibusbBulkPlatform::WithAlternateSetting(Handle usb, uint8_t alternateSetting, Use use)
{
    const OpenFile* open = FileOf(usb);
    if (open == nullptr)
        return false;
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(libusb_get_device(open->Claim.Device), &config) != LIBUSB_SUCCESS)
        return false;
    bool used = false;
    for (uint8_t i = 0; i < config->bNumInterfaces && !used; ++i) {
        const libusb_interface& usbInterface = config->interface[i];
        for (int a = 0; a < usbInterface.num_altsetting && !used; ++a) {
            const libusb_interface_descriptor& setting = usbInterface.altsetting[a];
            if (setting.bInterfaceNumber == open->Claim.InterfaceNumber
                && setting.bAlternateSetting == alternateSetting)
                used = use(setting);
        }
    }
    libusb_free_config_descriptor(config);
    return used;
}

bool LibusbBulkPlatform::QueryInterfaceSettings(Handle usb, uint8_t alternateSetting, uint8_t& endpointCount)
{
    return WithAlternateSetting(usb, alternateSetting, [&](const libusb_interface_descriptor& setting) {
        endpointCount = setting.bNumEndpoints;
        return true;
    });
}

bool LibusbBulkPlatform::QueryPipe(Handle usb, uint8_t alternateSetting, uint8_t pipeIndex, PipeInfo& pipe)
{
    return WithAlternateSetting(usb, alternateSetting, [&](const libusb_interface_descriptor& setting) {
        if (pipeIndex >= setting.bNumEndpoints)
            return false;
        const libusb_endpoint_descriptor& endpoint = setting.endpoint[pipeIndex];
        pipe.Type = static_cast<uint8_t>(endpoint.bmAttributes & kTransferTypeMask);
        pipe.PipeId = endpoint.bEndpointAddress;
        return true;
    });
}

bool LibusbBulkPlatform::SetPipeTimeout(Handle usb, uint8_t pipeId, uint32_t milliseconds)
{
    OpenUsb* open = Usbs.Find(usb);
    if (open == nullptr)
        return false;
    open->PipeTimeouts[pipeId] = BoundedPipeTimeout(milliseconds);
    return true;
}

int LibusbBulkPlatform::Transfer(const OpenUsb& usb, const OpenFile& file, uint8_t pipeId, uint8_t* bytes,
                                 size_t count, size_t& moved)
{
    moved = 0;
    if (count > static_cast<size_t>(INT_MAX))
        return LIBUSB_ERROR_INVALID_PARAM;
    const auto timeout = usb.PipeTimeouts.find(pipeId);
    const uint32_t milliseconds = timeout == usb.PipeTimeouts.end() ? kBoundedPipeTimeoutMs : timeout->second;
    int transferred = 0;
    const int result =
        Calls.BulkTransfer(file.Claim.Device, pipeId, bytes, static_cast<int>(count), transferred, milliseconds);
    moved = static_cast<size_t>(std::clamp(transferred, 0, static_cast<int>(count)));
    return result;
}

bool LibusbBulkPlatform::WritePipe(Handle usb, uint8_t pipeId, const uint8_t* bytes, size_t count, size_t& written)
{
    written = 0;
    const OpenUsb* open = Usbs.Find(usb);
    const OpenFile* file = FileOf(usb);
    if (open == nullptr || file == nullptr || (bytes == nullptr && count > 0))
        return false;
    // libusb takes one buffer type for both directions; an OUT transfer only reads it.
    return Transfer(*open, *file, pipeId, const_cast<uint8_t*>(bytes), count, written) == LIBUSB_SUCCESS;
}

bool LibusbBulkPlatform::ReadPipe(Handle usb, uint8_t pipeId, uint8_t* buffer, size_t capacity, size_t& received)
{
    received = 0;
    OpenUsb* open = Usbs.Find(usb);
    const OpenFile* file = FileOf(usb);
    if (open == nullptr || file == nullptr || buffer == nullptr || capacity == 0)
        return false;
    std::vector<uint8_t>& kept = open->KeptBytes[pipeId];
    if (kept.empty()) {
        const auto packetSize = file->Claim.MaxPacketSizes.find(pipeId);
        kept.resize(ReadTransferLength(packetSize == file->Claim.MaxPacketSizes.end() ? 0 : packetSize->second));
        size_t moved = 0;
        const int result = Transfer(*open, *file, pipeId, kept.data(), kept.size(), moved);
        kept.resize(BroughtBytes(result) ? moved : 0);
        if (kept.empty())
            return false;
    }
    received = std::min(capacity, kept.size());
    std::copy_n(kept.begin(), received, buffer);
    kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(received));
    return true;
}
