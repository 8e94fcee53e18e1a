#pragma once

#include <string>

// What the upgrade procedures need of their dialog. No message loop runs during an upgrade,
// so the procedures ask for every repaint themselves.
class UpgradeProgressView {
public:
    virtual ~UpgradeProgressView() = default;

    // Sets the device label and the new version text, the progress range to 0..100 at 0, and
    // shows the view (modeless).
    virtual void ShowUpgrade(const std::string& deviceLabel, const std::string& newVersion) = 0;
    // Moves the view up by `pixels`.
    virtual void ShiftUp(int pixels) = 0;
    virtual void SetProgress(int position) = 0;
    // Paints the view at once.
    virtual void Repaint() = 0;
    // Hides the view.
    virtual void CloseView() = 0;
};
