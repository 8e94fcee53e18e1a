#pragma once

#include "hid/K17Ids.h"
#include "hid/VeK17.h"
#include "device/DevIdent.h"
#include "sim/SimFirmwareReceiver.h"
#include "sim/hid/SimHidDevice.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A simulated VE-K17 keyboard reader, seen from the device side of its feature reports.
//
// Its keyboard and vendor collections sit on one USB interface, or on two (Layout). Feature
// reports go through the node with the vendor collection; the keyboard node of the two-node
// layout fails them, as a plain keyboard does.
//
// A request report is taken when its ID and length agree ('A' + k with 64·k + 63 bytes, k 0
// to 8); otherwise the set fails. Its frame must then fit the report, sit in the smallest report
// that holds it, and pass its CRC; a frame that does not is dropped without a reply (the set
// itself succeeds, as it would on the wire). Every taken request prepares one reply, which the
// next get of report 'A' (63 bytes) fetches; a get with nothing prepared fails, and a new
// request discards a reply not yet fetched.
//
// Commands: 'M' answers the identity record; 'C' (part index, 8 bytes) keeps part 0 or 1 and
// answers status 0, or 1 for another part or length; 'Z', 'Y', 'y' go to the firmware receiver,
// and a completed upgrade makes the reader restart with the new version once its reply has been
// fetched (it drops off the bench and comes back under a new path). Any other letter answers the
// one status byte kUnknownCommand.
class SimK17 : public SimHidDevice {
public:
    static constexpr uint8_t kAccepted = 0;
    static constexpr uint8_t kRefused = 1;
    static constexpr uint8_t kUnknownCommand = 0xFF;

    // How the reader's collections sit on its interfaces, each of which the system lists as a
    // node of its own.
    enum class Layout {
        OneNode,   // one interface with both collections
        TwoNodes,  // the keyboard interface, then the vendor interface
    };

    explicit SimK17(const DevIdent& ident, Layout layout = Layout::OneNode, uint16_t vendorId = kK17VendorId,
                    uint16_t productId = kK17ProductId);

    const DevIdent& Ident() const { return Identity; }
    void SetIdent(const DevIdent& ident) { Identity = ident; }
    // 'M' answers only the first `length` bytes (at most 8) of the identity record, as a reader
    // with a shorter record would.
    void SetIdentityLength(size_t length);

    // The 16-byte record as the reader holds it: each part as it was last accepted. All zero
    // until a part is accepted; a restart keeps it.
    const K17Config& Config() const { return Keystrokes; }

    struct ConfigRequest {
        std::vector<uint8_t> Payload;  // as received: part index, then the part's bytes
        uint8_t Status;                // what the reader answered
    };
    // Every 'C' request taken, in order, refused ones included.
    const std::vector<ConfigRequest>& ConfigLog() const { return ConfigRequests; }

    struct Request {
        std::vector<uint8_t> Report;  // the whole request report, ID and padding included
        uint8_t Letter;
        std::vector<uint8_t> Payload;
    };
    // Requests taken (with a valid frame), and the last of them.
    uint64_t RequestCount() const { return Requests; }
    const std::optional<Request>& LastRequest() const { return Last; }
    // Request reports whose frame was dropped (bad length field or CRC).
    uint64_t DroppedRequests() const { return Dropped; }

    SimFirmwareReceiver& Firmware() { return Receiver; }

    // Refusals last until cleared. A refused letter ('C', 'Z', 'Y', 'y') answers `status`
    // instead of acting; a refused configuration part answers `status` and is not kept.
    void Refuse(uint8_t letter, uint8_t status = kRefused);
    void RefuseConfigPart(uint8_t part, uint8_t status = kRefused);
    void ClearRefusals();

