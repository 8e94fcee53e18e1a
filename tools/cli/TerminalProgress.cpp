/*
 * Draws an upgrade's progress on a stream: ShowUpgrade resets the state and prints a title,
 * SetProgress redraws, and CloseView ends the bar's line.
 */
#include "TerminalProgress.h"

#include <algorithm>

namespace {

constexpr int kFull = 100;

}  // namespace

TerminalProgress::TerminalProgress(std::ostream& out, bool terminal) : Out(out), Terminal(terminal) {}

void TerminalProgress::ShowUpgrade(const std::string& deviceLabel, const std::string& newVersion)
{
    Position = 0;
    // No step is -1, so without a terminal 0 % gets a line too.
    LastLine = -1;
    Out << "upgrade: " << deviceLabel << " to version " << newVersion << '\n';
    Draw();
}

void TerminalProgress::ShiftUp(int) {}

void TerminalProgress::SetProgress(int position)
{
    Position = std::clamp(position, 0, kFull);
    Draw();
}

void TerminalProgress::Repaint() { Out.flush(); }

void TerminalProgress::CloseView()
{
    if (Terminal)
        Out << '\n';
    Out.flush();
}

void TerminalProgress::Draw()
{
    if (Terminal) {
        // Division rounds down: 37 fills 14 of 40 cells, and only 100 fills them all.
        const int filled = Position * kBarWidth / kFull;
        Out << "\r[" << std::string(static_cast<size_t>(filled), '#')
            << std::string(static_cast<size_t>(kBarWidth - filled), '.') << "] " << Position << " %";
    } else if (Position / kLineStep != LastLine) {
        LastLine = Position / kLineStep;
        Out << "progress " << Position << " %\n";
    }
    Out.flush();
}
