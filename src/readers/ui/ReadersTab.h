#pragma once

#include "link/OsdpManager.h"
#include "readers/ui/ReaderRow.h"
#include "readers/ui/SelectedReaderPanel.h"

#include <QColor>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

class Clock;
class ManagerSession;
class QComboBox;
class QGroupBox;
class QLabel;
class QObject;
class QTabWidget;
class QWidget;
class StandInCopies;
class TabHost;

// The readers tab "Czytniki": the manager and its bus speed, the list of the readers on the
// bus with their events, the last card number read, and the selected-reader panel. It draws
// the manager's reader table; the poll hands it the events and the list's changes, and its
// actions (the bus speed, a row's selection, a reader's "?") run with the poll held off.
//
// The list's rows below the first may be built after the window's first painting rather than
// with the tab: until then a stand-in paints them as the first row looks, which is how every
// row looks until a manager has been read. Every entry point that changes a row builds the
// rows first.
class ReadersTab {
public:
    static constexpr int kRowCount = OsdpManager::kMaxReaders;

    // Adds the tab page RdTabSheet to `pages` and builds its controls. Given `standInPainted`,
    // the rows below the first are left to BuildRows, and their stand-in calls
    // `standInPainted` in its first painting, which may only schedule work. A link failure in
    // an action is `connection`'s loss of `manager`.
    ReadersTab(QTabWidget* pages, OsdpManager& manager, ManagerSession& connection, TabHost& host, Clock& clock,
               const std::function<void()>& standInPainted = {});
    ReadersTab(const ReadersTab&) = delete;
    ReadersTab& operator=(const ReadersTab&) = delete;

    QWidget* Page() const { return RdTabSheet; }
    SelectedReaderPanel& Panel() { return SelectedPanel; }

    // Builds the rows not built yet, as the constructor would have built them (the baud colour
    // as the header was last drawn), and removes their stand-in; does nothing once they are
    // built.
    void BuildRows();

    // --- Drawing -------------------------------------------------------------------------------
    void RdTabSheetShow();
    // The selected-reader panel's state, and the header when the connection or the bus speed
    // changed since it was last drawn.
    void RefreshReadersTab();
    void RefreshReadersHeader();
    void ResetReaderRows();
    void UpdateSelPanelState();

    // --- What the poll hands over ------------------------------------------------------------
    // Begins a tick's events: clears the event cells whose time has passed, of the rows below
    // `count`. The poll calls it once a tick, before the tick's first event.
    void ExpireRowCards(int count);
    // Shows one event of listed reader `index`: the card number under " Dane odczytane z
    // karty ", the marks in its row; the list-changed event redraws the tab. The tick's first
    // event is painted at once, the others of the tick on the event loop's next pass.
    void HandleReaderEvent(int index, const ReaderEvent& event);
    // Redraws the rows whose bit is set; a selection whose row now shows no online reader, or
    // another reader, goes. Only the cells that change are painted again, on the event loop's
    // next pass, once the tick has ended.
    void RedrawChangedRows(uint32_t mask);
    // After a list read: a selection that no longer names its listed reader goes.
    void DropStaleSelection();
    void ShowSelectedPower();
    void DropSelection();

    // --- Handlers --------------------------------------------------------------------------
    void RdBaudCbChange();
    void RdTabEditClick(QObject* sender);
    void RdIdentifyBtnClick(QObject* sender);
    void SelectReader(int row);
    // The card number as 16 hexadecimal digits.
    void FormatCardUid(const uint8_t* bytes, size_t count);

private:
    // What the header and the panel state were last drawn for.
    struct HeaderState {
        bool Connected = false;
        uint32_t SpeedBaud = 0;
        bool operator==(const HeaderState&) const = default;
    };
    struct PanelState {
        int SelIdx = -1;
        bool AnyOnline = false;
        bool operator==(const PanelState&) const = default;
    };

    void BuildHeader();
    void BuildReaderList(const std::function<void()>& standInPainted);
    // Row `index`'s controls, their handlers and the baud colour the header was drawn with.
    void BuildRow(int index);
    // The rows built so far: the first, or all of them.
    std::span<ReaderRow> BuiltRows();
    // A selection whose reads failed leaves no selection and an empty panel.
    void AbandonSelection();

    OsdpManager& Manager;
    ManagerSession& ManagerConnection;
    TabHost& Host;
    Clock& Time;

    QWidget* RdTabSheet = nullptr;
    QLabel* RdManagerLbl = nullptr;
    QLabel* RdBaudLbl = nullptr;
    QComboBox* RdBaudCb = nullptr;
    QGroupBox* RdListGrpBx = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    std::array<QLabel*, 15> ColumnLabels{};
    QGroupBox* RdRdBox = nullptr;
    QLabel* RdUidLbl = nullptr;
    QLabel* RdUid = nullptr;
    std::array<ReaderRow, kRowCount> Rows{};
    SelectedReaderPanel SelectedPanel;
    // What the rows are built with: the identity cells' click watcher and the cells' look.
    QObject* RowClicks = nullptr;
    ReaderRow::CellLook Look;
    // The stand-ins for the rows below the first in the list and in the events box, until
    // those rows are built.
    StandInCopies* ListStandIn = nullptr;
    StandInCopies* EventsStandIn = nullptr;
    bool RowsBuilt = false;
    // The baud cells' text colour as the header was last drawn, for the rows built after it.
    std::optional<QColor> BaudColour;

    // The last card number read, as hexadecimal text.
    std::string CardUidText;
    std::optional<HeaderState> HeaderDrawn;
    std::optional<PanelState> PanelDrawn;
    // Whether an event of the current tick has been painted at once.
    bool EventPaintedInTick = false;
};
