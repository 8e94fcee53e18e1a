#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Picks whole, CRC-valid command frames out of the bytes of successive pipe reads. A bulk
// transfer ends at a short packet, so a device that sends a frame of a whole number of
// packets without a zero-length packet after it lets one read carry the end of a frame and
// the start of the next, or cut a frame in two. A read that is a whole frame on its own is
// taken as it stands; bytes that can begin a frame wait for the next read; anything else is
// dropped. At most two reads' worth of bytes is ever held.
class FrameAssembler {
public:
    // Takes the bytes of one read.
    void Add(const uint8_t* bytes, size_t count);
    // The next whole frame into `out` (frame::kMaxLength bytes); its length, or 0 when the
    // bytes held make none.
    size_t Next(uint8_t* out);
    void Clear() { Held.clear(); }
    bool Empty() const { return Held.empty(); }

private:
    // Keeps `bytes` when they can begin a frame that later bytes complete; drops them otherwise.
    void HoldIfFrameStart(std::vector<uint8_t> bytes);

    std::vector<uint8_t> Held;
};
