#include "readers/ui/ReadersTab.h"

#include "ui/TabHost.h"
#include "readers/ReaderSettings.h"
#include "readers/ui/LinkGuard.h"
#include "session/ManagerSession.h"
#include "ui/Backdrop.h"
#include "ui/EventHook.h"
#include "ui/FormControls.h"
#include "ui/StandInCopies.h"
#include "ui/TabColours.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

using form::kComboHeight;
using form::kLabelHeight;
using form::MakeGroup;
using form::MakeLabel;
using form::MakeList;

constexpr const char* kNoManagerLabel = "Brak RaVUVE Managera";
constexpr const char* kSpeedLabel = "Prędkość OSDP Bus:";
constexpr const char* kSetSpeedLabel = "Ustaw Prędkość OSDP Bus:";
// Shown by the bus-speed list when its selection is cleared.
constexpr const char* kNoSpeedText = "  ---  ";

// The events box stands inside the list box, its rows level with the list's.
constexpr int kEventsLeft = 320;
constexpr int kEventsTop = 16;
constexpr int kEventsFirstRowTop = 48;

QWidget* MakePage(QTabWidget* pages)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("RdTabSheet"));
    pages->addTab(page, QStringLiteral("Czytniki"));
    return page;
}

void EnableAll(std::initializer_list<QWidget*> controls, bool enabled)
{
    for (QWidget* control : controls)
        control->setEnabled(enabled);
}

}  // namespace

ReadersTab::ReadersTab(QTabWidget* pages, OsdpManager& manager, ManagerSession& connection, TabHost& host,
                       Clock& clock, const std::function<void()>& standInPainted)
    : Manager(manager),
      ManagerConnection(connection),
      Host(host),
      Time(clock),
      RdTabSheet(MakePage(pages)),
      SelectedPanel(RdTabSheet, manager, connection, host, [this] { RefreshReadersTab(); })
{
    BuildHeader();
    BuildReaderList(standInPainted);
    QObject::connect(RdBaudCb, &QComboBox::activated, [this] { RdBaudCbChange(); });
}

void ReadersTab::BuildHeader()
{
    RdManagerLbl = MakeLabel(RdTabSheet, "RdManagerLbl", QString(), {640, 24, 281, 20}, Qt::AlignCenter);
    form::SetPointSize(RdManagerLbl, 12);
    RdBaudLbl = MakeLabel(RdTabSheet, "RdBaudLbl", QStringLiteral("Prędkość OSDP Bus:"), {616, 66, 225, kLabelHeight},
                          Qt::AlignRight | Qt::AlignVCenter);
    form::SetPointSize(RdBaudLbl, 10, true);
    RdBaudCb = MakeList(RdTabSheet, "RdBaudCb", {}, {848, 64, 73, kComboHeight});
    for (uint32_t speed : BusSpeeds)
        RdBaudCb->addItem(QString::number(speed));
    RdBaudCb->setCurrentIndex(-1);

    RdRdBox = MakeGroup(RdTabSheet, "RdRdBox", QStringLiteral(" Dane odczytane z karty "), {608, 104, 329, 57});
    RdUidLbl = MakeLabel(RdRdBox, "RdUidLbl", QStringLiteral("UID:"), {16, 26, 40, 20});
    form::SetPointSize(RdUidLbl, 10);
    RdUid = MakeLabel(RdRdBox, "RdUid", QString(), {64, 26, 249, 20});
    form::SetPointSize(RdUid, 10);
    // Every card repaints the number, over a backdrop rather than the box and the tab.
    (new Backdrop(RdRdBox))->Cover(*RdUid);
}

