/*
 * Gives the behaviour of a device without feature reports: both transfers fail, no bus event
 * arises and power loss has nothing to reset, while the constructors guarantee that node 0 exists.
 */
#include "sim/hid/SimHidDevice.h"

#include <utility>

SimHidDevice::SimHidDevice(uint16_t vendorId, uint16_t productId) : SimHidDevice(vendorId, productId, {Node{}}) {}

SimHidDevice::SimHidDevice(uint16_t vendorId, uint16_t productId, std::vector<Node> nodes)
    : Vendor(vendorId), Product(productId), Interfaces(std::move(nodes))
{
    if (Interfaces.empty())
        Interfaces.push_back(Node{});
}

bool SimHidDevice::SetFeature(size_t, const uint8_t*, size_t) { return false; }

bool SimHidDevice::GetFeature(size_t, uint8_t*, size_t) { return false; }

SimHidDevice::BusEvent SimHidDevice::TakeBusEvent() { return BusEvent::None; }

void SimHidDevice::PoweredDown() {}
