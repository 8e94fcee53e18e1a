// The bench's traffic view: the frames of both links, recorded on their way through the
// recording platforms, as hexadecimal lines.
#include "BenchRig.h"
#include "sim/installation/StartingScenario.h"
#include "TrafficView.h"
#include "frame/CommandFrame.h"
#include "trace/TraceFile.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool Saw(const TrafficLog& log, TrafficLink link, bool toDevice, uint8_t letter)
{
    return std::any_of(log.Frames().begin(), log.Frames().end(), [&](const TrafficFrame& frame) {
        return frame.Link == link && frame.ToDevice == toDevice && frame.Bytes.size() > 2 && frame.Bytes[2] == letter;
    });
}

TEST(Traffic, BothLinksAreRecordedFrameByFrame)
{
    BenchRig rig;
    rig.Tick(3);
    const TrafficLog& log = rig.Installation().Traffic();

    EXPECT_TRUE(Saw(log, TrafficLink::Manager, true, 'M'));
    EXPECT_TRUE(Saw(log, TrafficLink::Manager, false, 'M' | 0x80));
    EXPECT_TRUE(Saw(log, TrafficLink::K17, true, 'M'));
    EXPECT_TRUE(Saw(log, TrafficLink::K17, false, 'M' | 0x80));
    // An HID frame is cut from its report by its own length field.
    for (const TrafficFrame& frame : log.Frames()) {
        if (frame.Link == TrafficLink::K17) {
            EXPECT_EQ(frame.Bytes.size(), static_cast<size_t>(frame.Bytes[0] | (frame.Bytes[1] << 8)));
        }
    }
}

// ravuve-config --trace hands the window a trace file as its sink: both links write to it.
TEST(Traffic, TheWindowWritesBothLinksToTheTraceFileItIsGiven)
{
    VirtualClock clock;
    RecordingPresenter boxes;
    FirmwareCatalogue catalogue{EmbeddedFirmwareImages()};
    BenchInstallation installation(clock);
    BuildStartingScenario(installation);
    std::ostringstream out;
    TraceFile trace(out, clock, "ravuve-config 1.1");
    TMainWin window({installation.Bulk(), installation.Hid(), clock, catalogue, trace});
    window.findChild<QTimer*>(QStringLiteral("OsdpTimer"))->disconnect(&window);
    for (int tick = 0; tick < 3; ++tick)
        window.OsdpTimerTimer();

    const std::string lines = out.str();
    EXPECT_EQ(lines.rfind("# ravuve-config 1.1 traffic trace: ", 0), 0u);
    EXPECT_NE(lines.find(" manager out 4D:M ok 5 05 00 4D A1 F4\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find(" manager in CD:M ok 13 "), std::string::npos);
    EXPECT_NE(lines.find(" manager out 4E:N ok 5 "), std::string::npos);
    EXPECT_NE(lines.find(" k17 out 4D:M ok 5 05 00 4D A1 F4\n"), std::string::npos);
    EXPECT_NE(lines.find(" k17 in CD:M ok 13 "), std::string::npos);
}

TEST(Traffic, ViewShowsTheFramesOfTheLinksTicked)
{
    BenchRig rig;
    TrafficView& view = *rig.Control().Traffic;
    view.K17Chk->setChecked(false);
    rig.Tick(3);
    EXPECT_TRUE(view.Lines->toPlainText().isEmpty()) << "the frames wait for their batch";
    view.ShowPending();

    const QString lines = view.Lines->toPlainText();
    EXPECT_TRUE(lines.contains(QStringLiteral("Manager → M  05 00 4D")));
    EXPECT_FALSE(lines.contains(QStringLiteral("K17")));
    view.K17Chk->setChecked(true);
    EXPECT_TRUE(view.Lines->toPlainText().contains(QStringLiteral("K17     → M  05 00 4D")));
}

// One frame's line: its letter, marked when the frame is not sound, and its bytes, cut after
// the first kShownBytes.
struct FrameLineCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Starts;
    const char* Ends;
};
void PrintTo(const FrameLineCase& row, std::ostream* out) { *out << row.Name; }

std::vector<uint8_t> Frame(uint8_t letter, size_t payload)
{
    std::vector<uint8_t> bytes(payload + frame::kOverhead);
    const std::vector<uint8_t> data(payload, 0xAB);
    bytes.resize(frame::Build(letter, data.data(), data.size(), bytes.data()));
    return bytes;
}

std::vector<uint8_t> Altered(std::vector<uint8_t> bytes, size_t at)
{
    bytes[at] ^= 0x01;
    return bytes;
}

class FrameLine : public testing::TestWithParam<FrameLineCase> {};

TEST_P(FrameLine, ShowsLetterMarkAndBytes)
{
    TrafficFrame frame;
    frame.ToDevice = true;
    frame.Bytes = GetParam().Bytes;

    const QString text = TrafficView::FrameText(frame);
    EXPECT_TRUE(text.startsWith(QString::fromUtf8(GetParam().Starts))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QString::fromUtf8(GetParam().Ends))) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameLine,
    testing::Values(FrameLineCase{"BareRequest", Frame('N', 0), "Manager → N  05 00 4E", "05 00 4E E1 F5"},
                    FrameLineCase{"LongFrame", Frame('Y', TrafficView::kShownBytes), "Manager → Y  35 00 59 AB",
                                  " AB … (53 B)"},
                    FrameLineCase{"BadCrc", Altered(Frame('N', 0), 4), "Manager → N✗ 05 00 4E E1 F4", "F4"},
                    FrameLineCase{"WrongLength", Altered(Frame('t', 4), 0), "Manager → t✗ 08 00 74 AB", ""},
                    FrameLineCase{"Stub", {0x01}, "Manager →  ✗ 01", "01"}),
    [](const testing::TestParamInfo<FrameLineCase>& info) { return std::string(info.param.Name); });

TEST(Traffic, ABatchKeepsNoMoreThanTheViewDoesAndShowsTheNewest)
{
    VirtualClock clock;
    TrafficLog log(clock);
    TrafficView view(log);
    const std::vector<uint8_t> list = Frame('N', 0);
    for (int i = 0; i < TrafficView::kMaxLines + 10; ++i)
        log.Record(TrafficLink::Manager, true, list.data(), list.size());
    const std::vector<uint8_t> identify = Frame('M', 0);
    log.Record(TrafficLink::K17, true, identify.data(), identify.size());
    view.ShowPending();

    EXPECT_EQ(view.Lines->blockCount(), TrafficView::kMaxLines);
    EXPECT_TRUE(view.Lines->document()->lastBlock().text().contains(QStringLiteral("K17     → M  05 00 4D")));
    EXPECT_TRUE(view.Lines->document()->firstBlock().text().contains(QStringLiteral("Manager → N  05 00 4E")));
}

}  // namespace
