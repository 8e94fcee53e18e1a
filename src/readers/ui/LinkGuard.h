#pragma once

#include "ui/TabHost.h"
#include "link/WUsbErr.h"
#include "session/ManagerSession.h"

// Runs a readers-tab action's exchanges. A link failure is the session's loss of the manager
// (its reason in the trace, the link closed), then the tab is shown without the manager (the
// actions that select a reader refresh the tab only through the selection, which the failure
// may not reach) and "Brak połączenia z RaVUVE Managerem."; the action ends without a result
// message of its own. The selection is left as it is.
template <class Exchanges>
void WithLinkGuard(ManagerSession& connection, TabHost& host, Exchanges exchanges)
{
    try {
        exchanges();
    } catch (const WUsbErr& failure) {
        connection.Lose(failure);
        host.RefreshActiveTab();
        host.ReportNoManager();
    }
}
