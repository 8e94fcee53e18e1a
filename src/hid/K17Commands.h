#pragma once

#include <cstdint>

// The command letters of the K17's HID link. A reply carries its request's letter with bit 7
// set.
enum class K17Command : uint8_t {
    Identify = 'M',       // none → the reader's DevIdent
    WriteConfig = 'C',    // the part index, then 8 bytes of the keystroke configuration → status
    UpgradeStart = 'Z',   // the image's 16-byte header → status 0
    UpgradeBlock = 'Y',   // block index, then a firmware block → status 0
    UpgradeFinish = 'y',  // the reader's 8-byte table entry → status 0
};

constexpr uint8_t Letter(K17Command command) { return static_cast<uint8_t>(command); }
