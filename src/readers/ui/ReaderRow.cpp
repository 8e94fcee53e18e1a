#include "readers/ui/ReaderRow.h"

#include "platform/Clock.h"
#include "readers/ui/Cp1250.h"
#include "readers/ui/ReaderSettings.h"
#include "readers/ui/TabColours.h"

#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <initializer_list>

namespace {

// The card and phone mark: a check mark, the picture of the symbol font's character 0xFC.
const QString kReadMark = QString(QChar(0x2714));

constexpr size_t kPinTextAt = 1;
// A PIN text ends at byte 9 at the latest.
constexpr size_t kPinCutAt = 9;
constexpr size_t kStatusTamperAt = 1;
constexpr size_t kStatusPowerAt = 2;
constexpr uint8_t kPowerFaultBits = 0x03;
constexpr uint8_t kTamper1Bit = 0x01;
constexpr uint8_t kTamper2Bit = 0x02;
constexpr uint32_t kCapTamper1 = 1u << 3;
constexpr uint32_t kCapTamper2 = 1u << 4;

}  // namespace

void ReaderRow::FillRow(const ReaderEntry& entry, bool selected)
{
    const uint32_t address = entry.Address();
    TypeEdit->setText(QString::fromUtf8(ShortName(entry.Ident)));
    NrEdit->setText(QString::number(entry.Ident.Nr));
    SoftEdit->setText(QString::number(entry.Ident.Soft));
    BaudEdit->setText(QString::number(static_cast<uint64_t>(entry.BusSpeed) * kBaudPerSpeedUnit));
    AddrEdit->setText(QString::number(address));
    SetTextColour(AddrEdit, address != 0 ? tabcolour::WindowText() : tabcolour::Red);
    RowFilled = true;
    SetRowBold(address != 0);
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
    for (QWidget* cell : std::initializer_list<QWidget*>{TypeEdit, NrEdit, SoftEdit, BaudEdit, AddrEdit, ShowBtn})
        cell->setEnabled(enabled);
}

void ReaderRow::SetRowCellColour(const QColor& colour)
{
    if (Background(TypeEdit) == colour)
        return;
    for (QLineEdit* cell : {TypeEdit, NrEdit, SoftEdit, BaudEdit, AddrEdit})
        SetBackground(cell, colour);
}

void ReaderRow::SetRowStatusColour(const QColor& colour)
{
    if (Background(PwrEdit) == colour)
        return;
    for (QLineEdit* cell : {PwrEdit, Tamp1Edit, Tamp2Edit})
        SetBackground(cell, colour);
}

void ReaderRow::SetRowBold(bool bold)
{
    if (TypeEdit->font().bold() == bold)
        return;
    for (QLineEdit* cell : {TypeEdit, NrEdit, SoftEdit, BaudEdit})
        SetBold(cell, bold);
}

void ReaderRow::ClearRow()
{
    for (QLineEdit* cell : {TypeEdit, NrEdit, SoftEdit, BaudEdit, AddrEdit})
        cell->clear();
    SetRowCellColour(tabcolour::WindowBackground());
}

void ReaderRow::ShowRowEvent(ReaderEvent& event, const ReaderEntry& entry, Clock& clock)
{
    event[kPinCutAt] = 0;
    const uint8_t code = event[0];
    switch (code) {
    case kEventCard:
        ClearRowCards();
        SetBackground(UidEdit, tabcolour::Lime);
        UidEdit->setText(kReadMark);
        break;
    case kEventPhoneId:
        ClearRowCards();
        SetBackground(TelEdit, tabcolour::Lime);
        TelEdit->setText(kReadMark);
        break;
    case kEventPin: {
        const uint8_t* text = event.data() + kPinTextAt;
        const uint8_t* end = std::find(text, text + (kPinCutAt - kPinTextAt), uint8_t{0});
        PinEdit->setText(DecodeCp1250(text, static_cast<size_t>(end - text)));
        break;
    }
    case kEventStatus:
        ShowRowStatus(event[kStatusTamperAt], event[kStatusPowerAt], entry.CapFlags);
        break;
    default:
        break;
    }
    if (code < kEventStatus)
        EventClearAt = clock.CalendarSeconds() + kEventShowSeconds;
}

void ReaderRow::ShowRowStatus(uint8_t tamperBits, uint8_t powerBits, uint32_t capFlags)
{
    auto inputColour = [](bool present, bool active) {
        if (!present)
            return tabcolour::WindowBackground();
        return active ? tabcolour::Red : tabcolour::Lime;
    };
    SetBackground(PwrEdit, (powerBits & kPowerFaultBits) != 0 ? tabcolour::Red : tabcolour::Lime);
    SetBackground(Tamp1Edit, inputColour((capFlags & kCapTamper1) != 0, (tamperBits & kTamper1Bit) != 0));
    SetBackground(Tamp2Edit, inputColour((capFlags & kCapTamper2) != 0, (tamperBits & kTamper2Bit) != 0));
}

void ReaderRow::ClearRowStatus()
{
    for (QLineEdit* cell : {PwrEdit, Tamp1Edit, Tamp2Edit})
        SetBackground(cell, tabcolour::WindowBackground());
}

void ReaderRow::ClearRowCards()
{
    SetBackground(UidEdit, tabcolour::WindowBackground());
    UidEdit->clear();
    SetBackground(TelEdit, tabcolour::WindowBackground());
    TelEdit->clear();
    PinEdit->clear();
    EventClearAt = 0;
}

void ReaderRow::ExpireRowCards(Clock& clock)
{
    if (EventClearAt != 0 && clock.CalendarSeconds() > EventClearAt)
        ClearRowCards();
}

bool ReaderRow::RowOwnsControl(const QObject* control) const
{
    return control == TypeEdit || control == NrEdit || control == SoftEdit || control == BaudEdit ||
           control == AddrEdit;
}
