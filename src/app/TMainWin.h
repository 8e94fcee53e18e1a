#pragma once

#include "ui/TabHost.h"
#include "diag/TraceSet.h"
#include "hid/VeK17.h"
#include "link/OsdpManager.h"
#include "session/ManagerSession.h"
#include "session/SessionRules.h"
#include "upgrade/FirmwareUpgrader.h"

#include <QRect>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class BulkPlatform;
class Clock;
class FirmwareCatalogue;
class HidPlatform;
class K17Tab;
class QCloseEvent;
class QMargins;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;
class QTabWidget;
class QTimer;
class ReadersTab;
class UpgradeProgressView;

// What the window runs on: the device back ends (real or simulated), the clock, the firmware
// images it may install, the sink that both links trace to, and the settings of the rules it
// finds and keeps the devices by, and when the controls not seen at first are built. The
// references must outlive the window.
struct MainWinSeams {
    BulkPlatform& Bulk;
    HidPlatform& Hid;
    Clock& Time;
    FirmwareCatalogue& Firmware;
    TraceSet& Trace = TraceSink;
    SessionRules Rules = {};
    // The reader list's rows below the first (which a stand-in paints until then), the K17
    // tab's controls and the hidden trace memos built on the event loop's pass after the
    // window's first painting, or by a tick or an operator's action that comes before it: the
    // program's start, for its first pixels sooner. Otherwise every control is built with the
    // window, and can be looked up at once.
    bool ControlsAfterFirstPaint = false;
};

// The main window: it holds the manager link, the K17 link and the upgrade procedures, composes
// the readers tab and the K17 tab, and runs the poll that drives all device traffic from its
// 250 ms timer (PollCycle.cpp). Every control is a child whose objectName is its name.
class TMainWin : public QWidget, public TabHost {
    Q_OBJECT

public:
    static constexpr int kWidth = 994;
    static constexpr int kHeight = 1016;
    static constexpr int kPollIntervalMs = 250;
    // The first reader firmware pass comes two seconds after a connection, or after a pass
    // that dealt with every reader; one that did not is tried again ten seconds later. The K17
    // step runs every 750 ms, after the manager step of its tick.
    static constexpr int kRdFwFirstDelayMs = 2000;
    static constexpr int kRdFwRetryDelayMs = 10000;
    static constexpr int kK17StepPeriodMs = 750;

    // Builds every control, both device objects closed, and starts the poll timer.
    explicit TMainWin(const MainWinSeams& seams, QWidget* parent = nullptr);
    // Releases the controls, then the K17 link, then the manager link.
    ~TMainWin() override;
    TMainWin(const TMainWin&) = delete;
    TMainWin& operator=(const TMainWin&) = delete;

    // The upgrade dialog, created after the window with the window as its parent. Until the
    // window has it no upgrade is offered.
    void SetUpgradeView(UpgradeProgressView& view);

    ReadersTab& Readers() { return *ReadersPage; }
    const OsdpManager& ManagerLink() const { return Manager; }
    const VeK17& K17Link() const { return K17Reader; }

    // --- Start and stop ----------------------------------------------------------------------
    // Closes the manager link (and clears its identity); the K17 link stays open.
    void FormClose();
    void RdTabSheetShow();

    // --- The poll ------------------------------------------------------------------------------
    void OsdpTimerTimer();
    void StartStopBtnClick();
    void PollManager();
    bool PollSuspended() const { return Timer.PollSuspended; }

    // --- TabHost -------------------------------------------------------------------------------
    void SuspendPoll() override;
    void ResumePoll() override;
    bool EnsureManager() override;
    void ReportNoManager() override;
    void RefreshActiveTab() override;
    FirmwareUpgrader* Upgrader() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // The first showing places the window anew once the window system tells its frame.
    void showEvent(QShowEvent* event) override;

private:
    // Device work in progress for the lifetime of the object: a tick, a poll step, an operator
    // action (between SuspendPoll and ResumePoll). Work nests (an action runs poll steps); a
    // tick that comes meanwhile, from the event handling of an upgrade's progress or of a
    // message box, is skipped.
    class DeviceWork {
    public:
        explicit DeviceWork(int& depth) : Depth(depth) { ++Depth; }
        ~DeviceWork() { --Depth; }
        DeviceWork(const DeviceWork&) = delete;
        DeviceWork& operator=(const DeviceWork&) = delete;

    private:
        int& Depth;
    };

    // The timer's state: polling wanted (the value the timer is re-enabled with), a user
    // operation holding the poll off, a tick being processed, and the device work running.
    struct TimerState {
        bool PollOn = true;
        bool PollSuspended = false;
        bool PollBusy = false;
        int WorkDepth = 0;
        uint32_t K17TickCount = 0;
    };
    // The reader firmware pass: poll steps still to wait before it, and the reader count when
    // it last dealt with every reader (0 after a connection loss).
    struct FirmwarePass {
        int32_t RdFwCountdown = 0;
        int32_t RdFwCheckedCount = 0;
    };

    static_assert(kRdFwFirstDelayMs % kPollIntervalMs == 0 && kRdFwRetryDelayMs % kPollIntervalMs == 0 &&
                  kK17StepPeriodMs % kPollIntervalMs == 0);
    static constexpr int32_t kRdFwFirstDelayTicks = kRdFwFirstDelayMs / kPollIntervalMs;
    static constexpr int32_t kRdFwRetryDelayTicks = kRdFwRetryDelayMs / kPollIntervalMs;
    static constexpr uint32_t kK17StepTicks = kK17StepPeriodMs / kPollIntervalMs;

    void BuildForm(bool controlsAfterFirstPaint);
    // The controls left for after the first painting, when they are not built yet.
    void BuildLateControls();
    void SetTimerEnabled(bool enabled);
    // The reader firmware pass and its schedule, at the end of a poll step.
    void ScheduleReaderFirmwarePass();
    // The window, frame included, within the screen's available area and centred in it.
    void PlaceOnScreen(const QMargins& frame);

    // The seams; declared first because the device objects are built from them.
    BulkPlatform& Bulk;
    HidPlatform& Hid;
    TraceSet& Trace;
    Clock& Time;
    FirmwareCatalogue& Firmware;

    OsdpManager Manager;
    VeK17 K17Reader;
    std::optional<FirmwareUpgrader> Upgrades;
    // The rules for finding and keeping the manager, over Manager.
    ManagerSession ManagerConnection;

    TimerState Timer;
    FirmwarePass ReaderFirmware{kRdFwFirstDelayTicks, 0};

    QWidget* Client = nullptr;
    QPlainTextEdit* TraceManWin = nullptr;
    QTabWidget* AllSheetPgCtrl = nullptr;
    QPushButton* StartStopBtn = nullptr;
    QPlainTextEdit* TraceK17Win = nullptr;
    QTimer* OsdpTimer = nullptr;
    std::unique_ptr<ReadersTab> ReadersPage;
    std::unique_ptr<K17Tab> K17Page;

    // Where the constructor placed the window; the first showing places it anew only when
    // nothing has moved it since.
    QRect PlacedGeometry;
    bool Shown = false;
    bool LateControlsScheduled = false;
};
