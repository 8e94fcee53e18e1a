#include "ByteCompare.h"
#include "StandInImages.h"
#include "UpgradeRecorder.h"

#include "diag/TraceSet.h"
#include "link/OsdpManager.h"
#include "link/UsbGuid.h"
#include "sim/VirtualClock.h"
#include "sim/usb/SimManager.h"
#include "sim/usb/SimReader.h"
#include "sim/usb/SimUsbBus.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/FirmwareUpgrader.h"
#include "upgrade/UpgradeOutcome.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kReaderType = 66;  // its stand-in has 35 blocks, version 2
constexpr uint16_t kBlocks = 35;
constexpr uint16_t kManagerType = 61;  // empty slot: the manager itself is never upgraded here
// i × 100 / 39 for the 35 firmware and 4 table blocks.
const std::vector<int> kBlockProgress = {0,  2,  5,  7,  10, 12, 15, 17, 20, 23, 25, 28, 30, 33, 35, 38, 41, 43, 46, 48,
                                         51, 53, 56, 58, 61, 64, 66, 69, 71, 74, 76, 79, 82, 84, 87, 89, 92, 94, 97};
// Holds number 17 and version 1, so it fits only a reader added as AddReader(17, 1).
const std::string kReaderLabel = "Czytnik VE-H66 Nr: 17, Soft: 1";

// A manager with readers on its bus, linked and with its reader list read.
struct BusRig : UpgraderRig {
    BusRig() { bench.Plug(device); }

    // A reader of the upgradable type; it expects the stand-in.
    SimReader& AddReader(uint16_t nr, uint16_t soft, bool online = true)
    {
        // The last field is the low byte of the number, so numbers 256 apart collide: 17 and 273
        // both give 17.
        SimReader& reader = readers.emplace_back(DevIdent{nr, kReaderType, soft, static_cast<uint16_t>(nr & 0xFF)});
        reader.SetOnline(online);
        reader.Firmware().SetExpectedImage(StandInImage(kReaderType));
        device.Bus().Attach(reader);
        return reader;
    }

    // False means that the link failed and no list was read, so the tests assert on it before they
    // use an index.
    bool Connect()
    {
        if (!manager.Link())
            return false;
        manager.StartConnection();
        manager.ReadReaderList();
        return true;
    }

    // A deque, because the bus and the tests keep references to readers while more are added, and
    // emplace_back leaves references to deque elements valid. Declared before the device, so the
    // readers are destroyed after the bus that refers to them.
    std::deque<SimReader> readers;
    SimManager device{DevIdent{1, kManagerType, 1, 96}};
    SimUsbBus bench{clock};
    TraceSet trace;
    // Runs on `clock` and not on `pace`: a sleep made by the link would otherwise land in the log
    // that ReaderLog has to match exactly.
    OsdpManager manager{ManagerInterfaceGuid(), trace, bench, clock};
};

UpgradeLog ReaderLog(const std::string& label, size_t blocksAccepted, bool completed)
{
    UpgradeLog log{"show " + label + " | 2", "repaint"};
    for (size_t i = 0; i < blocksAccepted; ++i)
        log.push_back("progress " + std::to_string(kBlockProgress[i]));
    if (completed) {
        log.push_back("progress 100");
        log.push_back("sleep 100");
    }
    log.push_back("close");
    return log;
}

// The 'u' payloads a reader received.
std::vector<std::vector<uint8_t>> UpgradeRequests(const SimReader& reader)
{
    // The header and the blocks both travel under 'u', so element 0 is the header and element 1 +
    // i is block i.
    std::vector<std::vector<uint8_t>> payloads;
    for (const auto& request : reader.Received())
        if (request.Letter == 'u')
            payloads.push_back(request.Payload);
    return payloads;
}

TEST(UpgradeReader, SendsTheFirmwareAndTheWholeDeviceTable)
{
    BusRig rig;
    SimReader& reader = rig.AddReader(17, 1);
    ASSERT_TRUE(rig.Connect());
    const auto& image = StandInImage(kReaderType);

    EXPECT_TRUE(rig.upgrader.UpgradeReader(rig.manager, 0).DealtWith());

    EXPECT_EQ(rig.log, ReaderLog(kReaderLabel, kBlocks + 4, true));
    EXPECT_TRUE(rig.failures.empty());
    const auto requests = UpgradeRequests(reader);
    ASSERT_EQ(requests.size(), 1u + kBlocks + 4);
    EXPECT_TRUE(SameBytes(Slice(image, 0, 16), requests[0]));
    std::vector<uint8_t> blocks;
    for (uint16_t i = 0; i < kBlocks + 4; ++i) {
        SCOPED_TRACE(i);
        const auto& payload = requests[1 + i];
        ASSERT_EQ(payload.size(), 522u);
        EXPECT_EQ(payload[0] | (payload[1] << 8), i);
        blocks.insert(blocks.end(), payload.begin() + 2, payload.end());
    }
    EXPECT_TRUE(SameBytes(Slice(image, 16, image.size() - 16), blocks));
    EXPECT_TRUE(rig.manager.LinkIsOpen());
    EXPECT_NE(rig.catalogue.FindImage(kReaderType), nullptr);

    // The reader restarts and is listed again with the new version: nothing more to do.
    for (int read = 0; read <= SimReader::kRestartListReads; ++read)
        rig.manager.ReadReaderList();
    EXPECT_EQ(rig.manager.Readers()[0].Ident.Soft, 2);
    rig.log.clear();
    EXPECT_TRUE(rig.upgrader.UpgradeReader(rig.manager, 0).DealtWith());
    EXPECT_TRUE(rig.log.empty());
}

