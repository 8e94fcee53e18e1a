#pragma once

#include "upgrade/UpgradeProgressView.h"

#include <ostream>
#include <string>

// The upgrade dialog of ravuve-cli, on standard error so that standard output keeps only the
// command's result: a bar redrawn in place on a terminal, plain lines otherwise (one each
// time the progress passes a tenth). The full bar says that the upgrade went through; as the
// procedures fill it also while a device restarts after a failed attempt, it waits for the
// command's verdict (Conclude).
class TerminalProgress : public UpgradeProgressView {
public:
    static constexpr int kBarWidth = 40;
    static constexpr int kLineStep = 10;

    TerminalProgress(std::ostream& out, bool terminal);

    void ShowUpgrade(const std::string& deviceLabel, const std::string& newVersion) override;
    void SetProgress(int position) override;
    void Repaint() override;
    // The showing ends with Conclude.
    void CloseView() override;
    // Ends a showing: the full bar when the upgrade completed and the procedure filled it;
    // otherwise the bar stays where it stood before. Nothing when nothing was shown.
    void Conclude(bool completed);

private:
    void Draw();

    std::ostream& Out;
    bool Terminal;
    bool Shown = false;
    bool FullPending = false;
    int Position = 0;
    int LastLine = -1;
};
