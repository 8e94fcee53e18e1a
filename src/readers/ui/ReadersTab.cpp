// The readers tab: which tab to redraw, the header, the row reset and the selected-reader
// panel's enabled state.
#include "app/TMainWin.h"

#include "readers/ui/TabColours.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <initializer_list>

namespace {

constexpr const char* kNoManagerLabel = "Brak RaVUVE Managera";
constexpr const char* kSpeedLabel = "Prędkość OSDP Bus:";
constexpr const char* kSetSpeedLabel = "Ustaw Prędkość OSDP Bus:";
// Shown by the bus-speed list when its selection is cleared.
constexpr const char* kNoSpeedText = "  ---  ";

void EnableAll(std::initializer_list<QWidget*> controls, bool enabled)
{
    for (QWidget* control : controls)
        control->setEnabled(enabled);
}

}  // namespace

void TMainWin::RefreshActiveTab()
{
    if (AllSheetPgCtrl->currentWidget() == RdTabSheet)
        RefreshReadersTab();
    else
        RefreshK17TabIfChanged();
}

void TMainWin::RefreshReadersTab()
{
    // Bus speeds are multiples of 100 baud, so one number holds both facts.
    const int32_t key = (Manager.HasUsbHandle() ? 1 : 0) + static_cast<int32_t>(Manager.Ident.Aux * kBaudPerSpeedUnit);
    UpdateSelPanelState();
    if (key != ReadersTabLastKey) {
        ReadersTabLastKey = key;
        RefreshReadersHeader();
    }
}

void TMainWin::RefreshReadersHeader()
{
    const bool connected = Manager.HasUsbHandle();
    const uint32_t speed = Manager.Ident.Aux * kBaudPerSpeedUnit;
    ResetReaderRows();

    if (connected) {
        RdManagerLbl->setText(
            QStringLiteral("RaVUVE Manager Nr: %1, Soft: %2").arg(Manager.Ident.Nr).arg(Manager.Ident.Soft));
        SetTextColour(RdManagerLbl, tabcolour::WindowText());
    } else {
        RdManagerLbl->setText(QString::fromUtf8(kNoManagerLabel));
        SetTextColour(RdManagerLbl, tabcolour::Red);
    }

    const bool speedMissing = connected && speed == 0;
    const QColor baudColour = speedMissing ? tabcolour::Red : tabcolour::WindowText();
    RdBaudLbl->setText(QString::fromUtf8(speedMissing ? kSetSpeedLabel : kSpeedLabel));
    SetTextColour(RdBaudLbl, baudColour);
    for (ReaderRow& row : Rows)
        SetTextColour(row.BaudEdit, baudColour);

    if (connected && speed != 0) {
        if (RdBaudCb->currentIndex() < 0) {
            const auto match = std::find(BusSpeeds.begin(), BusSpeeds.end(), speed);
            if (match != BusSpeeds.end())
                RdBaudCb->setCurrentIndex(static_cast<int>(match - BusSpeeds.begin()));
        }
    } else if (RdBaudCb->currentIndex() >= 0) {
        RdBaudCb->setCurrentIndex(-1);
        RdBaudCb->setPlaceholderText(QString::fromUtf8(kNoSpeedText));
    }
    RdBaudLbl->setEnabled(connected);
    RdBaudCb->setEnabled(connected);
    repaint();
}

void TMainWin::ResetReaderRows()
{
    const bool connected = Manager.HasUsbHandle();
    EnableAll({TabRdrLbl, TabTypeLbl, TabNrLbl, TabSoftLbl, TabBaudLbl, TabAddrLbl, TabShowLbl, TabPwrLbl, TabTampLbl,
               Tab1Lbl, Tab2Lbl, TabKartLbl, TabUidLbl, TabTelLbl, TabPinLbl},
              connected);
    if (connected)
        return;
    Manager.ClearReaders();
    // Rows are filled from row 0 upward, so the first row never filled ends the blanking.
    for (ReaderRow& row : Rows) {
        if (!row.RowFilled)
            break;
        BlankRow(row);
    }
}

void TMainWin::BlankRow(ReaderRow& row)
{
    row.ClearRow();
    row.EnableRow(false);
    row.ClearRowCards();
    row.ClearRowStatus();
}

void TMainWin::UpdateSelPanelState()
{
    const bool connected = Manager.HasUsbHandle();
    const bool anyOnline = connected && Manager.AnyOnline;
    const bool selectionValid = connected && RdSelIdx >= 0 && RdSelIdx < kRowCount;
    const bool g35Selected = selectionValid && IsG35(Manager.Readers[static_cast<size_t>(RdSelIdx)].Ident.Type);

    if (RdSelIdx == SelPanelLastIdx && anyOnline == SelPanelLastAnyOnline)
        return;
    if (SelPanelLastIdx >= 0 && !selectionValid) {
        RdRdLbl->clear();
        for (QLineEdit* edit : {RdUEdit, RdUppEdit, RdMaxUppEdit, RdAddrEdit})
            edit->clear();
    }
    SelPanelLastAnyOnline = anyOnline;
    SelPanelLastIdx = RdSelIdx;

    EnableAll({RdCfg0PinChkBx, RdCfg0StarChkBx, RdCfg0TrVuReChkBx, RdRdBox, RdUidLbl, Cfg0WrAllBtn}, anyOnline);
    EnableAll({RdRdLbl, RdULbl, RdUEdit, RdUVLbl, RdUppLbl, RdUppEdit, RdUppmVLbl, RdMaxUppLbl, RdMaxUppEdit,
               RdMaxUppmVLbl, RdAddrLbl, RdAddrEdit, WrAddrBtn, Cfg0WrBtn},
              selectionValid);
    EnableAll({RdCfg1Rd1TxtLbl, RdCfg1Rd2TxtLbl, RdCfg1Rd1RegLbl, RdCfg1Rd2RegLbl, RdCfg1Rd1Lbl, RdCfg1Rd2Lbl,
               RdCfg1Rd1IoCb, RdCfg1Rd2IoCb, RdCfg1TimLbl, RdCfg1TimCb, Cfg1WrBtn},
              g35Selected);

    if (WrAddrBtn->isEnabled())
        WrAddrBtn->setFocus();
    else if (Cfg0WrAllBtn->isEnabled())
        Cfg0WrAllBtn->setFocus();
}