void ReadersTab::BuildReaderList(const std::function<void()>& standInPainted)
{
    RdListGrpBx = MakeGroup(RdTabSheet, "RdListGrpBx", QString(), {16, 12, 577, 909});

    QLabel* title = MakeLabel(RdListGrpBx, "TabRdrLbl", QStringLiteral("Czytniki"), {16, 16, 120, 20});
    form::SetPointSize(title, 10);
    QLabel* columns[] = {
        title,
        MakeLabel(RdListGrpBx, "TabTypeLbl", QStringLiteral("Typ"), {16, 44, 65, kLabelHeight}),
        MakeLabel(RdListGrpBx, "TabNrLbl", QStringLiteral("Nr"), {88, 44, 41, kLabelHeight}),
        MakeLabel(RdListGrpBx, "TabSoftLbl", QStringLiteral("Soft"), {136, 44, 28, kLabelHeight}),
        MakeLabel(RdListGrpBx, "TabBaudLbl", QStringLiteral("Baud"), {168, 44, 49, kLabelHeight}),
        MakeLabel(RdListGrpBx, "TabAddrLbl", QStringLiteral("Adr."), {232, 44, 29, kLabelHeight}),
        MakeLabel(RdListGrpBx, "TabShowLbl", QStringLiteral("Pokaż"), {268, 44, 40, kLabelHeight}),
    };

    GroupBox2 = MakeGroup(RdListGrpBx, "GroupBox2", QStringLiteral(" Zdarzenia "), {kEventsLeft, kEventsTop, 241, 881});
    GroupBox2->setEnabled(false);

    RowClicks = new EventHook(RdListGrpBx, [this](QObject* watched, QEvent* event) {
        if (event->type() != QEvent::MouseButtonRelease)
            return;
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* cell = qobject_cast<QWidget*>(watched);
        // A disabled cell takes no click, as its own event handling would drop it.
        if (cell != nullptr && cell->isEnabled() && mouse->button() == Qt::LeftButton &&
            cell->rect().contains(mouse->position().toPoint()))
            RdTabEditClick(watched);
    });
    // A flood of events repaints the changed cells over their backdrops, not the two group
    // boxes and the tab behind them.
    auto* listUnder = new Backdrop(RdListGrpBx);
    auto* eventsUnder = new Backdrop(GroupBox2);
    BuildRow(0);
    const ReaderRow& first = Rows[0];
    const std::vector<QWidget*> listCells{first.TypeEdit, first.NrEdit, first.SoftEdit, first.BaudEdit, first.AddrEdit};
    const std::vector<QWidget*> eventCells{first.PwrEdit, first.Tamp1Edit, first.Tamp2Edit,
                                           first.UidEdit, first.TelEdit,   first.PinEdit};
    std::vector<QPoint> below;
    for (int r = 0; r < kRowCount; ++r) {
        const QPoint offset(0, ReaderRow::Offset(r));
        for (const QWidget* cell : listCells)
            listUnder->Cover(cell->geometry().translated(offset));
        for (const QWidget* cell : eventCells)
            eventsUnder->Cover(cell->geometry().translated(offset));
        if (r > 0)
            below.push_back(offset);
    }
    if (standInPainted) {
        // The stand-ins are painted after the backdrops, which turn opaque on the event loop's
        // pass after their first painting: work scheduled from the stand-ins' painting comes
        // after that, and the rows' first painting repaints the backdrops' parts under them,
        // not the boxes behind.
        std::vector<QWidget*> listControls = listCells;
        listControls.push_back(first.ShowBtn);
        ListStandIn = new StandInCopies(RdListGrpBx, listControls, below, standInPainted);
        EventsStandIn = new StandInCopies(GroupBox2, eventCells, below, standInPainted);
    } else {
        BuildRows();
    }

    // The event column labels stand over GroupBox2 but belong to the list: the box stays
    // disabled (its cells take no input), while the labels follow the connection. Their two
    // lines share the room between the box's frame and title, which the style and the font
    // decide, and its first event row.
    const int upperTop = GroupBox2->contentsRect().top();
    const int lineHeight = (kEventsFirstRowTop - upperTop) / 2;
    const int lowerTop = upperTop + lineHeight;
    auto eventLabel = [this, lineHeight](const char* name, const QString& text, int left, int top, int width) {
        return MakeLabel(RdListGrpBx, name, text, QRect(left + kEventsLeft, top + kEventsTop, width, lineHeight),
                         Qt::AlignCenter);
    };
    QLabel* eventColumns[] = {
        eventLabel("TabPwrLbl", QStringLiteral("Zas"), 10, lowerTop, 29),
        eventLabel("TabTampLbl", QStringLiteral("Tamper"), 40, upperTop, 56),
        eventLabel("Tab1Lbl", QStringLiteral("1"), 48, lowerTop, 17),
        eventLabel("Tab2Lbl", QStringLiteral("2"), 72, lowerTop, 17),
        eventLabel("TabKartLbl", QStringLiteral("Karty"), 100, upperTop, 52),
        eventLabel("TabUidLbl", QStringLiteral("UID"), 99, lowerTop, 27),
        eventLabel("TabTelLbl", QStringLiteral("VuRe"), 127, lowerTop, 27),
        eventLabel("TabPinLbl", QStringLiteral("PIN"), 164, lowerTop, 57),
    };
    auto next = std::copy(std::begin(columns), std::end(columns), ColumnLabels.begin());
    std::copy(std::begin(eventColumns), std::end(eventColumns), next);
    for (QLabel* label : ColumnLabels)
        label->setEnabled(false);
}

