#pragma once

#include <cstdint>

// The command letters of the manager link. A reply carries its request's letter with bit 7 set.
//
// Commands the manager answers itself, in plain frames.
enum class ManagerCommand : uint8_t {
    Identify = 'M',       // none → the manager's DevIdent, Aux the bus speed in units of 100 baud
    NoOp = 'n',           // none → status 0; sent once per connection
    SetClock = 't',       // Unix seconds, 32-bit → status 0
    ReadList = 'N',       // none → a run of 22-byte reader list records
    SetBusSpeed = 'b',    // units of 100 baud, 16-bit → status 0
    Event = 'e',          // never sent: the frame of an event the manager pushes
    UpgradeStart = 'Z',   // the image's 16-byte header → status 0
    UpgradeBlock = 'Y',   // block index, then a firmware block → status 0
    UpgradeFinish = 'y',  // the device's 8-byte table entry → status 0
};

// Commands the manager passes through to one reader, named by its device key in front of the
// payload; the reply carries the same key.
enum class ReaderCommand : uint8_t {
    SetAddress = 'A',  // the new OSDP address, 0 for none → status
    Show = 'S',        // kShowYourself → status 0
    ReadPage = 'c',    // the page → its 8 bytes, or a status byte
    WritePage = 'C',   // the page, then 8 bytes → status
    Upgrade = 'u',     // the image's 16-byte header, or a block index and a block → status
};

constexpr uint8_t Letter(ManagerCommand command) { return static_cast<uint8_t>(command); }
constexpr uint8_t Letter(ReaderCommand command) { return static_cast<uint8_t>(command); }
