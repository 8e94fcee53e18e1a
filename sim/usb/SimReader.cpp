#include "sim/usb/SimReader.h"

#include "device/ByteOrder.h"
#include "frame/FirmwareBlock.h"
#include "link/ManagerCommands.h"

#include <cstring>

namespace {

constexpr uint8_t kShowYourself = 5;
constexpr uint8_t kReaderOptionsPage = 0;
constexpr uint8_t kHighestOfflineState = 2;
// The list record after the 8-byte identity.
constexpr size_t kCapFlagsAt = 8;
constexpr size_t kBusSpeedAt = 12;
constexpr size_t kOptionsAt = 14;
constexpr size_t kStateAt = 17;
constexpr size_t kSupplyUAt = 18;
constexpr size_t kSupplyUppAt = 20;
constexpr size_t kSupplyMaxUppAt = 21;

}  // namespace

SimReader::SimReader(const DevIdent& ident) : Identity(ident) {}

// Only the low byte changes: an Aux of 0x1203 with address 5 becomes 0x1205.
void SimReader::SetAddress(uint8_t address) { Identity.Aux = static_cast<uint16_t>((Identity.Aux & 0xFF00) | address); }

// A restart overrides the set state, so SetOnline(true) shows no effect until the countdown ends.
uint8_t SimReader::State() const { return IsRestarting() ? kStateOffline : ListState; }

bool SimReader::IsOnline() const { return State() > kHighestOfflineState; }

void SimReader::SetSupply(uint16_t voltage, uint8_t ripple, uint8_t maxRipple)
{
    SupplyU = voltage;
    SupplyUpp = ripple;
    SupplyMaxUpp = maxRipple;
}

void SimReader::WriteListRecord(uint8_t* record) const
{
    Identity.ToBytes(record);
    byteorder::WriteLe32(record + kCapFlagsAt, Capabilities);
    byteorder::WriteLe16(record + kBusSpeedAt, Speed);
    std::memcpy(record + kOptionsAt, OptionBytes.data(), OptionBytes.size());
    record[kStateAt] = State();
    byteorder::WriteLe16(record + kSupplyUAt, SupplyU);
    record[kSupplyUppAt] = SupplyUpp;
    record[kSupplyMaxUppAt] = SupplyMaxUpp;
}

void SimReader::ListRead()
{
    // The count goes from 2 to 1 to 0; the second read installs the new version, and the third is
    // the first to show it.
    if (RestartReadsLeft > 0 && --RestartReadsLeft == 0)
        Identity.Soft = SoftAfterRestart;
}

std::optional<std::vector<uint8_t>> SimReader::Receive(uint8_t letter, const uint8_t* payload, size_t length,
                                                       uint32_t& frameFaults)
{
    // Logged before the online check, so requests that get no answer are on record too.
    Requests.push_back(Request{letter, std::vector<uint8_t>(payload, payload + length)});
    frameFaults = 0;
    // An offline reader returns before the fault plan is consulted.
    if (!IsOnline())
        return std::nullopt;
    SimFaultPlan::Hits hits = FaultPlan.Take(letter);
    if (hits.Has(SimFault::NoReply))
        return std::nullopt;
    frameFaults = hits.Faults;
    if (hits.Payload)
        return hits.Payload;
    return CarryOut(letter, payload, length);
}

std::optional<std::vector<uint8_t>> SimReader::CarryOut(uint8_t letter, const uint8_t* payload, size_t length)
{
    switch (static_cast<ReaderCommand>(letter)) {
    case ReaderCommand::SetAddress:
        if (length != 1)
            return std::vector<uint8_t>{kStatusRefused};
        SetAddress(payload[0]);
        return std::vector<uint8_t>{kStatusAccepted};
    case ReaderCommand::Show:
        if (length != 1 || payload[0] != kShowYourself)
            return std::vector<uint8_t>{kStatusRefused};
        ++Shows;
        return std::vector<uint8_t>{kStatusAccepted};
    case ReaderCommand::ReadPage:
        if (length != 1)
            return std::vector<uint8_t>{kStatusRefused};
        return ReadPage(payload[0]);
    case ReaderCommand::WritePage:
        // WritePage gets no length, so this check is what guarantees its 8 block bytes.
        if (length != 1 + kConfigBlockSize)
            return std::vector<uint8_t>{kStatusRefused};
        // Page 0 is handled here and does not reach a derived class's WritePage.
        if (payload[0] != kReaderOptionsPage)
            return std::vector<uint8_t>{WritePage(payload[0], payload + 1)};
        std::memcpy(Config.data(), payload + 1, kConfigBlockSize);
        std::memcpy(OptionBytes.data(), payload + 1, OptionBytes.size());
        return std::vector<uint8_t>{kStatusAccepted};
    case ReaderCommand::Upgrade:
        return Upgrade(payload, length);
    default:
        return std::nullopt;
    }
}

std::vector<uint8_t> SimReader::Upgrade(const uint8_t* payload, size_t length)
{
    uint8_t status = kStatusRefused;
    // The length alone tells a header from a block; any other length leaves the status at refused.
    if (length == kFirmwareHeaderSize)
        status = Receiver.Start(payload, length, Identity.Type);
    else if (length == sizeof(BlockPayload))
        status = Receiver.Block(payload, length);
    if (const auto version = Receiver.TakeInstalledVersion()) {
        SoftAfterRestart = *version;
        // The reader counts as offline from here on, yet this last status still goes out because
        // Receive checked the state earlier.
        RestartReadsLeft = kRestartListReads;
    }
    return {status};
}

std::vector<uint8_t> SimReader::ReadPage(uint8_t) { return {kNoPageStatus}; }

uint8_t SimReader::WritePage(uint8_t, const uint8_t*) { return kStatusRefused; }
