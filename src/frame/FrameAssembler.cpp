#include "frame/FrameAssembler.h"

#include "device/ByteOrder.h"
#include "frame/CommandFrame.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kLengthFieldSize = 2;
// The start of a frame joined with one whole read.
constexpr size_t kMaxHeld = 2 * frame::kMaxLength;

// The length a frame beginning with `bytes` claims, or 0 when it cannot be one: a frame holds
// at least one payload byte and at most frame::kMaxLength bytes.
size_t ClaimedLength(const uint8_t* bytes, size_t count)
{
    if (count < kLengthFieldSize)
        return 0;
    const size_t length = byteorder::ReadLe16(bytes);
    return length > frame::kOverhead && length <= frame::kMaxLength ? length : 0;
}

// The length of the whole, CRC-valid frame at the start of `bytes`; 0 when there is none.
size_t LeadingFrame(const std::vector<uint8_t>& bytes)
{
    const size_t length = ClaimedLength(bytes.data(), bytes.size());
    return length != 0 && length <= bytes.size() && frame::IsWhole(bytes.data(), length) ? length : 0;
}

// Whether `bytes` can be the first part of a frame: too few to tell, or a plausible length
// field that claims more than is there.
bool CanBeginFrame(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < kLengthFieldSize)
        return !bytes.empty();
    return ClaimedLength(bytes.data(), bytes.size()) > bytes.size();
}

}  // namespace

void FrameAssembler::HoldIfFrameStart(std::vector<uint8_t> bytes)
{
    if (LeadingFrame(bytes) != 0 || CanBeginFrame(bytes))
        Held = std::move(bytes);
    else
        Held.clear();
}

void FrameAssembler::Add(const uint8_t* bytes, size_t count)
{
    std::vector<uint8_t> read(bytes, bytes + std::min(count, frame::kMaxLength));
    // A read that begins with a frame of its own starts afresh: what was held had no end.
    if (Held.empty() || LeadingFrame(read) != 0) {
        HoldIfFrameStart(std::move(read));
        return;
    }
    std::vector<uint8_t> joined = Held;
    joined.insert(joined.end(), read.begin(), read.end());
    if (joined.size() <= kMaxHeld && (LeadingFrame(joined) != 0 || CanBeginFrame(joined)))
        Held = std::move(joined);
    else
        HoldIfFrameStart(std::move(read));
}

size_t FrameAssembler::Next(uint8_t* out)
{
    const size_t length = LeadingFrame(Held);
    if (length == 0)
        return 0;
    std::memcpy(out, Held.data(), length);
    HoldIfFrameStart(std::vector<uint8_t>(Held.begin() + static_cast<std::ptrdiff_t>(length), Held.end()));
    return length;
}
