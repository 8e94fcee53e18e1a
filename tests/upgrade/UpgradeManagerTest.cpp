#include "ByteCompare.h"
#include "StandInImages.h"
#include "UpgradeRecorder.h"

#include "diag/TraceSet.h"
#include "link/OsdpManager.h"
#include "link/UsbGuid.h"
#include "sim/VirtualClock.h"
#include "sim/usb/SimManager.h"
#include "sim/usb/SimUsbBus.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/FirmwareUpgrader.h"
#include "upgrade/UpgradeOutcome.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kManagerType = 63;  // its stand-in has 34 blocks, version 2
constexpr uint16_t kBlocks = 34;
constexpr uint16_t kNr = 200;          // table block 3, entry 8
constexpr uint16_t kBusSpeed = 96;
const std::string kLabel = "RaVUVE Manager";
// i × 50 / 34 for the blocks 0 to 33.
const std::vector<int> kBlockProgress = {0,  1,  2,  4,  5,  7,  8,  10, 11, 13, 14, 16, 17, 19, 20, 22, 23,
                                         25, 26, 27, 29, 30, 32, 33, 35, 36, 38, 39, 41, 42, 44, 45, 47, 48};

// A manager on the simulated bench, linked and through its connection start, with the
// upgrade procedure.
struct ManagerRig : UpgraderRig {
    // The device must be plugged in, with its expected image set, before Connect tries to link.
    // The result is dropped here; a test that depends on it checks LinkIsOpen.
    ManagerRig()
    {
        device.Firmware().SetExpectedImage(StandInImage(kManagerType));
        bench.Plug(device);
        Connect();
    }

    // What the poll does on a fresh connection.
    bool Connect()
    {
        if (!manager.Link())
            return false;
        manager.StartConnection();
        return true;
    }

    SimManager device{DevIdent{kNr, kManagerType, 1, kBusSpeed}};
    SimUsbBus bench{clock};
    TraceSet trace;
    // Takes trace, bench and the clock of the base class, so it has to come after the first two in
    // the declaration order.
    OsdpManager manager{ManagerInterfaceGuid(), trace, bench, clock};
};

// Joins the payloads in the order they were sent, leaving out the first skip bytes of each. No
// payload may be shorter than skip.
std::vector<uint8_t> Concatenated(const std::vector<std::vector<uint8_t>>& payloads, size_t skip)
{
    std::vector<uint8_t> bytes;
    for (const auto& payload : payloads)
        bytes.insert(bytes.end(), payload.begin() + static_cast<std::ptrdiff_t>(skip), payload.end());
    return bytes;
}

TEST(UpgradeManager, NothingWithoutANewerImage)
{
    ManagerRig rig;
    ASSERT_TRUE(rig.manager.LinkIsOpen());
    for (const NoUpgradeRow& row : NoUpgradeRows(kManagerType)) {
        SCOPED_TRACE(row.What);
        const DevIdent ident{kNr, row.Type, row.Soft, kBusSpeed};
        rig.device.SetIdent(ident);
        rig.manager.Identify();
        rig.device.ClearRequests();

        EXPECT_FALSE(rig.upgrader.UpgradeManager(rig.manager, kLabel).Upgraded());
        EXPECT_TRUE(rig.log.empty());
        EXPECT_TRUE(rig.failures.empty());
        EXPECT_TRUE(rig.manager.LinkIsOpen());
        EXPECT_EQ(rig.manager.Ident, ident);
        EXPECT_TRUE(rig.device.Requests().empty());
    }
}

