// What the operator does on the readers tab: bus speed, selection, show, address, options,
// G35 settings. Each handler runs with the poll held off.
#include "app/TMainWin.h"

#include "diag/MsgDlgs.h"
#include "link/WUsbErr.h"
#include "readers/ui/TabColours.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr uint8_t kCmdBusSpeed = 'b';
constexpr uint8_t kCmdShow = 'S';
constexpr uint8_t kCmdG35Read = 'c';
// The reader makes itself known to the operator.
constexpr uint8_t kShowYourself = 5;
constexpr uint8_t kG35SettingsPage = 1;
constexpr uint8_t kG35Reader1Page = 2;
constexpr uint8_t kG35Reader2Page = 3;
constexpr uint8_t kReaderOptionsBlock = 0;
constexpr uint8_t kG35SettingsBlock = 1;

constexpr const char* kAddressZeroText =
    "Ustawiając Adres = 0 oznaczasz czytnik jako nie posiadający jeszcze ustawionego adresu.";
constexpr const char* kAddressTakenText = "Ten adres jest już przypisany innemu czytnikowi.";
constexpr const char* kAddressFailedText = "Zapis adresu się nie powiódł.";
constexpr const char* kCfgWrittenText = "Konfiguracja zapisana do aktualnie wybranego czytnika.";
constexpr const char* kCfgFailedText = "Zapis konfiguracji do czytnika się nie powiódł.";
constexpr const char* kCfgAllWrittenText = "Konfiguracja zapisana do wszystkich dostępnych czytników.";
constexpr const char* kCfgAllFailedText = "Zapis konfiguracji do niektórych z dostępnych czytników się nie powiódł.";
constexpr const char* kG35WrittenText = "Konfiguracja VE-G35 zapisana.";
constexpr const char* kG35FailedText = "Zapis konfiguracji VE-G35 się nie powiódł.";

// The address field's number; a text without one gives 0.
int TypedAddress(const QLineEdit* edit)
{
    bool ok = false;
    const int value = edit->text().toInt(&ok);
    return ok ? value : 0;
}

// An item index of a list that always has a selection.
uint8_t ItemIndex(const QComboBox* list) { return static_cast<uint8_t>(std::max(0, list->currentIndex())); }

}  // namespace

void TMainWin::RunOperation(const std::function<void()>& operation)
{
    const DeviceWork work(DeviceWorkDepth);
    SuspendPoll();
    operation();
    RefreshReadersTab();
    ResumePoll();
}

void TMainWin::WithLinkGuard(const std::function<void()>& exchanges)
{
    try {
        exchanges();
    } catch (const WUsbErr& failure) {
        Manager.TraceFailure(failure);
        Manager.CloseManager();
        ReportNoManager();
    }
}

void TMainWin::RdBaudCbChange()
{
    // The operator's pick, before the poll step of EnsureManager can redraw the list.
    const int item = RdBaudCb->currentIndex();
    RunOperation([this, item] {
        if (!EnsureManager())
            return;
        WithLinkGuard([this, item] {
            if (item < 0 || item >= static_cast<int>(BusSpeeds.size()))
                return;
            const auto units = static_cast<uint16_t>(BusSpeeds[static_cast<size_t>(item)] / kBaudPerSpeedUnit);
            const uint8_t payload[2] = {static_cast<uint8_t>(units & 0xFF), static_cast<uint8_t>(units >> 8)};
            Manager.Command(kCmdBusSpeed, payload, sizeof payload, OsdpManager::kCommandTimeoutMs);
            Manager.Identify();
        });
    });
}

void TMainWin::RdAddrEditExit()
{
    if (TypedAddress(RdAddrEdit) > kMaxReaderAddress)
        RdAddrEdit->setText(QString::number(kMaxReaderAddress));
}

void TMainWin::WrAddrBtnClick()
{
    RunOperation([this] { SetReaderAddress(); });
}

void TMainWin::RdTabEditClick(QObject* sender)
{
    const auto owner = std::find_if(Rows.begin(), Rows.end(), [sender](const ReaderRow& row) { return row.RowOwnsControl(sender); });
    if (owner == Rows.end())
        return;
    const int r = static_cast<int>(owner - Rows.begin());
    const DeviceWork work(DeviceWorkDepth);
    SuspendPoll();
    if (EnsureManager())
        WithLinkGuard([this, r] { SelectReader(r); });
    ResumePoll();
}

