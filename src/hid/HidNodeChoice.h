#pragma once

#include "hid/HidPlatform.h"

#include <string>
#include <vector>

// The paths VeHID::Open tries, in order: one per physical device, so that a reader whose
// keyboard and vendor collections sit on two interfaces counts once. Devices come in the order
// of their first node in `nodes`; each gives its first node with a vendor-defined collection,
// or its first node when it has none. A node without a device key is a device of its own.
std::vector<std::string> OneNodePerDevice(const std::vector<HidNode>& nodes);
