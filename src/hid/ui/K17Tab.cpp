#include "hid/ui/K17Tab.h"

#include "ui/TabHost.h"
#include "clock/Clock.h"
#include "diag/MsgDlgs.h"
#include "hid/VeHIDErr.h"
#include "ui/FormControls.h"
#include "ui/TabColours.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include <array>
#include <initializer_list>
#include <tuple>
#include <type_traits>

namespace {

using form::kButtonHeight;
using form::kLabelHeight;
using form::MakeButton;
using form::MakeGroup;
using form::MakeLabel;

constexpr const char* kNoK17Label = "Brak Czytnika klawiaturowego VE-K17";
constexpr const char* kTwoK17Text = "Do komputera może być podłączony tylko jeden Czytnik Klawiaturowy VE-K17.";
constexpr const char* kConfigRefusedText = "K17 nie przyjmuje konfiguracji.";
constexpr const char* kNoK17Text = "Brak połączenia z czytnikiem klawiaturowym K17.";

// The items of the three character lists, in the order of the key codes the reader types for
// them (K17KeyCodes): an item's index is its code's index.
constexpr std::array<const char*, 14> kCharacterItems = {"brak", "Sp.", "Tab", ",", ";", ".", ":",
                                                         "*",    "#",   "-",   "_", "/", "\\", "|"};
static_assert(kCharacterItems.size() == std::tuple_size_v<std::remove_cvref_t<decltype(K17KeyCodes)>>,
              "one list item per key code");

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

QComboBox* CharacterList(QWidget* parent, const char* name, const QRect& geometry)
{
    QStringList items;
    for (const char* item : kCharacterItems)
        items << QString::fromUtf8(item);
    QComboBox* list = form::MakeList(parent, name, items, geometry);
    form::SetPointSize(list, 10, true);
    return list;
}

enum class WriteOutcome { Accepted, Refused, LinkFailed };

}  // namespace

K17Tab::K17Tab(QTabWidget* pages, VeK17& reader, HidPlatform& probes, TraceSet& trace, TabHost& host, Clock& clock,
               bool controlsLater)
    : K17Reader(reader), K17Connection(reader, probes, trace), Host(host), Time(clock), Pages(pages)
{
    K17TabSheet = new QWidget;
    K17TabSheet->setObjectName(QStringLiteral("K17TabSheet"));
    pages->addTab(K17TabSheet, QStringLiteral("VE-K17"));
    if (!controlsLater)
        BuildControls();
}

void K17Tab::BuildControls()
{
    if (K17Box != nullptr)
        return;
    Build();
    QObject::connect(K17IdChkBx, &QCheckBox::clicked, [this] { K17IdChkBxClick(); });
    for (QComboBox* list : {K17CardChrCb, K17IdChrCb, K17EndChrCb})
        QObject::connect(list, &QComboBox::activated, [this] { K17CardChrCbChange(); });
    QObject::connect(K17WrCfgBtn, &QPushButton::clicked, [this] { K17WrCfgBtnClick(); });
    // A control made on a page already shown is shown by itself; the box's own controls come
    // with it.
    if (K17TabSheet->isVisible())
        K17Box->show();
}

