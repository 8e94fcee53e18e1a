#pragma once

#include "BridgedK17.h"
#include "BridgedManager.h"
#include "device/DevIdent.h"
#include "sim/hid/SimHidBus.h"
#include "sim/hid/SimK17.h"
#include "sim/usb/SimManager.h"
#include "sim/usb/SimReader.h"
#include "sim/usb/SimUsbBus.h"

#include <array>
#include <istream>
#include <memory>
#include <string>
#include <vector>

class Clock;

// The simulated installation the bridge serves, built from a scenario and changed by steps.
// Both come as lines of words; '#' starts a comment. Device lines (scenario only), one USB
// port each, in port order:
//   manager NAME nr N type T soft S serial TEXT [speed SPEED] [pipes TYPE:ID,...] [unplugged]
//   reader MANAGER nr N type T soft S address A [offline]
//   k17 NAME nr N type T soft S layout one|two [unplugged]
// Steps (scenario or control channel), answered "ok", "ok VALUE" or "error TEXT":
//   plug NAME | unplug NAME | replug NAME
//   soft NAME VERSION                     the device's software version
//   card MANAGER READER_NR HEX16          the reader reads a card: an event frame is pushed
//   online MANAGER READER_NR 0|1
//   fault NAME FAULT [LETTER [TIMES]]     manager: no-reply bad-crc wrong-length wrong-letter
//                                         late-reply unplug-mid-exchange short-write failed-write
//                                         (late-reply: late by SimUsbBus's own pipe time-out, none
//                                         on the bridge's handle, so only a little late);
//                                         K17 (next reply): wrong-report-id wrong-letter
//                                         missing-reply-bit bad-crc no-reply unplug-before-get
//   refuse NAME LETTER [STATUS]           the device answers STATUS instead of acting
//   queue MANAGER HEX                     one raw IN transfer
//   type K17 HEX16                        the K17 reads a card and types it
//   ask NAME config | options READER_NR | count LETTER | restarts | soft
//   reset                                 back to the scenario: plugs, versions, faults, options
// Numbers are decimal or 0x-hexadecimal; a LETTER is one character.
class Installation {
public:
    explicit Installation(Clock& clock);
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    // Reads a scenario; the error text names the line, empty when it was read whole.
    std::string Load(std::istream& scenario);
    std::string Execute(const std::string& line);
    // The devices, one per USB port, in scenario order.
    std::vector<BridgedDevice*> Devices() const;

private:
    struct ReaderEntry {
        std::unique_ptr<SimReader> Device;
        DevIdent Initial;
        bool InitiallyOnline = true;
    };
    struct ManagerEntry {
        std::string Name;
        std::unique_ptr<SimManager> Device;
        std::unique_ptr<BridgedManager> Bridged;
        DevIdent Initial;
        bool InitiallyPlugged = true;
        std::vector<ReaderEntry> Readers;
    };
    struct K17Entry {
        std::string Name;
        std::unique_ptr<SimK17> Device;
        std::unique_ptr<BridgedK17> Bridged;
        DevIdent Initial;
        bool InitiallyPlugged = true;
    };

    std::string Declare(const std::vector<std::string>& words);
    std::string Step(const std::vector<std::string>& words);
    std::string Reset();
    ManagerEntry* FindManager(const std::string& name);
    K17Entry* FindK17(const std::string& name);
    SimReader* FindReader(ManagerEntry& manager, const std::string& number);
    void SetPlugged(ManagerEntry& manager, bool plugged);
    void SetPlugged(K17Entry& reader, bool plugged);

    SimUsbBus UsbBus;
    SimHidBus HidBus;
    std::vector<std::unique_ptr<ManagerEntry>> Managers;
    std::vector<std::unique_ptr<K17Entry>> K17s;
    std::vector<BridgedDevice*> Ports;
};
