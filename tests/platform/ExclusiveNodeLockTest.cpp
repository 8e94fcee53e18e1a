// The exclusive lock every copy of the program takes on a K17 node, on real files: another open
// file description stands for another program, exactly as the kernel sees one.
#ifndef _WIN32

#include "platform/ExclusiveNodeLock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace {

using Outcome = ExclusiveNodeLock::Outcome;

class NodeFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ravuve-node-XXXXXX").string();
        const int descriptor = mkstemp(pattern.data());
        ASSERT_GE(descriptor, 0);
        close(descriptor);
        Path = pattern;
    }
    void TearDown() override
    {
        if (OtherProgram >= 0)
            close(OtherProgram);
        std::filesystem::remove(Path);
    }

    // Another program's lock: an open file description of its own.
    void LockAsAnotherProgram()
    {
        OtherProgram = open(Path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(OtherProgram, 0);
        ASSERT_EQ(flock(OtherProgram, LOCK_EX | LOCK_NB), 0);
    }
    void OtherProgramEnds()
    {
        close(OtherProgram);
        OtherProgram = -1;
    }

    std::string Path;
    int OtherProgram = -1;
};

TEST_F(NodeFile, ANodeAnotherProgramHoldsIsBusyUntilItLetsGo)
{
    LockAsAnotherProgram();
    EXPECT_TRUE(ExclusiveNodeLock::LockedElsewhere(Path));
    {
        const ExclusiveNodeLock refused(Path);
        EXPECT_EQ(refused.Result(), Outcome::Busy);
        EXPECT_FALSE(refused.Held());
    }
    EXPECT_TRUE(ExclusiveNodeLock::LockedElsewhere(Path)) << "the refusal took nothing from the holder";

    OtherProgramEnds();
    EXPECT_FALSE(ExclusiveNodeLock::LockedElsewhere(Path));
    const ExclusiveNodeLock taken(Path);
    EXPECT_EQ(taken.Result(), Outcome::Taken);
}

TEST_F(NodeFile, WhileHeldEveryOtherLockIsRefusedThisProgramsOwnAsWell)
{
    std::optional<ExclusiveNodeLock> held(std::in_place, Path);
    ASSERT_TRUE(held->Held());
    EXPECT_TRUE(ExclusiveNodeLock::LockedElsewhere(Path)) << "a look from this program";
    EXPECT_EQ(ExclusiveNodeLock(Path).Result(), Outcome::Busy) << "a second probe of this program";
    const int other = open(Path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "another program";
    // Advisory: whoever does not ask for the lock still reads and writes the node.
    EXPECT_EQ(write(other, "k", 1), 1);
    close(other);

    // The lock goes with its owner, moved or not, and with nothing else.
    ExclusiveNodeLock moved = std::move(*held);
    held.reset();
    EXPECT_TRUE(moved.Held());
    EXPECT_TRUE(ExclusiveNodeLock::LockedElsewhere(Path));
    moved = ExclusiveNodeLock(Path);
    EXPECT_EQ(moved.Result(), Outcome::Busy) << "assigned while the lock it replaces still stood";
    EXPECT_FALSE(ExclusiveNodeLock::LockedElsewhere(Path)) << "the replaced lock is released";
}

TEST(ExclusiveNodeLock, ANodeThatIsNotThereIsNeitherHeldNorBusy)
{
    const std::string missing = "/dev/hidraw-absent";
    EXPECT_EQ(ExclusiveNodeLock(missing).Result(), Outcome::Failed);
    EXPECT_FALSE(ExclusiveNodeLock::LockedElsewhere(missing));
}

} // namespace

#endif