void ReadersTab::BuildRow(int index)
{
    ReaderRow& row = Rows[static_cast<size_t>(index)];
    row = ReaderRow::Create(RdListGrpBx, GroupBox2, index, RowClicks, Look);
    QPushButton* button = row.ShowBtn;
    QObject::connect(button, &QPushButton::clicked, [this, button] { RdIdentifyBtnClick(button); });
    if (BaudColour)
        SetTextColour(row.BaudEdit, *BaudColour);
}

void ReadersTab::BuildRows()
{
    if (std::exchange(RowsBuilt, true))
        return;
    delete ListStandIn;
    ListStandIn = nullptr;
    delete EventsStandIn;
    EventsStandIn = nullptr;
    // Controls made in a box already shown are shown one by one; in one not shown yet, with it.
    const bool shown = RdListGrpBx->isVisible();
    for (int r = 1; r < kRowCount; ++r) {
        BuildRow(r);
        if (shown)
            Rows[static_cast<size_t>(r)].ShowRow();
    }
}

std::span<ReaderRow> ReadersTab::BuiltRows() { return {Rows.data(), RowsBuilt ? Rows.size() : 1}; }

void ReadersTab::RdTabSheetShow() { RefreshReadersHeader(); }

void ReadersTab::RefreshReadersTab()
{
    const HeaderState now{Manager.HasUsbHandle(), Manager.Ident.Aux * kBaudPerSpeedUnit};
    UpdateSelPanelState();
    if (HeaderDrawn != now)
        RefreshReadersHeader();
}

void ReadersTab::RefreshReadersHeader()
{
    const bool connected = Manager.HasUsbHandle();
    const uint32_t speed = Manager.Ident.Aux * kBaudPerSpeedUnit;
    // Whoever draws the header (a refresh, the tab being shown, the window being built), the
    // next refresh compares with what was drawn: a state that came back must be drawn again.
    HeaderDrawn = HeaderState{connected, speed};
    ResetReaderRows();

    if (connected) {
        RdManagerLbl->setText(QStringLiteral("%1 Nr: %2, Soft: %3")
                                  .arg(QString::fromUtf8(ManagerSession::kDeviceLabel))
                                  .arg(Manager.Ident.Nr)
                                  .arg(Manager.Ident.Soft));
        SetTextColour(RdManagerLbl, tabcolour::WindowText());
    } else {
        RdManagerLbl->setText(QString::fromUtf8(kNoManagerLabel));
        SetTextColour(RdManagerLbl, tabcolour::Red);
    }

    const bool speedMissing = connected && speed == 0;
    const QColor baudColour = speedMissing ? tabcolour::Red : tabcolour::WindowText();
    RdBaudLbl->setText(QString::fromUtf8(speedMissing ? kSetSpeedLabel : kSpeedLabel));
    SetTextColour(RdBaudLbl, baudColour);
    BaudColour = baudColour;
    for (ReaderRow& row : BuiltRows())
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
    // At once, and only what changed: the rest of the window is on screen as it is.
    form::PaintChangesNow(RdTabSheet);
}

void ReadersTab::ResetReaderRows()
{
    const bool connected = Manager.HasUsbHandle();
    for (QLabel* label : ColumnLabels)
        label->setEnabled(connected);
    if (connected)
        return;
    Manager.ClearReaders();
    // Rows are filled from row 0 upward, so the first row never filled ends the blanking; the
    // rows not built yet were never filled.
    for (ReaderRow& row : BuiltRows()) {
        if (!row.RowFilled)
            break;
        row.BlankRow();
    }
}

