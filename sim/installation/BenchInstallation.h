#pragma once

#include "sim/installation/RecordingBulkPlatform.h"
#include "sim/installation/RecordingHidPlatform.h"
#include "sim/installation/TrafficLog.h"
#include "sim/installation/TrafficTrace.h"
#include "sim/hid/SimHidBus.h"
#include "sim/hid/SimK17.h"
#include "sim/usb/SimManager.h"
#include "sim/usb/SimUsbBus.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class Clock;
class SimReader;
struct ReaderModel;

// The simulated installation ravuve-bench runs the tool on: two managers and two K17 readers
// that can be plugged in and out, the readers on the first manager's bus, and the recording
// platforms through which the window reaches them, so that every frame of both links lands in
// the traffic log. Plain C++; the control window drives it.
//
// The devices pace themselves like the real ones on whatever clock they are given: a USB round
// trip takes about a millisecond, and a pass-through command as long as its bytes need on the
// OSDP bus at the bus speed.
class BenchInstallation {
public:
    static constexpr int kFirst = 0;
    static constexpr int kSecond = 1;
    static constexpr int kDevicesPerKind = 2;
    // About a full-speed USB round trip: one frame each way.
    static constexpr uint32_t kUsbRoundTripMs = 1;
    static constexpr uint32_t kHidExchangeMs = 1;

    explicit BenchInstallation(Clock& clock);
    ~BenchInstallation();
    BenchInstallation(const BenchInstallation&) = delete;
    BenchInstallation& operator=(const BenchInstallation&) = delete;

    // What the window is given: the recording platforms over the simulated benches.
    BulkPlatform& Bulk() { return RecordingBulk; }
    HidPlatform& Hid() { return RecordingHid; }
    TrafficLog& Traffic() { return Log; }

    // `which`: kFirst or kSecond.
    SimManager& Manager(int which) { return *Managers[Slot(which)]; }
    SimK17& K17(int which) { return *K17s[Slot(which)]; }
    void SetManagerPlugged(int which, bool plugged);
    bool ManagerPlugged(int which) const;
    void SetK17Plugged(int which, bool plugged);
    bool K17Plugged(int which) const;
    // Unplugs the device and plugs it in again at once: the tool loses its link and connects
    // anew, which is when it offers an upgrade. Nothing happens to a device that is not plugged.
    void ReplugManager(int which);
    void ReplugK17(int which);

    // The readers on the first manager's bus, in the order they were attached.
    const std::vector<std::unique_ptr<SimReader>>& Readers() const { return BusReaders; }
    // A reader of `model` with the given identity words, online, at the bus speed, with the
    // model's capability flags and a sound supply. Null when the bus is full.
    SimReader* AddReader(const ReaderModel& model, uint16_t nr, uint16_t soft, uint8_t address);
    // A reader of `model` with a number of its own and the next free address.
    SimReader* AddReader(const ReaderModel& model);
    void RemoveReader(const SimReader& reader);
    bool HasReader(const SimReader* reader) const;

    // Faults. Silence: the device answers nothing until it is lifted (lifting it clears every
    // fault armed on a manager or reader; on the K17 the one reply already armed is still lost). A bad CRC hits the next reply; a refusal the next
    // write of settings (the bus speed on the manager, the options on a reader, a keystroke
    // configuration part on the K17).
    void SetManagerSilent(bool silent);
    bool ManagerSilent() const { return ManagerMuted; }
    void SetReaderSilent(SimReader& reader, bool silent);
    bool ReaderSilent(const SimReader& reader) const;
    void SetK17Silent(bool silent);
    bool K17Silent() const { return K17Muted; }
    void CorruptNextManagerReply();
    void CorruptNextReaderReply(SimReader& reader);
    void CorruptNextK17Reply();
    void RefuseNextManagerWrite();
    void RefuseNextReaderWrite(SimReader& reader);
    void RefuseNextK17Write();

private:
    static size_t Slot(int which) { return which == kSecond ? 1 : 0; }
    // The K17 faults that last longer than one reply, carried on after each request it takes.
    void AfterK17Request();
    uint16_t FreeNumber() const;
    uint8_t FreeAddress() const;

    TrafficLog Log;
    TrafficTrace ManagerTrace{Log, TrafficLink::Manager};
    TrafficTrace K17Trace{Log, TrafficLink::K17};
    std::array<std::unique_ptr<SimManager>, kDevicesPerKind> Managers;
    std::array<std::unique_ptr<SimK17>, kDevicesPerKind> K17s;
    std::vector<std::unique_ptr<SimReader>> BusReaders;
    SimUsbBus Usb;
    SimHidBus HidDevices;
    RecordingBulkPlatform RecordingBulk{Usb, ManagerTrace};
    RecordingHidPlatform RecordingHid{HidDevices, K17Trace};

    bool ManagerMuted = false;
    bool K17Muted = false;
    std::set<const SimReader*> MutedReaders;
    bool K17RefusalArmed = false;
    size_t K17ConfigRequestsAtRefusal = 0;
};
