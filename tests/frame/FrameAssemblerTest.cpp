#include "frame/FrameAssembler.h"
#include "frame/FrameTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace frametest;

// The status reply 0 to 'n'.
const Bytes kStatusReply = {0x06, 0x00, 0xEE, 0x00, 0x4D, 0x0C};

Bytes Part(const Bytes& bytes, size_t from, size_t to) { return Bytes(bytes.begin() + from, bytes.begin() + to); }

// Feeds the reads one by one and collects every frame that becomes whole.
std::vector<Bytes> Assemble(const std::vector<Bytes>& reads)
{
    FrameAssembler assembler;
    std::vector<Bytes> frames;
    uint8_t out[frame::kMaxLength];
    for (const Bytes& read : reads) {
        assembler.Add(read.data(), read.size());
        while (const size_t length = assembler.Next(out))
            frames.emplace_back(out, out + length);
    }
    return frames;
}

TEST(FrameAssembler, PicksWholeFramesOutOfTheReads)
{
    const Bytes event = Frame('e', Bytes(60, 0x31));  // 65 bytes: a packet and one byte more
    const Bytes list = Frame('N' | 0x80, Bytes(704, 0x22));
    const Bytes lying = [] {
        Bytes frame = Frame(0xCD, Bytes(7, 0));
        frame[0] = 20;  // says 20, 12 came
        return frame;
    }();
    Bytes badCrc = kStatusReply;
    badCrc.back() ^= 0x01;
    struct Row {
        const char* Name;
        std::vector<Bytes> Reads;
        std::vector<Bytes> Frames;
    };
    const Row rows[] = {
        {"one frame, one read", {kStatusReply}, {kStatusReply}},
        {"two frames in one read", {Concat(kStatusReply, event)}, {kStatusReply, event}},
        {"a frame cut in two", {Part(event, 0, 64), Part(event, 64, 65)}, {event}},
        {"a frame and the start of the next", {Concat(kStatusReply, Part(list, 0, 500)), Part(list, 500, list.size())},
         {kStatusReply, list}},
        {"a frame in three reads", {Part(list, 0, 1), Part(list, 1, 300), Part(list, 300, list.size())}, {list}},
        {"five bytes are no frame", {Frame(0xCD, {}), kStatusReply}, {kStatusReply}},
        {"a start without its end, then a frame of its own", {lying, kStatusReply}, {kStatusReply}},
        {"a bad CRC is dropped, whole or joined", {badCrc, Part(event, 0, 30), badCrc, event}, {event}},
        {"bytes that cannot begin a frame", {Bytes{0xFF, 0xFF, 0x01}, kStatusReply}, {kStatusReply}},
        {"a stray byte before a frame", {Bytes{0xCD}, kStatusReply}, {kStatusReply}},
        {"garbage behind a frame is dropped", {Concat(kStatusReply, Bytes{0xFF, 0xFF}), event}, {kStatusReply, event}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::vector<Bytes> frames = Assemble(row.Reads);
        ASSERT_EQ(frames.size(), row.Frames.size());
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_TRUE(SameBytes(row.Frames[i], frames[i])) << "frame " << i;
    }
}

TEST(FrameAssembler, ClearForgetsAFrameBegun)
{
    const Bytes event = Frame('e', Bytes(60, 0x31));
    FrameAssembler assembler;
    assembler.Add(event.data(), 64);
    EXPECT_FALSE(assembler.Empty());
    assembler.Clear();
    assembler.Add(event.data() + 64, 1);
    uint8_t out[frame::kMaxLength];
    EXPECT_EQ(assembler.Next(out), 0u);
}

}  // namespace