void ReadersTab::UpdateSelPanelState()
{
    const bool connected = Manager.HasUsbHandle();
    const int selected = SelectedPanel.RdSelIdx();
    const PanelState now{selected, connected && Manager.AnyOnline()};
    const bool selectionValid = connected && selected >= 0 && selected < kRowCount;
    const bool g35Selected = selectionValid && IsG35(Manager.Readers()[static_cast<size_t>(selected)].Ident.Type);
    if (PanelDrawn == now)
        return;
    if (PanelDrawn && PanelDrawn->SelIdx >= 0 && !selectionValid)
        SelectedPanel.ClearReaderTexts();
    PanelDrawn = now;
    EnableAll({RdRdBox, RdUidLbl}, now.AnyOnline);
    SelectedPanel.EnableControls(now.AnyOnline, selectionValid, g35Selected);
    SelectedPanel.TakeFocus();
}

void ReadersTab::ExpireRowCards(int count)
{
    BuildRows();
    EventPaintedInTick = false;
    for (int i = 0; i < std::min(count, kRowCount); ++i)
        Rows[static_cast<size_t>(i)].ExpireRowCards(Time);
}

void ReadersTab::HandleReaderEvent(int index, const ReaderEvent& event)
{
    BuildRows();
    if (index < 0 || index >= Manager.ReaderCount() || index >= kRowCount)
        return;
    if (event.CarriesNumber()) {
        FormatCardUid(event.Number.data(), event.Number.size());
        RdUid->setText(QString::fromLatin1(CardUidText.data(), static_cast<qsizetype>(CardUidText.size())));
    } else if (event.Code <= kEventPhoneId) {
        RdUid->clear();
    }
    if (event.Code == kEventListChanged) {
        Host.RefreshActiveTab();
        return;
    }
    const auto row = static_cast<size_t>(index);
    Rows[row].ShowRowEvent(event, Manager.Readers()[row], Time);
    // The operator waits for the number of the card just presented: the tick's first event and
    // its row's marks are painted now, not once the rest of the tick (the events behind it, the
    // list read, the K17 step) has run. The events behind it in a flood are painted together,
    // on the event loop's next pass once the tick has ended: one painting of the changed cells
    // rather than one painting of the tab per event.
    if (!EventPaintedInTick) {
        EventPaintedInTick = true;
        form::PaintChangesNow(RdTabSheet);
    }
}

void ReadersTab::FormatCardUid(const uint8_t* bytes, size_t count)
{
    CardUidText.clear();
    char digits[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        CardUidText += digits;
    }
}

void ReadersTab::RedrawChangedRows(uint32_t mask)
{
    BuildRows();
    if (mask == 0)
        return;
    for (int i = 0; mask != 0 && i < kRowCount; ++i, mask >>= 1) {
        if ((mask & 1) == 0)
            continue;
        const ReaderEntry& entry = Manager.Readers()[static_cast<size_t>(i)];
        const bool listed = i < Manager.ReaderCount();
        // The entry at the selected row may now be another reader: the selection goes with the
        // reader it named, as with one that went offline.
        if (i == SelectedPanel.RdSelIdx() && !(listed && entry.Online && SelectedPanel.SelectionNamesListedReader()))
            DropSelection();
        ReaderRow& row = Rows[static_cast<size_t>(i)];
        if (!listed) {
            // The reader left the list: its entry is no reader to show, and the row's marks
            // would never expire (expiry runs below the reader count only).
            row.BlankRow();
            continue;
        }
        row.FillRow(entry, i == SelectedPanel.RdSelIdx());
        row.EnableRow(entry.Online);
    }
}

void ReadersTab::DropStaleSelection()
{
    // A selection kept through a reconnection may name a row the list no longer reaches.
    if (SelectedPanel.RdSelIdx() >= 0 && !SelectedPanel.SelectionNamesListedReader())
        DropSelection();
}

void ReadersTab::ShowSelectedPower()
{
    const int selected = SelectedPanel.RdSelIdx();
    if (selected >= 0 && selected < kRowCount)
        SelectedPanel.ShowSelectedPower(Manager.Readers()[static_cast<size_t>(selected)]);
}

void ReadersTab::DropSelection()
{
    SelectedPanel.ClearSelection();
    Host.RefreshActiveTab();
}

