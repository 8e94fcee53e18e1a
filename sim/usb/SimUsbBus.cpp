#include "sim/usb/SimUsbBus.h"

#include "clock/Clock.h"
#include "sim/usb/SimManager.h"

#include <algorithm>

namespace {

constexpr uint8_t kLanguageListIndex = 0;
constexpr size_t kSerialIndexAt = 16;  // iSerialNumber in the device descriptor
// String descriptor 0: the one language the manager speaks, US English.
constexpr uint8_t kLanguageList[] = {4, BulkPlatform::kStringDescriptor, 0x09, 0x04};
constexpr uint8_t kAlternateSetting = 0;
constexpr uint8_t kInPipeBit = 0x80;
constexpr uint64_t kFileTimeTicksPerMs = 10000;
constexpr uint64_t kLateReplyMarginMs = 1;

}  // namespace

SimUsbBus::SimUsbBus(Clock& clock) : Time(clock) {}

// The division rounds down to whole milliseconds, so all due times are compared at that grain.
uint64_t SimUsbBus::NowMs() const { return Time.FileTimeUtc() / kFileTimeTicksPerMs; }

std::string SimUsbBus::NewPath() { return "sim-usb:" + std::to_string(NextPathNumber++); }

void SimUsbBus::Plug(SimManager& manager)
{
    // A second slot for the same manager would survive Unplug, which erases just the first match.
    if (FindDevice(manager) != nullptr)
        return;
    Slots.push_back(Slot{&manager, NewPath()});
    manager.PowerUp();
}

void SimUsbBus::Unplug(SimManager& manager)
{
    const auto slot = std::find_if(Slots.begin(), Slots.end(), [&](const Slot& s) { return s.Device == &manager; });
    if (slot == Slots.end())
        return;
    // Must come before the erase: the path is passed by reference and lives in the slot.
    DropHandles(slot->Path);
    Slots.erase(slot);
    manager.PowerDown();
}

bool SimUsbBus::IsPlugged(const SimManager& manager) const { return FindDevice(manager) != nullptr; }

bool SimUsbBus::IsHeld(const SimManager& manager) const
{
    const Slot* slot = FindDevice(manager);
    return slot != nullptr &&
           std::any_of(Files.begin(), Files.end(), [&](const auto& file) { return file.second == slot->Path; });
}

std::string SimUsbBus::PathOf(const SimManager& manager) const
{
    const Slot* slot = FindDevice(manager);
    return slot != nullptr ? slot->Path : std::string();
}

uint32_t SimUsbBus::InPipeTimeoutOf(const SimManager& manager) const
{
    const Slot* slot = FindDevice(manager);
    if (slot == nullptr)
        return 0;
    // At most one interface can match, since OpenPath refuses a path already open and
    // InitializeUsb a file already initialised.
    for (const auto& [usb, interface] : Interfaces) {
        const auto file = Files.find(interface.File);
        if (file != Files.end() && file->second == slot->Path)
            return InPipeTimeout(usb);
    }
    return 0;
}

void SimUsbBus::BringBackRestarted()
{
    for (Slot& slot : Slots) {
        if (slot.AwayUntilMs == 0 || slot.AwayUntilMs > NowMs())
            continue;
        slot.AwayUntilMs = 0;
        slot.Device->PowerUp();
    }
}

std::vector<std::string> SimUsbBus::ListInterfacePaths(const UsbGuid& interfaceClass)
{
    ++Calls;
    BringBackRestarted();
    std::vector<std::string> paths;
    for (const Slot& slot : Slots)
        if (slot.AwayUntilMs == 0 && slot.Device->Usb().InterfaceGuid == interfaceClass)
            paths.push_back(slot.Path);
    return paths;
}

BulkPlatform::Handle SimUsbBus::OpenPath(const std::string& path)
{
    ++Calls;
    BringBackRestarted();
    const Slot* slot = FindPath(path);
    if (slot == nullptr || slot->AwayUntilMs != 0 || !slot->Device->Usb().Openable)
        return kNoHandle;
    const bool held = std::any_of(Files.begin(), Files.end(), [&](const auto& file) { return file.second == path; });
    if (held)
        return kNoHandle;
    const Handle file = NextHandle++;
    Files.emplace(file, path);
    return file;
}

void SimUsbBus::ClosePath(Handle file)
{
    ++Calls;
    Files.erase(file);
    // Calls on these interfaces would fail anyway once the file is gone, but their entries would
    // stay in the map.
    std::erase_if(Interfaces, [file](const auto& interface) { return interface.second.File == file; });
}

BulkPlatform::Handle SimUsbBus::InitializeUsb(Handle file)
{
    ++Calls;
    SimManager* device = DeviceOfFile(file);
    if (device == nullptr || device->Usb().UsbInitFails)
        return kNoHandle;
    // One interface per file at a time; after FreeUsb the same file can be initialised again.
    const bool initialised =
        std::any_of(Interfaces.begin(), Interfaces.end(), [file](const auto& i) { return i.second.File == file; });
    if (initialised)
        return kNoHandle;
    const Handle usb = NextHandle++;
    Interfaces.emplace(usb, Interface{file, {}});
    return usb;
}

