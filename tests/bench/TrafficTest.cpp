// The bench's traffic view: the frames of both links, recorded on their way through the
// recording platforms, as hexadecimal lines.
#include "BenchRig.h"
#include "TrafficView.h"

#include <QCheckBox>
#include <QPlainTextEdit>

#include <algorithm>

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

TEST(Traffic, ViewShowsTheFramesOfTheLinksTicked)
{
    BenchRig rig;
    TrafficView& view = *rig.Control().Traffic;
    view.K17Chk->setChecked(false);
    rig.Tick(3);

    const QString lines = view.Lines->toPlainText();
    EXPECT_TRUE(lines.contains(QStringLiteral("Manager → M  05 00 4D")));
    EXPECT_FALSE(lines.contains(QStringLiteral("K17")));
    view.K17Chk->setChecked(true);
    EXPECT_TRUE(view.Lines->toPlainText().contains(QStringLiteral("K17     → M  05 00 4D")));
}

TEST(Traffic, LongFrameLineEndsInItsSize)
{
    TrafficFrame frame;
    frame.Link = TrafficLink::Manager;
    frame.ToDevice = true;
    frame.Bytes.assign(TrafficView::kShownBytes + 2, 0xAB);
    frame.Bytes[2] = 'Y';

    const QString text = TrafficView::FrameText(frame);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Manager → Y  AB AB 59 AB"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" … (50 B)"))) << text.toStdString();
}

}  // namespace
