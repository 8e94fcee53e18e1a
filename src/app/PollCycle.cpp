// The poll: the timer tick, the hold-off around user operations, and the manager connection.
#include "app/TMainWin.h"

#include "diag/MsgDlgs.h"
#include "link/UsbGuid.h"
#include "link/WUsbErr.h"
#include "platform/Clock.h"
#include "upgrade/ui/TUpgradeInfoBx.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kManagerLabel = "RaVUVE Manager";
constexpr const char* kTwoManagersText = "Do komputera może być podłączony tylko jeden OSDP Manager.";
constexpr const char* kNoManagerText = "Brak połączenia z RaVUVE Managerem.";
constexpr const char* kReaderGoneText = "Wybrany czytnik właśnie przestał być dostępny.";

// SuspendPoll waits at most 20 × 100 ms for a tick in progress.
constexpr uint32_t kSuspendWaitMs = 100;
constexpr int kSuspendWaitTries = 20;

// A manager that keeps pushing events must not hold the tick: what is left waits for the
// next step, as the events behind an unlisted reader's do.
constexpr int kMaxEventsPerStep = 64;

constexpr size_t kCardNumberAt = 2;
constexpr size_t kCardNumberSize = 8;

constexpr uint8_t kUnaddressed = 0xFF;

// Supply values come in units of 10 mV.
constexpr unsigned kSupplyUnitsPerVolt = 100;
constexpr unsigned kSupplyUnitsPerTenth = 10;
constexpr unsigned kMillivoltsPerUnit = 10;

void SetTextIfChanged(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text)
        edit->setText(text);
}

// Bit i set for every row index i from `first` up to, not including, `end`.
uint32_t RowBits(int first, int end)
{
    uint32_t bits = 0;
    for (int i = std::max(first, 0); i < end; ++i)
        bits |= 1u << i;
    return bits;
}

}  // namespace

void TMainWin::OsdpTimerTimer()
{
    // A tick that comes while device work runs, from its nested event handling, would
    // interleave its exchanges with that work's.
    if (DeviceWorkDepth > 0)
        return;
    const DeviceWork work(DeviceWorkDepth);
    PollBusy = true;
    OsdpTimer->stop();
    PollManager();
    if (++K17TickCount >= kK17TickPeriod) {
        K17TickCount = 0;
        PollK17();
    }
    if (!PollSuspended)
        SetTimerEnabled(PollOn);
    PollBusy = false;
}

void TMainWin::StartStopBtnClick()
{
    PollOn = !PollOn;
    SetTimerEnabled(PollOn);
}

void TMainWin::SuspendPoll()
{
    PollSuspended = true;
    OsdpTimer->stop();
    for (int tries = 0; PollBusy && tries < kSuspendWaitTries; ++tries)
        Time.Sleep(kSuspendWaitMs);
}

void TMainWin::ResumePoll()
{
    PollSuspended = false;
    SetTimerEnabled(PollOn);
}

void TMainWin::PollManager()
{
    const DeviceWork work(DeviceWorkDepth);
    try {
        const int countAtStart = std::clamp(Manager.ReaderCount, 0, kRowCount);
        if (!Manager.HasUsbHandle()) {
            if (!Manager.Link()) {
                OneManagerMsgArmed = true;
                return;
            }
            if (SecondManagerAttached())
                return;
            OneManagerMsgArmed = true;
            RdFwCountdown = kRdFwFirstDelay;
            Manager.StartConnection();
            RefreshActiveTab();
            if (UpgradeInfoBx != nullptr && UpgradeInfoBx->UpgradeManager(Manager, kManagerLabel)) {
                RdFwCheckedCount = 0;
                DropSelection();
                return;
            }
        }

        for (int i = 0; i < countAtStart; ++i)
            Rows[static_cast<size_t>(i)].ExpireRowCards(Time);

        ReaderEvent payload{};
        for (int events = 0; events < kMaxEventsPerStep; ++events) {
            const uint16_t index = Manager.FetchEvent(payload.data());
            if (index >= kRowCount)
                break;
            HandleReaderEvent(index, payload);
        }

        // The list read marks only the first entry it empties; the rows behind it whose readers
        // left the list as well are redrawn too.
        const uint32_t changed = Manager.ReadReaderList();
        RedrawChangedRows(changed | RowBits(Manager.ReaderCount, countAtStart));
        // A selection kept through a reconnection may name a row the list no longer reaches.
        if (RdSelIdx >= 0 && !SelectionNamesListedReader())
            DropSelection();
        if (RdSelIdx >= 0 && RdSelIdx < kRowCount)
            ShowSelectedPower(Manager.Readers[static_cast<size_t>(RdSelIdx)]);
        RefreshActiveTab();

        const int count = std::clamp(Manager.ReaderCount, 0, kRowCount);
        if (count == RdFwCheckedCount)
            return;
        if (RdFwCountdown-- > 0)
            return;
        if (FixUnaddressedReaders(count))
            return;
        const bool passDone = UpgradeInfoBx == nullptr || UpgradeInfoBx->UpgradeAllReaders(Manager);
        if (passDone) {
            RdFwCheckedCount = count;
            RdFwCountdown = kRdFwFirstDelay;
        } else {
            RdFwCountdown = kRdFwRetryDelay;
        }
    } catch (const WUsbErr& failure) {
        // A link failure ends the step silently; the next tick starts again from no manager.
        Manager.TraceFailure(failure);
        Manager.CloseManager();
        RdFwCheckedCount = 0;
        DropSelection();
    }
}

