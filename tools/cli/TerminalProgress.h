#pragma once

#include "upgrade/UpgradeProgressView.h"

#include <ostream>
#include <string>

// The upgrade dialog of ravuve-cli, on standard error so that standard output keeps only the
// command's result: a bar redrawn in place on a terminal, plain lines otherwise (one each
// time the progress passes a tenth).
class TerminalProgress : public UpgradeProgressView {
public:
    static constexpr int kBarWidth = 40;
    static constexpr int kLineStep = 10;

    TerminalProgress(std::ostream& out, bool terminal);

    void ShowUpgrade(const std::string& deviceLabel, const std::string& newVersion) override;
    // A terminal has no dialog to move.
    void ShiftUp(int pixels) override;
    void SetProgress(int position) override;
    void Repaint() override;
    void CloseView() override;

private:
    void Draw();

    std::ostream& Out;
    bool Terminal;
    int Position = 0;
    int LastLine = -1;
};
