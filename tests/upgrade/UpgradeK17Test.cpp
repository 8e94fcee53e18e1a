#include "ByteCompare.h"
#include "StandInImages.h"
#include "UpgradeRecorder.h"

#include "diag/TraceSet.h"
#include "hid/K17Ids.h"
#include "hid/VeK17.h"
#include "sim/VirtualClock.h"
#include "sim/hid/SimHidBus.h"
#include "sim/hid/SimK17.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/FirmwareUpgrader.h"
#include "upgrade/UpgradeOutcome.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kK17Type = 66;  // its stand-in has 35 blocks, version 2
constexpr uint16_t kBlocks = 35;
constexpr uint16_t kNr = 300;      // shares the table entry of Nr 44: block 0, entry 44
const std::string kLabel = "Czytnik klawiaturowy VE-K17";
// i × 50 / 35 for the blocks 0 to 34.
const std::vector<int> kBlockProgress = {0,  1,  2,  4,  5,  7,  8,  10, 11, 12, 14, 15, 17, 18, 20, 21, 22, 24,
                                         25, 27, 28, 30, 31, 32, 34, 35, 37, 38, 40, 41, 42, 44, 45, 47, 48};

// A K17 on the simulated HID bench, connected and identified, with its upgrade procedure.
struct K17Rig : UpgraderRig {
    // The device gets its expected image and is plugged in before Connect, which needs it on the
    // bus. Connect's result is not checked here, so a test that depends on it looks at IsOpen.
    K17Rig()
    {
        k17.Firmware().SetExpectedImage(StandInImage(kK17Type));
        bench.Plug(k17);
        Connect();
    }

    // Opens and identifies the reader, as the poll does on a fresh connection.
    bool Connect()
    {
        if (!reader.Open())
            return false;
        reader.Identify();
        return true;
    }

    // Starts at version 1, one below the image, so an upgrade is due from the beginning.
    SimK17 k17{DevIdent{kNr, kK17Type, 1, 0}};
    SimHidBus bench{clock};
    TraceSet trace;
    // Built from trace and bench, so it must stay declared below them: members are constructed in
    // the order of their declaration.
    VeK17 reader{kK17VendorId, kK17ProductId, trace, bench};
};

TEST(UpgradeK17, NothingWithoutANewerImage)
{
    K17Rig rig;
    ASSERT_TRUE(rig.reader.IsOpen());
    for (const NoUpgradeRow& row : NoUpgradeRows(kK17Type)) {
        SCOPED_TRACE(row.What);
        const DevIdent ident{kNr, row.Type, row.Soft, 0};
        rig.k17.SetIdent(ident);
        rig.reader.Identify();
        const auto requests = rig.k17.RequestCount();

        EXPECT_FALSE(rig.upgrader.UpgradeK17(rig.reader, kLabel).Upgraded());
        EXPECT_TRUE(rig.log.empty());
        EXPECT_TRUE(rig.failures.empty());
        EXPECT_TRUE(rig.reader.IsOpen());
        EXPECT_EQ(rig.reader.Ident, ident);
        EXPECT_EQ(rig.k17.RequestCount(), requests);
    }
}

TEST(UpgradeK17, NothingForAReaderWhoseIdentityRecordCameShort)
{
    // 6 and 7 bytes carry the older version 1 itself; shorter records leave it to read 0.
    for (size_t length : {size_t{0}, size_t{4}, size_t{5}, size_t{6}, size_t{7}}) {
        SCOPED_TRACE(length);
        K17Rig rig;
        rig.k17.SetIdentityLength(length);
        rig.reader.Identify();
        const DevIdent shortIdent = rig.reader.Ident;
        const auto requests = rig.k17.RequestCount();

        EXPECT_FALSE(rig.upgrader.UpgradeK17(rig.reader, kLabel).Upgraded());
        EXPECT_TRUE(rig.log.empty());
        EXPECT_TRUE(rig.failures.empty());
        EXPECT_TRUE(rig.reader.IsOpen());
        EXPECT_EQ(rig.reader.Ident, shortIdent);
        EXPECT_EQ(rig.k17.RequestCount(), requests);
        EXPECT_NE(rig.catalogue.FindImage(kK17Type), nullptr) << "the image stays valid";

        // Once the reader tells its whole record, its upgrade is offered.
        rig.k17.SetIdentityLength(DevIdent::kSize);
        rig.reader.Identify();
        EXPECT_TRUE(rig.upgrader.UpgradeK17(rig.reader, kLabel).Upgraded());
        EXPECT_EQ(rig.k17.Ident().Soft, 2);
    }
}

