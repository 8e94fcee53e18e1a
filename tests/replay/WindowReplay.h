#pragma once

#include "app/TMainWin.h"
#include "diag/RecordingPresenter.h"
#include "replay/ReplayDifference.h"
#include "sim/VirtualClock.h"
#include "upgrade/ui/TUpgradeInfoBx.h"

#include <functional>
#include <string>
#include <vector>

class SimulatedInstallation;

// The window run whole on a virtual clock with its poll ticking when told: recorded on the
// simulated installation, its trace written with the devices' side and the operator's actions;
// or played from a trace, the operator's actions done again, until the trace is played through.
class WindowReplay {
public:
    // What a recording does in the window.
    struct Operator {
        std::function<void(int count)> Tick;
        // A click on the control named so.
        std::function<void(const char* control)> Click;
        // Item `item` of the combo box named so, chosen from its open list with the mouse.
        std::function<void(const char* control, int item)> Select;
        // Tab `tab` of the tab control named so, clicked on its bar.
        std::function<void(const char* control, int tab)> Tab;
        // `text` typed into the edit named so, which is then left.
        std::function<void(const char* control, const char* text)> Type;
    };

    struct Recorded {
        std::string Trace;
        std::vector<std::string> Boxes;
    };
    struct Played {
        std::vector<ReplayDifference> Differences;
        std::vector<std::string> Boxes;
        // Every recorded action was done, none passed over.
        bool ActionsDone = false;
        std::string FirstDifference() const;
    };

    // The window on the simulated installation (its starting scene, set by `scene`), driven by
    // `work`.
    static Recorded Record(const std::function<void(SimulatedInstallation&)>& scene,
                           const std::function<void(Operator&, SimulatedInstallation&)>& work);
    // The window on the devices of `trace`, with the stand-in firmware images.
    static Played Play(const std::string& trace);

    // The most ticks a replay runs before it gives up on a trace it cannot finish.
    static constexpr int kMaxTicks = 400;
};
