#pragma once

#include <string>
#include <vector>

struct _GUID;

// The device paths of the present interfaces of one interface class, in SetupAPI's order.
// Empty when the list cannot be had; stops early when memory for a detail record runs out.
std::vector<std::string> ListDeviceInterfaces(const _GUID& interfaceClass);
