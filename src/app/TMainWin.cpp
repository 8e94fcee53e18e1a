#include "app/TMainWin.h"

#include "app/WindowPlacement.h"
#include "hid/K17Ids.h"
#include "hid/ui/K17Tab.h"
#include "link/UsbGuid.h"
#include "readers/ui/ReadersTab.h"
#include "ui/FormControls.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>
#include <utility>

namespace {

// A usual title bar and border, standing in for the window system's frame until it is known.
const QMargins kFrameEstimate(8, 32, 8, 8);

const QRect kTraceManPlace(968, 376, 25, 553);
const QRect kTraceK17Place(968, 8, 25, 369);

// A trace memo: read-only and hidden.
QPlainTextEdit* MakeTraceMemo(QWidget* client, const char* name, const QRect& geometry)
{
    QPlainTextEdit* memo = form::MakeMemo(client, name, geometry);
    memo->setReadOnly(true);
    memo->hide();
    return memo;
}

}  // namespace

TMainWin::TMainWin(const MainWinSeams& seams, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      Bulk(seams.Bulk),
      Hid(seams.Hid),
      Trace(seams.Trace),
      Time(seams.Time),
      Firmware(seams.Firmware),
      Manager(ManagerInterfaceGuid(), Trace, Bulk, Time),
      K17Reader(kK17VendorId, kK17ProductId, Trace, Hid),
      ManagerConnection(Manager, Bulk, Trace, Time, seams.Rules)
{
    setObjectName(QStringLiteral("MainWin"));
    setWindowTitle(QStringLiteral("RaVUVE Config 1.1"));
    setFont(form::FormFont());
    resize(kWidth, kHeight);
    setMaximumSize(kWidth, kHeight);
    BuildForm(seams.ControlsAfterFirstPaint);
    ReadersPage->RefreshReadersHeader();

    // The window system tells the frame only once the window is shown; until then a usual
    // title bar and border stand in for it.
    PlaceOnScreen(kFrameEstimate);

    SetTimerEnabled(true);
}

TMainWin::~TMainWin()
{
    // The controls go first: none of them may call into a tab, or a tick start, while the
    // members are torn down.
    OsdpTimer->stop();
    delete Client;
}

void TMainWin::BuildForm(bool controlsAfterFirstPaint)
{
    // The form's content keeps its design size; a smaller window scrolls it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("MainWinScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroller);
    Client = new QWidget;
    Client->setObjectName(QStringLiteral("MainWinClient"));
    Client->setFixedSize(kWidth, kHeight);
    scroller->setWidget(Client);

    if (!controlsAfterFirstPaint)
        TraceManWin = MakeTraceMemo(Client, "TraceManWin", kTraceManPlace);

    AllSheetPgCtrl = form::Make<QTabWidget>(Client, "AllSheetPgCtrl", {8, 8, 961, 961});
    // The first painting of the rows' stand-in schedules the rest of the building: the pass
    // after it builds what it left.
    std::function<void()> rowsPainted;
    if (controlsAfterFirstPaint) {
        rowsPainted = [this] {
            if (!std::exchange(LateControlsScheduled, true))
                QTimer::singleShot(0, this, &TMainWin::BuildLateControls);
        };
    }
    ReadersPage = std::make_unique<ReadersTab>(AllSheetPgCtrl, Manager, ManagerConnection, *this, Time, rowsPainted);
    K17Page = std::make_unique<K17Tab>(AllSheetPgCtrl, K17Reader, Hid, Trace, *this, Time, controlsAfterFirstPaint);
    AllSheetPgCtrl->setCurrentIndex(0);

    StartStopBtn = form::MakeButton<QPushButton>(Client, "StartStopBtn", QStringLiteral("Start/Stop"),
                                                 {880, 976, 75, form::kButtonHeight});
    StartStopBtn->hide();
    if (!controlsAfterFirstPaint)
        TraceK17Win = MakeTraceMemo(Client, "TraceK17Win", kTraceK17Place);

    OsdpTimer = new QTimer(this);
    OsdpTimer->setObjectName(QStringLiteral("OsdpTimer"));
    OsdpTimer->setInterval(kPollIntervalMs);
    // The 250 ms are kept to the millisecond: a coarse timer may fire up to 5 % early or late,
    // and a card read waits for the next tick to be shown.
    OsdpTimer->setTimerType(Qt::PreciseTimer);
    OsdpTimer->setSingleShot(false);

    connect(OsdpTimer, &QTimer::timeout, this, &TMainWin::OsdpTimerTimer);
    connect(StartStopBtn, &QPushButton::clicked, this, &TMainWin::StartStopBtnClick);
    connect(AllSheetPgCtrl, &QTabWidget::currentChanged, this, [this](int index) {
        if (AllSheetPgCtrl->widget(index) == ReadersPage->Page())
            RdTabSheetShow();
        else if (AllSheetPgCtrl->widget(index) == K17Page->Page())
            K17Page->K17TabSheetShow();
    });
}

void TMainWin::BuildLateControls()
{
    ReadersPage->BuildRows();
    K17Page->BuildControls();
    if (TraceManWin == nullptr) {
        TraceManWin = MakeTraceMemo(Client, "TraceManWin", kTraceManPlace);
        TraceK17Win = MakeTraceMemo(Client, "TraceK17Win", kTraceK17Place);
    }
}

void TMainWin::SetUpgradeView(UpgradeProgressView& view) { Upgrades.emplace(view, Firmware, Time); }

FirmwareUpgrader* TMainWin::Upgrader() { return Upgrades ? &*Upgrades : nullptr; }

void TMainWin::closeEvent(QCloseEvent* event)
{
    // No tick may follow the close, which would open the manager again: the message loop does
    // not necessarily end with this window.
    OsdpTimer->stop();
    FormClose();
    event->accept();
}

void TMainWin::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (Shown)
        return;
    Shown = true;
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    if (!frame.isNull() && geometry() == PlacedGeometry)
        PlaceOnScreen(frame);
}

void TMainWin::PlaceOnScreen(const QMargins& frame)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    PlacedGeometry = FitWindowInto(screen->availableGeometry(), QSize(kWidth, kHeight), frame);
    setGeometry(PlacedGeometry);
}

void TMainWin::FormClose() { Manager.CloseManager(); }

void TMainWin::RdTabSheetShow() { ReadersPage->RdTabSheetShow(); }

void TMainWin::RefreshActiveTab()
{
    if (AllSheetPgCtrl->currentWidget() == ReadersPage->Page())
        ReadersPage->RefreshReadersTab();
    else
        K17Page->RefreshK17TabIfChanged();
}

void TMainWin::SetTimerEnabled(bool enabled)
{
    if (!enabled)
        OsdpTimer->stop();
    else if (!OsdpTimer->isActive())
        OsdpTimer->start();
}
