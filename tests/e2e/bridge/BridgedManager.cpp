/*
 * Bridges USB bulk transfers to a simulated manager through the SimUsbBus calls for opening,
 * reading and writing. OpenOnBus yields the Usb handle that BulkOut, BulkIn and BusString use, and
 * OpenPath remembers which plug-in it belongs to. BulkIn reads a whole transfer into Fifo and
 * hands it out in pieces sized by the host's requests. CheckPresence ties these together: after a
 * restart it drops the handles at once but holds back the report until Fifo has drained.
 */
#include "BridgedManager.h"

#include "BuildSettings.h"
#include "sim/usb/SimManager.h"
#include "sim/usb/SimUsbBus.h"

#include <algorithm>

namespace {

constexpr uint16_t kManagerVendorId = RAVUVE_MANAGER_VID_VALUE;
constexpr uint16_t kManagerProductId = RAVUVE_MANAGER_PID_VALUE;
constexpr uint8_t kVendorSpecificClass = 0xFF;
constexpr uint8_t kInterfaceNumber = 0;
// An interrupt pipe of the profile (there to exercise the pipe checks) polls every 10 frames
// with packets of 8 bytes; the manager never sends on it.
constexpr uint16_t kInterruptMaxPacket = 8;
constexpr uint8_t kInterruptInterval = 10;
// Where the device descriptor names its strings.
constexpr size_t kManufacturerIndexAt = 14;
constexpr size_t kProductIndexAt = 15;
constexpr size_t kSerialIndexAt = 16;
constexpr uint8_t kLanguageListIndex = 0;
// One read takes a whole queued transfer: raw transfers may be longer than a frame.
constexpr size_t kReadCapacity = 65536;

}  // namespace

BridgedManager::BridgedManager(std::string name, SimManager& manager, SimUsbBus& bus)
    : DeviceName(std::move(name)), Manager(manager), Bus(bus)
{
}

bool BridgedManager::OpenOnBus()
{
    // Usb is the mark of a complete open. If InitializeUsb fails, the next call starts again from
    // the current path.
    if (Usb != BulkPlatform::kNoHandle)
        return true;
    OpenPath = Bus.PathOf(Manager);
    if (OpenPath.empty())
        return false;
    File = Bus.OpenPath(OpenPath);
    Usb = File != BulkPlatform::kNoHandle ? Bus.InitializeUsb(File) : BulkPlatform::kNoHandle;
    return Usb != BulkPlatform::kNoHandle;
}

std::vector<uint8_t> BridgedManager::BusString(uint8_t index)
{
    // A descriptor's length field is one byte, so 255 bytes hold the longest string descriptor.
    uint8_t buffer[255] = {};
    size_t count = 0;
    if (!OpenOnBus() || !Bus.GetDescriptor(Usb, BulkPlatform::kStringDescriptor, index,
                                               BulkPlatform::kLanguageUsEnglish, buffer, sizeof buffer, count))
        return {};
    return std::vector<uint8_t>(buffer, buffer + std::min(count, sizeof buffer));
}

UsbDescriptorSet BridgedManager::Descriptors()
{
    UsbDescriptorSet set;
    set.Device = Manager.Usb().DeviceDescriptor;
    // The IDs are changed in the set's copy; the simulator's profile keeps its own.
    SetDeviceIds(set.Device, kManagerVendorId, kManagerProductId);

    UsbDescriptorSet::Interface vendor{kInterfaceNumber, kVendorSpecificClass, 0, 0, {}, {}};
    for (const BulkPlatform::PipeInfo& pipe : Manager.Usb().Pipes) {
        if (pipe.Type == BulkPlatform::kPipeTypeBulk)
            vendor.Endpoints.push_back({pipe.PipeId, UsbDescriptorSet::kTypeBulk, UsbDescriptorSet::kFullSpeedMaxPacket, 0});
        else if (pipe.Type == UsbDescriptorSet::kTypeInterrupt)
            vendor.Endpoints.push_back({pipe.PipeId, UsbDescriptorSet::kTypeInterrupt, kInterruptMaxPacket,
                                        kInterruptInterval});
    }
    set.Interfaces.push_back(vendor);

    set.Strings[kLanguageListIndex] = BusString(kLanguageListIndex);
    // The three string indexes are at offsets 14 to 16, so a shorter descriptor must not be read
    // there.
    if (set.Device.size() > kSerialIndexAt) {
        set.Strings[set.Device[kManufacturerIndexAt]] = AsciiStringDescriptor("RaVUVE");
        set.Strings[set.Device[kProductIndexAt]] = AsciiStringDescriptor("RaVUVE Manager (simulated)");
        // Index 0 means no serial string, and storing one there would overwrite the language list.
        if (const uint8_t serial = set.Device[kSerialIndexAt]; serial != 0)
            set.Strings[serial] = BusString(serial);
    }
    return set;
}

