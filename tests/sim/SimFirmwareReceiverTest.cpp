/*
 * Drives the simulated firmware receiver by hand through both of its upgrade sequences and checks
 * the 0 (taken) or 1 (refused) it returns at each step. A made-up image supplies the header, the
 * blocks and the device table, and the helpers cut it into the payloads a sender would pass. In
 * the ManagerOrK17 sequence the order is Start, the firmware blocks, then Finish with one table
 * entry. In the BusReader sequence the table travels as further blocks and there is no Finish. The
 * installed version can be taken only after the last step.
 */
#include "sim/SimFirmwareReceiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr uint16_t kType = 63;
constexpr uint16_t kBlocks = 3;

// Lays out a 16-byte header, 3 firmware blocks and 4 table blocks of 520 bytes, 3656 bytes in all.
// The fill i * 7 repeats every 256 bytes, but 520 is not a multiple of 256, so the seven blocks
// differ: block 0 starts with 112 and block 1 with 168. A block in the wrong place therefore
// shows.
std::vector<uint8_t> MakeImage()
{
    std::vector<uint8_t> image(16 + 520 * (kBlocks + 4));
    image[0] = 0;
    image[1] = kType;
    image[2] = 5;  // version
    image[4] = kBlocks;
    for (size_t i = 16; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7);
    return image;
}

// Puts the block index, low byte first, before the 520 bytes of the block. An index from kBlocks
// on reaches into the table blocks.
std::vector<uint8_t> BlockPayload(const std::vector<uint8_t>& image, uint16_t index)
{
    std::vector<uint8_t> payload(2 + 520);
    payload[0] = static_cast<uint8_t>(index & 0xFF);
    payload[1] = static_cast<uint8_t>(index >> 8);
    const auto* at = image.data() + 16 + 520 * index;
    std::copy(at, at + 520, payload.begin() + 2);
    return payload;
}

// Only the low byte of nr picks the entry: 300 gives 44, so table block 0, entry 44, at offset 16
// + 520 * 3 + 8 * 44 = 1928. A table block is addressed as 64 entries of 8 bytes, which leaves its
// last 8 bytes out.
const uint8_t* Entry(const std::vector<uint8_t>& image, uint16_t nr)
{
    const size_t low = nr & 0xFF;
    return image.data() + 16 + 520 * (kBlocks + low / 64) + 8 * (low % 64);
}

TEST(SimFirmwareReceiver, ManagerSequenceInstallsTheVersionWhenEverythingMatches)
{
    const auto image = MakeImage();
    SimFirmwareReceiver receiver(SimFirmwareReceiver::Sequence::ManagerOrK17);
    receiver.SetExpectedImage(image);
    ASSERT_EQ(receiver.Start(image.data(), 16, kType), 0);
    for (uint16_t i = 0; i < kBlocks; ++i) {
        const auto payload = BlockPayload(image, i);
        ASSERT_EQ(receiver.Block(payload.data(), payload.size()), 0) << i;
    }
    EXPECT_EQ(receiver.Finish(Entry(image, 300), 8, 300), 0);
    EXPECT_EQ(receiver.TakeInstalledVersion(), 5);
    // Taking the version also clears it, so one upgrade is reported once.
    EXPECT_EQ(receiver.TakeInstalledVersion(), std::nullopt);
}

