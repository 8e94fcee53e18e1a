#include "frame/CommandFrame.h"
#include "device/ByteOrder.h"
#include "frame/Crc16.h"

#include <boost/crc.hpp>
#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(Crc16, KnownVectors)
{
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc16(digits, sizeof digits, kCrc16Initial), 0x4B37);
    EXPECT_EQ(Crc16(nullptr, 0, kCrc16Initial), kCrc16Initial);
    EXPECT_EQ(Crc16(nullptr, 0, 0x1234), 0x1234);

    const uint8_t identify[] = {0x05, 0x00, 0x4D, 0xA1, 0xF4};
    EXPECT_EQ(Crc16(identify, 3, kCrc16Initial), 0xF4A1);
    EXPECT_EQ(Crc16(identify, sizeof identify, kCrc16Initial), 0);
    const uint8_t statusReply[] = {0x06, 0x00, 0xEE, 0x00, 0x4D, 0x0C};
    EXPECT_EQ(Crc16(statusReply, sizeof statusReply, kCrc16Initial), 0);
}

TEST(Crc16, AgreesWithBoostModbusOnRandomData)
{
    std::mt19937 random(20261220);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<size_t> length(0, 1100);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> data(length(random));
        for (auto& b : data)
            b = static_cast<uint8_t>(byte(random));
        boost::crc_optimal<16, 0x8005, 0xFFFF, 0, true, true> oracle;
        oracle.process_bytes(data.data(), data.size());
        ASSERT_EQ(Crc16(data.data(), data.size(), kCrc16Initial), oracle.checksum()) << "length " << data.size();
    }
}

TEST(Crc16, ContinuesFromTheRegisterOfAnEarlierRun)
{
    // A frame checked in two pieces gives the CRC of the whole: the second run starts from
    // what the first left in the register.
    std::mt19937 random(20261221);
    std::uniform_int_distribution<int> byte(0, 255);
    for (size_t length : {1u, 2u, 7u, 709u, 1032u}) {
        std::vector<uint8_t> data(length);
        for (auto& b : data)
            b = static_cast<uint8_t>(byte(random));
        boost::crc_optimal<16, 0x8005, 0xFFFF, 0, true, true> oracle;
        oracle.process_bytes(data.data(), data.size());
        const size_t split = length / 3;
        const uint16_t first = Crc16(data.data(), split, kCrc16Initial);
        EXPECT_EQ(Crc16(data.data() + split, length - split, first), oracle.checksum()) << "length " << length;
    }
}

TEST(CommandFrame, BuildsTheKnownFramesAndRefusesOversizedPayloads)
{
    uint8_t out[frame::kMaxLength + 8] = {};
    ASSERT_EQ(frame::Build('M', nullptr, 0, out), 5u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{0x05, 0x00, 0x4D, 0xA1, 0xF4}));

    const uint8_t status = 0;
    ASSERT_EQ(frame::Build(0xEE, &status, 1, out), 6u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{0x06, 0x00, 0xEE, 0x00, 0x4D, 0x0C}));

    std::vector<uint8_t> payload(frame::kMaxPayload + 1, 0xAB);
    EXPECT_EQ(frame::Build('x', payload.data(), frame::kMaxPayload, out), frame::kMaxLength);
    EXPECT_TRUE(frame::IsWhole(out, frame::kMaxLength));
    out[0] = 0x77;
    EXPECT_EQ(frame::Build('x', payload.data(), frame::kMaxPayload + 1, out), 0u);
    EXPECT_EQ(out[0], 0x77);
}

TEST(CommandFrame, IsWholeRejectsShortMismatchedAndCorruptFrames)
{
    uint8_t out[32];
    const uint8_t payload[7] = {1, 2, 3, 4, 5, 6, 7};
    const size_t n = frame::Build('n', payload, sizeof payload, out);
    EXPECT_TRUE(frame::IsWhole(out, n));
    EXPECT_FALSE(frame::IsWhole(out, n - 1));
    uint8_t empty[5];
    frame::Build('n', nullptr, 0, empty);
    EXPECT_FALSE(frame::IsWhole(empty, 5));  // a frame without payload is never accepted
    out[n - 1] ^= 0x01;
    EXPECT_FALSE(frame::IsWhole(out, n));

    // A length field that disagrees with the bytes read, under a CRC made over it.
    byteorder::WriteLe16(out, static_cast<uint16_t>(n + 1));
    byteorder::WriteLe16(out + n - 2, Crc16(out, n - 2, kCrc16Initial));
    EXPECT_EQ(Crc16(out, n, kCrc16Initial), 0);
    EXPECT_FALSE(frame::IsWhole(out, n));
}

}  // namespace
