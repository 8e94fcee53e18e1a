#include "sim/hid/SimHidBus.h"

#include "clock/Clock.h"
#include "sim/hid/SimHidDevice.h"

#include <algorithm>

SimHidBus::SimHidBus(Clock& clock) : Time(clock) {}

void SimHidBus::PlugIn(Slot& slot)
{
    // Both the key and the paths are renewed, so a restarted device looks like a newly attached
    // one. A device with two nodes uses up one device number and two path numbers.
    slot.Key = "sim-usb:" + std::to_string(NextDeviceNumber++);
    slot.Paths.clear();
    for (size_t node = 0; node < slot.Device->Nodes().size(); ++node)
        slot.Paths.push_back("sim-hid:" + std::to_string(NextPathNumber++));
}

void SimHidBus::Plug(SimHidDevice& device)
{
    if (FindDevice(device) != nullptr)
        return;
    // The slot is added first and filled in place, because PlugIn also serves restarts, where the
    // slot already exists.
    Slots.push_back(Slot{&device, {}, {}});
    PlugIn(Slots.back());
}

void SimHidBus::Unplug(SimHidDevice& device)
{
    auto slot = std::find_if(Slots.begin(), Slots.end(), [&](const Slot& s) { return s.Device == &device; });
    if (slot == Slots.end())
        return;
    // The slot's paths tell which handles belong to the device, so this comes before the erase.
    DropHandles(*slot);
    Slots.erase(slot);
    device.PoweredDown();
}

bool SimHidBus::IsPlugged(const SimHidDevice& device) const { return FindDevice(device) != nullptr; }

bool SimHidBus::IsHeld(const SimHidDevice& device) const
{
    const Slot* slot = FindDevice(device);
    // One open node is enough for the device to count as held; IsNodeHeld asks about a single one.
    return slot != nullptr && std::any_of(slot->Paths.begin(), slot->Paths.end(),
                                          [&](const std::string& path) { return IsPathHeld(path); });
}

bool SimHidBus::IsNodeHeld(const SimHidDevice& device, size_t node) const
{
    const Slot* slot = FindDevice(device);
    return slot != nullptr && node < slot->Paths.size() && IsPathHeld(slot->Paths[node]);
}

size_t SimHidBus::HeldCount() const { return OpenHandles.size(); }

std::string SimHidBus::PathOf(const SimHidDevice& device, size_t node) const
{
    const Slot* slot = FindDevice(device);
    return slot != nullptr && node < slot->Paths.size() ? slot->Paths[node] : std::string();
}

std::vector<HidNode> SimHidBus::ListHidNodes()
{
    std::vector<HidNode> nodes;
    for (const Slot& slot : Slots) {
        for (size_t node = 0; node < slot.Paths.size(); ++node)
            nodes.push_back(HidNode{slot.Paths[node], slot.Key, slot.Device->Nodes()[node].VendorCollection,
                                    IsPathHeld(slot.Paths[node])});
    }
    return nodes;
}

HidPlatform::Handle SimHidBus::OpenPath(const std::string& path)
{
    // An unknown path, such as one from before a restart, finds no slot and is refused like a
    // device that cannot be opened.
    const NodeRef node = FindPath(path);
    if (node.Plugged == nullptr || !node.Plugged->Device->IsOpenable())
        return kNoHandle;
    // The program opens for reading and writing and lets others only read: its own second
    // open of a node it holds is refused. The device's other nodes stay free.
    if (IsPathHeld(path))
        return kNoHandle;
    const Handle handle = NextHandle++;
    OpenHandles.emplace(handle, path);
    return handle;
}

bool SimHidBus::GetAttributes(Handle device, uint16_t& vendorId, uint16_t& productId)
{
    const NodeRef node = NodeOf(device);
    if (node.Plugged == nullptr)
        return false;
    vendorId = node.Plugged->Device->VendorId();
    productId = node.Plugged->Device->ProductId();
    return true;
}

bool SimHidBus::SetFeature(Handle device, const uint8_t* report, size_t length)
{
    const NodeRef node = NodeOf(device);
    if (node.Plugged == nullptr || report == nullptr || length == 0)
        return false;
    // Take the device itself here: the event handling below may erase the slot that node.Plugged
    // points to, while the device lives on outside the bus.
    SimHidDevice& target = *node.Plugged->Device;
    Time.Sleep(ExchangeDelayMs);
    ++Sets;
    const bool accepted = target.SetFeature(node.Node, report, length);
    AfterTransfer(target);
    return accepted;
}

bool SimHidBus::GetFeature(Handle device, uint8_t* report, size_t length)
{
    const NodeRef node = NodeOf(device);
    if (node.Plugged == nullptr || report == nullptr || length == 0)
        return false;
    SimHidDevice& target = *node.Plugged->Device;
    const bool delivered = target.GetFeature(node.Node, report, length);
    // Runs after the report has been filled, so a read that triggers an unplug still delivers its
    // data.
    AfterTransfer(target);
    return delivered;
}

void SimHidBus::ClosePath(Handle device) { OpenHandles.erase(device); }

void SimHidBus::AfterTransfer(SimHidDevice& device)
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
        // Must precede PlugIn, which overwrites the paths needed to find the old handles. The slot
        // stays in place, which keeps the enumeration order.
        DropHandles(*slot);
        device.PoweredDown();
        PlugIn(*slot);
        break;
    }
    }
}

SimHidBus::NodeRef SimHidBus::FindPath(const std::string& path)
{
    for (Slot& slot : Slots) {
        const auto at = std::find(slot.Paths.begin(), slot.Paths.end(), path);
        // The result points into Slots, so it holds only until a device is plugged in or removed.
        if (at != slot.Paths.end())
            return NodeRef{&slot, static_cast<size_t>(at - slot.Paths.begin())};
    }
    return NodeRef{};
}

const SimHidBus::Slot* SimHidBus::FindDevice(const SimHidDevice& device) const
{
    auto slot = std::find_if(Slots.begin(), Slots.end(), [&](const Slot& s) { return s.Device == &device; });
    return slot != Slots.end() ? &*slot : nullptr;
}

SimHidBus::NodeRef SimHidBus::NodeOf(Handle device)
{
    const auto open = OpenHandles.find(device);
    // A closed or dropped handle gives an empty reference, which the callers test through Plugged
    // before using the device.
    return open != OpenHandles.end() ? FindPath(open->second) : NodeRef{};
}

bool SimHidBus::IsPathHeld(const std::string& path) const
{
    return std::any_of(OpenHandles.begin(), OpenHandles.end(), [&](const auto& open) { return open.second == path; });
}

void SimHidBus::DropHandles(const Slot& slot)
{
    // Covers all nodes of the device at once, since they disappear together; handles of other
    // devices stay open.
    std::erase_if(OpenHandles, [&](const auto& open) {
        return std::find(slot.Paths.begin(), slot.Paths.end(), open.second) != slot.Paths.end();
    });
}