TEST(SimFirmwareReceiver, RefusesWrongTypeOrderEntryAndTheChosenBlock)
{
    const auto image = MakeImage();
    SimFirmwareReceiver receiver(SimFirmwareReceiver::Sequence::ManagerOrK17);
    receiver.SetExpectedImage(image);
    EXPECT_EQ(receiver.Start(image.data(), 16, kType + 1), 1);

    ASSERT_EQ(receiver.Start(image.data(), 16, kType), 0);
    const auto second = BlockPayload(image, 1);
    EXPECT_EQ(receiver.Block(second.data(), second.size()), 1);  // out of order
    // A refused block ends the upgrade, so the test has to begin again with Start.
    EXPECT_FALSE(receiver.InProgress());

    ASSERT_EQ(receiver.Start(image.data(), 16, kType), 0);
    for (uint16_t i = 0; i < kBlocks; ++i) {
        const auto payload = BlockPayload(image, i);
        ASSERT_EQ(receiver.Block(payload.data(), payload.size()), 0);
    }
    EXPECT_EQ(receiver.Finish(Entry(image, 45), 8, 44), 1);  // another device's entry
    EXPECT_EQ(receiver.TakeInstalledVersion(), std::nullopt);

    // The refusal is set before Start and must outlast it: block 0 is still taken and block 1 is
    // turned down.
    receiver.RefuseBlock(1);
    ASSERT_EQ(receiver.Start(image.data(), 16, kType), 0);
    const auto first = BlockPayload(image, 0);
    EXPECT_EQ(receiver.Block(first.data(), first.size()), 0);
    EXPECT_EQ(receiver.Block(second.data(), second.size()), 1);
    ASSERT_EQ(receiver.Start(image.data(), 16, kType), 0);  // the refusal was for one upgrade only
    EXPECT_EQ(receiver.Block(first.data(), first.size()), 0);
    EXPECT_EQ(receiver.Block(second.data(), second.size()), 0);
}

TEST(SimFirmwareReceiver, BusReaderCompletesWithTheLastTableBlock)
{
    const auto image = MakeImage();
    SimFirmwareReceiver receiver(SimFirmwareReceiver::Sequence::BusReader);
    receiver.SetExpectedImage(image);
    ASSERT_EQ(receiver.Start(image.data(), 16, kType), 0);
    for (uint16_t i = 0; i < kBlocks + 4; ++i) {
        // Checked before each block, so a version reported even one block early, after 6 of the 7,
        // would fail here.
        EXPECT_EQ(receiver.TakeInstalledVersion(), std::nullopt);
        const auto payload = BlockPayload(image, i);
        ASSERT_EQ(receiver.Block(payload.data(), payload.size()), 0) << i;
    }
    EXPECT_EQ(receiver.TakeInstalledVersion(), 5);
    EXPECT_EQ(receiver.ReceivedBlocks(), std::vector<uint8_t>(image.begin() + 16, image.end()));
    const auto extra = BlockPayload(image, 0);
    // The upgrade ended with the last table block, so a further block is refused until another
    // Start.
    EXPECT_EQ(receiver.Block(extra.data(), extra.size()), 1);
}

// A device whose reply to a block was lost gets the block again: it takes the same block once
// more, but no other block in its place, unless it is set to refuse repeats.
TEST(SimFirmwareReceiver, TheBlockJustTakenMaySendAgain)
{
    const auto image = MakeImage();
    for (const auto sequence : {SimFirmwareReceiver::Sequence::ManagerOrK17, SimFirmwareReceiver::Sequence::BusReader}) {
        SimFirmwareReceiver receiver(sequence);
        receiver.SetExpectedImage(image);
        ASSERT_EQ(receiver.Start(image.data(), 16, kType), 0);
        const auto first = BlockPayload(image, 0);
        const auto second = BlockPayload(image, 1);
        ASSERT_EQ(receiver.Block(first.data(), first.size()), 0);
        EXPECT_EQ(receiver.Block(first.data(), first.size()), 0);
        // The repeat is answered with 0 but not counted, or the receiver would expect the wrong
        // index next.
        EXPECT_EQ(receiver.BlocksReceived(), 1);
        EXPECT_EQ(receiver.Block(second.data(), second.size()), 0);
        // Same index, one byte changed: a repeat is recognised by its content and not by its index
        // alone.
        auto altered = second;
        altered.back() ^= 0xFF;
        EXPECT_EQ(receiver.Block(altered.data(), altered.size()), 1);
        EXPECT_FALSE(receiver.InProgress());

        receiver.SetRefuseRepeats(true);
        ASSERT_EQ(receiver.Start(image.data(), 16, kType), 0);
        ASSERT_EQ(receiver.Block(first.data(), first.size()), 0);
        EXPECT_EQ(receiver.Block(first.data(), first.size()), 1);
        EXPECT_FALSE(receiver.InProgress());
    }
}

}  // namespace
