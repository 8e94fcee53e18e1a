// ravuve-bench --replay: the window on the devices of a recorded trace, the operator's actions
// done again at their times, and the view beside it telling where the replay stands and what
// differed. On a virtual clock, the poll ticked by the test at its interval.
#include "ReplaySession.h"
#include "WindowReplay.h"

#include "diag/RecordingPresenter.h"
#include "replay/TraceParser.h"
#include "sim/VirtualClock.h"
#include "support/TextLines.h"
#include "upgrade/EmbeddedFirmware.h"
#include "upgrade/FirmwareCatalogue.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <sstream>

namespace {

constexpr uint32_t kPollIntervalMs = 250;

struct BenchRun {
    int Differences = 0;
    size_t StandingAt = 0;
    QString Status;
    std::string Err;
};

BenchRun PlayInTheBench(const std::string& text)
{
    std::istringstream in(text);
    ParsedTrace trace = TraceParser::Parse(in);
    VirtualClock clock(trace.Records.front().UnixMs / 1000);
    FirmwareCatalogue images(StandInFirmwareImages());
    RecordingPresenter boxes;
    std::ostringstream err;
    QStringList lines;
    for (const std::string& line : TextLines(text))
        lines.push_back(QString::fromStdString(line));
    ReplaySession session(std::move(trace), QStringLiteral("fault.trace"), lines, clock, images, err);
    session.MainWin.findChild<QTimer*>("OsdpTimer")->disconnect(&session.MainWin);
    for (int tick = 0; tick < WindowReplay::kMaxTicks && !session.Script.Finished(); ++tick) {
        session.Step();
        session.MainWin.OsdpTimerTimer();
        clock.Advance(kPollIntervalMs);
    }
    session.Step();
    return {session.View.DifferenceCount(), session.View.StandingAt(), session.View.Status(), err.str()};
}

WindowReplay::Recorded OptionsWritten()
{
    return WindowReplay::Record([](SimulatedInstallation&) {},
                                [](WindowReplay::Operator& person, SimulatedInstallation&) {
                                    person.Tick(3);
                                    person.Click("TypeEdit01");
                                    person.Click("RdCfg0PinChkBx");
                                    person.Click("Cfg0WrBtn");
                                    person.Tick(2);
                                });
}

TEST(BenchReplay, PlaysARecordedTraceThroughAndShowsWhereItStands)
{
    const WindowReplay::Recorded recorded = OptionsWritten();
    const BenchRun run = PlayInTheBench(recorded.Trace);
    EXPECT_EQ(run.Differences, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.StandingAt, TextLines(recorded.Trace).size());
    EXPECT_TRUE(run.Status.contains(QStringLiteral("played through"))) << run.Status.toStdString();
}

// The reader's status reply to the options write changed to one whose CRC fails: the window
// sends the write again where the trace goes on with the list read, and the view and standard
// error tell it at that line.
TEST(BenchReplay, TellsADifferenceInTheViewAndOnStandardError)
{
    std::string trace = OptionsWritten().Trace;
    const std::string accepted = "manager in C3:C ok 10 0A 00 C3 EA 03 42 00 00 68 C0";
    const size_t at = trace.find(accepted);
    ASSERT_NE(at, std::string::npos) << trace;
    trace.replace(at, accepted.size(), "manager in C3:C bad-crc 10 0A 00 C3 EA 03 42 00 00 68 C1");
    const std::vector<std::string> lines = TextLines(trace);
    size_t listReadAfter = 0;
    for (size_t i = 0; i < lines.size() && listReadAfter == 0; ++i) {
        if (lines[i].find("C3:C bad-crc") != std::string::npos)
            listReadAfter = i + 2;
    }
    const BenchRun run = PlayInTheBench(trace);
    EXPECT_GE(run.Differences, 1);
    EXPECT_EQ(run.Err.rfind("ravuve-bench: replay: line " + std::to_string(listReadAfter) +
                                " (manager): recorded 5 05 00 4E E1 F5, sent 18 12 00 43 ",
                            0),
              0u)
        << run.Err;
}

}  // namespace
