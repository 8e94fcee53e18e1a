// The K17 tab: the K17 poll step, the tab's redraw and the keystroke settings.
#include "app/TMainWin.h"

#include "diag/MsgDlgs.h"
#include "hid/VeHIDErr.h"
#include "platform/Clock.h"
#include "readers/ui/TabColours.h"
#include "upgrade/ui/TUpgradeInfoBx.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include <initializer_list>

namespace {

constexpr const char* kK17Label = "Czytnik klawiaturowy VE-K17";
constexpr const char* kNoK17Label = "Brak Czytnika klawiaturowego VE-K17";
constexpr const char* kTwoK17Text = "Do komputera może być podłączony tylko jeden Czytnik Klawiaturowy VE-K17.";
constexpr const char* kConfigRefusedText = "K17 nie przyjmuje konfiguracji.";
constexpr const char* kNoK17Text = "Brak połączenia z czytnikiem klawiaturowym K17.";

constexpr int32_t kShownOpen = 1;
constexpr int32_t kShownClosed = 0;

constexpr uint8_t kFirstPart = 0;
constexpr uint8_t kSecondPart = 1;

// The completion animation: 20 steps of 5 ms, then the full bar for 50 ms, about 150 ms in all.
constexpr int kProgressSteps = 20;
constexpr uint32_t kProgressStepMs = 5;
constexpr uint32_t kProgressFullMs = 50;

void EnableAll(std::initializer_list<QWidget*> controls, bool enabled)
{
    for (QWidget* control : controls)
        control->setEnabled(enabled);
}

// A character list is usable, and bold, or neither.
void EnableList(QComboBox* list, bool enabled)
{
    list->setEnabled(enabled);
    SetBold(list, enabled);
}

enum class WriteOutcome { Accepted, Refused, LinkFailed };

}  // namespace

void TMainWin::PollK17()
{
    const DeviceWork work(DeviceWorkDepth);
    try {
        if (K17Reader.IsOpen()) {
            // The reply proves the reader is still there; a reader that is gone throws.
            K17Reader.Identify();
            return;
        }
        if (!K17Reader.Open()) {
            OneK17MsgArmed = true;
            return;
        }
        // K17Reader holds the first matching reader, so the probe can open only a second one.
        // It lives for this step and is closed when the step ends, on every path.
        VeK17 probe(K17Reader.Vendor(), K17Reader.Product(), Trace, Hid);
        if (probe.Open()) {
            if (OneK17MsgArmed)
                ErrorBox(kTwoK17Text);
            OneK17MsgArmed = false;
            probe.Close();
            K17Reader.Close();
            return;
        }
        OneK17MsgArmed = true;
        K17Reader.Identify();
        RefreshActiveTab();
        const bool upgraded = UpgradeInfoBx != nullptr && UpgradeInfoBx->UpgradeK17(K17Reader, kK17Label);
        // A failed upgrade closes the reader as well; the tab must not keep showing it.
        if (upgraded || !K17Reader.IsOpen())
            RefreshActiveTab();
    } catch (const VeHIDErr& failure) {
        // A link failure means the reader is gone or unusable: silently absent until a later step.
        K17Reader.TraceFailure(failure);
        K17Reader.Close();
        RefreshActiveTab();
    }
}

void TMainWin::RefreshK17TabIfChanged()
{
    const int32_t state = K17Reader.IsOpen() ? kShownOpen : kShownClosed;
    if (state == K17ShownState)
        return;
    K17ShownState = state;
    RefreshK17Tab();
}

void TMainWin::RefreshK17Tab()
{
    if (AllSheetPgCtrl->currentWidget() != K17TabSheet)
        return;
    const bool connected = K17Reader.IsOpen();
    // Whatever draws the tab records what it drew, so that the next change of the connection
    // is drawn even when this redraw came from a handler or from showing the tab.
    K17ShownState = connected ? kShownOpen : kShownClosed;

    if (connected) {
        K17RdLbl->setText(QStringLiteral("%1 Nr: %2, Soft: %3")
                              .arg(QString::fromUtf8(kK17Label))
                              .arg(K17Reader.Ident.Nr)
                              .arg(K17Reader.Ident.Soft));
        SetTextColour(K17RdLbl, tabcolour::WindowText());
    } else {
        K17RdLbl->setText(QString::fromUtf8(kNoK17Label));
        SetTextColour(K17RdLbl, tabcolour::Red);
    }

    EnableAll({K17RdWin, K17CardChrLbl, K17IdChrLbl, K17EndChrLbl, K17IdChkBx, K17EnterChkBx, K17WrCfgBtn}, connected);
    EnableList(K17CardChrCb, connected);
    EnableList(K17IdChrCb, connected && K17IdChkBx->isChecked());
    EnableList(K17EndChrCb, connected);

    // The reader types its card numbers into whatever has the focus.
    if (!K17RdWin->hasFocus() && K17RdWin->isEnabled())
        K17RdWin->setFocus(Qt::OtherFocusReason);
    repaint();
}

bool TMainWin::WriteK17Config(const K17Config& config)
{
    auto writeParts = [this, &config] {
        try {
            if (!K17Reader.WriteConfigPart(kFirstPart, config.data()))
                return WriteOutcome::Refused;
            if (!K17Reader.WriteConfigPart(kSecondPart, config.data() + kK17ConfigPartSize))
                return WriteOutcome::Refused;
            return WriteOutcome::Accepted;
        } catch (const VeHIDErr& failure) {
            K17Reader.TraceFailure(failure);
            return WriteOutcome::LinkFailed;
        }
    };
    switch (writeParts()) {
    case WriteOutcome::Accepted:
        return true;
    case WriteOutcome::Refused:
        // A part already accepted stays in the reader: nothing is rolled back.
        ErrorBox(kConfigRefusedText);
        return false;
    case WriteOutcome::LinkFailed:
        K17Reader.Close();
        ReportNoK17();
        return false;
    }
    return false;
}

void TMainWin::ReportNoK17() { ErrorBox(kNoK17Text); }

void TMainWin::RunProgressBar(QProgressBar* bar)
{
    // No message loop runs meanwhile, so every step is painted at once.
    bar->setRange(0, kProgressSteps);
    bar->show();
    for (int step = 0; step < kProgressSteps; ++step) {
        bar->setValue(step);
        bar->repaint();
        Time.Sleep(kProgressStepMs);
    }
    bar->setValue(kProgressSteps);
    bar->repaint();
    Time.Sleep(kProgressFullMs);
    bar->hide();
}

void TMainWin::K17TabSheetShow() { RefreshK17Tab(); }

void TMainWin::K17IdChkBxClick() { RefreshK17Tab(); }

void TMainWin::K17CardChrCbChange() { RefreshK17Tab(); }

void TMainWin::K17WrCfgBtnClick()
{
    const DeviceWork work(DeviceWorkDepth);
    SuspendPoll();
    const K17Config config = BuildK17Config(K17CardChrCb->currentIndex(), K17IdChrCb->currentIndex(),
                                            K17EndChrCb->currentIndex(), K17IdChkBx->isChecked(),
                                            K17EnterChkBx->isChecked());
    if (WriteK17Config(config))
        RunProgressBar(K17WrCfgBar);
    RefreshK17Tab();
    ResumePoll();
}