void TMainWin::RdIdentifyBtnClick(QObject* sender)
{
    // The first poll step runs before the poll is held off, with the timer still running.
    const DeviceWork work(DeviceWorkDepth);
    if (!EnsureManager())
        return;
    const auto owner = std::find_if(Rows.begin(), Rows.end(), [sender](const ReaderRow& row) { return row.ShowBtn == sender; });
    if (owner == Rows.end())
        return;
    const int r = static_cast<int>(owner - Rows.begin());
    SuspendPoll();
    // The poll steps may have found the reader gone from the list: there is nothing to show.
    if (EnsureManager() && r < Manager.ReaderCount) {
        WithLinkGuard([this, r] {
            Manager.PassCommand(r, kCmdShow, &kShowYourself, 1);
            SelectReader(r);
        });
    }
    ResumePoll();
}

void TMainWin::Cfg0WrBtnClick()
{
    RunOperation([this] { WriteReaderCfg(); });
}

void TMainWin::Cfg0WrAllBtnClick()
{
    RunOperation([this] { WriteReaderCfgAll(); });
}

void TMainWin::Cfg1WrBtnClick()
{
    RunOperation([this] { WriteG35Cfg(); });
}

void TMainWin::SelectReader(int row)
{
    // Only a listed reader can be selected: the list may have changed since the click.
    if (row < 0 || row >= Manager.ReaderCount || row >= kRowCount)
        return;
    if (RdSelIdx >= 0 && RdSelIdx < kRowCount)
        Rows[static_cast<size_t>(RdSelIdx)].SetRowCellColour(tabcolour::WindowBackground());
    Rows[static_cast<size_t>(row)].SetRowCellColour(tabcolour::Lime);
    const ReaderEntry& entry = Manager.Readers[static_cast<size_t>(row)];
    RdSelIdx = row;
    SelectedKey = entry.Key();

    if (IsG35(entry.Ident.Type)) {
        std::array<uint8_t, 8> settings{};
        std::array<uint8_t, 8> reader1{};
        std::array<uint8_t, 8> reader2{};
        bool haveSettings = false;
        bool haveReader1 = false;
        bool haveReader2 = false;
        try {
            haveSettings = ReadG35Page(row, kG35SettingsPage, settings);
            haveReader1 = ReadG35Page(row, kG35Reader1Page, reader1);
            haveReader2 = ReadG35Page(row, kG35Reader2Page, reader2);
        } catch (const WUsbErr&) {
            // The panel must not go on showing the reader selected before, nor offer writes
            // to a module none of whose settings were read.
            AbandonSelection();
            throw;
        }
        // A page answered with a status byte holds no data: the lists keep what they show,
        // an attached reader shows the placeholder of an unknown device.
        if (haveSettings)
            ShowG35Settings(settings);
        ShowG35Readers(haveReader1 ? DevIdent::FromBytes(reader1.data()) : DevIdent{},
                       haveReader2 ? DevIdent::FromBytes(reader2.data()) : DevIdent{});
    } else {
        RdCfg1Rd1Lbl->clear();
        RdCfg1Rd2Lbl->clear();
    }
    FillSelPanel(entry);
}

bool TMainWin::ReadG35Page(int row, uint8_t pageNumber, std::array<uint8_t, 8>& page)
{
    std::array<uint8_t, 8> reply{};
    const size_t length = Manager.PassExchange(row, kCmdG35Read, &pageNumber, 1, reply.data(), reply.size());
    if (length == reply.size()) {
        page = reply;
        return true;
    }
    if (length == 1)
        return false;
    throw WUsbErr{wusberr::kBadReply, kCmdG35Read};
}

void TMainWin::AbandonSelection()
{
    if (RdSelIdx >= 0 && RdSelIdx < kRowCount)
        Rows[static_cast<size_t>(RdSelIdx)].SetRowCellColour(tabcolour::WindowBackground());
    ClearSelPanelTexts();
    DropSelection();
}

void TMainWin::ClearSelPanelTexts()
{
    for (QLabel* label : {RdRdLbl, RdCfg1Rd1Lbl, RdCfg1Rd2Lbl})
        label->clear();
    for (QLineEdit* edit : {RdUEdit, RdUppEdit, RdMaxUppEdit, RdAddrEdit})
        edit->clear();
}

void TMainWin::FillSelPanel(const ReaderEntry& entry)
{
    RdRdLbl->setText(QString::fromUtf8(LongName(entry.Ident)));
    ShowSelectedPower(entry);
    // A reader without an address is offered the next one above the highest in use.
    uint32_t proposal = entry.Address();
    if (proposal == 0)
        proposal = Manager.MaxAddress + 1;
    if (proposal > static_cast<uint32_t>(kMaxReaderAddress))
        proposal = 0;
    RdAddrEdit->setText(QString::number(proposal));
    RdCfg0PinChkBx->setChecked((entry.Option0 & kOptPinWhole) != 0);
    RdCfg0StarChkBx->setChecked((entry.Option0 & kOptStarClears) != 0);
    RdCfg0TrVuReChkBx->setChecked((entry.Option1 & kOptReadVuRe) != 0);
    RefreshActiveTab();
    if (WrAddrBtn->isEnabled())
        WrAddrBtn->setFocus();
}

