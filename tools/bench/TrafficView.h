#pragma once

#include "TrafficLog.h"

#include <QWidget>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

// The frames of both links as hexadecimal lines, newest at the bottom: time, link, direction,
// the command letter (marked "✗" when the frame's length field or CRC is wrong) and the
// frame's bytes. Either link can be hidden, the view paused and
// cleared; the log itself keeps recording while the view is paused.
class TrafficView : public QWidget {
    Q_OBJECT

public:
    // Lines the view keeps; older ones scroll away.
    static constexpr int kMaxLines = 5000;
    // Bytes of a frame shown on its line; a longer frame (a firmware block) ends in its size.
    static constexpr size_t kShownBytes = 48;

    explicit TrafficView(TrafficLog& log, QWidget* parent = nullptr);
    ~TrafficView() override;
    TrafficView(const TrafficView&) = delete;
    TrafficView& operator=(const TrafficView&) = delete;

    // One frame's line, without the time.
    static QString FrameText(const TrafficFrame& frame);

    QCheckBox* ManagerChk = nullptr;
    QCheckBox* K17Chk = nullptr;
    QCheckBox* PauseChk = nullptr;
    QPushButton* ClearBtn = nullptr;
    QPlainTextEdit* Lines = nullptr;

private:
    bool Shown(const TrafficFrame& frame) const;
    void Append(const TrafficFrame& frame);
    // Fills the view anew from the log, after a filter changed or the pause ended.
    void Rebuild();

    TrafficLog& Log;
    int ListenerNumber;
};
