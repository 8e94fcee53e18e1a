#pragma once

#include "sim/installation/TrafficLog.h"

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// The frames of both links as hexadecimal lines, newest at the bottom: time, link, direction,
// the command letter (marked "✗" when the frame's length field or CRC is wrong) and the
// frame's bytes. Either link can be hidden, the view paused and
// cleared; the log itself keeps recording while the view is paused.
//
// Frames are shown in batches, every kBatchMs, so that the traffic of a tick or of an upgrade
// costs one append and one repaint of the view rather than one per frame: the tool's links
// run at their own speed in the bench. A batch keeps at most the kMaxLines newest frames, as
// the view itself does.
class TrafficView : public QWidget {
    Q_OBJECT

public:
    // Lines the view keeps, older ones scroll away: about three minutes of an idle installation
    // (ten or so frames a second), and some 4 MiB of laid-out text. The log keeps more.
    static constexpr int kMaxLines = 2000;
    // Bytes of a frame shown on its line; a longer frame (a firmware block) ends in its size.
    static constexpr size_t kShownBytes = 48;
    // How long a frame may wait for its batch: short beside the eye, long beside a frame.
    static constexpr int kBatchMs = 100;

    explicit TrafficView(TrafficLog& log, QWidget* parent = nullptr);
    ~TrafficView() override;
    TrafficView(const TrafficView&) = delete;
    TrafficView& operator=(const TrafficView&) = delete;

    // One frame's line, without the time.
    static QString FrameText(const TrafficFrame& frame);
    // Shows the frames waiting for their batch now; the batch timer runs it.
    void ShowPending();

    QCheckBox* ManagerChk = nullptr;
    QCheckBox* K17Chk = nullptr;
    QCheckBox* PauseChk = nullptr;
    QPushButton* ClearBtn = nullptr;
    QPlainTextEdit* Lines = nullptr;

private:
    bool Shown(const TrafficFrame& frame) const;
    // A frame's line, with its time.
    static QString LineText(const TrafficFrame& frame);
    // Fills the view anew from the log, after a filter changed or the pause ended.
    void Rebuild();

    TrafficLog& Log;
    int ListenerNumber;
    QTimer* BatchTimer = nullptr;
    // The lines of the frames recorded since the last batch, oldest first.
    QStringList Pending;
};
