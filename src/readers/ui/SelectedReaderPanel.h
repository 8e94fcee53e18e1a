#pragma once

#include "readers/ReaderSettings.h"

#include <cstdint>
#include <functional>

struct DevIdent;
class ManagerSession;
class OsdpManager;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TabHost;

// The selected-reader panel " Wybrany Czytnik " of the readers tab: which reader is selected,
// what the panel shows of it, and the writes to it (its address, its options, a G35 module's
// settings) and to all online readers. Each write runs with the poll held off and ends with
// the readers tab redrawn.
class SelectedReaderPanel {
public:
    // Builds the panel's controls on the readers tab `page`. `refreshTab` redraws that tab. A
    // link failure in a write is `connection`'s loss of `manager`.
    SelectedReaderPanel(QWidget* page, OsdpManager& manager, ManagerSession& connection, TabHost& host,
                        std::function<void()> refreshTab);
    SelectedReaderPanel(const SelectedReaderPanel&) = delete;
    SelectedReaderPanel& operator=(const SelectedReaderPanel&) = delete;

    // --- The selection: a row, and the device key of the reader it showed when selected ------
    // The selected row, -1 for none.
    int RdSelIdx() const { return SelectedRow; }
    void Select(int row, uint32_t key);
    void ClearSelection();
    // Whether the selection still names the reader that was selected, listed at its row.
    bool SelectionNamesListedReader() const;
    // True when the selected reader is still listed and online; otherwise shows "Wybrany
    // czytnik właśnie przestał być dostępny.".
    bool EnsureSelectedReader();
    void ReportReaderGone();

    // --- What the panel shows ----------------------------------------------------------------
    void FillSelPanel(const ReaderEntry& entry);
    // The three supply fields, each written only when its text changes.
    void ShowSelectedPower(const ReaderEntry& entry);
    void ShowG35Settings(const G35Cfg& settings);
    void ShowG35Readers(const DevIdent& reader1, const DevIdent& reader2);
    void ClearG35Readers();
    // The name, supply values and proposed address of a selected reader.
    void ClearReaderTexts();
    // Those and the G35 readers' names.
    void ClearTexts();
    // The option boxes and "Zapisz do wszystkich" follow the readers online; the name, supply,
    // address and "Zapisz" controls a valid selection; the G35 controls a selected G35.
    void EnableControls(bool anyOnline, bool selectionValid, bool g35Selected);
    // The input focus to the address button, else to "Zapisz do wszystkich", when enabled.
    void TakeFocus();
    ReaderCfg BuildReaderCfg() const;
    G35Cfg BuildG35Cfg() const;

    // --- Handlers ------------------------------------------------------------------------------
    void RdAddrEditExit();
    void WrAddrBtnClick();
    void Cfg0WrBtnClick();
    void Cfg0WrAllBtnClick();
    void Cfg1WrBtnClick();

    QLineEdit* AddressEdit() const { return RdAddrEdit; }

private:
    void Build(QWidget* page);
    // The poll held off, the operation, the tab redrawn.
    void RunOperation(const std::function<void()>& operation);
    void SetReaderAddress();
    void WriteReaderCfg();
    void WriteReaderCfgAll();
    void WriteG35Cfg();
    // The checks, then `block` to the selected reader, with the box for its answer.
    void WriteSelectedReaderBlock(uint8_t block, const ReaderCfg& bytes, const char* writtenText, const char* failedText);

    OsdpManager& Manager;
    ManagerSession& ManagerConnection;
    TabHost& Host;
    std::function<void()> RefreshTab;
    int SelectedRow = -1;
    uint32_t SelectedKey = 0;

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
};
