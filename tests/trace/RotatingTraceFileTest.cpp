// A trace left running stays within its limit: FILE and one predecessor, FILE.1, each headed
// by the comment line, no line cut, the lock held throughout.
#include "TempDirectory.h"
#include "sim/VirtualClock.h"
#include "support/TextLines.h"
#include "trace/LockedFile.h"
#include "trace/RotatingTraceFile.h"
#include "trace/TraceFile.h"
#include "trace/TraceFileError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* kHeader = "# test 1.0 traffic trace: time link direction command check count bytes";
constexpr const char* kRemarkLinePrefix = "2024-01-01T00:00:00.000Z manager note remark ";

// The remark numbers of a file's lines after its header.
std::vector<int> Remarks(const std::vector<std::string>& lines)
{
    std::vector<int> numbers;
    for (size_t i = 2; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind(kRemarkLinePrefix, 0), 0u) << lines[i];
        numbers.push_back(std::stoi(lines[i].substr(std::string(kRemarkLinePrefix).size())));
    }
    return numbers;
}

TEST(RotatingTraceFile, KeepsTheTraceWithinTwiceItsLimit)
{
    TempDirectory directory;
    const std::string path = directory.Path("fault.trace");
    constexpr uint64_t kLimitBytes = 400;
    constexpr int kRemarks = 100;
    VirtualClock clock;
    RotatingTraceFile output(path, kLimitBytes);
    TraceFile trace(output, clock, "test 1.0");
    for (int n = 0; n < kRemarks; ++n)
        trace.ForLink(TraceLink::Manager).TraceText(("remark " + std::to_string(n)).c_str());
    ASSERT_FALSE(trace.Failure()) << *trace.Failure();

    const std::string current = TempDirectory::Content(path);
    const std::string before = TempDirectory::Content(RotatingTraceFile::PredecessorPath(path));
    EXPECT_LE(current.size(), kLimitBytes);
    EXPECT_LE(before.size(), kLimitBytes);
    EXPECT_FALSE(std::filesystem::exists(path + ".2"));
    const std::vector<std::string> currentLines = TextLines(current);
    const std::vector<std::string> beforeLines = TextLines(before);
    ASSERT_GE(beforeLines.size(), 2u);
    ASSERT_GE(currentLines.size(), 2u);
    EXPECT_EQ(beforeLines.front(), kHeader);
    EXPECT_EQ(currentLines.front(), kHeader);
    EXPECT_EQ(beforeLines[1], TraceFile::kCredentialsMasked);
    EXPECT_EQ(currentLines[1], TraceFile::kCredentialsMasked);
    // FILE.1 runs on into FILE, and FILE ends with the last remark: nothing lost between them.
    std::vector<int> remarks = Remarks(beforeLines);
    const std::vector<int> after = Remarks(currentLines);
    remarks.insert(remarks.end(), after.begin(), after.end());
    for (size_t i = 1; i < remarks.size(); ++i)
        EXPECT_EQ(remarks[i], remarks[i - 1] + 1);
    EXPECT_EQ(remarks.back(), kRemarks - 1);
    EXPECT_EQ(current.back(), '\n');

    // The file begun anew is held as the first was.
    EXPECT_THROW(LockedFile second(path), TraceFileError);
}

#ifndef _WIN32
// A full disk from the first line: the trace cannot even be begun, and says why.
TEST(RotatingTraceFile, AFullDeviceFailsTheTraceAtItsHeader)
{
    VirtualClock clock;
    RotatingTraceFile output("/dev/full", 1);
    TraceFile trace(output, clock, "test 1.0");
    ASSERT_TRUE(trace.Failure());
    EXPECT_EQ(*trace.Failure(), "cannot write the trace file /dev/full: No space left on device");
}
#endif

}  // namespace
