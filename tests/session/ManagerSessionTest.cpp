// The manager session on its own, over the simulated bus: what each connection step comes to.
#include "diag/TraceSet.h"
#include "frame/CommandFrame.h"
#include "link/OsdpManager.h"
#include "link/UsbGuid.h"
#include "session/ManagerSession.h"
#include "sim/VirtualClock.h"
#include "sim/usb/SimManager.h"
#include "sim/usb/SimReader.h"
#include "sim/usb/SimUsbBus.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

using Kind = SessionStep::Kind;

struct ManagerRig {
    ManagerRig() { bus.Plug(device); }

    SimReader& AddReader(uint16_t nr, uint8_t address)
    {
        SimReader& reader = readers.emplace_back(DevIdent{nr, 0x0146, 1, address});
        reader.SetBusSpeed(device.BusSpeed());
        EXPECT_TRUE(device.Bus().Attach(reader));
        return reader;
    }

    VirtualClock clock;
    std::deque<SimReader> readers;
    SimManager device{DevIdent{4660, 0x0101, 3, 96}, u"1"};
    SimManager second{DevIdent{4661, 0x0101, 3, 96}, u"2"};
    SimUsbBus bus{clock};
    TraceSet trace;
    OsdpManager manager{ManagerInterfaceGuid(), trace, bus, clock};
    ManagerSession session{manager, bus, trace, clock};
};

TEST(ManagerSession, EachConnectionStepSaysWhatHappened)
{
    struct Row {
        const char* What;
        std::function<void(ManagerRig&)> Situation;
        Kind Result;
        std::string Failure;
        bool Linked;
    };
    const Row rows[] = {
        {"one manager", [](ManagerRig&) {}, Kind::Connected, "", true},
        {"none", [](ManagerRig& rig) { rig.bus.Unplug(rig.device); }, Kind::Absent, "", false},
        {"two", [](ManagerRig& rig) { rig.bus.Plug(rig.second); }, Kind::TwoAttached, "", false},
        {"set-up unanswered",
         [](ManagerRig& rig) { rig.device.Faults().Inject(SimFault::NoReply, 'n', SimFaultPlan::kAlways); }, Kind::Lost,
         "Brak odpowiedzi., rozk: n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        ManagerRig rig;
        row.Situation(rig);
        const SessionStep step = rig.session.Connect();
        EXPECT_EQ(step.Result, row.Result);
        EXPECT_EQ(step.Failure, row.Failure);
        EXPECT_EQ(rig.manager.HasUsbHandle(), row.Linked);
        EXPECT_EQ(rig.bus.IsHeld(rig.device), row.Linked);
        EXPECT_FALSE(rig.bus.IsHeld(rig.second));
    }
}

// The set-up in its order, and an open link left alone by the next step.
TEST(ManagerSession, SetsUpAFreshLinkOnceInItsOrder)
{
    ManagerRig rig;
    ASSERT_EQ(rig.session.Connect().Result, Kind::Connected);
    const auto letters = [&rig] {
        std::vector<uint8_t> sent;
        for (const std::vector<uint8_t>& request : rig.device.Requests())
            sent.push_back(request.at(frame::kLetterAt));
        return sent;
    };
    EXPECT_EQ(letters(), (std::vector<uint8_t>{'M', 'n', 't'}));
    EXPECT_EQ(rig.manager.Ident.Nr, 4660);
    EXPECT_EQ(rig.manager.ReaderCount(), 0);
    EXPECT_EQ(rig.session.Connect().Result, Kind::StillThere);
    EXPECT_EQ(letters().size(), 3u);
}

// The second manager is announced on the first step of each episode only.
TEST(ManagerSession, AnnouncesTwoManagersOncePerEpisode)
{
    ManagerRig rig;
    rig.bus.Plug(rig.second);
    const SessionStep first = rig.session.Connect();
    const SessionStep again = rig.session.Connect();
    EXPECT_EQ(first.Result, Kind::TwoAttached);
    EXPECT_TRUE(first.Announce);
    EXPECT_EQ(again.Result, Kind::TwoAttached);
    EXPECT_FALSE(again.Announce);

    rig.bus.Unplug(rig.second);
    EXPECT_EQ(rig.session.Connect().Result, Kind::Connected);
    rig.session.Lose(WUsbErr{wusberr::kNoReply, 'N'});
    rig.bus.Plug(rig.second);
    EXPECT_TRUE(rig.session.Connect().Announce);
}

// A loss closes the link and names its failure; the next step starts from no manager.
TEST(ManagerSession, ALossClosesTheLinkAndTheNextStepSetsUpAgain)
{
    ManagerRig rig;
    ASSERT_EQ(rig.session.Connect().Result, Kind::Connected);
    const SessionStep lost = rig.session.Lose(WUsbErr{wusberr::kNoReply, 'N'});
    EXPECT_EQ(lost.Result, Kind::Lost);
    EXPECT_EQ(lost.Failure, "Brak odpowiedzi., rozk: N");
    EXPECT_FALSE(rig.manager.HasUsbHandle());
    EXPECT_EQ(rig.manager.Ident, DevIdent{});
    EXPECT_EQ(rig.session.Connect().Result, Kind::Connected);
}

// No reader is ready for its upgrade until a list read shows every reader addressed; those at
// 255 are given address 0, and nothing is sent to the others.
TEST(ManagerSession, GivesAddressZeroToEveryUnaddressedReaderOnly)
{
    ManagerRig rig;
    SimReader& addressed = rig.AddReader(10, 4);
    SimReader& first = rig.AddReader(11, ManagerSession::kUnaddressed);
    SimReader& second = rig.AddReader(12, ManagerSession::kUnaddressed);
    ASSERT_EQ(rig.session.Connect().Result, Kind::Connected);
    rig.manager.ReadReaderList();

    EXPECT_FALSE(rig.session.ReadersReadyForUpgrade());
    EXPECT_EQ(addressed.Address(), 4);
    EXPECT_TRUE(addressed.Received().empty());
    EXPECT_EQ(first.Address(), 0);
    EXPECT_EQ(second.Address(), 0);
    rig.manager.ReadReaderList();
    EXPECT_TRUE(rig.session.ReadersReadyForUpgrade());
    EXPECT_EQ(first.Received().size(), 1u);
    EXPECT_EQ(second.Received().size(), 1u);
}

}  // namespace