TEST(UpgradeK17, InstallsTheImageAndLeavesTheReaderToRestart)
{
    K17Rig rig;
    const auto& image = StandInImage(kK17Type);

    EXPECT_TRUE(rig.upgrader.UpgradeK17(rig.reader, kLabel).Upgraded());

    EXPECT_EQ(rig.log, ManagerOrK17Log(kLabel + ", Soft: 1", "2", kBlockProgress));
    EXPECT_EQ(rig.clock.TotalSleptMs(), 26u * 100u);
    EXPECT_TRUE(rig.failures.empty());
    EXPECT_FALSE(rig.reader.IsOpen());
    EXPECT_EQ(rig.reader.Ident, DevIdent{});
    EXPECT_TRUE(SameBytes(Slice(image, 16, 520 * kBlocks), rig.k17.Firmware().ReceivedBlocks()));
    ASSERT_TRUE(rig.k17.LastRequest().has_value());
    EXPECT_EQ(rig.k17.LastRequest()->Letter, 'y');
    EXPECT_TRUE(SameBytes(Slice(image, 16 + 520 * kBlocks + 8 * 44, 8), rig.k17.LastRequest()->Payload));

    rig.log.clear();
    ASSERT_TRUE(rig.Connect());
    EXPECT_EQ(rig.reader.Ident.Soft, 2);
    EXPECT_FALSE(rig.upgrader.UpgradeK17(rig.reader, kLabel).Upgraded());
    EXPECT_TRUE(rig.log.empty());
}