bool TMainWin::SecondManagerAttached()
{
    OsdpManager probe(ManagerInterfaceGuid(), Trace, Bulk, Time);
    if (!probe.Link())
        return false;
    if (OneManagerMsgArmed)
        ErrorBox(kTwoManagersText);
    OneManagerMsgArmed = false;
    probe.CloseManager();
    Manager.CloseManager();
    return true;
}

bool TMainWin::FixUnaddressedReaders(int count)
{
    bool found = false;
    for (int i = 0; i < count; ++i) {
        if (Manager.Readers[static_cast<size_t>(i)].Address() != kUnaddressed)
            continue;
        const uint8_t noAddress = 0;
        Manager.PassStatus(i, kCmdSetAddress, &noAddress, 1);
        found = true;
    }
    return found;
}

void TMainWin::HandleReaderEvent(int index, ReaderEvent& payload)
{
    if (index < 0 || index >= Manager.ReaderCount || index >= kRowCount)
        return;
    const uint8_t code = payload[0];
    if (code <= kEventPhoneId)
        RdUid->clear();
    if (code == kEventCard || code == kEventPhoneId) {
        FormatCardUid(payload.data() + kCardNumberAt, kCardNumberSize);
        RdUid->setText(QString::fromStdString(CardUidText));
    }
    if (code == kEventListChanged) {
        RefreshActiveTab();
        return;
    }
    const auto row = static_cast<size_t>(index);
    Rows[row].ShowRowEvent(payload, Manager.Readers[row], Time);
}

void TMainWin::FormatCardUid(const uint8_t* bytes, size_t count)
{
    CardUidText.clear();
    char digits[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        CardUidText += digits;
    }
}

void TMainWin::RedrawChangedRows(uint32_t mask)
{
    if (mask == 0)
        return;
    for (int i = 0; mask != 0 && i < kRowCount; ++i, mask >>= 1) {
        if ((mask & 1) == 0)
            continue;
        const ReaderEntry& entry = Manager.Readers[static_cast<size_t>(i)];
        const bool listed = i < Manager.ReaderCount;
        // The entry at the selected row may now be another reader: the selection goes with the
        // reader it named, as with one that went offline.
        if (i == RdSelIdx && !(listed && entry.Online && entry.Key() == SelectedKey))
            DropSelection();
        ReaderRow& row = Rows[static_cast<size_t>(i)];
        if (!listed) {
            // The reader left the list: its entry is no reader to show, and the row's marks
            // would never expire (expiry runs below the reader count only).
            BlankRow(row);
            continue;
        }
        row.FillRow(entry, i == RdSelIdx);
        row.EnableRow(entry.Online);
    }
    RdListGrpBx->repaint();
}

void TMainWin::ShowSelectedPower(const ReaderEntry& entry)
{
    const unsigned volts = entry.SupplyU / kSupplyUnitsPerVolt;
    const unsigned tenths = (entry.SupplyU % kSupplyUnitsPerVolt) / kSupplyUnitsPerTenth;
    SetTextIfChanged(RdUEdit, QStringLiteral("%1.%2").arg(volts).arg(tenths));
    SetTextIfChanged(RdUppEdit, QString::number(entry.SupplyUpp * kMillivoltsPerUnit));
    SetTextIfChanged(RdMaxUppEdit, QString::number(entry.SupplyMaxUpp * kMillivoltsPerUnit));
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

bool TMainWin::EnsureSelectedReader()
{
    // The poll step of EnsureManager may have dropped the selection or shortened the list.
    if (SelectionNamesListedReader() && Manager.Readers[static_cast<size_t>(RdSelIdx)].Online)
        return true;
    ReportReaderGone();
    return false;
}

bool TMainWin::SelectionNamesListedReader() const
{
    return RdSelIdx >= 0 && RdSelIdx < Manager.ReaderCount && RdSelIdx < kRowCount &&
           Manager.Readers[static_cast<size_t>(RdSelIdx)].Key() == SelectedKey;
}

void TMainWin::DropSelection()
{
    RdSelIdx = -1;
    SelectedKey = 0;
    RefreshActiveTab();
}

void TMainWin::ReportNoManager() { ErrorBox(kNoManagerText); }

void TMainWin::ReportReaderGone() { ErrorBox(kReaderGoneText); }
