#pragma once

#include "app/TabHost.h"
#include "link/OsdpManager.h"
#include "link/WUsbErr.h"

// Runs a readers-tab action's exchanges. A link failure closes the manager, leaves its reason
// in the trace and shows "Brak połączenia z RaVUVE Managerem."; the action then ends without
// a result message of its own. The selection is left as it is.
template <class Exchanges>
void WithLinkGuard(OsdpManager& manager, TabHost& host, Exchanges exchanges)
{
    try {
        exchanges();
    } catch (const WUsbErr& failure) {
        manager.TraceFailure(failure);
        manager.CloseManager();
        host.ReportNoManager();
    }
}
