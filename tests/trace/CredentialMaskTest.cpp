// The credential bytes of the manager's event frames, over literal transfers: which bytes are
// masked, and the trace line that shows them masked.
#include "trace/CredentialMask.h"
#include "trace/TraceLine.h"

#include "sim/VirtualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kStartFileTime = (VirtualClock::kDefaultStartUnixSeconds + kFileTimeToUnixSeconds) *
                                    kFileTimeTicksPerSecond;

struct MaskCase {
    const char* Name;
    // The reads, in turn; the trace lines' bytes of the last one.
    std::vector<Bytes> Reads;
    const char* Expected;
};
void PrintTo(const MaskCase& row, std::ostream* out) { *out << row.Name; }

class Masking : public testing::TestWithParam<MaskCase> {};

TEST_P(Masking, HidesTheCredentialAndKeepsEveryOtherByte)
{
    const MaskCase& row = GetParam();
    CredentialMask mask;
    std::string line;
    for (const Bytes& read : row.Reads)
        line = traceline::Frame(kStartFileTime, TraceLink::Manager, false, read.data(), read.size(),
                                mask.OfRead(read.data(), read.size()));
    EXPECT_EQ(line, std::string("2024-01-01T00:00:00.000Z manager in ") + row.Expected);
}

// Event frames of reader key E9 03 3F 00 (1001, type 63); the CRCs are the frames' own.
INSTANTIATE_TEST_SUITE_P(
    Literal, Masking,
    testing::Values(
        MaskCase{"card number",
                 {{0x13, 0x00, 0x65, 0xE9, 0x03, 0x3F, 0x00, 0x00, 0x00, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                   0x37, 0x23}},
                 "65:e ok 19 13 00 65 E9 03 3F 00 00 00 ** ** ** ** ** ** ** ** 37 23"},
        MaskCase{"phone identifier",
                 {{0x13, 0x00, 0x65, 0xE9, 0x03, 0x3F, 0x00, 0x04, 0x00, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                   0x76, 0xF6}},
                 "65:e ok 19 13 00 65 E9 03 3F 00 04 00 ** ** ** ** ** ** ** ** 76 F6"},
        // The characters up to the zero byte; the zero and what follows stay.
        MaskCase{"PIN", {{0x0F, 0x00, 0x65, 0xE9, 0x03, 0x3F, 0x00, 0x06, 0x31, 0x32, 0x33, 0x34, 0x00, 0xEE, 0x21}},
                 "65:e ok 15 0F 00 65 E9 03 3F 00 06 ** ** ** ** 00 EE 21"},
        MaskCase{"status report", {{0x0C, 0x00, 0x65, 0xE9, 0x03, 0x3F, 0x00, 0x08, 0x01, 0x02, 0x1B, 0x44}},
                 "65:e ok 12 0C 00 65 E9 03 3F 00 08 01 02 1B 44"},
        // A reply of another letter carries no credential, whatever its bytes.
        MaskCase{"reader list", {{0x0C, 0x00, 0xCE, 0xE9, 0x03, 0x3F, 0x00, 0x00, 0x01, 0x02, 0xD1, 0x4D}},
                 "CE:N ok 12 0C 00 CE E9 03 3F 00 00 01 02 D1 4D"},
        // Two frames in one read: the second event is masked too.
        MaskCase{"two events in one read",
                 {{0x0C, 0x00, 0x65, 0xE9, 0x03, 0x3F, 0x00, 0x08, 0x01, 0x02, 0x1B, 0x44,
                   0x0D, 0x00, 0x65, 0xE9, 0x03, 0x3F, 0x00, 0x06, 0x31, 0x32, 0x00, 0x16, 0x10}},
                 "65:e bad-length 25 0C 00 65 E9 03 3F 00 08 01 02 1B 44 0D 00 65 E9 03 3F 00 06 ** ** 00 16 10"},
        // A frame cut in two by the pipe: its number goes on in the second read.
        MaskCase{"an event cut in two",
                 {{0x13, 0x00, 0x65, 0xE9, 0x03, 0x3F, 0x00, 0x00, 0x00, 0x01, 0x23},
                  {0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x37, 0x23}},
                 "** bad-length 8 ** ** ** ** ** ** 37 23"}));

TEST(Masking, ABadLengthFieldStopsTheSearchWithoutReadingPastTheTransfer)
{
    CredentialMask mask;
    const Bytes stale = {0x02, 0x00, 0x65, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(mask.OfRead(stale.data(), stale.size()), std::vector<bool>(stale.size(), false));
    // An event that claims more than the largest frame is no frame.
    const Bytes huge = {0xFF, 0xFF, 0x65, 0xE9, 0x03, 0x3F, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(mask.OfRead(huge.data(), huge.size()), std::vector<bool>(huge.size(), false));
}

}  // namespace
