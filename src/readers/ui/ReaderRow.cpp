#include "readers/ui/ReaderRow.h"

#include "clock/Clock.h"
#include "readers/ReaderSettings.h"
#include "ui/FormControls.h"
#include "ui/TabColours.h"

#include <QLineEdit>
#include <QPushButton>

#include <initializer_list>
#include <utility>

namespace {

// The card and phone mark: a check mark, the picture of the symbol font's character 0xFC.
const QString kReadMark = QString(QChar(0x2714));

// The list rows come in eight blocks of four with an extra gap between blocks; the event
// rows stand level with them inside their group box.
constexpr int kRowStep = 24;
constexpr int kRowsPerBlock = 4;
constexpr int kBlockGap = 8;
constexpr int kListFirstRowTop = 64;
// The events box starts 16 pixels down inside the list box, so 48 here meets 64 in the list.
// ReadersTab.cpp has its own constant of this name for placing the column labels; change the three
// together.
constexpr int kEventsFirstRowTop = 48;
constexpr int kShowButtonSize = 21;

int RowTop(int firstTop, int row) { return firstTop + ReaderRow::Offset(row); }

// A cell of the reader list: read-only, without tab stop, in the list's look. An offline
// reader's cells and the event cells in their disabled group box are disabled.
QLineEdit* MakeCell(QWidget* parent, const QString& name, const QRect& geometry, Qt::Alignment alignment,
                    ReaderRow::CellLook& look)
{
    auto* cell = new QLineEdit(parent);
    cell->setObjectName(name);
    cell->setGeometry(geometry);
    cell->setReadOnly(true);
    cell->setFocusPolicy(Qt::ClickFocus);
    cell->setAlignment(alignment);
    look.Apply(cell);
    return cell;
}

}  // namespace

void ReaderRow::CellLook::Apply(QLineEdit* cell)
{
    if (!Palette) {
        QPalette palette = cell->palette();
        palette.setColor(QPalette::Disabled, QPalette::Text, palette.color(QPalette::Active, QPalette::Text));
        cell->setPalette(palette);
        SetBackground(cell, tabcolour::WindowBackground());
        Palette = cell->palette();
        return;
    }
    cell->setPalette(*Palette);
}

void ReaderRow::CellLook::SetBold(QLineEdit* cell)
{
    if (!Bold) {
        ::SetBold(cell, true);
        Bold = cell->font();
        return;
    }
    cell->setFont(*Bold);
}

int ReaderRow::Offset(int index) { return kRowStep * index + kBlockGap * (index / kRowsPerBlock); }

ReaderRow ReaderRow::Create(QWidget* list, QWidget* events, int index, QObject* clicks, CellLook& look)
{
    using form::kEditHeight;
    using form::RowName;
    const int top = RowTop(kListFirstRowTop, index);
    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    ReaderRow row;
    row.TypeEdit = MakeCell(list, RowName("TypeEdit", index), {16, top, 65, kEditHeight}, left, look);
    row.NrEdit = MakeCell(list, RowName("NrEdit", index), {88, top, 41, kEditHeight}, right, look);
    row.SoftEdit = MakeCell(list, RowName("SoftEdit", index), {136, top, 25, kEditHeight}, right, look);
    row.BaudEdit = MakeCell(list, RowName("BaudEdit", index), {168, top, 49, kEditHeight}, right, look);
    row.AddrEdit = MakeCell(list, RowName("AddrEdit", index), {232, top, 29, kEditHeight}, right, look);
    look.SetBold(row.AddrEdit);
    form::MakeDigitsOnly(row.AddrEdit);
    for (QLineEdit* cell : {row.TypeEdit, row.NrEdit, row.SoftEdit, row.BaudEdit, row.AddrEdit}) {
        cell->setEnabled(false);
        cell->installEventFilter(clicks);
    }
    row.ShowBtn = new QPushButton(QStringLiteral("?"), list);
    row.ShowBtn->setObjectName(RowName("ShowBtn", index));
    row.ShowBtn->setGeometry(280, top, kShowButtonSize, kShowButtonSize);
    row.ShowBtn->setFocusPolicy(Qt::ClickFocus);
    SetBold(row.ShowBtn, true);
    row.ShowBtn->setEnabled(false);

    const int eventTop = RowTop(kEventsFirstRowTop, index);
    auto mark = [&](const char* stem, int at) {
        QLineEdit* cell = MakeCell(events, RowName(stem, index), {at, eventTop, 17, kEditHeight}, Qt::AlignCenter, look);
        look.SetBold(cell);
        return cell;
    };
    row.PwrEdit = mark("PwrEdit", 16);
    row.Tamp1Edit = mark("Tamp1Edit", 48);
    row.Tamp2Edit = mark("Tamp2Edit", 72);
    row.UidEdit = mark("UidEdit", 104);
    row.TelEdit = mark("TelEdit", 132);
    row.PinEdit = MakeCell(events, RowName("PinEdit", index), {164, eventTop, 57, kEditHeight}, left, look);
    return row;
}

