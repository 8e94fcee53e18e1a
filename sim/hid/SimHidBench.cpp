/*
 * Simulates the HID enumeration and file handles of a PC for devices that have one path each.
 * Slots lists the plugged devices in enumeration order, and OpenHandles maps each open handle to a
 * path. A transfer resolves its handle to a path and then to a device, passes the report on, and
 * afterwards carries out any unplug or restart the device asks for. Devices are referenced, not
 * owned, so they must outlive their time in a slot.
 */
#include "sim/hid/SimHidBench.h"

#include "platform/Clock.h"
#include "sim/hid/SimHidDevice.h"

#include <algorithm>

SimHidBench::SimHidBench(Clock& clock) : Time(clock) {}

// The number only counts up, so a device plugged in again gets a path that differs from its
// earlier one.
std::string SimHidBench::NewPath() { return "sim-hid:" + std::to_string(NextPathNumber++); }

void SimHidBench::Plug(SimHidDevice& device)
{
    // Plugging in a device that is already present changes nothing; its path and open handles
    // stay.
    if (FindDevice(device) == nullptr)
        Slots.push_back(Slot{&device, NewPath()});
}

void SimHidBench::Unplug(SimHidDevice& device)
{
    auto slot = std::find_if(Slots.begin(), Slots.end(), [&](const Slot& s) { return s.Device == &device; });
    if (slot == Slots.end())
        return;
    // Handles are found by the slot's path, so they must go before the slot is erased.
    DropHandles(slot->Path);
    Slots.erase(slot);
    device.PoweredDown();
}

bool SimHidBench::IsPlugged(const SimHidDevice& device) const { return FindDevice(device) != nullptr; }

bool SimHidBench::IsHeld(const SimHidDevice& device) const
{
    const Slot* slot = FindDevice(device);
    return slot != nullptr && std::any_of(OpenHandles.begin(), OpenHandles.end(),
                                          [&](const auto& open) { return open.second == slot->Path; });
}

size_t SimHidBench::HeldCount() const { return OpenHandles.size(); }

std::string SimHidBench::PathOf(const SimHidDevice& device) const
{
    const Slot* slot = FindDevice(device);
    return slot != nullptr ? slot->Path : std::string();
}

std::vector<std::string> SimHidBench::ListHidPaths()
{
    std::vector<std::string> paths;
    paths.reserve(Slots.size());
    for (const Slot& slot : Slots)
        paths.push_back(slot.Path);
    return paths;
}

HidPlatform::Handle SimHidBench::OpenPath(const std::string& path)
{
    const Slot* slot = FindPath(path);
    if (slot == nullptr || !slot->Device->IsOpenable())
        return kNoHandle;
    // The program opens for reading and writing and lets others only read: its own second
    // open of a path it holds is refused.
    const bool held =
        std::any_of(OpenHandles.begin(), OpenHandles.end(), [&](const auto& open) { return open.second == path; });
    if (held)
        return kNoHandle;
    // Handle numbers are not reused after a close, so a stale handle does not come to mean a later
    // open.
    const Handle handle = NextHandle++;
    OpenHandles.emplace(handle, path);
    return handle;
}

bool SimHidBench::GetAttributes(Handle device, uint16_t& vendorId, uint16_t& productId)
{
    SimHidDevice* target = DeviceOf(device);
    if (target == nullptr)
        return false;
    vendorId = target->VendorId();
    productId = target->ProductId();
    return true;
}

bool SimHidBench::SetFeature(Handle device, const uint8_t* report, size_t length)
{
    SimHidDevice* target = DeviceOf(device);
    if (target == nullptr || report == nullptr || length == 0)
        return false;
    // The delay passes on the shared clock before the device sees the report. GetFeature adds no
    // delay of its own here.
    Time.Sleep(ExchangeDelayMs);
    // Counts each report handed to a device, including those the device refuses.
    ++Sets;
    const bool accepted = target->SetFeature(report, length);
    // The result is already held in a local, so a report that makes the device leave the bus still
    // returns the device's answer to it.
    AfterTransfer(*target);
    return accepted;
}

bool SimHidBench::GetFeature(Handle device, uint8_t* report, size_t length)
{
    SimHidDevice* target = DeviceOf(device);
    if (target == nullptr || report == nullptr || length == 0)
        return false;
    const bool delivered = target->GetFeature(report, length);
    AfterTransfer(*target);
    return delivered;
}

void SimHidBench::ClosePath(Handle device) { OpenHandles.erase(device); }

void SimHidBench::AfterTransfer(SimHidDevice& device)
{
    switch (device.TakeBusEvent()) {
    case SimHidDevice::BusEvent::None:
        break;
    case SimHidDevice::BusEvent::Unplug:
        Unplug(device);
        break;
    case SimHidDevice::BusEvent::Restart: {
        // It comes back where it was in the enumeration, as a new plug-in.
        auto slot = std::find_if(Slots.begin(), Slots.end(), [&](const Slot& s) { return s.Device == &device; });
        if (slot == Slots.end())
            break;
        // Open handles still carry the old path, so they are dropped before the slot gets a new
        // one. The caller must list and open again after a restart.
        DropHandles(slot->Path);
        device.PoweredDown();
        slot->Path = NewPath();
        break;
    }
    }
}

SimHidBench::Slot* SimHidBench::FindPath(const std::string& path)
{
    auto slot = std::find_if(Slots.begin(), Slots.end(), [&](const Slot& s) { return s.Path == path; });
    return slot != Slots.end() ? &*slot : nullptr;
}

const SimHidBench::Slot* SimHidBench::FindDevice(const SimHidDevice& device) const
{
    auto slot = std::find_if(Slots.begin(), Slots.end(), [&](const Slot& s) { return s.Device == &device; });
    return slot != Slots.end() ? &*slot : nullptr;
}

SimHidDevice* SimHidBench::DeviceOf(Handle device)
{
    const auto open = OpenHandles.find(device);
    if (open == OpenHandles.end())
        return nullptr;
    // The map keeps path text rather than a slot pointer, so handles stay usable when the slot
    // vector grows or shifts.
    const Slot* slot = FindPath(open->second);
    return slot != nullptr ? slot->Device : nullptr;
}

void SimHidBench::DropHandles(const std::string& path)
{
    std::erase_if(OpenHandles, [&](const auto& open) { return open.second == path; });
}
