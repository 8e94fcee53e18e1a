// --trace: every frame of both links, in the trace's line format, from a known exchange.
#include "CliRig.h"

namespace {

// The lines of the trace without their time, which the simulated devices' pace decides.
std::vector<std::string> Untimed(const std::ostringstream& trace)
{
    std::vector<std::string> lines;
    for (const std::string& line : CliRig::Lines(trace))
        lines.push_back(line[0] == '#' ? line : line.substr(25));
    return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(Trace, SetSpeedLeavesEveryFrameOfItsExchange)
{
    CliRig rig;
    ASSERT_EQ(rig.Run({"--simulated", "--trace", "fault.trace", "set-speed", "19200"}), 0) << rig.Err.str();
    EXPECT_TRUE(rig.AskedSimulated);
    EXPECT_EQ(rig.TracePath, "fault.trace");
    const std::vector<std::string> lines = Untimed(rig.Trace);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "# ravuve-cli 1.1 traffic trace: time link direction command check count bytes");
    // The request: 19200 baud is 192 (C0 00) in units of 100 baud; its status reply 0.
    EXPECT_TRUE(Has(lines, "manager out 62:b ok 7 07 00 62 C0 00 60 1E"));
    EXPECT_TRUE(Has(lines, "manager in E2:b ok 6 06 00 E2 00 48 0C"));
    EXPECT_TRUE(Has(lines, "manager out 4D:M ok 5 05 00 4D A1 F4"));
    const auto request = std::find(lines.begin(), lines.end(), "manager out 62:b ok 7 07 00 62 C0 00 60 1E");
    EXPECT_EQ(*std::next(request), "manager in E2:b ok 6 06 00 E2 00 48 0C");
    // Every line is stamped with the time of the virtual clock, 2024-01-01 UTC.
    for (const std::string& line : CliRig::Lines(rig.Trace))
        EXPECT_TRUE(line[0] == '#' || line.rfind("2024-01-01T00:00:", 0) == 0) << line;
}

TEST(Trace, BothLinksWriteToOneFile)
{
    CliRig rig;
    rig.Bench().CorruptNextK17Reply();
    ASSERT_EQ(rig.Run({"--trace", "fault.trace", "devices"}), 5);
    const std::vector<std::string> lines = Untimed(rig.Trace);
    EXPECT_TRUE(Has(lines, "manager out 4D:M ok 5 05 00 4D A1 F4"));
    EXPECT_TRUE(Has(lines, "k17 out 4D:M ok 5 05 00 4D A1 F4"));
    // The K17's corrupt reply is marked, and the reason the link closed follows it.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("k17 in CD:M bad-crc 13 0D 00 CD ", 0) == 0; }));
    EXPECT_TRUE(Has(lines, "k17 note Nieprawidłowa odpowiedź., rozk: "));
}

}  // namespace