void ReadersTab::AbandonSelection()
{
    BuildRows();
    const int selected = SelectedPanel.RdSelIdx();
    if (selected >= 0 && selected < kRowCount)
        Rows[static_cast<size_t>(selected)].SetRowCellColour(tabcolour::WindowBackground());
    SelectedPanel.ClearTexts();
    DropSelection();
}

void ReadersTab::RdBaudCbChange()
{
    // The operator's pick, before the poll step of EnsureManager can redraw the list.
    const int item = RdBaudCb->currentIndex();
    const HeldPoll held(Host);
    if (Host.EnsureManager() && item >= 0 && item < static_cast<int>(BusSpeeds.size())) {
        WithLinkGuard(ManagerConnection, Host, [this, item] {
            Manager.SetBusSpeed(BusSpeeds[static_cast<size_t>(item)]);
            Manager.Identify();
        });
    }
    RefreshReadersTab();
}

void ReadersTab::RdTabEditClick(QObject* sender)
{
    BuildRows();
    const auto owner = std::find_if(Rows.begin(), Rows.end(), [sender](const ReaderRow& row) { return row.RowOwnsControl(sender); });
    if (owner == Rows.end())
        return;
    const int r = static_cast<int>(owner - Rows.begin());
    const HeldPoll held(Host);
    if (Host.EnsureManager())
        WithLinkGuard(ManagerConnection, Host, [this, r] { SelectReader(r); });
}

void ReadersTab::RdIdentifyBtnClick(QObject* sender)
{
    BuildRows();
    // The first poll step runs before the poll is held off, with the timer still running.
    if (!Host.EnsureManager())
        return;
    const auto owner = std::find_if(Rows.begin(), Rows.end(), [sender](const ReaderRow& row) { return row.ShowBtn == sender; });
    if (owner == Rows.end())
        return;
    const int r = static_cast<int>(owner - Rows.begin());
    const HeldPoll held(Host);
    // The poll steps may have found the reader gone from the list: there is nothing to show.
    if (Host.EnsureManager() && r < Manager.ReaderCount()) {
        WithLinkGuard(ManagerConnection, Host, [this, r] {
            Manager.ShowReader(r);
            SelectReader(r);
        });
    }
}

void ReadersTab::SelectReader(int row)
{
    BuildRows();
    // Only a listed reader can be selected: the list may have changed since the click.
    if (row < 0 || row >= Manager.ReaderCount() || row >= kRowCount)
        return;
    const int previous = SelectedPanel.RdSelIdx();
    if (previous >= 0 && previous < kRowCount)
        Rows[static_cast<size_t>(previous)].SetRowCellColour(tabcolour::WindowBackground());
    Rows[static_cast<size_t>(row)].SetRowCellColour(tabcolour::Lime);
    const ReaderEntry& entry = Manager.Readers()[static_cast<size_t>(row)];
    SelectedPanel.Select(row, entry.Key());

    if (IsG35(entry.Ident.Type)) {
        G35Cfg settings{};
        std::array<uint8_t, DevIdent::kSize> reader1{};
        std::array<uint8_t, DevIdent::kSize> reader2{};
        bool haveSettings = false;
        bool haveReader1 = false;
        bool haveReader2 = false;
        try {
            haveSettings = Manager.ReadReaderPage(row, kG35SettingsPage, settings);
            haveReader1 = Manager.ReadReaderPage(row, kG35Reader1Page, reader1);
            haveReader2 = Manager.ReadReaderPage(row, kG35Reader2Page, reader2);
        } catch (const WUsbErr&) {
            // The panel must not go on showing the reader selected before, nor offer writes
            // to a module none of whose settings were read.
            AbandonSelection();
            throw;
        }
        // A page answered with a status byte holds no data: the lists keep what they show,
        // an attached reader shows the placeholder of an unknown device.
        if (haveSettings)
            SelectedPanel.ShowG35Settings(settings);
        SelectedPanel.ShowG35Readers(haveReader1 ? DevIdent::FromBytes(reader1.data()) : DevIdent{},
                                     haveReader2 ? DevIdent::FromBytes(reader2.data()) : DevIdent{});
    } else {
        SelectedPanel.ClearG35Readers();
    }
    SelectedPanel.FillSelPanel(entry);
}
