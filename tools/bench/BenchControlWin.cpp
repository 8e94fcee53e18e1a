#include "BenchControlWin.h"

#include "sim/installation/BenchInstallation.h"
#include "DevicesPanel.h"
#include "FaultsPanel.h"
#include "FirmwarePanel.h"
#include "KeystrokeTyper.h"
#include "ReadersPanel.h"
#include "TrafficView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kTabsStretch = 3;
constexpr int kTrafficStretch = 2;

// A panel on its tab, scrolled when the window is smaller than the panel, so that the window
// fits a small screen. It asks for the panel's whole size: where there is room the window
// starts large enough to show every panel without scrolling.
class PanelScroller : public QScrollArea {
public:
    PanelScroller(QWidget* panel, QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setWidget(panel);
    }

    QSize sizeHint() const override { return widget()->sizeHint(); }
};

}  // namespace

BenchControlWin::BenchControlWin(BenchInstallation& installation, FirmwareCatalogue& catalogue, QWidget& mainWindow,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window), Installation(installation), MainWindow(mainWindow)
{
    setObjectName(QStringLiteral("BenchControlWin"));
    setWindowTitle(QStringLiteral("RaVUVE Bench – symulowana instalacja"));

    auto* layout = new QVBoxLayout(this);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("BenchSplitter"));
    layout->addWidget(splitter);

    auto* top = new QWidget(splitter);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    Tabs = new QTabWidget(top);
    Tabs->setObjectName(QStringLiteral("BenchTabs"));
    StatusLbl = new QLabel(top);
    StatusLbl->setObjectName(QStringLiteral("BenchStatusLbl"));
    StatusLbl->setWordWrap(true);
    topLayout->addWidget(Tabs);
    topLayout->addWidget(StatusLbl);

    // Every action reports itself, and the panels then show what it did.
    const BenchStatus status = [this](const QString& text) {
        ShowStatus(text);
        RefreshFromDevices();
    };
    Devices = new DevicesPanel(installation, status, Tabs);
    Readers = new ReadersPanel(installation, status, Tabs);
    const auto selectedReader = [this] { return Readers->SelectedReader(); };
    Firmware = new FirmwarePanel(installation, catalogue, selectedReader, status, Tabs);
    Faults = new FaultsPanel(installation, selectedReader, status, Tabs);
    Tabs->addTab(new PanelScroller(Devices, Tabs), QStringLiteral("Urządzenia USB"));
    Tabs->addTab(new PanelScroller(Readers, Tabs), QStringLiteral("OSDP Bus"));
    Tabs->addTab(new PanelScroller(Firmware, Tabs), QStringLiteral("Oprogramowanie"));
    Tabs->addTab(new PanelScroller(Faults, Tabs), QStringLiteral("Usterki"));

    Traffic = new TrafficView(installation.Traffic(), splitter);
    splitter->addWidget(top);
    splitter->addWidget(Traffic);
    splitter->setStretchFactor(0, kTabsStretch);
    splitter->setStretchFactor(1, kTrafficStretch);

    // Whatever the tool changed on a reader shows when the operator turns to it.
    connect(Tabs, &QTabWidget::currentChanged, this, &BenchControlWin::RefreshFromDevices);
    connect(Readers->ReaderList, &QListWidget::currentRowChanged, this, [this] {
        Firmware->Refresh();
        Faults->Refresh();
    });

    for (int which : {BenchInstallation::kFirst, BenchInstallation::kSecond})
        Installation.K17(which).SetKeystrokeSink([this](const std::string& text) { TypeFromK17(text); });

    RefreshTimer = new QTimer(this);
    RefreshTimer->setObjectName(QStringLiteral("BenchRefreshTimer"));
    RefreshTimer->setInterval(kRefreshIntervalMs);
    connect(RefreshTimer, &QTimer::timeout, this, &BenchControlWin::RefreshFromDevices);
    RefreshTimer->start();
    MainWindow.installEventFilter(this);
    ShowStatus(QStringLiteral("Symulowana instalacja gotowa."));
}

BenchControlWin::~BenchControlWin()
{
    MainWindow.removeEventFilter(this);
    for (int which : {BenchInstallation::kFirst, BenchInstallation::kSecond})
        Installation.K17(which).SetKeystrokeSink(nullptr);
}

void BenchControlWin::RefreshFromDevices()
{
    Devices->Refresh();
    Readers->Refresh();
    Firmware->Refresh();
    Faults->Refresh();
}

void BenchControlWin::closeEvent(QCloseEvent* event)
{
    // The main window's own close runs, so that the tool closes its links as it always does.
    if (MainWindow.isVisible())
        MainWindow.close();
    event->accept();
}

bool BenchControlWin::eventFilter(QObject* watched, QEvent* event)
{
    // Looked at once the main window has handled its close: a window that refused to close
    // keeps the bench open.
    if (watched == &MainWindow && event->type() == QEvent::Close)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!MainWindow.isVisible())
                    close();
            },
            Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void BenchControlWin::ShowStatus(const QString& text) { StatusLbl->setText(text); }

void BenchControlWin::TypeFromK17(const std::string& text)
{
    QWidget* active = QApplication::activeWindow();
    TypeKeystrokes(active == nullptr || active == this ? &MainWindow : active, text);
}
