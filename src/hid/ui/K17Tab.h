#pragma once

#include "hid/VeK17.h"
#include "session/K17Session.h"

#include <optional>

class Clock;
class HidPlatform;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QWidget;
class TabHost;
class TraceSet;

// The K17 tab "VE-K17": the K17 poll step (what K17Session's step comes to: the box about a
// second reader, the redraws, the firmware offer), what the tab shows of the reader, and the
// writing of its keystroke settings. The window owns the reader object.
class K17Tab {
public:
    // Adds the tab page K17TabSheet to `pages` and builds its controls, or with
    // `controlsLater` leaves them to BuildControls. `probes` and `trace` serve the probe for a
    // second reader.
    K17Tab(QTabWidget* pages, VeK17& reader, HidPlatform& probes, TraceSet& trace, TabHost& host, Clock& clock,
           bool controlsLater = false);
    K17Tab(const K17Tab&) = delete;
    K17Tab& operator=(const K17Tab&) = delete;

    QWidget* Page() const { return K17TabSheet; }
    // Builds the page's controls, as the constructor would have, when they are not built yet.
    // Until the tab is first drawn nothing changes them, so that they can wait for it.
    void BuildControls();

    // The poll step; it contains all of its failures.
    void PollK17();
    // RefreshK17Tab when the connection changed since the tab was last drawn.
    void RefreshK17TabIfChanged();
    // Redraws the tab, when it is the one shown.
    void RefreshK17Tab();
    bool WriteK17Config(const K17Config& config);
    void ReportNoK17();
    // The completion animation after a write: 20 steps of 5 ms, the full bar for 50 ms.
    void RunProgressBar(QProgressBar* bar);

    // --- Handlers --------------------------------------------------------------------------
    void K17TabSheetShow();
    void K17IdChkBxClick();
    void K17CardChrCbChange();
    void K17WrCfgBtnClick();

private:
    void Build();

    VeK17& K17Reader;
    // The rules for finding and keeping the reader, over K17Reader.
    K17Session K17Connection;
    TabHost& Host;
    Clock& Time;
    QTabWidget* Pages;

    // Whether the tab was last drawn with the reader open; none before the first drawing.
    std::optional<bool> ShownOpen;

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
};