TEST(UpgradeManager, InstallsTheImageAndLeavesTheManagerToRestart)
{
    ManagerRig rig;
    const auto& image = StandInImage(kManagerType);
    rig.device.ClearRequests();

    EXPECT_TRUE(rig.upgrader.UpgradeManager(rig.manager, kLabel).Upgraded());

    EXPECT_EQ(rig.log, ManagerOrK17Log(kLabel + ", Soft: 1", "2", kBlockProgress));
    EXPECT_TRUE(rig.failures.empty());
    EXPECT_FALSE(rig.manager.LinkIsOpen());
    EXPECT_EQ(rig.manager.Ident, DevIdent{});
    // 'Z' the header, 'Y' every block with its index, 'y' the entry of Nr 200.
    EXPECT_EQ(rig.device.PayloadsOf('Z'), std::vector<std::vector<uint8_t>>{Slice(image, 0, 16)});
    const auto blocks = rig.device.PayloadsOf('Y');
    ASSERT_EQ(blocks.size(), kBlocks);
    for (uint16_t i = 0; i < kBlocks; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(blocks[i].size(), 522u);
        EXPECT_EQ(blocks[i][0] | (blocks[i][1] << 8), i);
    }
    EXPECT_TRUE(SameBytes(Slice(image, 16, 520 * kBlocks), Concatenated(blocks, 2)));
    EXPECT_EQ(rig.device.PayloadsOf('y'),
              std::vector<std::vector<uint8_t>>{Slice(image, 16 + 520 * (kBlocks + 3) + 8 * 8, 8)});

    rig.log.clear();
    ASSERT_TRUE(rig.Connect());
    EXPECT_EQ(rig.device.Restarts(), 1);
    EXPECT_EQ(rig.manager.Ident.Soft, 2);
    EXPECT_FALSE(rig.upgrader.UpgradeManager(rig.manager, kLabel).Upgraded());
    EXPECT_TRUE(rig.log.empty());
}

TEST(UpgradeManager, ABlockWhoseReplyWasLostGoesAgainAndTheUpgradeGoesOn)
{
    for (const SimFault fault : {SimFault::BadCrc, SimFault::LateReply}) {
        SCOPED_TRACE(static_cast<int>(fault));
        ManagerRig rig;
        rig.device.Faults().Inject(fault, 'Y');
        EXPECT_TRUE(rig.upgrader.UpgradeManager(rig.manager, kLabel).Upgraded());
        EXPECT_TRUE(rig.failures.empty());
        EXPECT_EQ(rig.device.RequestCount('Y'), kBlocks + 1u);
        ASSERT_TRUE(rig.Connect());
        EXPECT_EQ(rig.manager.Ident.Soft, 2);
    }
}

// A device that refuses a block sent again after its reply was lost fails the upgrade as any
// refusal does: the box, the image barred for the run, the link closed, and the next connection
// works and offers nothing.
TEST(UpgradeManager, ADeviceThatRefusesARepeatedBlockFailsTheUpgrade)
{
    ManagerRig rig;
    rig.device.Firmware().SetRefuseRepeats(true);
    rig.device.Faults().Inject(SimFault::BadCrc, 'Y');
    EXPECT_FALSE(rig.upgrader.UpgradeManager(rig.manager, kLabel).Upgraded());
    EXPECT_EQ(rig.failures.size(), 1u);
    EXPECT_EQ(rig.device.RequestCount('Y'), 2u);
    EXPECT_FALSE(rig.manager.LinkIsOpen());
    EXPECT_EQ(rig.catalogue.FindImage(kManagerType), nullptr);
    ASSERT_TRUE(rig.Connect());
    EXPECT_EQ(rig.manager.Ident.Soft, 1);
    EXPECT_FALSE(rig.upgrader.UpgradeManager(rig.manager, kLabel).Upgraded());
    EXPECT_EQ(rig.failures.size(), 1u);
}

