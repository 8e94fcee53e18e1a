#pragma once

#include "BenchStatus.h"

#include <QWidget>

#include <functional>
#include <optional>

class BenchInstallation;
class FirmwareCatalogue;
class QLabel;
class QPushButton;
class QSpinBox;
class SimFirmwareReceiver;
class SimReader;
struct DevIdent;

// The control window's firmware: putting a device's version below the image the program
// carries, so that the tool upgrades it, and making a device's next upgrade fail at a chosen
// block. For the first manager, the first K17 and the reader selected on the bus.
class FirmwarePanel : public QWidget {
    Q_OBJECT

public:
    using ReaderChoice = std::function<SimReader*()>;

    FirmwarePanel(BenchInstallation& installation, FirmwareCatalogue& catalogue, ReaderChoice selectedReader,
                  BenchStatus status, QWidget* parent = nullptr);

    void Refresh();

    QLabel* ManagerInfoLbl = nullptr;
    QPushButton* ManagerOlderBtn = nullptr;
    QSpinBox* ManagerBlockSpin = nullptr;
    QPushButton* ManagerFailBtn = nullptr;
    QLabel* K17InfoLbl = nullptr;
    QPushButton* K17OlderBtn = nullptr;
    QSpinBox* K17BlockSpin = nullptr;
    QPushButton* K17FailBtn = nullptr;
    QLabel* ReaderInfoLbl = nullptr;
    QPushButton* ReaderOlderBtn = nullptr;
    QSpinBox* ReaderBlockSpin = nullptr;
    QPushButton* ReaderFailBtn = nullptr;

private:
    struct Row {
        QLabel* Info;
        QPushButton* Older;
        QSpinBox* Block;
        QPushButton* Fail;
    };
    // One device's row: what it runs against what is stored, and whether the buttons apply.
    // `ident` null: no such device now. A bus reader's sequence counts the four device-table
    // blocks after the firmware blocks.
    void ShowRow(const Row& row, const DevIdent* ident, bool busReader);
    // The stored image's version for a type, when the program carries a valid one.
    std::optional<int> StoredVersion(uint16_t type) const;
    void MakeManagerOlder();
    void MakeK17Older();
    void MakeReaderOlder();
    void FailAt(SimFirmwareReceiver& receiver, const QSpinBox* block, const QString& device);

    BenchInstallation& Installation;
    FirmwareCatalogue& Catalogue;
    ReaderChoice SelectedReader;
    BenchStatus Status;
    Row ManagerRow{};
    Row K17Row{};
    Row ReaderRow{};
};
