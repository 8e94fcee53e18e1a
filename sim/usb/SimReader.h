#pragma once

#include "device/DevIdent.h"
#include "sim/SimFirmwareReceiver.h"
#include "sim/usb/SimFaults.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// A reader or module on the simulated OSDP bus behind a SimManager. It answers the
// pass-through commands the manager forwards to it by its device key:
//   'A' (1 byte)  sets its OSDP address, status 0;
//   'S' (1 byte 5) makes itself known (counted), status 0;
//   'c' (1 byte page) reads a settings page: a plain reader has none and answers status
//       kNoPageStatus; a G35 module answers 8 bytes (SimG35Module);
//   'C' (page + 8 bytes) writes a page: page 0, the reader options, sets its three option
//       bytes from block bytes 0 to 2; other pages are refused on a plain reader;
//   'u' (16-byte header, or block index + 520 bytes) feeds its firmware receiver; after the
//       last block it restarts: it is listed offline for kRestartListReads list reads,
//       answers nothing meanwhile, then comes back online with the new software version.
// A request of the wrong length is refused (status kStatusRefused); an unknown letter gets
// no answer. While offline (list state 2 or below) the reader answers nothing.
// Readers are not owned by the bus; a reader must outlive its time on it.
class SimReader {
public:
    static constexpr uint8_t kStateOffline = 1;
    static constexpr uint8_t kStateOnline = 3;
    static constexpr uint8_t kStatusAccepted = 0;
    static constexpr uint8_t kStatusRefused = 1;
    static constexpr uint8_t kNoPageStatus = 1;
    static constexpr size_t kListRecordSize = 22;
    static constexpr size_t kConfigBlockSize = 8;
    static constexpr int kRestartListReads = 2;

    // One pass-through request as the reader received it (after the key).
    struct Request {
        uint8_t Letter;
        std::vector<uint8_t> Payload;
    };

    // `ident`: number, type word, software version; the low byte of Aux is the OSDP address.
    explicit SimReader(const DevIdent& ident);
    virtual ~SimReader() = default;
    SimReader(const SimReader&) = delete;
    SimReader& operator=(const SimReader&) = delete;

    const DevIdent& Ident() const { return Identity; }
    void SetIdent(const DevIdent& ident) { Identity = ident; }
    uint32_t Key() const { return Identity.Key(); }
    uint8_t Address() const { return static_cast<uint8_t>(Identity.Aux & 0xFF); }
    void SetAddress(uint8_t address);
    void SetSoft(uint16_t soft) { Identity.Soft = soft; }

    uint32_t CapFlags() const { return Capabilities; }
    void SetCapFlags(uint32_t flags) { Capabilities = flags; }
    // Units of 100 baud; the manager's 'b' sets it on every reader of its bus.
    uint16_t BusSpeed() const { return Speed; }
    void SetBusSpeed(uint16_t speed) { Speed = speed; }
    const std::array<uint8_t, 3>& Options() const { return OptionBytes; }
    void SetOptions(uint8_t option0, uint8_t option1, uint8_t option2) { OptionBytes = {option0, option1, option2}; }
    // The last reader-options block written with 'C' page 0.
    const std::array<uint8_t, kConfigBlockSize>& ConfigBlock() const { return Config; }

    // The state byte of its list record; above 2 means online.
    uint8_t State() const;
    void SetState(uint8_t state) { ListState = state; }
    void SetOnline(bool online) { ListState = online ? kStateOnline : kStateOffline; }
    bool IsOnline() const;
    bool IsRestarting() const { return RestartReadsLeft > 0; }

    // Supply voltage, ripple and largest ripple, in units of 10 mV.
    void SetSupply(uint16_t voltage, uint8_t ripple, uint8_t maxRipple);

    SimFaultPlan& Faults() { return FaultPlan; }
    SimFirmwareReceiver& Firmware() { return Receiver; }
    int ShowRequests() const { return Shows; }
    // Every pass-through request that reached the reader, answered or not.
    const std::vector<Request>& Received() const { return Requests; }
    void ClearReceived() { Requests.clear(); }

    // The device side, used by the bus and the manager.
    // Its 22-byte list record.
    void WriteListRecord(uint8_t* record) const;
    // Called after each list read; moves a restart on.
    void ListRead();
    // Records the request and answers it with its own faults applied: the reply payload, or
    // nothing for silence. `frameFaults` receives the SimFault bits that hit the reply frame.
    std::optional<std::vector<uint8_t>> Receive(uint8_t letter, const uint8_t* payload, size_t length,
                                                uint32_t& frameFaults);

protected:
    // 'c': the reply to a page read.
    virtual std::vector<uint8_t> ReadPage(uint8_t page);
    // 'C' for pages other than 0: the status.
    virtual uint8_t WritePage(uint8_t page, const uint8_t* block);

private:
    std::optional<std::vector<uint8_t>> CarryOut(uint8_t letter, const uint8_t* payload, size_t length);
    std::vector<uint8_t> Upgrade(const uint8_t* payload, size_t length);

    DevIdent Identity;
    uint32_t Capabilities = 0;
    uint16_t Speed = 0;
    std::array<uint8_t, 3> OptionBytes{};
    std::array<uint8_t, kConfigBlockSize> Config{};
    uint8_t ListState = kStateOnline;
    uint16_t SupplyU = 0;
    uint8_t SupplyUpp = 0;
    uint8_t SupplyMaxUpp = 0;
    SimFaultPlan FaultPlan;
    SimFirmwareReceiver Receiver{SimFirmwareReceiver::Sequence::BusReader};
    int RestartReadsLeft = 0;
    uint16_t SoftAfterRestart = 0;
    int Shows = 0;
    std::vector<Request> Requests;
};
