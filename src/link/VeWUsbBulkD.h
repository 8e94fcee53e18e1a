#pragma once

#include "frame/FrameAssembler.h"
#include "link/WUsbBulkD.h"
#include "device/DevIdent.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// The framed request/reply protocol over the bulk pipes, with one resend. Every operation may
// throw WUsbErr; none catches, and no failure closes the link: the catcher decides.
class VeWUsbBulkD : public WUsbBulkD {
public:
    using WUsbBulkD::WUsbBulkD;

    static constexpr uint32_t kIdentifyTimeoutMs = 20;
    static constexpr uint32_t kUpgradeStartTimeoutMs = 1000;
    static constexpr uint32_t kBlockTimeoutMs = 2000;
    static constexpr uint32_t kUpgradeFinishTimeoutMs = 2000;
    // Scratch buffer of the first-use drain.
    static constexpr size_t kDrainBufferSize = 1000;
    // Reads that bring data end neither the drain nor a wait; a device that never stops
    // sending would hold the link for ever. These bounds lie far above anything a manager
    // queues (a full bus's events are a few dozen frames), so only such a device reaches
    // them: the drain then stops, and the wait counts as silent.
    static constexpr size_t kMaxDrainReads = 256;
    static constexpr size_t kMaxReadsPerWait = 256;

    // The device's identity as 'M' last returned it; zero after construction and after the
    // users close the manager.
    DevIdent Ident;

    // One OUT-pipe write, preceded once per Link by the drain of stale input; true when all
    // bytes went out.
    bool SendBytes(const uint8_t* bytes, size_t count);
    // One IN-pipe read; 0 when nothing came within the time-out or the read failed.
    size_t ReadBytes(uint8_t* buffer, size_t capacity);
    // The next whole, CRC-valid frame into `buffer` (frame::kMaxLength bytes), assembled from
    // the reads (FrameAssembler); 0 when a read brought nothing, or after kMaxReadsPerWait reads
    // without one. Anything else read is dropped.
    size_t ReceiveFrame(uint8_t* buffer);
    // Builds and sends one frame; a payload over frame::kMaxPayload sends nothing.
    void SendFrame(uint8_t letter, const uint8_t* payload, size_t length);
    // The payload of the next frame carrying `letter`, at most `capacity` bytes copied; returns
    // the whole payload length (may exceed capacity) or 0 when the wait ended empty. Frames
    // with other letters are dropped, but for those of the kept letter (KeepUnaskedFrames),
    // which a later wait for that letter takes first, oldest first.
    size_t WaitReply(uint8_t letter, uint8_t* buffer, size_t capacity);
    // Request and reply with one resend; returns the reply payload length (at least 1).
    // Throws code 3 after two silent waits. After a silent wait the device may still answer
    // that request, with the letter the next request of its kind expects: before the next
    // request is sent, what comes within that wait's time-out is read and dropped (frames of
    // the kept letter are kept). This costs one time-out of the silent exchange, and only
    // after a wait went silent.
    size_t Exchange(uint8_t letter, const uint8_t* payload, size_t length, uint8_t* reply, size_t capacity,
                    uint32_t timeoutMs);
    // An Exchange whose reply must be one status byte 0: code 6 for another length, 4 for a
    // status other than 0.
    void Command(uint8_t letter, const uint8_t* payload, size_t length, uint32_t timeoutMs);
    // The same exchange, its status byte returned: code 6 for a reply of another length.
    uint8_t CommandStatus(uint8_t letter, const uint8_t* payload, size_t length, uint32_t timeoutMs);
    // 'M': fills Ident; code 6 when the reply is not 8 bytes.
    void Identify();
    // The manager's firmware upgrade: 'Z' with the image's 16-byte header, 'Y' with each
    // firmware block of kFirmwareBlockSize bytes, 'y' with the device's 8-byte table entry.
    // Each reply must be status 0.
    void StartUpgrade(const uint8_t* header);
    void WriteBlock(uint16_t index, const uint8_t* block);
    void FinishUpgrade(const uint8_t* tableEntry);

    // Frames the device pushes unasked with this letter, arriving while a wait looks for
    // another letter, are kept for the next wait for it instead of being lost: the manager's
    // events must not vanish in the list read that follows an event the poll cannot place.
    // At most kMaxKeptFrames are kept (the oldest give way); they belong to one link, and go
    // when it opens or closes.
    static constexpr size_t kMaxKeptFrames = 64;
    void KeepUnaskedFrames(uint8_t letter) { KeptLetter = letter; }
    size_t KeptFrameCount() const { return KeptFrames.size(); }

protected:
    // SendFrame, then a wait for the frame with `letter` OR 0x80 whose payload begins with
    // the first `prefixLength` bytes of `payload` (a pass-through request's key); sent and
    // waited for once more when none came. Copies the reply payload behind the prefix (at
    // most `capacity` bytes) and returns its whole length, which may be 0. Throws code 3 with
    // `letter` after the second silent wait.
    size_t Transact(uint8_t letter, const uint8_t* payload, size_t length, size_t prefixLength, uint8_t* reply,
                    size_t capacity);

protected:
    // A new or closed link forgets the input of the link before: kept frames, the bytes of a
    // frame not yet whole, and replies owed to its requests.
    void ForgetLinkInput() override;

private:
    // Reads, within the time-out of the wait that went silent, until the pipe is quiet,
    // keeping frames of the kept letter and dropping the rest.
    void DropStaleReplies();
    // A frame of the kept letter joins the kept frames; any other is dropped.
    void KeepIfUnasked(const uint8_t* received, size_t count);
    // ReceiveFrame within a wait's read budget: every read counts against `readsLeft`, and
    // an exhausted budget ends the wait as if a read had brought nothing.
    size_t ReceiveFrame(uint8_t* buffer, size_t& readsLeft);
    // One wait: the next frame with `letter` whose payload begins with the prefix; frames
    // that do not match are dropped. Nothing when the wait ended without one.
    std::optional<size_t> WaitMatching(uint8_t letter, const uint8_t* prefix, size_t prefixLength, uint8_t* buffer,
                                       size_t capacity);
    // A kept frame's payload into `buffer` (at most `capacity` bytes); its whole length.
    static size_t CopyPayload(const uint8_t* payload, size_t length, uint8_t* buffer, size_t capacity);

    std::optional<uint8_t> KeptLetter;
    std::deque<std::vector<uint8_t>> KeptFrames;
    FrameAssembler Assembler;
    // The time-out of a wait that went silent since the last request; 0 when none did.
    uint32_t StaleReplyTimeoutMs = 0;
};
