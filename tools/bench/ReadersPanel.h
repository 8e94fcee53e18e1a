#pragma once

#include "BenchStatus.h"
#include "CardNumbers.h"

#include <QWidget>

class BenchInstallation;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class SimReader;

// The control window's OSDP bus: the readers behind the first manager, adding and removing
// them, the selected reader's state (online, address, supply, capability flags) and the
// events it sends: a card, a phone identifier, a PIN, its tamper inputs and a power fault.
class ReadersPanel : public QWidget {
    Q_OBJECT

public:
    ReadersPanel(BenchInstallation& installation, BenchStatus status, QWidget* parent = nullptr);

    // The reader selected in the list, or null.
    SimReader* SelectedReader() const;
    // Selects the reader at `index` of the installation's readers.
    void SelectReader(int index);
    // Shows the readers as they are now; fields being edited are left alone.
    void Refresh();

    QListWidget* ReaderList = nullptr;
    QComboBox* ReaderModelCb = nullptr;
    QPushButton* AddReaderBtn = nullptr;
    QPushButton* RemoveReaderBtn = nullptr;
    QGroupBox* ReaderGrp = nullptr;
    QCheckBox* ReaderOnlineChk = nullptr;
    QSpinBox* ReaderAddrSpin = nullptr;
    QDoubleSpinBox* ReaderUSpin = nullptr;
    QSpinBox* ReaderUppSpin = nullptr;
    QSpinBox* ReaderMaxUppSpin = nullptr;
    QCheckBox* ReaderTamp1CapChk = nullptr;
    QCheckBox* ReaderTamp2CapChk = nullptr;
    QGroupBox* EventsGrp = nullptr;
    QLineEdit* ReaderCardEdit = nullptr;
    QPushButton* ReaderCardBtn = nullptr;
    QPushButton* ReaderRandomCardBtn = nullptr;
    QLineEdit* ReaderPhoneEdit = nullptr;
    QPushButton* ReaderPhoneBtn = nullptr;
    QLineEdit* ReaderPinEdit = nullptr;
    QPushButton* ReaderPinBtn = nullptr;
    QCheckBox* ReaderTamp1Chk = nullptr;
    QCheckBox* ReaderTamp2Chk = nullptr;
    QCheckBox* ReaderPowerFaultChk = nullptr;

private:
    void BuildList(QWidget* parent);
    void BuildReaderGroup(QWidget* parent);
    void BuildEventsGroup(QWidget* parent);
    void Connect();
    void RebuildList();
    void LoadSelected();
    void AddReader();
    void RemoveReader();
    void ApplySupply();
    void ApplyCapFlags();
    void PresentCard(uint64_t number);
    void PushStatus();
    // The selected reader, when the first manager is there to carry its event (reported if not).
    SimReader* EventSource();

    BenchInstallation& Installation;
    BenchStatus Status;
    CardNumberSource RandomCards;
};
