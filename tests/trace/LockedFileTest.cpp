// The trace file on disk: held under its lock, created for its owner only, emptied only once
// locked, and the system's reason when it cannot be written.
#include "TempDirectory.h"
#include "trace/LockedFile.h"
#include "trace/TraceFileError.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <string>

namespace {

// Two programs on one trace file: the second is refused and the first's file is left as it is.
// The second opening here is a second open file description in this process, which a lock of
// the process (fcntl) would let through.
TEST(LockedFile, ASecondOpeningIsRefusedAndLeavesTheFileAlone)
{
    TempDirectory directory;
    const std::string path = directory.Path("fault.trace");
    std::string reason;
    {
        LockedFile first(path);
        ASSERT_TRUE(first.Write("first\n", 6, reason)) << reason;
        try {
            LockedFile second(path);
            FAIL() << "a second opening was let through";
        } catch (const TraceFileError& refused) {
            EXPECT_EQ(refused.What, TraceFileError::Kind::HeldByAnother);
            EXPECT_EQ(std::string(refused.what()),
                      "cannot write the trace file " + path + ": another program is writing it");
        }
        EXPECT_EQ(TempDirectory::Content(path), "first\n");
        ASSERT_TRUE(first.Write("on\n", 3, reason));
        EXPECT_EQ(TempDirectory::Content(path), "first\non\n");
    }
    // Let go, the file is anybody's again, and begun empty.
    LockedFile next(path);
    EXPECT_EQ(TempDirectory::Content(path), "");
}

#ifndef _WIN32
TEST(LockedFile, IsCreatedReadableByItsOwnerOnly)
{
    TempDirectory directory;
    const std::string path = directory.Path("fault.trace");
    const mode_t before = umask(0);
    { LockedFile file(path); }
    umask(before);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(LockedFile, AnEarlierTraceReadableByOthersBecomesItsOwnersOnly)
{
    TempDirectory directory;
    const std::string path = directory.Path("fault.trace");
    TempDirectory::Put(path, "an earlier run's trace\n");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    { LockedFile file(path); }
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}
#endif

TEST(LockedFile, AnEarlierTraceIsEmptiedOnceLocked)
{
    TempDirectory directory;
    const std::string path = directory.Path("fault.trace");
    TempDirectory::Put(path, "an earlier run's trace\n");
    LockedFile file(path);
    EXPECT_TRUE(file.IsPlainFile());
    EXPECT_EQ(TempDirectory::Content(path), "");
}

TEST(LockedFile, AnOpeningThatFailsNamesTheSystemsReason)
{
    TempDirectory directory;
    const std::string path = directory.Path("no-such-directory/fault.trace");
    try {
        LockedFile file(path);
        FAIL() << "opened";
    } catch (const TraceFileError& refused) {
        EXPECT_EQ(refused.What, TraceFileError::Kind::System);
#ifdef _WIN32
        EXPECT_EQ(std::string(refused.what()), "cannot write the trace file " + path + ": " + refused.Reason);
        EXPECT_FALSE(refused.Reason.empty());
#else
        EXPECT_EQ(std::string(refused.what()), "cannot write the trace file " + path + ": No such file or directory");
#endif
    }
}

#ifndef _WIN32
// A full disk: /dev/full opens, is no plain file, and refuses every write with ENOSPC.
TEST(LockedFile, AWriteToAFullDeviceFailsWithItsReason)
{
    LockedFile full("/dev/full");
    EXPECT_FALSE(full.IsPlainFile());
    std::string reason;
    EXPECT_FALSE(full.Write("line\n", 5, reason));
    EXPECT_EQ(reason, "No space left on device");
}
#endif

}  // namespace
