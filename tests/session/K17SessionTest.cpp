// The K17 session on its own, over the simulated HID bus: what each step comes to.
#include "diag/TraceSet.h"
#include "hid/K17Ids.h"
#include "hid/VeK17.h"
#include "session/K17Session.h"
#include "sim/VirtualClock.h"
#include "sim/hid/SimHidBus.h"
#include "sim/hid/SimK17.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using Kind = SessionStep::Kind;

struct K17Rig {
    K17Rig() { bus.Plug(k17); }

    VirtualClock clock;
    SimK17 k17{DevIdent{300, 66, 1, 0}};
    SimK17 second{DevIdent{301, 66, 1, 0}};
    SimHidBus bus{clock};
    TraceSet trace;
    VeK17 reader{kK17VendorId, kK17ProductId, trace, bus};
    K17Session session{reader, bus, trace};
};

TEST(K17Session, EachStepSaysWhatHappened)
{
    struct Row {
        const char* What;
        std::function<void(K17Rig&)> Situation;
        Kind Result;
        bool Failed;
        bool Open;
    };
    const Row rows[] = {
        {"one reader", [](K17Rig&) {}, Kind::Connected, false, true},
        {"none", [](K17Rig& rig) { rig.bus.Unplug(rig.k17); }, Kind::Absent, false, false},
        {"two", [](K17Rig& rig) { rig.bus.Plug(rig.second); }, Kind::TwoAttached, false, false},
        {"identity unanswered", [](K17Rig& rig) { rig.k17.FaultReplyTo('M', SimK17::ReplyFault::NoReply); }, Kind::Lost,
         true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        K17Rig rig;
        row.Situation(rig);
        const SessionStep step = rig.session.Connect();
        EXPECT_EQ(step.Result, row.Result);
        EXPECT_EQ(step.Failure.empty(), !row.Failed);
        EXPECT_EQ(rig.reader.IsOpen(), row.Open);
        EXPECT_FALSE(rig.bus.IsHeld(rig.second));
    }
}

// An open reader is asked its identity at every step: gone, it is lost and closed.
TEST(K17Session, AnOpenReaderIsCheckedAndLostWhenGone)
{
    K17Rig rig;
    ASSERT_EQ(rig.session.Connect().Result, Kind::Connected);
    EXPECT_EQ(rig.reader.Ident.Nr, 300);
    EXPECT_EQ(rig.session.Connect().Result, Kind::StillThere);
    rig.bus.Unplug(rig.k17);
    const SessionStep lost = rig.session.Connect();
    EXPECT_EQ(lost.Result, Kind::Lost);
    EXPECT_FALSE(lost.Failure.empty());
    EXPECT_FALSE(rig.reader.IsOpen());
    EXPECT_EQ(rig.session.Connect().Result, Kind::Absent);
}

TEST(K17Session, AnnouncesTwoReadersOncePerEpisode)
{
    K17Rig rig;
    rig.bus.Plug(rig.second);
    EXPECT_TRUE(rig.session.Connect().Announce);
    EXPECT_FALSE(rig.session.Connect().Announce);
    rig.bus.Unplug(rig.second);
    rig.bus.Unplug(rig.k17);
    EXPECT_EQ(rig.session.Connect().Result, Kind::Absent);
    rig.bus.Plug(rig.k17);
    rig.bus.Plug(rig.second);
    EXPECT_TRUE(rig.session.Connect().Announce);
}

}  // namespace
