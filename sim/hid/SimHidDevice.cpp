#include "sim/hid/SimHidDevice.h"

bool SimHidDevice::SetFeature(const uint8_t*, size_t) { return false; }

bool SimHidDevice::GetFeature(uint8_t*, size_t) { return false; }

SimHidDevice::BusEvent SimHidDevice::TakeBusEvent() { return BusEvent::None; }

void SimHidDevice::PoweredDown() {}