void TMainWin::ShowG35Settings(const G35Cfg& settings)
{
    auto modeItem = [](unsigned mode) { return static_cast<int>(mode == 0 ? 1 : mode) - 1; };
    RdCfg1TimCb->setCurrentIndex(settings[0] >> kG35TimeShift);
    RdCfg1Rd1IoCb->setCurrentIndex(modeItem(settings[1] & kG35ModeMask));
    RdCfg1Rd2IoCb->setCurrentIndex(modeItem((settings[1] >> kG35Reader2Shift) & kG35ModeMask));
}

void TMainWin::ShowG35Readers(const DevIdent& reader1, const DevIdent& reader2)
{
    RdCfg1Rd1Lbl->setText(QString::fromUtf8(LongName(reader1)));
    RdCfg1Rd2Lbl->setText(QString::fromUtf8(LongName(reader2)));
}

ReaderCfg TMainWin::BuildReaderCfg() const
{
    ReaderCfg cfg{};
    cfg[0] = static_cast<uint8_t>((RdCfg0PinChkBx->isChecked() ? kOptPinWhole : 0) |
                                  (RdCfg0StarChkBx->isChecked() ? kOptStarClears : 0));
    cfg[1] = RdCfg0TrVuReChkBx->isChecked() ? kOptReadVuRe : 0;
    return cfg;
}

G35Cfg TMainWin::BuildG35Cfg() const
{
    G35Cfg cfg{};
    cfg[0] = static_cast<uint8_t>((ItemIndex(RdCfg1TimCb) << kG35TimeShift) | kG35TimeLowBits);
    cfg[1] = static_cast<uint8_t>((ItemIndex(RdCfg1Rd1IoCb) + 1) | ((ItemIndex(RdCfg1Rd2IoCb) + 1) << kG35Reader2Shift));
    return cfg;
}

void TMainWin::SetReaderAddress()
{
    if (!SelectionNamesListedReader()) {
        ReportReaderGone();
        return;
    }
    int address = TypedAddress(RdAddrEdit);
    // The field limits itself when it loses the focus; a button pressed without that must
    // not send more either.
    if (address > kMaxReaderAddress) {
        address = kMaxReaderAddress;
        RdAddrEdit->setText(QString::number(address));
    }
    if (address == 0) {
        InfoBox(kAddressZeroText);
    } else if (Manager.AddressInUse(RdSelIdx, static_cast<uint32_t>(address))) {
        ErrorBox(kAddressTakenText);
        return;
    }
    if (!EnsureManager())
        return;
    if (!SelectionNamesListedReader()) {
        ReportReaderGone();
        return;
    }
    WithLinkGuard([this, address] {
        const auto value = static_cast<uint8_t>(address);
        if (Manager.PassStatus(RdSelIdx, kCmdSetAddress, &value, 1) != 0)
            ErrorBox(kAddressFailedText);
    });
}

void TMainWin::WriteReaderCfg()
{
    WriteSelectedReaderBlock(kReaderOptionsBlock, &TMainWin::BuildReaderCfg, kCfgWrittenText, kCfgFailedText);
}

void TMainWin::WriteSelectedReaderBlock(uint8_t block, ReaderCfg (TMainWin::*build)() const, const char* writtenText,
                                        const char* failedText)
{
    if (!SelectionNamesListedReader()) {
        ReportReaderGone();
        return;
    }
    if (!EnsureManager() || !EnsureSelectedReader())
        return;
    const ReaderCfg bytes = (this->*build)();
    WithLinkGuard([&] {
        if (Manager.WriteReaderConfig(RdSelIdx, block, bytes.data()))
            InfoBox(writtenText);
        else
            ErrorBox(failedText);
    });
}

void TMainWin::WriteReaderCfgAll()
{
    // Writes every online reader and does not use the selection, so it does not check it.
    if (!EnsureManager())
        return;
    const ReaderCfg cfg = BuildReaderCfg();
    WithLinkGuard([this, &cfg] {
        if (Manager.WriteReaderConfigAll(cfg.data()))
            InfoBox(kCfgAllWrittenText);
        else
            ErrorBox(kCfgAllFailedText);
    });
}

void TMainWin::WriteG35Cfg()
{
    // The button is enabled only while a G35 is selected, so the type is not tested again.
    WriteSelectedReaderBlock(kG35SettingsBlock, &TMainWin::BuildG35Cfg, kG35WrittenText, kG35FailedText);
}
