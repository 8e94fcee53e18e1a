#pragma once

#include "upgrade/UpgradeOutcome.h"

#include <string>

// What the upgrade procedures need of their dialog. No message loop runs during an upgrade,
// so the procedures ask for every repaint themselves. Where the view sits on the screen is
// the view's own matter.
class UpgradeProgressView {
public:
    virtual ~UpgradeProgressView() = default;

    // Sets the device label and the new version text, the progress range to 0..100 at 0, and
    // shows the view (modeless).
    virtual void ShowUpgrade(const std::string& deviceLabel, const std::string& newVersion) = 0;
    virtual void SetProgress(int position) = 0;
    // Paints the view at once.
    virtual void Repaint() = 0;
    // Hides the view.
    virtual void CloseView() = 0;
    // An attempt has failed, told while the view is still shown and before the device's link
    // is closed; the same outcome is returned when the procedure ends. A view that tells the
    // operator nothing of its own ignores it.
    virtual void UpgradeFailed(const UpgradeOutcome&) {}
};
