#pragma once

#include "BenchStatus.h"
#include "CardNumbers.h"

#include <QWidget>

class BenchInstallation;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The control window's USB devices: plugging the managers and the K17 readers in and out (and
// the first of each out and in again at once, so that the tool connects anew and meets a
// second device plugged in meanwhile), and presenting a card or a phone to the first K17,
// which types the number into whatever has the keyboard focus.
class DevicesPanel : public QWidget {
    Q_OBJECT

public:
    DevicesPanel(BenchInstallation& installation, BenchStatus status, QWidget* parent = nullptr);

    // Shows the devices as they are now.
    void Refresh();

    QCheckBox* ManagerPlugChk = nullptr;
    QPushButton* ManagerReplugBtn = nullptr;
    QCheckBox* SecondManagerPlugChk = nullptr;
    QLabel* ManagerInfoLbl = nullptr;
    QCheckBox* K17PlugChk = nullptr;
    QPushButton* K17ReplugBtn = nullptr;
    QCheckBox* SecondK17PlugChk = nullptr;
    QLabel* K17InfoLbl = nullptr;
    QLineEdit* K17CardEdit = nullptr;
    QPushButton* K17CardBtn = nullptr;
    QPushButton* K17RandomCardBtn = nullptr;
    QLineEdit* K17PhoneEdit = nullptr;
    QPushButton* K17PhoneBtn = nullptr;

private:
    void PresentCard();
    void PresentRandomCard();
    void PresentPhone();
    // The number in `edit`, or nothing (reported) when the text is no number or no K17 is on.
    std::optional<uint64_t> NumberFor(QLineEdit* edit);

    BenchInstallation& Installation;
    BenchStatus Status;
    CardNumberSource RandomCards;
};