TEST(UpgradeManager, FailureInvalidatesTheImageForTheRun)
{
    // A request never answered is sent twice, each time waited for with its command's time-out:
    // 1000 ms for the header, 2000 ms for a block and for the table entry.
    struct Row {
        const char* What;
        std::function<void(SimManager&)> Fault;
        size_t BlocksSent;
        uint64_t WaitedMs;  // on the link, besides the restart's pauses
        // A manager still there after its last exchange failed is asked who it is, out of the
        // first restart pause (the link's drain and 'M').
        uint32_t FirstPauseMs = 100;
    };
    const Row rows[] = {
        {"refuses the header", [](SimManager& device) { device.Faults().Refuse('Z'); }, 0, 0},
        {"refuses block 5", [](SimManager& device) { device.Firmware().RefuseBlock(5); }, 5, 0},
        {"refuses its table entry", [](SimManager& device) { device.Faults().Refuse('y'); }, kBlocks, 0},
        {"never answers the header", [](SimManager& device) { device.Faults().Inject(SimFault::NoReply, 'Z', 2); }, 0,
         2 * 1000},
        {"never answers block 0", [](SimManager& device) { device.Faults().Inject(SimFault::NoReply, 'Y', 2); }, 0,
         2 * 2000},
        {"never answers its table entry",
         [](SimManager& device) { device.Faults().Inject(SimFault::NoReply, 'y', 2); }, kBlocks, 2 * 2000, 80},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        ManagerRig rig;
        row.Fault(rig.device);
        const uint64_t sleptBefore = rig.clock.TotalSleptMs();

        EXPECT_FALSE(rig.upgrader.UpgradeManager(rig.manager, kLabel).Upgraded());
        EXPECT_EQ(rig.clock.TotalSleptMs() - sleptBefore, row.WaitedMs + 26 * 100);

        const std::vector<int> progress(kBlockProgress.begin(),
                                        kBlockProgress.begin() + static_cast<std::ptrdiff_t>(row.BlocksSent));
        EXPECT_EQ(rig.log, ManagerOrK17Log(kLabel + ", Soft: 1", "2", progress, row.FirstPauseMs));
        EXPECT_EQ(rig.failures.size(), 1u);
        EXPECT_FALSE(rig.manager.LinkIsOpen());
        EXPECT_EQ(rig.manager.Ident, DevIdent{});
        EXPECT_EQ(rig.device.Firmware().BlocksReceived(), static_cast<int>(row.BlocksSent));
        EXPECT_EQ(rig.catalogue.FindImage(kManagerType), nullptr);

        // The next connection, to the same manager, offers nothing.
        ASSERT_TRUE(rig.Connect());
        rig.device.ClearRequests();
        EXPECT_FALSE(rig.upgrader.UpgradeManager(rig.manager, kLabel).Upgraded());
        EXPECT_EQ(rig.failures.size(), 1u);
        EXPECT_TRUE(rig.manager.LinkIsOpen());
        EXPECT_TRUE(rig.device.Requests().empty());
    }
}

