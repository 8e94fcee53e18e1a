#pragma once

#include "link/BulkPlatform.h"
#include "platform/DescriptorWatch.h"
#include "platform/HandleTable.h"
#include "platform/PermissionNotice.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct libusb_context;
struct libusb_device;
struct libusb_device_handle;

// The bulk seam on libusb-1.0 (Linux, macOS). Devices are matched by USB vendor and product
// ID, not by the interface GUID, which libusb has no notion of. A path names a device by its
// place on the bus ("usb:BUS-PORT.PORT…"), in the order libusb lists the devices. Opening a
// path claims the device's vendor-specific interface, detaching a kernel driver bound to it,
// so that another program is refused; paths this program holds are refused through HeldPaths
// whatever the system says. Without USB (no usbfs, libusb cannot start) nothing is listed.
//
// Where libusb reports hotplug events, the bus is listed again only after an event of a
// matching device came; until then the last listing's paths stand. libusb's monitor queues
// those events and signals them on its own descriptors (its event signal, its timer), which a
// DescriptorWatch waits on: a listing reads the watch's flag, and only when a descriptor said
// something has libusb handle its events, on the caller's thread. libusb's own device list
// changes only with those events, so the answer is the same as a listing's. Without hotplug
// every listing reads the bus.
class LibusbBulkPlatform : public BulkPlatform {
public:
    // Control transfers (descriptor reads) wait at most so long; a working device answers them
    // within milliseconds.
    static constexpr unsigned kControlTimeoutMs = 1000;

    // The wValue and wIndex of a standard GET_DESCRIPTOR request. Only a string descriptor is
    // asked for in a language: USB wants wIndex 0 for every other descriptor, and that is the
    // request the device already answered when the kernel enumerated it.
    struct DescriptorRequest {
        uint16_t Value = 0;
        uint16_t Index = 0;
    };
    static DescriptorRequest GetDescriptorRequest(uint8_t type, uint8_t index, uint16_t language);

    // An opened device with its vendor-specific interface claimed.
    struct ClaimedDevice {
        libusb_device_handle* Device = nullptr;   // nullptr: the path could not be opened or claimed
        int InterfaceNumber = -1;
        // Endpoint address → wMaxPacketSize, from the claimed interface's default setting.
        std::map<uint8_t, uint16_t> MaxPacketSizes;
        bool RefusedAccess = false;               // the system refused this program the device
    };
    // The libusb calls beneath an opened device. The platform makes them on the system's USB
    // stack; a test stands in for a device with its own and drives the handle tables and the
    // pipes through them (descriptor reads and interface queries still go to libusb).
    struct DeviceCalls {
        // Opens the matching device at `path` and claims its interface.
        std::function<ClaimedDevice(const std::string& path)> Claim;
        // Releases the interface and closes the device of a successful Claim.
        std::function<void(const ClaimedDevice& device)> Release;
        // libusb_bulk_transfer: LIBUSB_SUCCESS when the transfer completed, else a libusb error
        // code; `transferred` receives the bytes that moved, also when it ended in an error.
        std::function<int(libusb_device_handle* device, uint8_t pipeId, uint8_t* bytes, int length, int& transferred,
                          uint32_t milliseconds)>
            BulkTransfer;
    };

    // `notice`, when given, is told of devices that match but may not be opened.
    LibusbBulkPlatform(uint16_t vendorId, uint16_t productId, std::unique_ptr<PermissionNotice> notice = nullptr);
    // Opened devices are claimed, released and transferred through `calls`.
    LibusbBulkPlatform(uint16_t vendorId, uint16_t productId, DeviceCalls calls);
    ~LibusbBulkPlatform() override;
    LibusbBulkPlatform(const LibusbBulkPlatform&) = delete;
    LibusbBulkPlatform& operator=(const LibusbBulkPlatform&) = delete;

    // False when libusb could not start; every operation then fails.
    bool Started() const { return Context != nullptr; }

    // `interfaceClass` is ignored: the vendor and product IDs select the devices.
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
    // A short or timed-out write reports the bytes that moved before it ended.
    bool WritePipe(Handle usb, uint8_t pipeId, const uint8_t* bytes, size_t count, size_t& written) override;
    // Bytes kept from an earlier transfer on the pipe are handed out first, without a new
    // transfer, as WinUSB does. Otherwise one transfer of whole packets of the IN endpoint,
    // the fewest that hold the largest frame, whatever `capacity` is: a request that ends
    // inside a packet lets the device's last packet overflow it. What the transfer brought
    // counts also when libusb ended it with a time-out (a frame that fills its last packet
    // makes the transfer wait for more) or an overflow; what does not fit into `buffer` is
    // kept for the next reads.
    bool ReadPipe(Handle usb, uint8_t pipeId, uint8_t* buffer, size_t capacity, size_t& received) override;

private:
    struct OpenFile {
        ClaimedDevice Claim;
        std::string Path;
    };
    struct OpenUsb {
        Handle File = kNoHandle;
        std::map<uint8_t, uint32_t> PipeTimeouts;
        // Pipe → the bytes of its last read transfer not yet handed out. They belong to the
        // open device and go with its USB handle.
        std::map<uint8_t, std::vector<uint8_t>> KeptBytes;
    };

    bool Matches(libusb_device* device) const;
    // Registers for the arrival and departure of matching devices, where libusb can tell.
    void WatchHotplug();
    // Whether libusb may have events to handle: one of its descriptors of the context (its
    // event signal, its timer) became ready since they were last handled, or they are not known.
    bool EventsPending();
    // The paths of the matching devices on libusb's device list, in its order.
    std::vector<std::string> ListOnBus() const;
    // The open device behind a USB handle, or nullptr.
    OpenFile* FileOf(Handle usb);
    // Runs `use` on the claimed interface's descriptor of `alternateSetting`; false when there
    // is none.
    template <class Use>
    bool WithAlternateSetting(Handle usb, uint8_t alternateSetting, Use use);
    // Opens and claims the device at `path` on the system's USB stack.
    ClaimedDevice ClaimOnBus(const std::string& path);
    // One bulk transfer on `pipeId` of an open device with the pipe's time-out: the libusb
    // result, and in `moved` the bytes that moved before it ended.
    int Transfer(const OpenUsb& usb, const OpenFile& file, uint8_t pipeId, uint8_t* bytes, size_t count,
                 size_t& moved);

    uint16_t VendorId;
    uint16_t ProductId;
    std::unique_ptr<PermissionNotice> Notice;
    libusb_context* Context = nullptr;
    // Whether a hotplug callback is registered, and its handle.
    bool WatchingHotplug = false;
    int HotplugCallback = 0;
    // A matching device came or went since ListedPaths were listed (or nothing was listed yet).
    bool BusChanged = true;
    // Watches the descriptors libusb's context waits on, as libusb_get_pollfds gave them once
    // the hotplug callback was registered (they live as long as the context, the watch is
    // stopped before it); none where libusb does not tell them.
    std::optional<DescriptorWatch> ContextWatch;
    std::vector<std::string> ListedPaths;
    DeviceCalls Calls;
    HandleTable<OpenFile> Files;
    HandleTable<OpenUsb> Usbs;
};
