#pragma once

#include "link/OsdpManager.h"

#include <QColor>

#include <array>
#include <cstdint>

class Clock;
class QLineEdit;
class QObject;
class QPushButton;

// One pushed event as the poll hands it to a row: byte 0 the event code, the rest its data.
using ReaderEvent = std::array<uint8_t, OsdpManager::kEventDataSize>;

// Event codes a row shows; codes 1, 2, 3, 5 and 7 only restart the clear time.
inline constexpr uint8_t kEventCard = 0;
inline constexpr uint8_t kEventPhoneId = 4;
inline constexpr uint8_t kEventPin = 6;
inline constexpr uint8_t kEventStatus = 8;
// The manager's reader list has changed; never reaches a row.
inline constexpr uint8_t kEventListChanged = 254;

// The control group of one row of the reader list. The window owns the controls; a row only
// refers to them. None of the operations fails or talks to a device.
class ReaderRow {
public:
    QLineEdit* TypeEdit = nullptr;
    QLineEdit* NrEdit = nullptr;
    QLineEdit* SoftEdit = nullptr;
    QLineEdit* BaudEdit = nullptr;
    QLineEdit* AddrEdit = nullptr;
    QPushButton* ShowBtn = nullptr;
    QLineEdit* PwrEdit = nullptr;
    QLineEdit* Tamp1Edit = nullptr;
    QLineEdit* Tamp2Edit = nullptr;
    QLineEdit* UidEdit = nullptr;
    QLineEdit* TelEdit = nullptr;
    QLineEdit* PinEdit = nullptr;
    // Set once reader data has been written into the row; never cleared.
    bool RowFilled = false;
    // Calendar second after which the event cells are cleared; 0 for none.
    int32_t EventClearAt = 0;

    void FillRow(const ReaderEntry& entry, bool selected);
    // The identity cells and the show button; the event cells are never enabled.
    void EnableRow(bool enabled);
    // Both setters compare with the first cell of their group and touch nothing on a match.
    void SetRowCellColour(const QColor& colour);
    void SetRowStatusColour(const QColor& colour);
    void SetRowBold(bool bold);
    void ClearRow();
    // Shows one event (byte 9 is cut to 0 first, so a PIN text has at most 8 characters).
    void ShowRowEvent(ReaderEvent& event, const ReaderEntry& entry, Clock& clock);
    // `tamperBits`: bit 0 input 1 active, bit 1 input 2 active; `powerBits`: bit 0 or 1 a fault.
    void ShowRowStatus(uint8_t tamperBits, uint8_t powerBits, uint32_t capFlags);
    void ClearRowStatus();
    void ClearRowCards();
    void ExpireRowCards(Clock& clock);
    // True for the row's five identity cells (not its show button).
    bool RowOwnsControl(const QObject* control) const;
};

// Seconds a card, phone-identifier or PIN mark stays before the poll may clear it.
inline constexpr int32_t kEventShowSeconds = 5;
