#pragma once

#include "replay/ReplayDifference.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QListWidget;
class QPlainTextEdit;

// Beside the window during a replay: the trace's lines, the line the replay stands at marked
// and kept in sight, and every difference as it is found (the line, what was recorded, what
// was sent); a click on a difference shows its line.
class ReplayView : public QWidget {
public:
    // `path`: the trace's file, for the title; `lines`: its lines as written.
    ReplayView(const QString& path, const QStringList& lines);

    // The replay stands at `lineNumber` (from 1; 0 before the first line).
    void StandAt(size_t lineNumber);
    void AddDifference(const ReplayDifference& difference);
    // The trace is played through: said once, in the status line.
    void PlayedThrough();

    size_t StandingAt() const { return Standing; }
    int DifferenceCount() const;
    QString Status() const;

private:
    void Mark(size_t lineNumber);

    QPlainTextEdit* Lines = nullptr;
    QLabel* StatusLine = nullptr;
    QListWidget* Differences = nullptr;
    size_t LineCount = 0;
    size_t Standing = 0;
    bool Through = false;
};