    // Faults of the next reply prepared; each is used once.
    enum class ReplyFault {
        WrongReportId,    // the reply report carries ID 'B'
        WrongLetter,      // the reply frame is valid but answers another letter
        MissingReplyBit,  // the reply frame is valid but its letter lacks bit 7
        BadCrc,           // the reply frame's CRC does not check
        NoReply,          // nothing is prepared: the get fails
        UnplugBeforeGet,  // the reader drops off the bench right after the set
        WrongLength,      // the length field counts kWrongLengthExtra bytes more than the frame holds
        // The reply is not ready when the host gets it: the get fetches the report the reader
        // handed out last, as a reader that has not yet updated its feature report does (it
        // fails when the reader has handed out none). The reply itself is never fetched.
        LateReply,
    };
    static constexpr uint16_t kWrongLengthExtra = 8;
    void FaultNextReply(ReplyFault fault);
    // The same for the next reply to a request with `letter`, whatever comes before it.
    void FaultReplyTo(uint8_t letter, ReplyFault fault);
    // Forgets the reply faults, length fields and payloads not yet used.
    void ClearReplyFaults();
    // The next reply's length field reads `length` whatever its frame holds.
    void SetNextLengthField(uint16_t length);
    // The next reply carries this payload (at most 57 bytes are used) in a valid frame.
    void SetNextReplyPayload(std::vector<uint8_t> payload);

    // Keystrokes. The reader types what it reads with the configuration it holds: the
    // character before the number (byte 8 for a card, byte 9 for a phone), the number as 16
    // upper-case hexadecimal digits, the end character (byte 13) and Enter (byte 15 bit 7). A
    // phone is read only while byte 1 bit 5 is set; otherwise nothing is typed. Each call
    // returns the keys (HidKeyText.h) and hands their text to the sink, when one is set and
    // anything was typed.
    using KeystrokeSink = std::function<void(const std::string& text)>;
    void SetKeystrokeSink(KeystrokeSink sink) { Sink = std::move(sink); }
    std::vector<uint8_t> PresentCard(uint64_t cardNumber);
    std::vector<uint8_t> PresentPhoneId(uint64_t vureId);

    bool SetFeature(size_t node, const uint8_t* report, size_t length) override;
    bool GetFeature(size_t node, uint8_t* report, size_t length) override;
    BusEvent TakeBusEvent() override;
    void PoweredDown() override;

private:
    static constexpr size_t kReplyReportLength = VeHID::kReplyReportLength;

    bool TakesFeatureReports(size_t node) const { return node < Nodes().size() && Nodes()[node].VendorCollection; }
    void Answer(uint8_t letter, const uint8_t* payload, size_t length);
    uint8_t AnswerConfig(const uint8_t* payload, size_t length);
    uint8_t AnswerFirmware(uint8_t letter, const uint8_t* payload, size_t length);
    void PrepareReply(uint8_t letter, const uint8_t* payload, size_t length);
    void PrepareStatus(uint8_t letter, uint8_t status) { PrepareReply(letter, &status, 1); }
    std::optional<uint8_t> RefusalOf(uint8_t letter) const;
    std::vector<uint8_t> TypeNumber(uint8_t prefixKey, uint64_t number);

    DevIdent Identity;
    size_t IdentityLength = DevIdent::kSize;
    K17Config Keystrokes{};
    std::vector<ConfigRequest> ConfigRequests;
    uint64_t Requests = 0;
    uint64_t Dropped = 0;
    std::optional<Request> Last;
    SimFirmwareReceiver Receiver{SimFirmwareReceiver::Sequence::ManagerOrK17};

    std::vector<std::pair<uint8_t, uint8_t>> RefusedLetters;  // letter, status
    std::vector<std::pair<uint8_t, uint8_t>> RefusedParts;    // part, status
    std::optional<ReplyFault> NextFault;
    std::vector<std::pair<uint8_t, ReplyFault>> LetterFaults;
    std::optional<uint16_t> NextLengthField;
    std::optional<std::vector<uint8_t>> NextPayload;

    std::array<uint8_t, kReplyReportLength> Reply{};
    bool ReplyReady = false;
    // The report the last get fetched, for a reply that comes late.
    std::optional<std::array<uint8_t, kReplyReportLength>> Fetched;
    bool RestartAfterReply = false;
    BusEvent Pending = BusEvent::None;
    KeystrokeSink Sink;
};