TEST(UpgradeReader, RefusalEndsTheAttemptAndInvalidatesTheImage)
{
    struct Row {
        const char* What;
        bool RefuseHeader;
        size_t BlocksAccepted;
    };
    const Row rows[] = {
        {"refuses the header", true, 0},
        {"refuses block 5", false, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        BusRig rig;
        SimReader& reader = rig.AddReader(17, 1);
        ASSERT_TRUE(rig.Connect());
        if (row.RefuseHeader)
            reader.Faults().Refuse('u');
        else
            reader.Firmware().RefuseBlock(5);

        EXPECT_TRUE(rig.upgrader.UpgradeReader(rig.manager, 0).DealtWith());

        EXPECT_EQ(rig.log, ReaderLog(kReaderLabel, row.BlocksAccepted, false));
        EXPECT_EQ(rig.failures.size(), 1u);
        // The header, the accepted blocks and the refused one; nothing after it.
        EXPECT_EQ(UpgradeRequests(reader).size(), row.RefuseHeader ? 1u : 1u + row.BlocksAccepted + 1);
        EXPECT_EQ(rig.catalogue.FindImage(kReaderType), nullptr);
        EXPECT_TRUE(rig.manager.LinkIsOpen());
    }
}

TEST(UpgradeReader, OfflineReaderIsLeftForALaterPass)
{
    BusRig rig;
    SimReader& reader = rig.AddReader(17, 1, false);
    ASSERT_TRUE(rig.Connect());

    EXPECT_FALSE(rig.upgrader.UpgradeReader(rig.manager, 0).DealtWith());
    EXPECT_FALSE(rig.upgrader.UpgradeAllReaders(rig.manager));
    EXPECT_TRUE(rig.log.empty());
    EXPECT_TRUE(rig.failures.empty());
    EXPECT_TRUE(reader.Received().empty());
}

TEST(UpgradeReader, PassGoesOnAfterALinkError)
{
    BusRig rig;
    SimReader& silent = rig.AddReader(16, 1);
    rig.AddReader(18, 2);  // up to date
    rig.AddReader(19, 1, false);
    SimReader& last = rig.AddReader(17, 1);
    ASSERT_TRUE(rig.Connect());
    silent.Faults().Inject(SimFault::NoReply, 'u', SimFaultPlan::kAlways);

    EXPECT_FALSE(rig.upgrader.UpgradeAllReaders(rig.manager));

    // One failure for the silent reader; the image stays valid, so the last reader is upgraded.
    const UpgradeLog silentLog = {"show Czytnik VE-H66 Nr: 16, Soft: 1 | 2", "repaint", "close"};
    UpgradeLog expected = silentLog;
    const UpgradeLog lastLog = ReaderLog(kReaderLabel, kBlocks + 4, true);
    expected.insert(expected.end(), lastLog.begin(), lastLog.end());
    EXPECT_EQ(rig.log, expected);
    EXPECT_EQ(rig.failures.size(), 1u);
    EXPECT_NE(rig.catalogue.FindImage(kReaderType), nullptr);
    EXPECT_EQ(UpgradeRequests(last).size(), 1u + kBlocks + 4);
    EXPECT_TRUE(rig.manager.LinkIsOpen());
}

TEST(UpgradeReader, IndexOutsideTheTableIsNoReader)
{
    BusRig rig;
    ASSERT_TRUE(rig.Connect());
    for (int index : {-1, OsdpManager::kMaxReaders})
        EXPECT_FALSE(rig.upgrader.UpgradeReader(rig.manager, index).DealtWith());
    EXPECT_TRUE(rig.log.empty());
}

// What the procedure leaves for a caller that reports more than the box: the reader's refusal,
// with the step and its status, told apart from a failure of the link and from a reader that
// is not online.
TEST(UpgradeReader, TheOutcomeNamesTheStepAndTheReason)
{
    struct Row {
        const char* What;
        std::function<void(SimReader&)> Fault;
        bool Online;
        UpgradeOutcome::Kind Result;
        const char* Reason;
    };
    const Row rows[] = {
        {"refuses the header with status 3", [](SimReader& reader) { reader.Faults().Refuse('u', 3); }, true,
         UpgradeOutcome::Kind::Refused, "header: Brak ACK., rozk: u, status 3"},
        {"refuses block 5", [](SimReader& reader) { reader.Firmware().RefuseBlock(5); }, true,
         UpgradeOutcome::Kind::Refused, "block 5: Brak ACK., rozk: u, status 1"},
        {"never answers the header",
         [](SimReader& reader) { reader.Faults().Inject(SimFault::NoReply, 'u', SimFaultPlan::kAlways); }, true,
         UpgradeOutcome::Kind::LinkFailed, "header: Brak odpowiedzi., rozk: u"},
        {"not online", [](SimReader&) {}, false, UpgradeOutcome::Kind::NotOnline, ""},
        {"takes it all", [](SimReader&) {}, true, UpgradeOutcome::Kind::Completed, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        BusRig rig;
        SimReader& reader = rig.AddReader(17, 1, row.Online);
        ASSERT_TRUE(rig.Connect());
        row.Fault(reader);
        const UpgradeOutcome outcome = rig.upgrader.UpgradeReader(rig.manager, 0);
        EXPECT_EQ(outcome.Result, row.Result);
        EXPECT_EQ(outcome.Reason, row.Reason);
    }
}

}  // namespace
