#pragma once

#include "device/DevIdent.h"
#include "link/ManagerCommands.h"
#include "sim/SimFirmwareReceiver.h"
#include "sim/usb/SimFaults.h"
#include "sim/usb/SimOsdpBus.h"
#include "sim/usb/SimUsbProfile.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

class SimReader;

// A simulated RaVUVE Manager, written from the device side of the bulk protocol. Plugged
// into a SimUsbBus it takes every OUT transfer as one request frame (length field, CRC and
// letter checked; a corrupt request is ignored) and answers with one frame in its IN queue:
//   'M' its DevIdent (Aux: the bus speed in units of 100 baud, 0 while none is set);
//   'n' status 0;  't' (4 bytes) remembers the time it was set to, status 0;
//   'N' the list records of its bus (SimOsdpBus::ServeList);
//   'b' (2 bytes) one of the six bus speeds: sets it on itself and every reader, status 0;
//       any other value is refused;
//   'Z', 'Y', 'y' feed its firmware receiver; when 'y' completes an upgrade, the manager
//       restarts once its reply has been read: it drops off the bench and comes back at
//       the same place in the enumeration, under a new path, running the new version, after
//       its restart time (RestartMs);
//   'A', 'S', 'c', 'C', 'u' (pass-through: key, then payload) are forwarded to the reader
//       with that key, whose reply goes back in a frame of the same form; no such reader, or
//       one that does not answer, means no reply.
// A status command ('n', 't', 'b') with a payload of the wrong length is refused (status 1);
// unknown letters get no reply.
// Pushed events and queued transfers go into the same IN queue. While the manager is not
// on a bench it has no power: what is pushed or queued then is dropped.
class SimManager {
public:
    static constexpr uint8_t kStatusAccepted = 0;
    static constexpr uint8_t kStatusRefused = 1;
    // The bus speeds 'b' accepts, in units of 100 baud.
    static constexpr std::array<uint16_t, 6> kBusSpeeds = {96, 192, 384, 576, 1152, 2304};

    explicit SimManager(const DevIdent& ident, std::u16string serialNumber = u"1");
    SimManager(const SimManager&) = delete;
    SimManager& operator=(const SimManager&) = delete;

    // Identity; Aux is the bus speed.
    const DevIdent& Ident() const { return Identity; }
    void SetIdent(const DevIdent& ident) { Identity = ident; }
    uint16_t BusSpeed() const { return Identity.Aux; }
    void SetBusSpeed(uint16_t speed) { Identity.Aux = speed; }
    const std::u16string& SerialNumber() const { return Serial; }
    void SetSerialNumber(std::u16string serialNumber) { Serial = std::move(serialNumber); }
    // What it shows at the USB level, and which platform calls fail on it.
    SimUsbProfile& Usb() { return Profile; }
    const SimUsbProfile& Usb() const { return Profile; }

    SimOsdpBus& Bus() { return OsdpBus; }
    SimFirmwareReceiver& Firmware() { return Receiver; }
    // Faults of the manager itself; they hit pass-through requests too, before forwarding.
    SimFaultPlan& Faults() { return FaultPlan; }
    // Pass-through replies arrive after the bus time of request and reply at the bus speed
    // (10 bits a byte; 9600 baud while none is set). Off by default.
    void SetBusTiming(bool enabled) { BusTiming = enabled; }

    // The time 't' last set, in seconds since 1970; none before.
    std::optional<uint32_t> ClockSetTo() const { return ClockValue; }
    int NoOpCount() const { return NoOps; }
    // Restarts after completed upgrades.
    int Restarts() const { return RestartCount; }
    // How long a restart keeps the manager off the bus before it is listed again; 0 (the
    // default) brings it back at once.
    void SetRestartMs(uint32_t milliseconds) { RestartTimeMs = milliseconds; }
    uint32_t RestartMs() const { return RestartTimeMs; }
    bool IsPowered() const { return Powered; }

