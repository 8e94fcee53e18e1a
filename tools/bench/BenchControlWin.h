#pragma once

#include <QWidget>

#include <string>

class BenchInstallation;
class DevicesPanel;
class FaultsPanel;
class FirmwareCatalogue;
class FirmwarePanel;
class QCloseEvent;
class QLabel;
class QTabWidget;
class QTimer;
class ReadersPanel;
class TrafficView;

// The bench's control window, beside the tool's main window: the simulated installation's
// devices, the OSDP bus, firmware and faults, each on a tab, and the traffic of both links
// below them. It follows what the tool does to the devices (a new address, an upgraded
// version) on a timer of its own. The two windows are one program: closing either closes both.
class BenchControlWin : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRefreshIntervalMs = 500;

    // `mainWindow`: the tool's main window, which closes with this one, and where the K17 types
    // while the control window itself has the focus (anywhere else it types into the active
    // window).
    BenchControlWin(BenchInstallation& installation, FirmwareCatalogue& catalogue, QWidget& mainWindow,
                    QWidget* parent = nullptr);
    ~BenchControlWin() override;
    BenchControlWin(const BenchControlWin&) = delete;
    BenchControlWin& operator=(const BenchControlWin&) = delete;

    // Shows the devices as they are now; the refresh timer runs it.
    void RefreshFromDevices();
    void ShowStatus(const QString& text);

    QTabWidget* Tabs = nullptr;
    DevicesPanel* Devices = nullptr;
    ReadersPanel* Readers = nullptr;
    FirmwarePanel* Firmware = nullptr;
    FaultsPanel* Faults = nullptr;
    TrafficView* Traffic = nullptr;
    QLabel* StatusLbl = nullptr;
    QTimer* RefreshTimer = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The K17's keystrokes go to the active window, or to the main window while the control
    // window (or no window of the program) is active.
    void TypeFromK17(const std::string& text);

    BenchInstallation& Installation;
    QWidget& MainWindow;
};
