// The command line as a person or a script types it: every number decimal, digits only, and a
// word that is no command named as such.
#include "CliRig.h"

#include "DecimalNumber.h"
#include "sim/usb/SimManager.h"

#include <limits>

namespace {

struct DecimalCase {
    const char* Text;
    std::optional<uint64_t> Value;
};
void PrintTo(const DecimalCase& row, std::ostream* out) { *out << '"' << row.Text << '"'; }

class Decimal : public testing::TestWithParam<DecimalCase> {};

TEST_P(Decimal, IsDigitsOnly)
{
    EXPECT_EQ(ReadDecimal(GetParam().Text), GetParam().Value);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Decimal,
    testing::Values(DecimalCase{"0", 0}, DecimalCase{"7", 7}, DecimalCase{"010", 10}, DecimalCase{"08", 8},
                    DecimalCase{"18446744073709551615", std::numeric_limits<uint64_t>::max()},
                    DecimalCase{"18446744073709551616", std::nullopt}, DecimalCase{"", std::nullopt},
                    DecimalCase{"+5", std::nullopt}, DecimalCase{"-1", std::nullopt},
                    DecimalCase{" 5", std::nullopt}, DecimalCase{"5 ", std::nullopt},
                    DecimalCase{"0x10", std::nullopt}, DecimalCase{"1e3", std::nullopt},
                    DecimalCase{"12.5", std::nullopt}));

// A command line refused before any device is touched: exit 2 and its line, naming the argument.
struct UsageCase {
    std::vector<std::string> Arguments;
    const char* Message;
};
void PrintTo(const UsageCase& row, std::ostream* out)
{
    for (const std::string& argument : row.Arguments)
        *out << argument << ' ';
}

class Usage : public testing::TestWithParam<UsageCase> {};

TEST_P(Usage, NamesTheArgument)
{
    CliRig rig;
    EXPECT_EQ(rig.Run(GetParam().Arguments), 2);
    EXPECT_EQ(rig.Err.str(), std::string("ravuve-cli: ") + GetParam().Message + "; see ravuve-cli --help\n");
    EXPECT_EQ(rig.Out.str(), "");
    EXPECT_TRUE(rig.Manager().Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, Usage,
    testing::Values(
        UsageCase{{"set-address", "77", "0x10"}, "ADDR: \"0x10\" is not a decimal number (digits only)"},
        UsageCase{{"set-address", "77", "+5"}, "ADDR: \"+5\" is not a decimal number (digits only)"},
        UsageCase{{"set-address", "77", "-0"}, "ADDR: \"-0\" is not a decimal number (digits only)"},
        UsageCase{{"set-address", "77", "99999999999999999999999"},
                  "ADDR: Value 99999999999999999999999 not in range 0 to 126"},
        UsageCase{{"set-speed", "0x4B00"}, "BAUD: \"0x4B00\" is not a decimal number (digits only)"},
        UsageCase{{"g35", "35", "--time", "+8"}, "--time: \"+8\" is not a decimal number (digits only)"},
        UsageCase{{"show", "+1001"}, "NR: a reader is named by its number, NR or NR:TYPE, not \"+1001\""},
        UsageCase{{"watch", "--seconds", "18446744073709552"},
                  "--seconds: Value 18446744073709552 not in range 1 to 31622400"},
        UsageCase{{"watch", "--count", "0"}, "--count: Value 0 not in range 1 to 1000000000"},
        UsageCase{{"watch", "--count", "18446744073709551616"},
                  "--count: Value 18446744073709551616 not in range 1 to 1000000000"},
        UsageCase{{"watch", "--count", "-1"}, "--count: \"-1\" is not a decimal number (digits only)"},
        UsageCase{{"watch", "--seconds", "1.5"}, "--seconds: \"1.5\" is not a decimal number (digits only)"},
        UsageCase{{"frobnicate"}, "\"frobnicate\" is not a command"},
        UsageCase{{"--json", "frobnicate", "--simulated"}, "\"frobnicate\" is not a command"},
        UsageCase{{"k17", "frob"}, "\"frob\" is not a command of k17"},
        UsageCase{{"upgrade", "everything"}, "\"everything\" is not a command of upgrade"},
        UsageCase{{"--frob"}, "\"--frob\" is not an option"}));

// A leading zero is a zero: 010 is ten, never octal, and 08 is eight.
TEST(DecimalArguments, ALeadingZeroIsNoOctalMark)
{
    CliRig rig;
    EXPECT_EQ(rig.Run({"set-address", "77", "010"}), 0) << rig.Err.str();
    EXPECT_EQ(rig.Reader(CliRig::kVeF68).Address(), 10);
    EXPECT_EQ(rig.Run({"set-address", "77", "08"}), 0) << rig.Err.str();
    EXPECT_EQ(rig.Reader(CliRig::kVeF68).Address(), 8);
    EXPECT_EQ(rig.Run({"set-speed", "019200"}), 0) << rig.Err.str();
    EXPECT_EQ(rig.Manager().BusSpeed(), 192);
    EXPECT_EQ(rig.Run({"--json", "g35", "35", "--time", "08"}), 0) << rig.Err.str();
    EXPECT_EQ(rig.Json()["settings"]["time_s"], 8);
    EXPECT_EQ(rig.Run({"show", "01001"}), 0) << rig.Err.str();
    EXPECT_EQ(rig.Out.str(), "VE-H63 1001 shows itself\n");
}

}  // namespace