// The reply to the table entry lost on its way back: the manager may have taken the entry and
// restarted before it came. The manager found again during the restart's wind-down decides:
// the new version completes the upgrade as if the reply had come (no box, the image kept); the
// old one, or none within the restart time, fails it as before.
TEST(UpgradeManager, ALostLastReplyIsJudgedByTheManagerFoundAfterItsRestart)
{
    struct Row {
        const char* What;
        std::function<void(ManagerRig&, SimManager& other)> Fault;
        bool Completed;
        uint64_t WaitedMs;  // on the link before the wind-down
        std::string Reason;
        std::optional<uint16_t> ReadBack;  // the version the manager found again reported
    };
    const std::string lost = "table entry: Brak odpowiedzi., rozk: y";
    const Row rows[] = {
        {"reply corrupted, back at once",
         [](ManagerRig& rig, SimManager&) { rig.device.Faults().Inject(SimFault::BadCrc, 'y'); }, true, 0, "", 2},
        {"reply of a wrong length, back at once",
         [](ManagerRig& rig, SimManager&) { rig.device.Faults().Inject(SimFault::WrongLength, 'y'); }, true, 0, "", 2},
        {"reply corrupted, back after 1.5 s",
         [](ManagerRig& rig, SimManager&) {
             rig.device.Faults().Inject(SimFault::BadCrc, 'y');
             rig.device.SetRestartMs(1500);
         },
         true, 0, "", 2},
        {"reply corrupted, back only after 3 s",
         [](ManagerRig& rig, SimManager&) {
             rig.device.Faults().Inject(SimFault::BadCrc, 'y');
             rig.device.SetRestartMs(3000);
         },
         false, 0, lost + "; the device did not answer again within its restart time", std::nullopt},
        {"entry never answered, the old version still runs",
         [](ManagerRig& rig, SimManager&) { rig.device.Faults().Inject(SimFault::NoReply, 'y', 2); }, false, 2 * 2000,
         lost + "; the device then ran Soft 1", 1},
        {"reply corrupted, another manager answers while it restarts",
         [](ManagerRig& rig, SimManager& other) {
             rig.device.Faults().Inject(SimFault::BadCrc, 'y');
             rig.device.SetRestartMs(3000);
             rig.bench.Plug(other);
         },
         false, 0, lost + "; another device answered, Nr 201", std::nullopt},
        {"gone with the entry",
         [](ManagerRig& rig, SimManager&) { rig.device.Faults().Inject(SimFault::UnplugMidExchange, 'y'); }, false, 0,
         lost + "; the device did not answer again within its restart time", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        SimManager other{DevIdent{kNr + 1, kManagerType, 1, kBusSpeed}};
        ManagerRig rig;
        row.Fault(rig, other);
        const uint64_t sleptBefore = rig.clock.TotalSleptMs();

        const UpgradeOutcome outcome = rig.upgrader.UpgradeManager(rig.manager, kLabel);

        // The dialog as always, over the restart time: the questions come out of its pauses.
        EXPECT_EQ(ViewEntries(rig.log), ViewEntries(ManagerOrK17Log(kLabel + ", Soft: 1", "2", kBlockProgress)));
        EXPECT_EQ(rig.clock.TotalSleptMs() - sleptBefore, row.WaitedMs + 26 * 100);
        EXPECT_FALSE(rig.manager.LinkIsOpen());
        EXPECT_EQ(rig.manager.Ident, DevIdent{});
        EXPECT_EQ(outcome.Result, row.Completed ? UpgradeOutcome::Kind::Completed : UpgradeOutcome::Kind::LinkFailed);
        EXPECT_TRUE(outcome.LastReplyLost);
        EXPECT_EQ(outcome.Reason, row.Reason);
        EXPECT_EQ(outcome.SoftReadBack, row.ReadBack);
        if (row.Completed) {
            EXPECT_TRUE(rig.failures.empty());
            EXPECT_NE(rig.catalogue.FindImage(kManagerType), nullptr) << "the image stays valid";
            ASSERT_TRUE(rig.Connect());
            EXPECT_EQ(rig.manager.Ident.Soft, 2);
        } else {
            EXPECT_EQ(rig.failures.size(), 1u);
            EXPECT_EQ(rig.catalogue.FindImage(kManagerType), nullptr);
        }
    }
}

// What the procedure leaves for a caller that reports more than the box: a refusal told apart
// from a failure of the link, with the step and the link's catalogue text.
TEST(UpgradeManager, TheOutcomeNamesTheStepAndTheReason)
{
    struct Row {
        const char* What;
        std::function<void(SimManager&)> Fault;
        UpgradeOutcome::Kind Result;
        const char* Reason;
    };
    const Row rows[] = {
        {"refuses the header", [](SimManager& device) { device.Faults().Refuse('Z'); }, UpgradeOutcome::Kind::Refused,
         "header: Brak ACK., rozk: Z"},
        {"refuses block 5", [](SimManager& device) { device.Firmware().RefuseBlock(5); },
         UpgradeOutcome::Kind::Refused, "block 5: Brak ACK., rozk: Y"},
        {"refuses its table entry", [](SimManager& device) { device.Faults().Refuse('y'); },
         UpgradeOutcome::Kind::Refused, "table entry: Brak ACK., rozk: y"},
        {"never answers block 0", [](SimManager& device) { device.Faults().Inject(SimFault::NoReply, 'Y', 2); },
         UpgradeOutcome::Kind::LinkFailed, "block 0: Brak odpowiedzi., rozk: Y"},
        {"answers block 0 with two status bytes", [](SimManager& device) { device.Faults().ReplaceReply('Y', {0, 0}); },
         UpgradeOutcome::Kind::LinkFailed, "block 0: Nieprawidłowa odpowiedź., rozk: Y"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        ManagerRig rig;
        row.Fault(rig.device);
        const UpgradeOutcome outcome = rig.upgrader.UpgradeManager(rig.manager, kLabel);
        EXPECT_EQ(outcome.Result, row.Result);
        EXPECT_EQ(outcome.Reason, row.Reason);
        EXPECT_EQ(outcome.From, 1);
        EXPECT_EQ(outcome.To, std::optional<uint16_t>(2));
        // The view was told of the failure once, with the same outcome.
        ASSERT_EQ(rig.failures.size(), 1u);
        EXPECT_EQ(rig.failures[0].Reason, row.Reason);
    }
    ManagerRig rig;
    const UpgradeOutcome completed = rig.upgrader.UpgradeManager(rig.manager, kLabel);
    EXPECT_EQ(completed.Result, UpgradeOutcome::Kind::Completed);
    EXPECT_FALSE(completed.LastReplyLost);
    ASSERT_TRUE(rig.Connect());
    EXPECT_EQ(rig.upgrader.UpgradeManager(rig.manager, kLabel).Result, UpgradeOutcome::Kind::UpToDate);
}

}  // namespace