    // Every OUT transfer it received, byte for byte, whole or not, in order. A manager that
    // runs for hours on ravuve-bench keeps only the newer half once kMaxRecordedRequests came:
    // far more than any test looks at, and at most about 2 MiB, even of firmware blocks.
    static constexpr size_t kMaxRecordedRequests = 4096;
    const std::vector<std::vector<uint8_t>>& Requests() const { return Received; }
    void ClearRequests() { Received.clear(); }
    // Received transfers whose letter byte is `letter`.
    size_t RequestCount(uint8_t letter) const;
    // The payloads (for pass-through frames: key, then payload) of those transfers.
    std::vector<std::vector<uint8_t>> PayloadsOf(uint8_t letter) const;

    // Puts one IN transfer into the queue at once, byte for byte: stale bytes before the
    // link opens, malformed or unrequested frames.
    void QueueRaw(std::vector<uint8_t> transfer);
    // Builds a frame (length, letter, payload, CRC) and queues it.
    void QueueFrame(uint8_t letter, const std::vector<uint8_t>& payload);
    // Pushes an event frame 'e' for `reader`: its key, then `data` (byte 0 the event code).
    void PushEvent(const SimReader& reader, const std::vector<uint8_t>& data);
    // Code 0: `number` at data bytes 2 to 9.
    void PushCard(const SimReader& reader, const std::array<uint8_t, 8>& number);
    // Code 4: the phone identifier at data bytes 2 to 9.
    void PushPhoneId(const SimReader& reader, const std::array<uint8_t, 8>& identifier);
    // Code 6: the PIN text from data byte 1, ending with a zero byte.
    void PushPin(const SimReader& reader, const std::string& pin);
    // Code 8: byte 1 the tamper bits (bit 0 input 1, bit 1 input 2), byte 2 the power bits.
    void PushStatus(const SimReader& reader, uint8_t tamperBits, uint8_t powerBits);
    // Code 254: the manager's reader list has changed (named after a listed reader).
    void PushListChanged(const SimReader& reader);
    // Transfers waiting in the IN queue.
    size_t QueuedTransfers() const { return InQueue.size(); }

private:
    friend class SimUsbBus;

    struct Transfer {
        std::vector<uint8_t> Bytes;
        uint64_t ReadyAtMs;
    };
    // When the reply to a request is due: a sound one at DueAtMs, a late one
    // (SimFault::LateReply) at LateAtMs.
    struct ReplyTimes {
        uint64_t DueAtMs = 0;
        uint64_t LateAtMs = 0;
        ReplyTimes After(uint64_t ms) const { return {DueAtMs + ms, LateAtMs + ms}; }
    };
    enum class BusEvent { None, Unplug, Restart };

    // The bench side.
    void PowerUp() { Powered = true; }
    void PowerDown();
    void Restarted();
    // One OUT transfer; `accepted` receives the bytes taken. False fails the write.
    bool Receive(const uint8_t* bytes, size_t count, const ReplyTimes& times, size_t& accepted);
    const Transfer* NextTransfer() const { return InQueue.empty() ? nullptr : &InQueue.front(); }
    // Takes up to `capacity` bytes of the next transfer; what does not fit stays queued.
    size_t TakeTransfer(uint8_t* buffer, size_t capacity);
    BusEvent TakeBusEvent();
    std::vector<uint8_t> SerialDescriptor() const;

    void Forward(uint8_t letter, const uint8_t* payload, size_t length, const SimFaultPlan::Hits& hits,
                 const ReplyTimes& times);
    std::optional<std::vector<uint8_t>> CarryOut(uint8_t letter, const uint8_t* payload, size_t length);
    void Reply(uint8_t letter, const std::vector<uint8_t>& body, uint32_t faults, const ReplyTimes& times);
    uint64_t BusTimeMs(size_t bytes) const;

    DevIdent Identity;
    std::u16string Serial;
    SimUsbProfile Profile;
    SimOsdpBus OsdpBus;
    SimFirmwareReceiver Receiver{SimFirmwareReceiver::Sequence::ManagerOrK17};
    SimFaultPlan FaultPlan;
    bool BusTiming = false;
    bool Powered = false;
    std::optional<uint32_t> ClockValue;
    int NoOps = 0;
    int RestartCount = 0;
    uint32_t RestartTimeMs = 0;
    bool UnplugPending = false;
    bool RestartPending = false;
    uint16_t SoftAfterRestart = 0;
    std::vector<std::vector<uint8_t>> Received;
    // In the order the device sends them: a transfer not yet due holds back those behind it.
    std::deque<Transfer> InQueue;
};
