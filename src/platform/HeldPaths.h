#pragma once

#include <string>

// The device paths this program holds open, across every back-end object. A second object
// must be refused a path the first one holds even where the system would let both open it
// (hidraw, usbfs before the interface claim), because the poll counts attached devices by
// letting a probe object open whatever the main object does not hold.
class HeldPaths {
public:
    // True when `path` was free and is now held by the caller; false when it is held already.
    static bool Claim(const std::string& path);
    // Frees a path taken by Claim; a path that is not held is ignored.
    static void Release(const std::string& path);
    static bool IsHeld(const std::string& path);
};