void ReaderRow::ShowRow()
{
    for (QWidget* control : std::initializer_list<QWidget*>{TypeEdit, NrEdit, SoftEdit, BaudEdit, AddrEdit, ShowBtn,
                                                             PwrEdit, Tamp1Edit, Tamp2Edit, UidEdit, TelEdit, PinEdit})
        control->show();
}

void ReaderRow::FillRow(const ReaderEntry& entry, bool selected)
{
    const uint32_t address = entry.Address();
    TypeEdit->setText(QString::fromUtf8(ShortName(entry.Ident)));
    NrEdit->setText(QString::number(entry.Ident.Nr));
    SoftEdit->setText(QString::number(entry.Ident.Soft));
    // The entry holds units of 100 baud, so 96 is shown as 9600. The cast makes the product 64
    // bits wide, so it cannot wrap at 32.
    BaudEdit->setText(QString::number(static_cast<uint64_t>(entry.BusSpeed) * kBaudPerSpeedUnit));
    AddrEdit->setText(QString::number(address));
    // Address 0 means none has been given: it stands out as a red 0 while the rest of the row
    // loses its bold.
    SetTextColour(AddrEdit, address != 0 ? tabcolour::WindowText() : tabcolour::Red);
    RowFilled = true;
    SetRowBold(address != 0);
    // Offline wins over selected: a selected reader that is offline is yellow, not lime.
    if (entry.Online)
        SetRowCellColour(selected ? tabcolour::Lime : tabcolour::WindowBackground());
    else
        SetRowCellColour(tabcolour::Yellow);
    // A reader back online loses its yellow but keeps the colours of a status event.
    if (!entry.Online)
        SetRowStatusColour(tabcolour::Yellow);
    else if (Background(PwrEdit) == tabcolour::Yellow)
        SetRowStatusColour(tabcolour::WindowBackground());
}

void ReaderRow::EnableRow(bool enabled)
{
    // The list type is spelled out because the line edits and the button have different pointer
    // types, from which none could be deduced.
    for (QWidget* cell : std::initializer_list<QWidget*>{TypeEdit, NrEdit, SoftEdit, BaudEdit, AddrEdit, ShowBtn})
        cell->setEnabled(enabled);
}

void ReaderRow::SetRowCellColour(const QColor& colour)
{
    // One cell can speak for all five because they are only ever coloured together. Colouring one
    // of them elsewhere would make this test skip needed repaints.
    if (Background(TypeEdit) == colour)
        return;
    for (QLineEdit* cell : {TypeEdit, NrEdit, SoftEdit, BaudEdit, AddrEdit})
        SetBackground(cell, colour);
}

void ReaderRow::SetRowStatusColour(const QColor& colour)
{
    // ShowRowStatus colours these three cells separately, but gives PwrEdit only red or lime. The
    // test therefore holds for yellow and the window colour, the two used here; with red or lime
    // it could leave differing tamper cells unpainted.
    if (Background(PwrEdit) == colour)
        return;
    for (QLineEdit* cell : {PwrEdit, Tamp1Edit, Tamp2Edit})
        SetBackground(cell, colour);
}

