#pragma once

#include "ui/TabHost.h"
#include "link/OsdpManager.h"
#include "link/WUsbErr.h"

// Runs a readers-tab action's exchanges. A link failure closes the manager, leaves its reason
// in the trace, shows the tab without the manager (the actions that select a reader refresh
// the tab only through the selection, which the failure may not reach) and then "Brak
// połączenia z RaVUVE Managerem."; the action ends without a result message of its own. The
// selection is left as it is.
template <class Exchanges>
void WithLinkGuard(OsdpManager& manager, TabHost& host, Exchanges exchanges)
{
    try {
        exchanges();
    } catch (const WUsbErr& failure) {
        manager.TraceFailure(failure);
        manager.CloseManager();
        host.RefreshActiveTab();
        host.ReportNoManager();
    }
}
