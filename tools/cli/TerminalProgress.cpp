#include "TerminalProgress.h"

#include <algorithm>

namespace {

constexpr int kFull = 100;

}  // namespace

TerminalProgress::TerminalProgress(std::ostream& out, bool terminal) : Out(out), Terminal(terminal) {}

void TerminalProgress::ShowUpgrade(const std::string& deviceLabel, const std::string& newVersion)
{
    Position = 0;
    LastLine = -1;
    Shown = true;
    FullPending = false;
    Out << "upgrade: " << deviceLabel << " to version " << newVersion << '\n';
    Draw();
}

void TerminalProgress::SetProgress(int position)
{
    const int clamped = std::clamp(position, 0, kFull);
    if (clamped == kFull) {
        FullPending = true;
        return;
    }
    Position = clamped;
    Draw();
}

void TerminalProgress::Repaint() { Out.flush(); }

void TerminalProgress::CloseView() { Out.flush(); }

void TerminalProgress::Conclude(bool completed)
{
    if (!Shown)
        return;
    if (completed && FullPending) {
        Position = kFull;
        Draw();
    }
    if (Terminal)
        Out << '\n';
    Out.flush();
    Shown = false;
    FullPending = false;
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