void ReaderRow::SetRowBold(bool bold)
{
    if (TypeEdit->font().bold() == bold)
        return;
    // AddrEdit is left out, as Create makes it bold for good.
    for (QLineEdit* cell : {TypeEdit, NrEdit, SoftEdit, BaudEdit})
        SetBold(cell, bold);
}

void ReaderRow::ClearRow()
{
    for (QLineEdit* cell : {TypeEdit, NrEdit, SoftEdit, BaudEdit, AddrEdit})
        cell->clear();
    // Font weight is not reset here; the next FillRow sets it.
    SetRowCellColour(tabcolour::WindowBackground());
}

void ReaderRow::BlankRow()
{
    ClearRow();
    EnableRow(false);
    ClearRowCards();
    ClearRowStatus();
}

void ReaderRow::ShowRowEvent(const ReaderEvent& event, const ReaderEntry& entry, Clock& clock)
{
    switch (event.Code) {
    case kEventCard:
        ShowCardMarks(true, false);
        break;
    case kEventPhoneId:
        ShowCardMarks(false, true);
        break;
    case kEventPin:
        PinEdit->setText(QString::fromStdString(event.PinUtf8));
        break;
    case kEventStatus:
        ShowRowStatus(event, entry);
        break;
    default:
        break;
    }
    if (event.RestartsClearTime())
        EventClearAt = clock.CalendarSeconds() + kEventShowSeconds;
}

void ReaderRow::ShowRowStatus(const ReaderEvent& event, const ReaderEntry& entry)
{
    // An input the reader does not have stays in the window colour, whatever the event says about
    // it.
    auto inputColour = [](bool present, bool active) {
        if (!present)
            return tabcolour::WindowBackground();
        return active ? tabcolour::Red : tabcolour::Lime;
    };
    SetBackground(PwrEdit, event.PowerFault() ? tabcolour::Red : tabcolour::Lime);
    SetBackground(Tamp1Edit, inputColour(entry.HasTamperInput1(), event.Tamper1Active()));
    SetBackground(Tamp2Edit, inputColour(entry.HasTamperInput2(), event.Tamper2Active()));
}

void ReaderRow::ClearRowStatus()
{
    for (QLineEdit* cell : {PwrEdit, Tamp1Edit, Tamp2Edit})
        SetBackground(cell, tabcolour::WindowBackground());
}

void ReaderRow::ClearRowCards() { ShowCardMarks(false, false); }

void ReaderRow::ShowCardMarks(bool card, bool phone)
{
    // A flood repeats the same marks: a cell already showing its state is left alone, so that
    // it is neither laid out nor painted again.
    auto show = [](QLineEdit* cell, bool marked) {
        const QColor colour = marked ? tabcolour::Lime : tabcolour::WindowBackground();
        if (Background(cell) != colour)
            SetBackground(cell, colour);
        if (marked && cell->text() != kReadMark)
            cell->setText(kReadMark);
        else if (!marked && !cell->text().isEmpty())
            cell->clear();
    };
    show(UidEdit, card);
    show(TelEdit, phone);
    if (!PinEdit->text().isEmpty())
        PinEdit->clear();
    EventClearAt = 0;
}

void ReaderRow::ExpireRowCards(Clock& clock)
{
    // The comparison is strict: an event at second 1000 sets 1005, and the marks go at the first
    // call from 1006 on.
    if (EventClearAt != 0 && clock.CalendarSeconds() > EventClearAt)
        ClearRowCards();
}

bool ReaderRow::RowOwnsControl(const QObject* control) const
{
    // Compares addresses only, so the tab can search its rows for the one a clicked cell belongs
    // to.
    return control == TypeEdit || control == NrEdit || control == SoftEdit || control == BaudEdit ||
           control == AddrEdit;
}
