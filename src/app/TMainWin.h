#pragma once

#include "diag/TraceSet.h"
#include "hid/VeK17.h"
#include "link/OsdpManager.h"
#include "readers/ui/ReaderRow.h"
#include "readers/ui/ReaderSettings.h"

#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class BulkPlatform;
class Clock;
class HidPlatform;
class TUpgradeInfoBx;
class QCheckBox;
class QCloseEvent;
class QMargins;
class QShowEvent;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;

// What the window runs on: the device back ends (real or simulated), the clock and the sink
// that both links trace to. They must outlive the window.
struct MainWinSeams {
    BulkPlatform& Bulk;
    HidPlatform& Hid;
    Clock& Time;
    TraceSet& Trace = TraceSink;
};

// The main window: the readers tab, the K17 tab, the 32 reader rows and the poll timer. It is
// the only owner of device state: the manager link, the K17 link and the reader table live
// here. Its member functions are defined with their subsystem: construction and the poll in
// app/, the readers tab and the reader operations in readers/ui/, the K17 tab in hid/ui/.
// Every control is a child whose objectName is its name below.
class TMainWin : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 994;
    static constexpr int kHeight = 1016;
    static constexpr int kPollIntervalMs = 250;
    static constexpr int kRowCount = OsdpManager::kMaxReaders;

    // Builds every control, both device objects closed, and starts the poll timer.
    explicit TMainWin(const MainWinSeams& seams, QWidget* parent = nullptr);
    // Releases the K17 link, then the manager link, then the controls.
    ~TMainWin() override;
    TMainWin(const TMainWin&) = delete;
    TMainWin& operator=(const TMainWin&) = delete;

    // The upgrade dialog, created after the window with the window as its parent. Until it is
    // set no upgrade is offered.
    void SetUpgradeInfoBx(TUpgradeInfoBx* dialog) { UpgradeInfoBx = dialog; }

    // --- Controls -------------------------------------------------------------------------
    QPlainTextEdit* TraceManWin = nullptr;
    QTabWidget* AllSheetPgCtrl = nullptr;
    QWidget* RdTabSheet = nullptr;
    QLabel* RdManagerLbl = nullptr;
    QLabel* RdBaudLbl = nullptr;
    QComboBox* RdBaudCb = nullptr;
    QGroupBox* RdListGrpBx = nullptr;
    QLabel* TabRdrLbl = nullptr;
    QLabel* TabTypeLbl = nullptr;
    QLabel* TabNrLbl = nullptr;
    QLabel* TabSoftLbl = nullptr;
    QLabel* TabBaudLbl = nullptr;
    QLabel* TabAddrLbl = nullptr;
    QLabel* TabShowLbl = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* TabPwrLbl = nullptr;
    QLabel* TabTampLbl = nullptr;
    QLabel* Tab1Lbl = nullptr;
    QLabel* Tab2Lbl = nullptr;
    QLabel* TabKartLbl = nullptr;
    QLabel* TabUidLbl = nullptr;
    QLabel* TabTelLbl = nullptr;
    QLabel* TabPinLbl = nullptr;
    QGroupBox* RdRdBox = nullptr;
    QLabel* RdUidLbl = nullptr;
    QLabel* RdUid = nullptr;
    QGroupBox* RdSelGrpBx = nullptr;
    QLabel* RdRdLbl = nullptr;
    QLabel* RdAddrLbl = nullptr;
    QLineEdit* RdAddrEdit = nullptr;
    QPushButton* WrAddrBtn = nullptr;
    QGroupBox* RdZasGrpBx = nullptr;
    QLabel* RdULbl = nullptr;
    QLineEdit* RdUEdit = nullptr;
    QLabel* RdUVLbl = nullptr;
    QLabel* RdUppLbl = nullptr;
    QLineEdit* RdUppEdit = nullptr;
    QLabel* RdUppmVLbl = nullptr;
    QLabel* RdMaxUppLbl = nullptr;
    QLineEdit* RdMaxUppEdit = nullptr;
    QLabel* RdMaxUppmVLbl = nullptr;
    QGroupBox* RdCfgGrpBx = nullptr;
    QCheckBox* RdCfg0PinChkBx = nullptr;
    QCheckBox* RdCfg0StarChkBx = nullptr;
    QCheckBox* RdCfg0TrVuReChkBx = nullptr;
    QPushButton* Cfg0WrBtn = nullptr;
    QPushButton* Cfg0WrAllBtn = nullptr;
    QGroupBox* RdCfg1GrpBx = nullptr;
    QLabel* RdCfg1Rd1TxtLbl = nullptr;
    QLabel* RdCfg1Rd1Lbl = nullptr;
    QLabel* RdCfg1Rd1RegLbl = nullptr;
    QComboBox* RdCfg1Rd1IoCb = nullptr;
    QLabel* RdCfg1Rd2TxtLbl = nullptr;
    QLabel* RdCfg1Rd2Lbl = nullptr;
    QLabel* RdCfg1Rd2RegLbl = nullptr;
    QComboBox* RdCfg1Rd2IoCb = nullptr;
    QLabel* RdCfg1TimLbl = nullptr;
    QComboBox* RdCfg1TimCb = nullptr;
    QPushButton* Cfg1WrBtn = nullptr;
    QWidget* K17TabSheet = nullptr;
    QGroupBox* K17Box = nullptr;
    QLabel* K17RdLbl = nullptr;
    QGroupBox* K17ReadBox = nullptr;
    QPlainTextEdit* K17RdWin = nullptr;
    QGroupBox* K17CfgBox = nullptr;
    QLabel* K17CardChrLbl = nullptr;
    QComboBox* K17CardChrCb = nullptr;
    QGroupBox* K17IdBox = nullptr;
    QCheckBox* K17IdChkBx = nullptr;
    QLabel* K17IdChrLbl = nullptr;
    QComboBox* K17IdChrCb = nullptr;
    QGroupBox* K17EndBox = nullptr;
    QLabel* K17EndChrLbl = nullptr;
    QComboBox* K17EndChrCb = nullptr;
    QCheckBox* K17EnterChkBx = nullptr;
    QPushButton* K17WrCfgBtn = nullptr;
    QProgressBar* K17WrCfgBar = nullptr;
    QPushButton* StartStopBtn = nullptr;
    QPlainTextEdit* TraceK17Win = nullptr;
    QTimer* OsdpTimer = nullptr;

