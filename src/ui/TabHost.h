#pragma once

class FirmwareUpgrader;

// What a tab asks of the window that holds it and runs the poll. A tab's action that talks to
// a device runs with the poll held off (HeldPoll); the readers tab's actions first make sure
// the manager is there.
class TabHost {
public:
    // The poll's hold-off around an operator action: no tick runs between the two.
    virtual void SuspendPoll() = 0;
    virtual void ResumePoll() = 0;
    // Runs a poll step (twice when the first leaves the link closed); true when the manager
    // is connected afterwards, else "Brak połączenia z RaVUVE Managerem." has been shown.
    virtual bool EnsureManager() = 0;
    // Shows "Brak połączenia z RaVUVE Managerem.".
    virtual void ReportNoManager() = 0;
    // Redraws whichever tab is shown.
    virtual void RefreshActiveTab() = 0;
    // The upgrade procedures; none until the window has its upgrade view.
    virtual FirmwareUpgrader* Upgrader() = 0;

protected:
    ~TabHost() = default;
};

// Holds the poll off for its lifetime.
class HeldPoll {
public:
    explicit HeldPoll(TabHost& host) : Host(host) { Host.SuspendPoll(); }
    ~HeldPoll() { Host.ResumePoll(); }
    HeldPoll(const HeldPoll&) = delete;
    HeldPoll& operator=(const HeldPoll&) = delete;

private:
    TabHost& Host;
};