void SimUsbBus::FreeUsb(Handle usb)
{
    ++Calls;
    // The pipe time-outs go with the entry, so an interface initialised later starts again at 0
    // ms.
    Interfaces.erase(usb);
}

bool SimUsbBus::GetDescriptor(Handle usb, uint8_t type, uint8_t index, uint16_t, uint8_t* buffer, size_t capacity,
                                size_t& count)
{
    ++Calls;
    count = 0;
    const SimManager* device = DeviceOfUsb(usb);
    if (device == nullptr || buffer == nullptr)
        return false;
    const SimUsbProfile& profile = device->Usb();
    std::vector<uint8_t> descriptor;
    std::optional<size_t> claimed;
    if (type == kDeviceDescriptor && index == 0) {
        if (profile.DeviceDescriptorFails)
            return false;
        descriptor = profile.DeviceDescriptor;
    } else if (type == kStringDescriptor && index == kLanguageListIndex) {
        // Tested before the serial number, so a device descriptor whose serial index is 0 still
        // yields the language list here.
        descriptor.assign(std::begin(kLanguageList), std::end(kLanguageList));
    } else if (type == kStringDescriptor && profile.DeviceDescriptor.size() > kSerialIndexAt &&
               index == profile.DeviceDescriptor[kSerialIndexAt]) {
        // The index is compared with the manager's own descriptor, 3 by default. A descriptor of
        // 16 bytes or fewer has no such byte, and then string indexes other than 0 are refused.
        if (profile.StringDescriptorFails)
            return false;
        descriptor = device->SerialDescriptor();
        claimed = profile.SerialCount;
    } else {
        return false;
    }
    // A short buffer is no failure: an 18-byte descriptor read into 8 bytes copies 8, reports 8
    // and returns true.
    count = std::min(descriptor.size(), capacity);
    std::copy(descriptor.begin(), descriptor.begin() + static_cast<std::ptrdiff_t>(count), buffer);
    // Replaced after the copy, so a claimed count of 300 never makes the copy overrun a 64-byte
    // buffer.
    if (claimed)
        count = *claimed;
    return true;
}

bool SimUsbBus::QueryInterfaceSettings(Handle usb, uint8_t alternateSetting, uint8_t& endpointCount)
{
    ++Calls;
    const SimManager* device = DeviceOfUsb(usb);
    if (device == nullptr || alternateSetting != kAlternateSetting || device->Usb().InterfaceQueryFails)
        return false;
    endpointCount = static_cast<uint8_t>(device->Usb().Pipes.size());
    return true;
}

bool SimUsbBus::QueryPipe(Handle usb, uint8_t alternateSetting, uint8_t pipeIndex, PipeInfo& pipe)
{
    ++Calls;
    const SimManager* device = DeviceOfUsb(usb);
    if (device == nullptr || alternateSetting != kAlternateSetting || device->Usb().PipeQueryFails ||
        pipeIndex >= device->Usb().Pipes.size())
        return false;
    pipe = device->Usb().Pipes[pipeIndex];
    return true;
}

bool SimUsbBus::SetPipeTimeout(Handle usb, uint8_t pipeId, uint32_t milliseconds)
{
    ++Calls;
    // Refused calls count as well.
    ++TimeoutCalls;
    const SimManager* device = DeviceOfUsb(usb);
    if (device == nullptr || device->Usb().PipeTimeoutRefused || !HasPipe(*device, pipeId))
        return false;
    // The lookup above has found this entry, so the subscript cannot create a new one.
    Interfaces[usb].Timeouts[pipeId] = milliseconds;
    return true;
}

bool SimUsbBus::WritePipe(Handle usb, uint8_t pipeId, const uint8_t* bytes, size_t count, size_t& written)
{
    ++Calls;
    written = 0;
    SimManager* device = DeviceOfUsb(usb);
    if (device == nullptr || bytes == nullptr || (pipeId & kInPipeBit) != 0 || !HasPipe(*device, pipeId))
        return false;
    // A late reply comes just after the program's wait for it has given up.
    const uint64_t due = NowMs() + RoundTripDelayMs;
    // With no delay and a 500 ms IN time-out, a write at 1000 gives the due times 1000 and 1501. A
    // read begun at 1000 waits until 1500, so the second just misses it. The time-out is taken
    // now; changing it later does not move these times.
    const bool accepted = device->Receive(bytes, count, {due, due + InPipeTimeout(usb) + kLateReplyMarginMs}, written);
    // Runs even when the request was not accepted, and may remove the interface behind this
    // handle, so nothing may use the handle afterwards.
    AfterTransfer(*device);
    return accepted;
}

