// The K17's HID link against a reader whose every answer comes from the input. The reader is
// reactive: each request report it takes draws the reply report from the input, so that the
// reply can be a valid one to that very request (report ID 0x41, the request's letter with bit
// 7 set, a length field from 5 to 62, the CRC right) and Identify, CommandStatus, Command and
// WriteConfigPart see valid replies of every length, or any of the ways a reply goes wrong: a
// wrong report ID or letter, a lying length field, a bad CRC, raw bytes, the reply before
// again, a refused set or get. The listing the link walks comes from the input too: nodes,
// their device keys and vendor collections, refused opens, vendor and product IDs. The link
// traces to the traffic trace's sink, which reads every report it is handed as far as the
// report holds. Any outcome other than a return or a VeHIDErr (a crash, a sanitizer report, a
// broken contract) is a finding.
#include "device/ByteOrder.h"
#include "hid/HidPlatform.h"
#include "hid/K17Commands.h"
#include "hid/VeHIDErr.h"
#include "hid/VeK17.h"
#include "frame/CommandFrame.h"
#include "frame/Crc16.h"
#include "frame/FirmwareBlock.h"
#include "sim/VirtualClock.h"
#include "support/FuzzSupport.h"
#include "trace/TraceFile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kVendor = 0x1234;
constexpr uint16_t kProduct = 0x5678;
constexpr int kMaxOperations = 16;
constexpr size_t kMaxNodes = 4;
constexpr size_t kFrameAt = 1;
constexpr size_t kReplyLength = VeHID::kReplyReportLength;
constexpr size_t kMaxReplyPayload = kReplyLength - kFrameAt - frame::kOverhead;
// Past the 569 bytes a request may carry, and past the report buffer for the reply copy.
constexpr size_t kMaxRequestPayload = 600;
constexpr size_t kMaxReplyCopy = 700;

enum class Reply : uint8_t {
    Expected,     // a valid reply of the length the command expects (for 'M' up to 8 bytes)
    AnyLength,    // a valid reply of 0 to 57 payload bytes
    LengthField,  // a valid reply whose length field then reads a value from the input
    WrongId,
    OtherLetter,
    BadCrc,
    Raw,          // 63 bytes from the input
    Again,        // the reply prepared for the request before
    SetFails,
    GetFails,
};
constexpr uint8_t kLastReply = static_cast<uint8_t>(Reply::GetFails);

// The HID side of the PC: a listing from the input, in which the reader is one of the nodes.
class ScriptedReader : public HidPlatform {
public:
    explicit ScriptedReader(FuzzedDataProvider& input) : Input(input)
    {
        // Most inputs list the reader alone; the rest list nodes of their own.
        if (Input.ConsumeBool()) {
            Nodes.push_back(Node{{"hid:0", "reader", true}, true, kVendor, kProduct, true});
            return;
        }
        for (size_t i = Input.ConsumeIntegralInRange<size_t>(0, kMaxNodes); i > 0; --i) {
            Node node;
            node.Listed = HidNode{"hid:" + std::to_string(Nodes.size()),
                                  Input.ConsumeBool() ? std::string(1, static_cast<char>('a' + Input.ConsumeIntegralInRange<int>(0, 2))) : "",
                                  Input.ConsumeBool()};
            node.Openable = Input.ConsumeBool();
            const bool ours = Input.ConsumeBool();
            node.Vendor = ours ? kVendor : Input.ConsumeIntegral<uint16_t>();
            node.Product = ours ? kProduct : Input.ConsumeIntegral<uint16_t>();
            node.Attributes = Input.ConsumeBool();
            Nodes.push_back(std::move(node));
        }
    }

    std::vector<HidNode> ListHidNodes() override
    {
        std::vector<HidNode> listed;
        for (const Node& node : Nodes)
            listed.push_back(node.Listed);
        return listed;
    }
    Handle OpenPath(const std::string& path) override
    {
        for (size_t i = 0; i < Nodes.size(); ++i) {
            if (Nodes[i].Listed.Path != path)
                continue;
            if (!Nodes[i].Openable || Nodes[i].Held)
                return kNoHandle;
            Nodes[i].Held = true;
            return static_cast<Handle>(i);
        }
        return kNoHandle;
    }
    bool GetAttributes(Handle device, uint16_t& vendorId, uint16_t& productId) override
    {
        const Node* node = NodeOf(device);
        if (node == nullptr || !node->Attributes)
            return false;
        vendorId = node->Vendor;
        productId = node->Product;
        return true;
    }
    bool SetFeature(Handle device, const uint8_t* report, size_t length) override
    {
        const size_t frameLength = byteorder::ReadLe16(report + kFrameAt);
        Expect(frameLength >= frame::kOverhead && length == HidRequestReportLength(frameLength - frame::kOverhead) &&
                   report[0] == HidRequestReportId(frameLength - frame::kOverhead),
               "a request goes in the smallest report that holds its frame");
        if (NodeOf(device) == nullptr)
            return false;
        const auto reply = static_cast<Reply>(Input.ConsumeIntegralInRange<uint8_t>(0, kLastReply));
        if (reply == Reply::SetFails)
            return false;
        Prepare(reply, report[kFrameAt + frame::kLetterAt]);
        return true;
    }
    bool GetFeature(Handle device, uint8_t* report, size_t length) override
    {
        Expect(length == kReplyLength && report[0] == VeHID::kReplyReportId, "the reply is asked for in report 'A'");
        if (NodeOf(device) == nullptr || !Ready)
            return false;
        std::memcpy(report, Prepared.data(), kReplyLength);
        return true;
    }
    void ClosePath(Handle device) override
    {
        if (Node* node = NodeOf(device))
            node->Held = false;
    }

private:
    struct Node {
        HidNode Listed;
        bool Openable = true;
        uint16_t Vendor = 0;
        uint16_t Product = 0;
        bool Attributes = true;
        bool Held = false;
    };

