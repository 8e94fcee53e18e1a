#pragma once

#include "readers/ReaderEntry.h"
#include "readers/ReaderEvent.h"

#include <QColor>
#include <QFont>
#include <QPalette>

#include <cstdint>
#include <optional>

class Clock;
class QLineEdit;
class QObject;
class QPushButton;
class QWidget;

// The control group of one row of the reader list. The window owns the controls; a row only
// refers to them. None of the operations fails or talks to a device.
class ReaderRow {
public:
    // What every cell of the list shares: its palette (the window background, and the text of a
    // disabled cell in the colour of an enabled one's, so that it stays readable on its state
    // colours) and its bold font. Worked out once, on the first cell, and set whole on every
    // other, rather than cell by cell.
    class CellLook {
    public:
        void Apply(QLineEdit* cell);
        void SetBold(QLineEdit* cell);

    private:
        std::optional<QPalette> Palette;
        std::optional<QFont> Bold;
    };

    // Creates row `index`'s cells: the identity cells and the show button in `list`, the event
    // cells in `events`, at the row's place, all in `look`. `clicks` watches the identity
    // cells' clicks.
    static ReaderRow Create(QWidget* list, QWidget* events, int index, QObject* clicks, CellLook& look);
    // How far row `index`'s controls stand below row 0's, in the list and in the events box.
    static int Offset(int index);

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

    // Shows the row's controls, made after their boxes were shown.
    void ShowRow();
    void FillRow(const ReaderEntry& entry, bool selected);
    // The identity cells and the show button; the event cells are never enabled.
    void EnableRow(bool enabled);
    // Both setters compare with the first cell of their group and touch nothing on a match.
    void SetRowCellColour(const QColor& colour);
    void SetRowStatusColour(const QColor& colour);
    void SetRowBold(bool bold);
    void ClearRow();
    // Empties the row's cells, disabled, in window colours; RowFilled stays.
    void BlankRow();
    void ShowRowEvent(const ReaderEvent& event, const ReaderEntry& entry, Clock& clock);
    void ShowRowStatus(const ReaderEvent& event, const ReaderEntry& entry);
    void ClearRowStatus();
    void ClearRowCards();
    // The card and phone-identifier marks as given, the PIN cleared, no clear time.
    void ShowCardMarks(bool card, bool phone);
    void ExpireRowCards(Clock& clock);
    // True for the row's five identity cells (not its show button).
    bool RowOwnsControl(const QObject* control) const;
};

// Seconds a card, phone-identifier or PIN mark stays before the poll may clear it.
inline constexpr int32_t kEventShowSeconds = 5;