BridgedDevice::Presence BridgedManager::CheckPresence()
{
    if (!Bus.IsPlugged(Manager)) {
        File = Usb = BulkPlatform::kNoHandle;
        OpenPath.clear();
        RestartSeen = false;
        // An unplug loses what the host has not taken yet, unlike a restart, which lets it drain
        // first.
        Fifo.clear();
        return Presence::Absent;
    }
    if (!OpenPath.empty() && Bus.PathOf(Manager) != OpenPath) {
        // SimUsbBus dropped the old plug-in's handles when the manager restarted.
        RestartSeen = true;
        // With no handle BulkIn cannot read the new plug-in's data behind the old, so Fifo can
        // only shrink from here.
        File = Usb = BulkPlatform::kNoHandle;
        OpenPath.clear();
    }
    if (RestartSeen && Fifo.empty()) {
        RestartSeen = false;
        return Presence::Restarted;
    }
    return Presence::Present;
}

void BridgedManager::Connected()
{
    Fifo.clear();
    OpenOnBus();
}

bool BridgedManager::ControlOut(const SetupPacket&, const uint8_t*, size_t) { return false; }

std::optional<std::vector<uint8_t>> BridgedManager::ControlIn(const SetupPacket&) { return std::nullopt; }

bool BridgedManager::BulkOut(uint8_t endpoint, const uint8_t* bytes, size_t count, size_t& accepted)
{
    // Set first, so that a call without an open handle reports no bytes taken.
    accepted = 0;
    return Usb != BulkPlatform::kNoHandle && Bus.WritePipe(Usb, endpoint, bytes, count, accepted);
}

std::optional<BridgedDevice::InData> BridgedManager::BulkIn(uint8_t endpoint, size_t length)
{
    // Reading only when Fifo is empty keeps at most one transfer here; later ones stay with the
    // simulator.
    if (Fifo.empty() && Usb != BulkPlatform::kNoHandle) {
        std::vector<uint8_t> buffer(kReadCapacity);
        size_t received = 0;
        if (Bus.ReadPipe(Usb, endpoint, buffer.data(), buffer.size(), received) && received > 0) {
            buffer.resize(received);
            Fifo.push_back(std::move(buffer));
        }
    }
    if (Fifo.empty() || length == 0)
        return std::nullopt;

    std::vector<uint8_t>& next = Fifo.front();
    InData in;
    if (next.size() <= length) {
        in.Bytes = std::move(next);
        Fifo.pop_front();
        return in;
    }
    const size_t packet = UsbDescriptorSet::kFullSpeedMaxPacket;
    // With 64-byte packets and 200 bytes waiting, a 128-byte buffer is filled and 72 bytes remain.
    // A 100-byte buffer has room for one whole packet: the second overflows it, so 100 bytes are
    // delivered, 128 are consumed and 72 remain.
    const size_t wholePackets = length / packet * packet;
    size_t consumed = length;
    if (wholePackets != length) {
        in.Overflow = true;
        consumed = std::min(next.size(), wholePackets + packet);
    }
    in.Bytes.assign(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(length));
    next.erase(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(consumed));
    // An overflow can consume the last bytes, as with 120 waiting and a 100-byte buffer. An empty
    // entry left here would keep BulkIn from reading again.
    if (next.empty())
        Fifo.pop_front();
    return in;
}