void K17Tab::Build()
{
    K17Box = MakeGroup(K17TabSheet, "K17Box", QStringLiteral(" Czytnik klawiaturowy VE-K17 "), {16, 24, 921, 257});
    K17RdLbl = MakeLabel(K17Box, "K17RdLbl", QString(), {16, 24, 889, 24}, Qt::AlignCenter);
    form::SetPointSize(K17RdLbl, 12);

    K17ReadBox = MakeGroup(K17Box, "K17ReadBox", QStringLiteral(" Odczyt karty "), {16, 56, 345, 185});
    K17RdWin = form::MakeMemo(K17ReadBox, "K17RdWin", {12, 24, 321, 149});

    K17CfgBox = MakeGroup(K17Box, "K17CfgBox", QStringLiteral(" Konfiguracja "), {376, 56, 529, 185});
    K17CardChrLbl = MakeLabel(K17CfgBox, "K17CardChrLbl", QStringLiteral("Znak poprzedzający nr z karty:"),
                              {16, 26, 200, kLabelHeight});
    K17CardChrCb = CharacterList(K17CfgBox, "K17CardChrCb", {224, 22, 65, 24});

    K17IdBox = MakeGroup(K17CfgBox, "K17IdBox", QString(), {8, 52, 289, 77});
    K17IdChkBx = MakeButton<QCheckBox>(K17IdBox, "K17IdChkBx", QStringLiteral("Czytać identyfikator VuRe telefonu"),
                                       {8, 12, 273, 20});
    K17IdChrLbl = MakeLabel(K17IdBox, "K17IdChrLbl", QStringLiteral("Znak poprzedzający VuRe:"), {8, 46, 200, kLabelHeight});
    K17IdChrCb = CharacterList(K17IdBox, "K17IdChrCb", {216, 42, 65, 24});

    K17EndBox = MakeGroup(K17CfgBox, "K17EndBox", QStringLiteral(" Na koniec "), {304, 24, 209, 105});
    K17EndChrLbl = MakeLabel(K17EndBox, "K17EndChrLbl", QStringLiteral("Znak:"), {16, 34, 40, kLabelHeight});
    K17EndChrCb = CharacterList(K17EndBox, "K17EndChrCb", {64, 30, 65, 24});
    K17EnterChkBx = MakeButton<QCheckBox>(K17EndBox, "K17EnterChkBx", QStringLiteral("Enter"), {16, 72, 120, 20});
    K17EnterChkBx->setChecked(true);

    K17WrCfgBtn = MakeButton<QPushButton>(K17CfgBox, "K17WrCfgBtn", QStringLiteral("Zapisz konfigurację"),
                                          {16, 138, 161, kButtonHeight});
    K17WrCfgBar = form::Make<QProgressBar>(K17CfgBox, "K17WrCfgBar", {36, 166, 121, 12});
    K17WrCfgBar->setTextVisible(false);
    K17WrCfgBar->hide();
}

void K17Tab::PollK17()
{
    const SessionStep step = K17Connection.Connect();
    if (step.Announce)
        ErrorBox(kTwoK17Text);
    // A reader gone or unusable is silently absent until a later step.
    if (step.Result == SessionStep::Kind::Lost)
        Host.RefreshActiveTab();
    // A reader still there needs nothing more; a fresh one is shown and offered its firmware.
    if (step.Result != SessionStep::Kind::Connected)
        return;
    Host.RefreshActiveTab();
    const bool upgraded = K17Connection.OfferUpgrade(Host.Upgrader()).Upgraded();
    // A failed upgrade closes the reader as well; the tab must not keep showing it.
    if (upgraded || !K17Reader.IsOpen())
        Host.RefreshActiveTab();
}

void K17Tab::RefreshK17TabIfChanged()
{
    if (ShownOpen == K17Reader.IsOpen())
        return;
    ShownOpen = K17Reader.IsOpen();
    RefreshK17Tab();
}

void K17Tab::RefreshK17Tab()
{
    if (Pages->currentWidget() != K17TabSheet)
        return;
    BuildControls();
    const bool connected = K17Reader.IsOpen();
    // Whatever draws the tab records what it drew, so that the next change of the connection
    // is drawn even when this redraw came from a handler or from showing the tab.
    ShownOpen = connected;

    if (connected) {
        K17RdLbl->setText(QStringLiteral("%1 Nr: %2, Soft: %3")
                              .arg(QString::fromUtf8(K17Session::kDeviceLabel))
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
    // At once, and only what changed: the rest of the window is on screen as it is.
    form::PaintChangesNow(K17TabSheet);
}

bool K17Tab::WriteK17Config(const K17Config& config)
{
    auto writeParts = [this, &config] {
        try {
            if (!K17Reader.WriteConfigPart(kFirstPart, config.data()))
                return WriteOutcome::Refused;
            if (!K17Reader.WriteConfigPart(kSecondPart, config.data() + kK17ConfigPartSize))
                return WriteOutcome::Refused;
            return WriteOutcome::Accepted;
        } catch (const VeHIDErr& failure) {
            K17Connection.Lose(failure);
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
        ReportNoK17();
        return false;
    }
    return false;
}

void K17Tab::ReportNoK17() { ErrorBox(kNoK17Text); }

void K17Tab::RunProgressBar(QProgressBar* bar)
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

void K17Tab::K17TabSheetShow() { RefreshK17Tab(); }

void K17Tab::K17IdChkBxClick() { RefreshK17Tab(); }

void K17Tab::K17CardChrCbChange() { RefreshK17Tab(); }

void K17Tab::K17WrCfgBtnClick()
{
    const HeldPoll held(Host);
    const K17Config config = BuildK17Config(K17CardChrCb->currentIndex(), K17IdChrCb->currentIndex(),
                                            K17EndChrCb->currentIndex(), K17IdChkBx->isChecked(),
                                            K17EnterChkBx->isChecked());
    if (WriteK17Config(config))
        RunProgressBar(K17WrCfgBar);
    RefreshK17Tab();
}
