#include "hid/VeHID.h"

#include "device/ByteOrder.h"
#include "diag/TraceSet.h"
#include "hid/HidNodeChoice.h"
#include "hid/K17Commands.h"
#include "hid/VeHIDErr.h"
#include "frame/CommandFrame.h"
#include "frame/FirmwareBlock.h"
#include "frame/Crc16.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Where the frame sits in a report: right after the report-ID byte.
constexpr size_t kFrameAt = 1;
constexpr size_t kReplyPayloadAt = kFrameAt + frame::kPayloadAt;
constexpr size_t kReplyLetterAt = kFrameAt + frame::kLetterAt;
// A reply frame fills at most the 62 bytes of report 'A' behind its ID.
constexpr size_t kMinReplyFrame = frame::kOverhead;
constexpr size_t kMaxReplyFrame = VeHID::kReplyReportLength - kFrameAt;
constexpr size_t kStatusLength = 1;

[[noreturn]] void Fail(int32_t code, uint8_t letter = 0) { throw VeHIDErr{code, letter}; }

}  // namespace

VeHID::VeHID(uint16_t vendorId, uint16_t productId, TraceSet& trace, HidPlatform& platform)
    : VendorId(vendorId), ProductId(productId), Trace(trace.ForLink(TraceLink::K17)), Platform(platform)
{
}

VeHID::~VeHID() { Close(); }

bool VeHID::Open()
{
    // An open object keeps its device; enumerating again would leak the handle it holds.
    if (IsOpen())
        return true;
    const std::vector<HidNode> nodes = Platform.ListHidNodes();
    bool heldSeen = false;
    for (const std::string& path : OneNodePerDevice(nodes)) {
        const HidPlatform::Handle device = Platform.OpenPath(path);
        if (device == HidPlatform::kNoHandle) {
            heldSeen = heldSeen || std::any_of(nodes.begin(), nodes.end(), [&](const HidNode& node) {
                return node.Path == path && node.Held;
            });
            continue;
        }
        uint16_t vendor = 0;
        uint16_t product = 0;
        if (Platform.GetAttributes(device, vendor, product) && vendor == VendorId && product == ProductId) {
            Handle = device;
            break;
        }
        Platform.ClosePath(device);
    }
    LastResult = IsOpen() ? OpenResult::Open : heldSeen ? OpenResult::Held : OpenResult::NoReader;
    return IsOpen();
}

void VeHID::Close()
{
    if (IsOpen()) {
        Platform.ClosePath(Handle);
        Handle = HidPlatform::kNoHandle;
    }
    Ident = DevIdent{};
    IdentComplete = false;
}

void VeHID::SendReport(const uint8_t* report, size_t length)
{
    Trace.TraceData(TraceSet::kToDevice, byteorder::ReadLe16(report + kFrameAt), report + kFrameAt, Ident.Nr,
                    TraceSet::kTraceClass);
    if (!Platform.SetFeature(Handle, report, length))
        Fail(vehiderr::kSystemRefused);
}

void VeHID::ReceiveReport(uint8_t* report, size_t length)
{
    if (!Platform.GetFeature(Handle, report, length))
        Fail(vehiderr::kSystemRefused);
    // The count is the frame's own length field, unchecked here; the sink bounds its reading.
    Trace.TraceData(TraceSet::kFromDevice, byteorder::ReadLe16(report + kFrameAt), report + kFrameAt, Ident.Nr,
                    TraceSet::kTraceClass);
}

size_t VeHID::Exchange(uint8_t letter, size_t length, const uint8_t* payload, size_t replyLength, uint8_t* reply)
{
    uint8_t report[kReportBufferSize] = {};
    if (!IsOpen())
        Fail(vehiderr::kClosed);
    if (length + frame::kOverhead > kMaxRequestFrame)
        Fail(vehiderr::kTooLong);

    report[0] = HidRequestReportId(length);
    frame::Build(letter, payload, length, report + kFrameAt);
    SendReport(report, HidRequestReportLength(length));

    // The request's bytes beyond the reply report stay in the buffer; nothing below reads them.
    report[0] = kReplyReportId;
    ReceiveReport(report, kReplyReportLength);

    const size_t replyFrame = byteorder::ReadLe16(report + kFrameAt);
    const bool valid = report[0] == kReplyReportId && report[kReplyLetterAt] == (letter | frame::kReplyBit) &&
                       replyFrame >= kMinReplyFrame && replyFrame <= kMaxReplyFrame &&
                       Crc16(report + kFrameAt, replyFrame, kCrc16Initial) == 0;
    if (!valid)
        Fail(vehiderr::kBadReply);

    // The copy is bounded by the buffer; whatever the caller asks beyond it reads as zero.
    if (replyLength > 0) {
        const size_t available = std::min(replyLength, kReportBufferSize - kReplyPayloadAt);
        std::memcpy(reply, report + kReplyPayloadAt, available);
        std::fill(reply + available, reply + replyLength, uint8_t{0});
    }
    return replyFrame - frame::kOverhead;
}

void VeHID::Command(uint8_t letter, size_t length, const uint8_t* payload)
{
    uint8_t status = 0;
    if (Exchange(letter, length, payload, kStatusLength, &status) != kStatusLength || status != 0)
        Fail(vehiderr::kNotAccepted);
}

uint8_t VeHID::CommandStatus(uint8_t letter, size_t length, const uint8_t* payload)
{
    uint8_t status = 0;
    if (Exchange(letter, length, payload, kStatusLength, &status) != kStatusLength)
        Fail(vehiderr::kStatusLength, letter);
    return status;
}

void VeHID::Identify()
{
    uint8_t record[DevIdent::kSize] = {};
    const size_t received = Exchange(Letter(K17Command::Identify), 0, nullptr, sizeof record, record);
    // A reader that sends a shorter record is accepted; the bytes behind its payload are the
    // reply's CRC and padding, not identity, so they count as zero.
    IdentComplete = received >= sizeof record;
    if (!IdentComplete)
        std::fill(record + received, record + sizeof record, uint8_t{0});
    Ident = DevIdent::FromBytes(record);
}

void VeHID::TraceFailure(const VeHIDErr& failure) { Trace.TraceText(FormatVeHIDErr(failure).c_str()); }

void VeHID::StartUpgrade(const uint8_t* header)
{
    Command(Letter(K17Command::UpgradeStart), kFirmwareHeaderSize, header);
}

void VeHID::WriteBlock(uint16_t index, const uint8_t* block)
{
    const BlockPayload payload = MakeBlockPayload(index, block);
    Command(Letter(K17Command::UpgradeBlock), payload.size(), payload.data());
}

void VeHID::FinishUpgrade(const uint8_t* tableEntry)
{
    Command(Letter(K17Command::UpgradeFinish), kDeviceTableEntrySize, tableEntry);
}
