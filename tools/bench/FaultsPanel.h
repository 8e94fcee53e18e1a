#pragma once

#include "BenchStatus.h"

#include <QWidget>

#include <functional>

class BenchInstallation;
class QLabel;
class QPushButton;
class SimReader;

// The control window's faults, for the first manager, the reader selected on the bus and the
// first K17: silence (the device answers nothing until it is lifted), a bad CRC on the next
// reply, and the refusal of the next write of settings.
class FaultsPanel : public QWidget {
    Q_OBJECT

public:
    using ReaderChoice = std::function<SimReader*()>;

    FaultsPanel(BenchInstallation& installation, ReaderChoice selectedReader, BenchStatus status,
                QWidget* parent = nullptr);

    void Refresh();

    QPushButton* ManagerSilentBtn = nullptr;
    QPushButton* ManagerCrcBtn = nullptr;
    QPushButton* ManagerRefuseBtn = nullptr;
    QLabel* ReaderLbl = nullptr;
    QPushButton* ReaderSilentBtn = nullptr;
    QPushButton* ReaderCrcBtn = nullptr;
    QPushButton* ReaderRefuseBtn = nullptr;
    QPushButton* K17SilentBtn = nullptr;
    QPushButton* K17CrcBtn = nullptr;
    QPushButton* K17RefuseBtn = nullptr;

private:
    // Runs `fault` on the selected reader, when there is one.
    void OnReader(const std::function<void(SimReader&)>& fault, const QString& done);

    BenchInstallation& Installation;
    ReaderChoice SelectedReader;
    BenchStatus Status;
};