bool SimUsbBus::ReadPipe(Handle usb, uint8_t pipeId, uint8_t* buffer, size_t capacity, size_t& received)
{
    ++Calls;
    received = 0;
    SimManager* device = DeviceOfUsb(usb);
    if (device == nullptr || buffer == nullptr || (pipeId & kInPipeBit) == 0 || !HasPipe(*device, pipeId))
        return false;
    const auto timeout = Interfaces[usb].Timeouts.find(pipeId);
    const uint32_t timeoutMs = timeout != Interfaces[usb].Timeouts.end() ? timeout->second : 0;
    const uint64_t now = NowMs();
    const auto* next = device->NextTransfer();
    // A transfer due exactly at the time-out still counts: at 1000 with 500 ms, one due at 1500 is
    // returned and one due at 1501 is not.
    if (next == nullptr || next->ReadyAtMs > now + timeoutMs) {
        Time.Sleep(timeoutMs);
        return false;
    }
    // The wait is at most the time-out, so it fits in 32 bits.
    if (next->ReadyAtMs > now)
        Time.Sleep(static_cast<uint32_t>(next->ReadyAtMs - now));
    // Taken before the bus event is handled, so the caller still gets these bytes when the manager
    // then unplugs or restarts.
    received = device->TakeTransfer(buffer, capacity);
    AfterTransfer(*device);
    return true;
}

void SimUsbBus::AfterTransfer(SimManager& manager)
{
    switch (manager.TakeBusEvent()) {
    case SimManager::BusEvent::None:
        break;
    case SimManager::BusEvent::Unplug:
        Unplug(manager);
        break;
    case SimManager::BusEvent::Restart: {
        // It comes back where it was in the enumeration, as a new plug-in.
        const auto slot = std::find_if(Slots.begin(), Slots.end(), [&](const Slot& s) { return s.Device == &manager; });
        if (slot == Slots.end())
            break;
        DropHandles(slot->Path);
        manager.PowerDown();
        manager.Restarted();
        slot->Path = NewPath();
        if (manager.RestartMs() == 0)
            manager.PowerUp();
        else
            slot->AwayUntilMs = NowMs() + manager.RestartMs();
        break;
    }
    }
}

uint32_t SimUsbBus::InPipeTimeout(Handle usb) const
{
    const auto interface = Interfaces.find(usb);
    if (interface == Interfaces.end())
        return 0;
    // The map is ordered by pipe ID, so the lowest IN pipe with a time-out wins: with 0x02 and
    // 0x81 set, 0x02 is skipped and the value of 0x81 returned.
    for (const auto& [pipe, timeout] : interface->second.Timeouts)
        if ((pipe & kInPipeBit) != 0)
            return timeout;
    return 0;
}

bool SimUsbBus::HasPipe(const SimManager& manager, uint8_t pipeId) const
{
    // Pipes of other types show up in QueryPipe but are refused here, and so for time-outs and
    // transfers.
    const auto& pipes = manager.Usb().Pipes;
    return std::any_of(pipes.begin(), pipes.end(),
                       [pipeId](const PipeInfo& p) { return p.Type == kPipeTypeBulk && p.PipeId == pipeId; });
}

SimUsbBus::Slot* SimUsbBus::FindPath(const std::string& path)
{
    const auto slot = std::find_if(Slots.begin(), Slots.end(), [&](const Slot& s) { return s.Path == path; });
    // Points into the vector, so it must not be kept across a Plug or Unplug.
    return slot != Slots.end() ? &*slot : nullptr;
}

const SimUsbBus::Slot* SimUsbBus::FindDevice(const SimManager& manager) const
{
    const auto slot = std::find_if(Slots.begin(), Slots.end(), [&](const Slot& s) { return s.Device == &manager; });
    return slot != Slots.end() ? &*slot : nullptr;
}

SimManager* SimUsbBus::DeviceOfFile(Handle file)
{
    const auto open = Files.find(file);
    if (open == Files.end())
        return nullptr;
    const Slot* slot = FindPath(open->second);
    return slot != nullptr ? slot->Device : nullptr;
}

SimManager* SimUsbBus::DeviceOfUsb(Handle usb)
{
    const auto interface = Interfaces.find(usb);
    // Null for an unknown handle, a closed file or a path no longer on the bus, so callers need
    // one check for all three.
    return interface != Interfaces.end() ? DeviceOfFile(interface->second.File) : nullptr;
}

void SimUsbBus::DropHandles(const std::string& path)
{
    // Collected first, because erasing from the map inside the range loop would invalidate its
    // iterator.
    std::vector<Handle> files;
    for (const auto& [file, open] : Files)
        if (open == path)
            files.push_back(file);
    for (Handle file : files) {
        Files.erase(file);
        std::erase_if(Interfaces, [file](const auto& interface) { return interface.second.File == file; });
    }
}