TEST(UpgradeK17, FailureInvalidatesTheImageForTheRun)
{
    struct Row {
        const char* What;
        std::function<void(SimK17&)> Fault;
        size_t BlocksSent;
    };
    const Row rows[] = {
        {"refuses the header", [](SimK17& k17) { k17.Refuse('Z'); }, 0},
        {"refuses block 5", [](SimK17& k17) { k17.Firmware().RefuseBlock(5); }, 5},
        {"refuses its table entry", [](SimK17& k17) { k17.Refuse('y'); }, kBlocks},
        {"gone before the reply to the header",
         [](SimK17& k17) { k17.FaultNextReply(SimK17::ReplyFault::UnplugBeforeGet); }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        K17Rig rig;
        row.Fault(rig.k17);

        EXPECT_FALSE(rig.upgrader.UpgradeK17(rig.reader, kLabel).Upgraded());

        const std::vector<int> progress(kBlockProgress.begin(),
                                        kBlockProgress.begin() + static_cast<std::ptrdiff_t>(row.BlocksSent));
        EXPECT_EQ(rig.log, ManagerOrK17Log(kLabel + ", Soft: 1", "2", progress));
        EXPECT_EQ(rig.failures.size(), 1u);
        EXPECT_FALSE(rig.reader.IsOpen());
        EXPECT_EQ(rig.reader.Ident, DevIdent{});
        EXPECT_EQ(rig.k17.Firmware().BlocksReceived(), static_cast<int>(row.BlocksSent));
        EXPECT_EQ(rig.catalogue.FindImage(kK17Type), nullptr);

        // The next connection, to the same reader, offers nothing.
        rig.bench.Plug(rig.k17);
        ASSERT_TRUE(rig.Connect());
        const auto requests = rig.k17.RequestCount();
        EXPECT_FALSE(rig.upgrader.UpgradeK17(rig.reader, kLabel).Upgraded());
        EXPECT_EQ(rig.failures.size(), 1u);
        EXPECT_TRUE(rig.reader.IsOpen());
        EXPECT_EQ(rig.k17.RequestCount(), requests);
    }
}

// The reply to the table entry lost: the reader found again during the restart's wind-down
// decides, as for the manager.
TEST(UpgradeK17, ALostLastReplyIsJudgedByTheReaderFoundAfterItsRestart)
{
    struct Row {
        const char* What;
        SimK17::ReplyFault Fault;
        bool Completed;
        const char* Reason;
    };
    const Row rows[] = {
        {"reply corrupted, restarted", SimK17::ReplyFault::BadCrc, true, ""},
        {"no reply, the entry taken", SimK17::ReplyFault::NoReply, true, ""},
        {"gone with the entry", SimK17::ReplyFault::UnplugBeforeGet, false,
         "table entry: System odmówił raportu HID., rozk: y; the device did not answer again within its restart "
         "time"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        K17Rig rig;
        rig.k17.FaultReplyTo('y', row.Fault);

        const UpgradeOutcome outcome = rig.upgrader.UpgradeK17(rig.reader, kLabel);
        EXPECT_EQ(outcome.Upgraded(), row.Completed);

        EXPECT_EQ(ViewEntries(rig.log), ViewEntries(ManagerOrK17Log(kLabel + ", Soft: 1", "2", kBlockProgress)));
        EXPECT_EQ(rig.clock.TotalSleptMs(), 26u * 100u);
        EXPECT_FALSE(rig.reader.IsOpen());
        EXPECT_EQ(rig.reader.Ident, DevIdent{});
        EXPECT_TRUE(outcome.LastReplyLost);
        EXPECT_EQ(outcome.SoftReadBack, row.Completed ? std::optional<uint16_t>(2) : std::nullopt);
        EXPECT_EQ(outcome.Reason, row.Reason);
        if (row.Completed) {
            EXPECT_TRUE(rig.failures.empty());
            EXPECT_NE(rig.catalogue.FindImage(kK17Type), nullptr) << "the image stays valid";
            ASSERT_TRUE(rig.Connect());
            EXPECT_EQ(rig.reader.Ident.Soft, 2);
        } else {
            EXPECT_EQ(rig.failures.size(), 1u);
            EXPECT_EQ(rig.catalogue.FindImage(kK17Type), nullptr);
        }
    }
}

// A refusal told apart from a failure of the link, with the step and the link's text; the
// link's record leaves the letter out, the procedure names it.
TEST(UpgradeK17, TheOutcomeNamesTheStepAndTheReason)
{
    struct Row {
        const char* What;
        std::function<void(SimK17&)> Fault;
        UpgradeOutcome::Kind Result;
        const char* Reason;
    };
    const Row rows[] = {
        {"refuses the header", [](SimK17& k17) { k17.Refuse('Z'); }, UpgradeOutcome::Kind::Refused,
         "header: Brak ACK., rozk: Z"},
        {"refuses block 5", [](SimK17& k17) { k17.Firmware().RefuseBlock(5); }, UpgradeOutcome::Kind::Refused,
         "block 5: Brak ACK., rozk: Y"},
        {"corrupts its reply to block 0", [](SimK17& k17) { k17.FaultReplyTo('Y', SimK17::ReplyFault::BadCrc); },
         UpgradeOutcome::Kind::LinkFailed, "block 0: Nieprawidłowa odpowiedź., rozk: Y"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        K17Rig rig;
        row.Fault(rig.k17);
        const UpgradeOutcome outcome = rig.upgrader.UpgradeK17(rig.reader, kLabel);
        EXPECT_EQ(outcome.Result, row.Result);
        EXPECT_EQ(outcome.Reason, row.Reason);
    }
}

}  // namespace
