// The poll: the timer tick, the hold-off around user operations, and the manager connection.
#include "app/TMainWin.h"

#include "clock/Clock.h"
#include "diag/MsgDlgs.h"
#include "hid/ui/K17Tab.h"
#include "readers/ReaderEvent.h"
#include "link/WUsbErr.h"
#include "readers/ui/ReadersTab.h"

#include <QTimer>

#include <algorithm>
#include <array>

namespace {

constexpr const char* kTwoManagersText = "Do komputera może być podłączony tylko jeden OSDP Manager.";
constexpr const char* kNoManagerText = "Brak połączenia z RaVUVE Managerem.";

// SuspendPoll waits at most 20 × 100 ms for a tick in progress.
constexpr uint32_t kSuspendWaitMs = 100;
constexpr int kSuspendWaitTries = 20;

// A manager that keeps pushing events must not hold the tick: what is left waits for the
// next step, as the events behind an unlisted reader's do.
constexpr int kMaxEventsPerStep = 64;

constexpr int kRowCount = OsdpManager::kMaxReaders;

}  // namespace

void TMainWin::OsdpTimerTimer()
{
    // A tick that comes while device work runs, from its nested event handling, would
    // interleave its exchanges with that work's.
    if (Timer.WorkDepth > 0)
        return;
    // A tick that comes before the controls left for after the first painting finds them built.
    BuildLateControls();
    const DeviceWork work(Timer.WorkDepth);
    Timer.PollBusy = true;
    OsdpTimer->stop();
    PollManager();
    if (++Timer.K17TickCount >= kK17StepTicks) {
        Timer.K17TickCount = 0;
        K17Page->PollK17();
    }
    if (!Timer.PollSuspended)
        SetTimerEnabled(Timer.PollOn);
    Timer.PollBusy = false;
}

void TMainWin::StartStopBtnClick()
{
    Timer.PollOn = !Timer.PollOn;
    SetTimerEnabled(Timer.PollOn);
}

void TMainWin::SuspendPoll()
{
    // So does an operator's action.
    BuildLateControls();
    ++Timer.WorkDepth;
    Timer.PollSuspended = true;
    OsdpTimer->stop();
    for (int tries = 0; Timer.PollBusy && tries < kSuspendWaitTries; ++tries)
        Time.Sleep(kSuspendWaitMs);
}

void TMainWin::ResumePoll()
{
    Timer.PollSuspended = false;
    SetTimerEnabled(Timer.PollOn);
    Timer.WorkDepth = std::max(Timer.WorkDepth - 1, 0);
}

void TMainWin::PollManager()
{
    const DeviceWork work(Timer.WorkDepth);
    // The manager gone (lost, or restarting after its upgrade): a later tick starts again from
    // no manager, and the selection goes with it.
    const auto gone = [this] {
        ReaderFirmware.RdFwCheckedCount = 0;
        ReadersPage->DropSelection();
    };
    try {
        const int countAtStart = Manager.ReaderCount();
        const SessionStep step = ManagerConnection.Connect();
        if (step.Announce)
            ErrorBox(kTwoManagersText);
        if (step.Result == SessionStep::Kind::Lost)
            gone();
        if (!step.Linked())
            return;
        if (step.Result == SessionStep::Kind::Connected) {
            ReaderFirmware.RdFwCountdown = kRdFwFirstDelayTicks;
            RefreshActiveTab();
            if (ManagerConnection.OfferUpgrade(Upgrader()).Upgraded()) {
                gone();
                return;
            }
        }

        ReadersPage->ExpireRowCards(countAtStart);

        std::array<uint8_t, kEventDataSize> payload{};
        for (int events = 0; events < kMaxEventsPerStep; ++events) {
            const uint16_t index = Manager.FetchEvent(payload.data());
            if (index >= kRowCount)
                break;
            ReadersPage->HandleReaderEvent(index, ParseReaderEvent(payload.data(), payload.size()));
        }

        ReadersPage->RedrawChangedRows(Manager.ReadReaderList());
        ReadersPage->DropStaleSelection();
        ReadersPage->ShowSelectedPower();
        RefreshActiveTab();
        ScheduleReaderFirmwarePass();
    } catch (const WUsbErr& failure) {
        // A link failure ends the step silently.
        ManagerConnection.Lose(failure);
        gone();
    }
}

void TMainWin::ScheduleReaderFirmwarePass()
{
    const int count = Manager.ReaderCount();
    if (count == ReaderFirmware.RdFwCheckedCount)
        return;
    if (ReaderFirmware.RdFwCountdown-- > 0)
        return;
    switch (ManagerConnection.OfferReaderUpgrades(Upgrader())) {
    case ManagerSession::ReaderPass::AddressesGiven:
        // The address check and the countdown test come again at the next step.
        break;
    case ManagerSession::ReaderPass::AllDealtWith:
        ReaderFirmware.RdFwCheckedCount = count;
        ReaderFirmware.RdFwCountdown = kRdFwFirstDelayTicks;
        break;
    case ManagerSession::ReaderPass::SomeLeft:
        ReaderFirmware.RdFwCountdown = kRdFwRetryDelayTicks;
        break;
    }
}

bool TMainWin::EnsureManager()
{
    PollManager();
    if (!Manager.HasUsbHandle())
        PollManager();
    if (Manager.HasUsbHandle())
        return true;
    ReportNoManager();
    return false;
}

void TMainWin::ReportNoManager() { ErrorBox(kNoManagerText); }
