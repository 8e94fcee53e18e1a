#include "ScreenshotTour.h"

#include "BenchSession.h"
#include "DevicesPanel.h"
#include "ReadersPanel.h"
#include "sim/VirtualClock.h"
#include "upgrade/EmbeddedFirmware.h"
#include "upgrade/FirmwareCatalogue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace {

constexpr int kReadersTab = 0;
constexpr int kK17Tab = 1;
// The K17 step runs on every third tick.
constexpr int kK17StepTicks = 3;
constexpr int kControlHeight = 900;
// Items of the K17's character lists.
constexpr int kHashItem = 8;
constexpr int kSelectedRow = 1;

const char* const kControlShots[] = {"bench-devices.png", "bench-osdp-bus.png", "bench-firmware.png", "bench-faults.png"};

void Tick(TMainWin& win, int count)
{
    for (int i = 0; i < count; ++i)
        win.OsdpTimerTimer();
}

// A left click, as the mouse delivers it.
void Click(QWidget* widget)
{
    const QPointF centre = QRectF(widget->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, widget->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, widget->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

bool Save(QWidget& widget, const QDir& directory, const char* name)
{
    QCoreApplication::processEvents();
    return widget.grab().save(directory.filePath(QString::fromLatin1(name)), "PNG");
}

}  // namespace

bool TakeScreenshots(const QString& directory)
{
    const QDir target(directory);
    if (!target.exists() && !QDir().mkpath(directory))
        return false;
    VirtualClock clock;
    FirmwareCatalogue catalogue(EmbeddedFirmwareImages());
    BenchSession session(clock, catalogue);
    TMainWin& win = session.MainWin;
    BenchControlWin& control = session.Control;
    // The tour sets the pace: the windows' own timers stay unconnected.
    win.findChild<QTimer*>(QStringLiteral("OsdpTimer"))->disconnect(&win);
    control.RefreshTimer->disconnect(&control);
    session.Show();
    // The pictures show both windows whole, whatever screen the session was placed on: the main
    // window at its design size, the control window as wide as its panels.
    win.resize(win.maximumSize());
    control.resize(control.sizeHint().width(), kControlHeight);
    Tick(win, kK17StepTicks);

    // A card at the first reader, a PIN at the G35 module, a tamper input at the third reader.
    ReadersPanel& readers = *control.Readers;
    readers.SelectReader(0);
    readers.ReaderCardBtn->click();
    readers.SelectReader(5);
    readers.ReaderPinBtn->click();
    readers.SelectReader(2);
    readers.ReaderTamp1Chk->setChecked(true);
    Tick(win, 1);
    Click(win.findChild<QWidget*>(QStringLiteral("TypeEdit%1").arg(kSelectedRow, 2, 10, QLatin1Char('0'))));
    Tick(win, 1);
    bool saved = Save(win, target, "readers-tab.png");

    auto* pages = win.findChild<QTabWidget*>(QStringLiteral("AllSheetPgCtrl"));
    pages->setCurrentIndex(kK17Tab);
    Tick(win, kK17StepTicks);
    win.findChild<QComboBox*>(QStringLiteral("K17CardChrCb"))->setCurrentIndex(kHashItem);
    win.findChild<QPushButton*>(QStringLiteral("K17WrCfgBtn"))->click();
    control.Devices->K17CardBtn->click();
    control.Devices->K17CardBtn->click();
    saved = Save(win, target, "k17-tab.png") && saved;
    pages->setCurrentIndex(kReadersTab);

    // The firmware and faults tabs show a reader the program carries an image for.
    readers.SelectReader(0);
    control.RefreshFromDevices();
    for (int tab = 0; tab < control.Tabs->count(); ++tab) {
        control.Tabs->setCurrentIndex(tab);
        saved = Save(control, target, kControlShots[tab]) && saved;
    }
    return saved;
}
