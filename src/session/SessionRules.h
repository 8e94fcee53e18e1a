#pragma once

#include <cstdint>

// The settings of the rules the sessions find and keep the devices by: one value, which the
// window takes through its seams and ravuve-cli through its installation, so that both follow
// the same. The defaults are the product's.
struct SessionRules {
    // The address a reader that reports none (ManagerSession::kUnaddressed) is given before any
    // reader is upgraded.
    uint8_t AddressForUnaddressed = 0;
};
