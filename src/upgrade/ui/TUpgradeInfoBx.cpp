#include "upgrade/ui/TUpgradeInfoBx.h"

#include "diag/MsgDlgs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QStringList>

#include <algorithm>

namespace {

constexpr int kClientWidth = 410;
constexpr int kClientHeight = 182;
constexpr int kFontPixels = 13;
constexpr int kDeviceFontPixels = 16;
constexpr int kProgressMax = 100;
constexpr int kShiftUpPixels = 110;

const QRect kDeviceLabelRect(32, 24, 345, 20);
const QRect kLabel1Rect(32, 64, 345, 16);
const QRect kNewSoftLabelRect(128, 96, 121, 16);
const QRect kNewSoftRect(256, 96, 7, 16);
const QRect kProgressRect(32, 136, 345, 17);

constexpr const char* kCaption = "Upgrade";
constexpr const char* kLabel1Text = "Wgrywanie aktualnej wersj oprogramowania urządzenia.";
constexpr const char* kNewSoftLabelText = "Numer nowej wersji:";
constexpr const char* kUpgradeFailedText = "Błąd podczas wykonywania upgrade.";

// The texts are sized for the design's fonts (the line under the device label has 345 pixels
// for its 53 characters). Where those are missing, a sans serif of about their widths stands
// in rather than the system's wider default, which would cut the texts off at both ends.
QFont DesignFont(QStringList families, int pixels)
{
    families << QStringLiteral("Arial") << QStringLiteral("Liberation Sans") << QStringLiteral("Arimo")
             << QStringLiteral("Nimbus Sans") << QStringLiteral("Helvetica");
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixels);
    return font;
}

// No message loop runs during an upgrade, yet a window is painted only after the window system
// has reported it exposed, by an event; a repaint before that paints nothing, and the dialog
// would stay blank to the end. So the window system's pending events are handled here, all but
// what the user sends: input and requests to close a window wait until the upgrade is over.
// The poll timer may fire in here (an upgrade offered by a poll step that an operator action
// runs); the window skips every tick that comes while device work runs.
void HandleWindowSystemEvents() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

}  // namespace

TUpgradeInfoBx::TUpgradeInfoBx(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("UpgradeInfoBx");
    setWindowTitle(QString::fromUtf8(kCaption));
    setFixedSize(kClientWidth, kClientHeight);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setFont(DesignFont({QStringLiteral("Tahoma")}, kFontPixels));

    // Its design-time text is never shown: every upgrade sets it first.
    UpgrDevLbl = AddLabel("UpgrDevLbl", kDeviceLabelRect, QString());
    UpgrDevLbl->setFont(
        DesignFont({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif")}, kDeviceFontPixels));
    Label1 = AddLabel("Label1", kLabel1Rect, QString::fromUtf8(kLabel1Text));
    UpgrNewSoftLbl = AddLabel("UpgrNewSoftLbl", kNewSoftLabelRect, QString::fromUtf8(kNewSoftLabelText));
    UpgrNewSoft = AddLabel("UpgrNewSoft", kNewSoftRect, QString());

    UpgrProgrBar = new QProgressBar(this);
    UpgrProgrBar->setObjectName("UpgrProgrBar");
    UpgrProgrBar->setGeometry(kProgressRect);
    UpgrProgrBar->setRange(0, kProgressMax);
    UpgrProgrBar->setValue(0);
    UpgrProgrBar->setTextVisible(false);
}

QLabel* TUpgradeInfoBx::AddLabel(const char* name, const QRect& geometry, const QString& text)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(QString::fromUtf8(name));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

void TUpgradeInfoBx::ShowUpgrade(const std::string& deviceLabel, const std::string& newVersion)
{
    UpgrDevLbl->setText(QString::fromStdString(deviceLabel));
    const QString version = QString::fromStdString(newVersion);
    UpgrNewSoft->setText(version);
    // The version label sizes itself to its text from its left edge, so that a longer number
    // is not cut off.
    UpgrNewSoft->resize(std::max(kNewSoftRect.width(), UpgrNewSoft->fontMetrics().horizontalAdvance(version)),
                        kNewSoftRect.height());
    UpgrProgrBar->setRange(0, kProgressMax);
    UpgrProgrBar->setValue(0);
    // Qt centres a dialog over its parent when it is shown, as long as it has not been moved;
    // after the one shift it stays where it is.
    show();
    ShiftUpOnce();
}

void TUpgradeInfoBx::ShiftUpOnce()
{
    if (UpgradeBoxShifted)
        return;
    move(x(), y() - kShiftUpPixels);
    UpgradeBoxShifted = true;
}

// QProgressBar repaints at once by itself whenever the change is visible; a dialog the window
// system exposes only now is painted in full.
void TUpgradeInfoBx::SetProgress(int position)
{
    UpgrProgrBar->setValue(position);
    HandleWindowSystemEvents();
}

void TUpgradeInfoBx::Repaint()
{
    HandleWindowSystemEvents();
    repaint();
}

void TUpgradeInfoBx::CloseView() { hide(); }

void TUpgradeInfoBx::UpgradeFailed(const UpgradeOutcome&) { ErrorBox(kUpgradeFailedText); }