    Node* NodeOf(Handle device)
    {
        return device >= 0 && static_cast<size_t>(device) < Nodes.size() && Nodes[static_cast<size_t>(device)].Held
                   ? &Nodes[static_cast<size_t>(device)]
                   : nullptr;
    }

    size_t ExpectedLength(uint8_t letter)
    {
        if (letter == Letter(K17Command::Identify))
            return Input.ConsumeIntegralInRange<size_t>(0, DevIdent::kSize);
        return 1;
    }

    void Prepare(Reply reply, uint8_t letter)
    {
        if (reply == Reply::Again)
            return;
        Ready = reply != Reply::GetFails;
        Prepared.fill(0);
        if (reply == Reply::Raw) {
            const std::vector<uint8_t> raw = Input.ConsumeBytes<uint8_t>(kReplyLength);
            std::copy(raw.begin(), raw.end(), Prepared.begin());
            return;
        }
        const size_t length = reply == Reply::Expected ? ExpectedLength(letter)
                                                       : Input.ConsumeIntegralInRange<size_t>(0, kMaxReplyPayload);
        std::vector<uint8_t> payload = Input.ConsumeBytes<uint8_t>(length);
        payload.resize(length, 0);
        const uint8_t replyLetter =
            reply == Reply::OtherLetter ? Input.ConsumeIntegral<uint8_t>() : static_cast<uint8_t>(letter | frame::kReplyBit);
        Prepared[0] = reply == Reply::WrongId ? Input.ConsumeIntegral<uint8_t>() : VeHID::kReplyReportId;
        const size_t frameLength = frame::Build(replyLetter, payload.data(), payload.size(), Prepared.data() + kFrameAt);
        if (reply == Reply::BadCrc)
            Prepared[kFrameAt + frameLength - 1] ^= static_cast<uint8_t>(Input.ConsumeIntegralInRange<int>(1, 255));
        if (reply == Reply::LengthField) {
            // The CRC over the claimed length, where the report holds it, so that only the
            // length check can refuse the reply.
            const uint16_t claimed = Input.ConsumeIntegral<uint16_t>();
            byteorder::WriteLe16(Prepared.data() + kFrameAt, claimed);
            if (claimed >= 2 && claimed <= kReplyLength - kFrameAt)
                byteorder::WriteLe16(Prepared.data() + kFrameAt + claimed - 2,
                                     Crc16(Prepared.data() + kFrameAt, claimed - 2, kCrc16Initial));
        }
    }

    FuzzedDataProvider& Input;
    std::vector<Node> Nodes;
    std::array<uint8_t, kReplyLength> Prepared{};
    bool Ready = false;
};

void RunOperation(VeK17& link, FuzzedDataProvider& input)
{
    static const std::array<uint8_t, kMaxRequestPayload> payload{};
    std::array<uint8_t, kMaxReplyCopy> reply{};
    switch (input.ConsumeIntegralInRange<int>(0, 8)) {
    case 0:
        link.Identify();
        break;
    case 1:
        link.WriteConfigPart(input.ConsumeIntegral<uint8_t>(), payload.data());
        break;
    case 2:
        link.CommandStatus(input.ConsumeIntegral<uint8_t>(), input.ConsumeIntegralInRange<size_t>(0, kMaxRequestPayload),
                           payload.data());
        break;
    case 3:
        link.Command(input.ConsumeIntegral<uint8_t>(), input.ConsumeIntegralInRange<size_t>(0, kMaxRequestPayload),
                     payload.data());
        break;
    case 4:
        link.StartUpgrade(payload.data());
        break;
    case 5:
        link.WriteBlock(input.ConsumeIntegral<uint16_t>(), payload.data());
        break;
    case 6:
        link.FinishUpgrade(payload.data());
        break;
    case 7: {
        // Any reply length: the copy is bounded by the report buffer, the rest reads as zero.
        const size_t copied = input.ConsumeIntegralInRange<size_t>(0, reply.size());
        reply.fill(0xA5);
        const size_t received =
            link.Exchange(input.ConsumeIntegral<uint8_t>(), input.ConsumeIntegralInRange<size_t>(0, kMaxRequestPayload),
                          payload.data(), copied, reply.data());
        Expect(received <= kMaxReplyPayload, "a valid reply's payload fits report 'A'");
        const size_t beyond = VeHID::kReportBufferSize - kFrameAt - frame::kPayloadAt;
        for (size_t i = beyond; i < copied; ++i)
            Expect(reply[i] == 0, "what the reply report does not hold reads as zero");
        break;
    }
    default:
        if (link.IsOpen())
            Expect(link.Open(), "an open link keeps its device");
        link.Close();
        Expect(link.Ident == DevIdent{} && !link.IdentityComplete(), "a closed link has no identity");
        link.Open();
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    ScriptedReader platform(input);
    // The lines are made and dropped: a stream without a buffer writes nothing.
    std::ostream nowhere(nullptr);
    VirtualClock clock;
    TraceFile trace(nowhere, clock, "hid_reply_fuzz");
    VeK17 link{kVendor, kProduct, trace, platform};
    link.Open();
    for (int step = 0; step < kMaxOperations && input.remaining_bytes() > 0; ++step) {
        try {
            RunOperation(link, input);
        } catch (const VeHIDErr&) {
            // As the K17 step's catcher: the link closed; a later step opens it again.
            link.Close();
            link.Open();
        }
    }
    return 0;
}