private:
    // The seams; declared first because the device objects are built from them.
    BulkPlatform& Bulk;
    HidPlatform& Hid;
    TraceSet& Trace;

public:
    Clock& Time;

    // --- Members --------------------------------------------------------------------------
    // The last card number read, as hexadecimal text.
    std::string CardUidText;
    OsdpManager Manager;
    VeK17 K17Reader;
    std::array<ReaderRow, kRowCount> Rows{};
    // The selected reader, -1 for none.
    int32_t RdSelIdx = -1;
    // Polling wanted: the value the timer is re-enabled with.
    bool PollOn = true;
    // A user operation holds the poll off.
    bool PollSuspended = false;
    // A timer tick is being processed.
    bool PollBusy = false;

    // --- Poll state (lives for the run) ---------------------------------------------------
    // The box about a second manager may be shown.
    bool OneManagerMsgArmed = true;
    // Polls still to wait before the next reader firmware pass.
    int32_t RdFwCountdown = kRdFwFirstDelay;
    // Reader count when the last reader firmware pass succeeded; 0 after a connection loss.
    int32_t RdFwCheckedCount = 0;
    uint32_t K17TickCount = 0;
    // The header key (connected + bus speed in baud) seen by the last RefreshReadersTab.
    int32_t ReadersTabLastKey = INT32_MIN;
    // What the last UpdateSelPanelState saw; -2 so that the first call always works.
    int32_t SelPanelLastIdx = -2;
    bool SelPanelLastAnyOnline = false;
    // The box about a second K17 reader may be shown.
    bool OneK17MsgArmed = true;
    // The K17 connection state last drawn (1 open, 0 closed); 32768 so the first call draws.
    int32_t K17ShownState = kK17NeverShown;

    static constexpr int32_t kRdFwFirstDelay = 8;
    static constexpr int32_t kRdFwRetryDelay = 40;
    // The K17 step runs on every third tick.
    static constexpr uint32_t kK17TickPeriod = 3;
    static constexpr int32_t kK17NeverShown = 32768;

    // --- Start and stop ---------------------------------------------------------------------
    // Closes the manager link (and clears its identity); the K17 link stays open.
    void FormClose();
    void RdTabSheetShow();

    // --- The poll -----------------------------------------------------------------------------
    void OsdpTimerTimer();
    void StartStopBtnClick();
    void PollManager();
    void HandleReaderEvent(int index, ReaderEvent& payload);
    void RedrawChangedRows(uint32_t mask);
    void ShowSelectedPower(const ReaderEntry& entry);
    void FormatCardUid(const uint8_t* bytes, size_t count);
    void SuspendPoll();
    void ResumePoll();
    bool EnsureManager();
    bool EnsureSelectedReader();
    void ReportNoManager();

    // --- The readers tab ------------------------------------------------------------------
    void RefreshActiveTab();
    void RefreshReadersTab();
    void RefreshReadersHeader();
    void ResetReaderRows();
    void UpdateSelPanelState();

    // --- The reader operations -------------------------------------------------------------
    void RdBaudCbChange();
    void RdAddrEditExit();
    void WrAddrBtnClick();
    void RdTabEditClick(QObject* sender);
    void RdIdentifyBtnClick(QObject* sender);
    void Cfg0WrBtnClick();
    void Cfg0WrAllBtnClick();
    void Cfg1WrBtnClick();
    void SelectReader(int row);
    void FillSelPanel(const ReaderEntry& entry);
    void ShowG35Settings(const G35Cfg& settings);
    void ShowG35Readers(const DevIdent& reader1, const DevIdent& reader2);
    ReaderCfg BuildReaderCfg() const;
    G35Cfg BuildG35Cfg() const;
    void SetReaderAddress();
    void WriteReaderCfg();
    void WriteReaderCfgAll();
    void WriteG35Cfg();

    // --- The K17 tab -------------------------------------------------------------------------
    void PollK17();
    void RefreshK17TabIfChanged();
    void RefreshK17Tab();
    bool WriteK17Config(const K17Config& config);
    void ReportNoK17();
    void RunProgressBar(QProgressBar* bar);
    void K17TabSheetShow();
    void K17IdChkBxClick();
    void K17CardChrCbChange();
    void K17WrCfgBtnClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    // The first showing places the window anew once the window system tells its frame.
    void showEvent(QShowEvent* event) override;
    // Delivers the identity cells' clicks and the address field's focus loss.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Device work in progress for the lifetime of the object: a tick, a poll step, an operator
    // action. Work nests (an action runs poll steps); a tick that comes meanwhile, from the
    // event handling of an upgrade's progress or of a message box, is skipped.
    class DeviceWork {
    public:
        explicit DeviceWork(int& depth) : Depth(depth) { ++Depth; }
        ~DeviceWork() { --Depth; }
        DeviceWork(const DeviceWork&) = delete;
        DeviceWork& operator=(const DeviceWork&) = delete;

    private:
        int& Depth;
    };

    TUpgradeInfoBx* UpgradeInfoBx = nullptr;
    int DeviceWorkDepth = 0;
    // The device key of the selected reader: the selection names a reader, not a row.
    uint32_t SelectedKey = 0;
    // Where the constructor placed the window; the first showing places it anew only when
    // nothing has moved it since.
    QRect PlacedGeometry;
    bool Shown = false;

    void BuildReadersTab(QWidget* page);
    void BuildReaderList(QWidget* page);
    void BuildSelectedPanel(QWidget* page);
    void BuildK17Tab(QWidget* page);
    void ConnectHandlers();
    void SetTimerEnabled(bool enabled);
    // Step 4 of the connection: true when a second manager is attached (both are then closed).
    bool SecondManagerAttached();
    // Empties a row's cells, disabled, in window colours; RowFilled stays.
    void BlankRow(ReaderRow& row);
    // Gives readers with address 255 address 0; true when any had it.
    bool FixUnaddressedReaders(int count);
    // SuspendPoll, the operation, RefreshReadersTab, ResumePoll.
    void RunOperation(const std::function<void()>& operation);
    // Runs device exchanges; any failure closes the manager and reports it.
    void WithLinkGuard(const std::function<void()>& exchanges);
    // The selection, when it still names the reader that was selected, listed at its row.
    bool SelectionNamesListedReader() const;
    void DropSelection();
    // A selection whose reads failed leaves no selection and an empty panel.
    void AbandonSelection();
    void ClearSelPanelTexts();
    void ReportReaderGone();
    // The window, frame included, within the screen's available area and centred in it.
    void PlaceOnScreen(const QMargins& frame);
    // WriteReaderCfg and WriteG35Cfg: the checks, then `block` built by `build` to the selected
    // reader, with the box for its answer.
    void WriteSelectedReaderBlock(uint8_t block, ReaderCfg (TMainWin::*build)() const, const char* writtenText,
                                  const char* failedText);
    // One 'c' page of a G35 module into `page`; false when the module answered a status byte
    // instead of the 8 data bytes. Any other reply length is a link failure.
    bool ReadG35Page(int row, uint8_t pageNumber, std::array<uint8_t, 8>& page);
};
