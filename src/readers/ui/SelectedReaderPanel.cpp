#include "readers/ui/SelectedReaderPanel.h"

#include "ui/TabHost.h"
#include "device/DevIdent.h"
#include "diag/MsgDlgs.h"
#include "link/OsdpManager.h"
#include "readers/ui/LinkGuard.h"
#include "ui/EventHook.h"
#include "ui/FormControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <initializer_list>

namespace {

using form::kButtonHeight;
using form::kComboHeight;
using form::kEditHeight;
using form::kLabelHeight;
using form::Make;
using form::MakeButton;
using form::MakeGroup;
using form::MakeLabel;
using form::MakeList;

constexpr const char* kReaderGoneText = "Wybrany czytnik właśnie przestał być dostępny.";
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

const QStringList kIoModeItems = {"Wejścia i Wyjścia", "Wejścia", "Wyjścia"};
constexpr int kActivityTimeItems = 16;
constexpr int kActivityTimeStepSeconds = 4;

// Supply values come in units of 10 mV.
constexpr unsigned kSupplyUnitsPerVolt = 100;
constexpr unsigned kSupplyUnitsPerTenth = 10;
constexpr unsigned kMillivoltsPerUnit = 10;

void SetTextIfChanged(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text)
        edit->setText(text);
}

void EnableAll(std::initializer_list<QWidget*> controls, bool enabled)
{
    for (QWidget* control : controls)
        control->setEnabled(enabled);
}

// The address field's number; a text without one gives 0.
int TypedAddress(const QLineEdit* edit)
{
    bool ok = false;
    const int value = edit->text().toInt(&ok);
    return ok ? value : 0;
}

}  // namespace

SelectedReaderPanel::SelectedReaderPanel(QWidget* page, OsdpManager& manager, ManagerSession& connection,
                                         TabHost& host, std::function<void()> refreshTab)
    : Manager(manager), ManagerConnection(connection), Host(host), RefreshTab(std::move(refreshTab))
{
    Build(page);
    QObject::connect(WrAddrBtn, &QPushButton::clicked, [this] { WrAddrBtnClick(); });
    QObject::connect(Cfg0WrBtn, &QPushButton::clicked, [this] { Cfg0WrBtnClick(); });
    QObject::connect(Cfg0WrAllBtn, &QPushButton::clicked, [this] { Cfg0WrAllBtnClick(); });
    QObject::connect(Cfg1WrBtn, &QPushButton::clicked, [this] { Cfg1WrBtnClick(); });
    RdAddrEdit->installEventFilter(new EventHook(RdAddrEdit, [this](QObject*, QEvent* event) {
        if (event->type() == QEvent::FocusOut)
            RdAddrEditExit();
    }));
}

void SelectedReaderPanel::Build(QWidget* page)
{
    RdSelGrpBx = MakeGroup(page, "RdSelGrpBx", QStringLiteral(" Wybrany Czytnik "), {608, 176, 329, 601});

    RdRdLbl = MakeLabel(RdSelGrpBx, "RdRdLbl", QString(), {8, 24, 313, 24}, Qt::AlignCenter);
    form::SetPointSize(RdRdLbl, 12, true);
    RdRdLbl->setEnabled(false);
    RdAddrLbl = MakeLabel(RdSelGrpBx, "RdAddrLbl", QStringLiteral("Adres:"), {16, 66, 44, kLabelHeight});
    RdAddrLbl->setEnabled(false);
    RdAddrEdit = Make<QLineEdit>(RdSelGrpBx, "RdAddrEdit", {64, 64, 41, kEditHeight});
    RdAddrEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form::MakeDigitsOnly(RdAddrEdit);
    WrAddrBtn = MakeButton<QPushButton>(RdSelGrpBx, "WrAddrBtn", QStringLiteral("Ustaw adres czytnika "),
                                        {120, 62, 193, kButtonHeight});
    WrAddrBtn->setEnabled(false);

    RdZasGrpBx = MakeGroup(RdSelGrpBx, "RdZasGrpBx", QStringLiteral(" Zasilanie "), {16, 104, 297, 105});
    auto supplyLine = [this](int top, const char* labelName, const QString& caption, const char* editName,
                             const char* unitName, const QString& unit, QLabel*& label, QLineEdit*& edit,
                             QLabel*& unitLabel) {
        label = MakeLabel(RdZasGrpBx, labelName, caption, {16, top + 2, 64, kLabelHeight});
        edit = Make<QLineEdit>(RdZasGrpBx, editName, {88, top, 33, kEditHeight});
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        unitLabel = MakeLabel(RdZasGrpBx, unitName, unit, {128, top + 2, 32, kLabelHeight});
        EnableAll({label, edit, unitLabel}, false);
    };
    supplyLine(24, "RdULbl", QStringLiteral("U:"), "RdUEdit", "RdUVLbl", QStringLiteral("V"), RdULbl, RdUEdit, RdUVLbl);
    supplyLine(50, "RdUppLbl", QStringLiteral("Upp:"), "RdUppEdit", "RdUppmVLbl", QStringLiteral("mV"), RdUppLbl,
               RdUppEdit, RdUppmVLbl);
    supplyLine(76, "RdMaxUppLbl", QStringLiteral("maxUpp:"), "RdMaxUppEdit", "RdMaxUppmVLbl", QStringLiteral("mV"),
               RdMaxUppLbl, RdMaxUppEdit, RdMaxUppmVLbl);

    RdCfgGrpBx = MakeGroup(RdSelGrpBx, "RdCfgGrpBx", QStringLiteral(" Konfiguracja "), {16, 220, 297, 153});
    RdCfg0PinChkBx = MakeButton<QCheckBox>(RdCfgGrpBx, "RdCfg0PinChkBx", QStringLiteral("PIN wysyłany w całości"),
                                           {16, 24, 273, 20});
    RdCfg0PinChkBx->setEnabled(false);
    RdCfg0StarChkBx = MakeButton<QCheckBox>(RdCfgGrpBx, "RdCfg0StarChkBx",
                                            QStringLiteral("gwiazdka kasuje wprowadzone cyfry"), {16, 48, 273, 20});
    RdCfg0StarChkBx->setEnabled(false);
    RdCfg0TrVuReChkBx = MakeButton<QCheckBox>(RdCfgGrpBx, "RdCfg0TrVuReChkBx",
                                              QStringLiteral("Odczyt identyfikatora VuRe telefonu"), {16, 72, 273, 20});
    Cfg0WrBtn = MakeButton<QPushButton>(RdCfgGrpBx, "Cfg0WrBtn", QStringLiteral("Zapisz"), {16, 108, 113, kButtonHeight});
    Cfg0WrBtn->setEnabled(false);
    Cfg0WrAllBtn = MakeButton<QPushButton>(RdCfgGrpBx, "Cfg0WrAllBtn", QStringLiteral("Zapisz do wszystkich"),
                                           {144, 108, 137, kButtonHeight});

    RdCfg1GrpBx = MakeGroup(RdSelGrpBx, "RdCfg1GrpBx", QStringLiteral(" Konfiguracja VE-G35 "), {16, 384, 297, 201});
    RdCfg1Rd1TxtLbl = MakeLabel(RdCfg1GrpBx, "RdCfg1Rd1TxtLbl", QStringLiteral("Czytnik 1:"), {16, 26, 64, kLabelHeight});
    RdCfg1Rd1Lbl = MakeLabel(RdCfg1GrpBx, "RdCfg1Rd1Lbl", QString(), {84, 24, 205, 20});
    form::SetPointSize(RdCfg1Rd1Lbl, 10, true);
    RdCfg1Rd1RegLbl = MakeLabel(RdCfg1GrpBx, "RdCfg1Rd1RegLbl", QStringLiteral("Rejestruje:"), {16, 52, 64, kLabelHeight});
    RdCfg1Rd1IoCb = MakeList(RdCfg1GrpBx, "RdCfg1Rd1IoCb", kIoModeItems, {84, 50, 145, kComboHeight});
    RdCfg1Rd2TxtLbl = MakeLabel(RdCfg1GrpBx, "RdCfg1Rd2TxtLbl", QStringLiteral("Czytnik 2:"), {16, 86, 64, kLabelHeight});
    RdCfg1Rd2Lbl = MakeLabel(RdCfg1GrpBx, "RdCfg1Rd2Lbl", QString(), {84, 84, 205, 20});
    form::SetPointSize(RdCfg1Rd2Lbl, 10, true);
    RdCfg1Rd2RegLbl = MakeLabel(RdCfg1GrpBx, "RdCfg1Rd2RegLbl", QStringLiteral("Rejestruje:"), {16, 112, 64, kLabelHeight});
    RdCfg1Rd2IoCb = MakeList(RdCfg1GrpBx, "RdCfg1Rd2IoCb", kIoModeItems, {84, 110, 145, kComboHeight});
    RdCfg1TimLbl = MakeLabel(RdCfg1GrpBx, "RdCfg1TimLbl", QStringLiteral("Czas aktywności czytników:"),
                             {16, 146, 164, kLabelHeight});
    QStringList times;
    for (int t = 1; t <= kActivityTimeItems; ++t)
        times << QStringLiteral("%1s").arg(kActivityTimeStepSeconds * t);
    RdCfg1TimCb = MakeList(RdCfg1GrpBx, "RdCfg1TimCb", times, {184, 144, 65, kComboHeight});
    Cfg1WrBtn = MakeButton<QPushButton>(RdCfg1GrpBx, "Cfg1WrBtn", QStringLiteral("Zapisz"), {16, 172, 113, kButtonHeight});
    EnableAll({RdCfg1Rd1TxtLbl, RdCfg1Rd1Lbl, RdCfg1Rd1RegLbl, RdCfg1Rd1IoCb, RdCfg1Rd2TxtLbl, RdCfg1Rd2Lbl,
               RdCfg1Rd2RegLbl, RdCfg1Rd2IoCb, RdCfg1TimLbl, RdCfg1TimCb, Cfg1WrBtn},
              false);
}

void SelectedReaderPanel::Select(int row, uint32_t key)
{
    SelectedRow = row;
    SelectedKey = key;
}

void SelectedReaderPanel::ClearSelection()
{
    SelectedRow = -1;
    SelectedKey = 0;
}

bool SelectedReaderPanel::SelectionNamesListedReader() const
{
    return SelectedRow >= 0 && SelectedRow < Manager.ReaderCount() && SelectedRow < OsdpManager::kMaxReaders &&
           Manager.Readers()[static_cast<size_t>(SelectedRow)].Key() == SelectedKey;
}

bool SelectedReaderPanel::EnsureSelectedReader()
{
    // The poll step of EnsureManager may have dropped the selection or shortened the list.
    if (SelectionNamesListedReader() && Manager.Readers()[static_cast<size_t>(SelectedRow)].Online)
        return true;
    ReportReaderGone();
    return false;
}

void SelectedReaderPanel::ReportReaderGone() { ErrorBox(kReaderGoneText); }

void SelectedReaderPanel::FillSelPanel(const ReaderEntry& entry)
{
    RdRdLbl->setText(QString::fromUtf8(LongName(entry.Ident)));
    ShowSelectedPower(entry);
    // A reader without an address is offered the next one above the highest in use.
    uint32_t proposal = entry.Address();
    if (proposal == 0)
        proposal = Manager.MaxAddress() + 1;
    if (proposal > static_cast<uint32_t>(kMaxReaderAddress))
        proposal = 0;
    RdAddrEdit->setText(QString::number(proposal));
    const ReaderOptions options = ReaderOptionsOf(entry);
    RdCfg0PinChkBx->setChecked(options.PinWhole);
    RdCfg0StarChkBx->setChecked(options.StarClears);
    RdCfg0TrVuReChkBx->setChecked(options.ReadVuRe);
    Host.RefreshActiveTab();
    if (WrAddrBtn->isEnabled())
        WrAddrBtn->setFocus();
}

void SelectedReaderPanel::ShowSelectedPower(const ReaderEntry& entry)
{
    const unsigned volts = entry.SupplyU / kSupplyUnitsPerVolt;
    const unsigned tenths = (entry.SupplyU % kSupplyUnitsPerVolt) / kSupplyUnitsPerTenth;
    SetTextIfChanged(RdUEdit, QStringLiteral("%1.%2").arg(volts).arg(tenths));
    SetTextIfChanged(RdUppEdit, QString::number(entry.SupplyUpp * kMillivoltsPerUnit));
    SetTextIfChanged(RdMaxUppEdit, QString::number(entry.SupplyMaxUpp * kMillivoltsPerUnit));
}

void SelectedReaderPanel::ShowG35Settings(const G35Cfg& settings)
{
    const G35Settings shown = ReadG35Settings(settings);
    RdCfg1TimCb->setCurrentIndex(shown.TimeItem);
    RdCfg1Rd1IoCb->setCurrentIndex(shown.Reader1ModeItem);
    RdCfg1Rd2IoCb->setCurrentIndex(shown.Reader2ModeItem);
}

void SelectedReaderPanel::ShowG35Readers(const DevIdent& reader1, const DevIdent& reader2)
{
    RdCfg1Rd1Lbl->setText(QString::fromUtf8(LongName(reader1)));
    RdCfg1Rd2Lbl->setText(QString::fromUtf8(LongName(reader2)));
}

void SelectedReaderPanel::ClearG35Readers()
{
    RdCfg1Rd1Lbl->clear();
    RdCfg1Rd2Lbl->clear();
}

void SelectedReaderPanel::ClearReaderTexts()
{
    RdRdLbl->clear();
    for (QLineEdit* edit : {RdUEdit, RdUppEdit, RdMaxUppEdit, RdAddrEdit})
        edit->clear();
}

void SelectedReaderPanel::ClearTexts()
{
    ClearReaderTexts();
    ClearG35Readers();
}

void SelectedReaderPanel::EnableControls(bool anyOnline, bool selectionValid, bool g35Selected)
{
    EnableAll({RdCfg0PinChkBx, RdCfg0StarChkBx, RdCfg0TrVuReChkBx, Cfg0WrAllBtn}, anyOnline);
    EnableAll({RdRdLbl, RdULbl, RdUEdit, RdUVLbl, RdUppLbl, RdUppEdit, RdUppmVLbl, RdMaxUppLbl, RdMaxUppEdit,
               RdMaxUppmVLbl, RdAddrLbl, RdAddrEdit, WrAddrBtn, Cfg0WrBtn},
              selectionValid);
    EnableAll({RdCfg1Rd1TxtLbl, RdCfg1Rd2TxtLbl, RdCfg1Rd1RegLbl, RdCfg1Rd2RegLbl, RdCfg1Rd1Lbl, RdCfg1Rd2Lbl,
               RdCfg1Rd1IoCb, RdCfg1Rd2IoCb, RdCfg1TimLbl, RdCfg1TimCb, Cfg1WrBtn},
              g35Selected);
}

void SelectedReaderPanel::TakeFocus()
{
    if (WrAddrBtn->isEnabled())
        WrAddrBtn->setFocus();
    else if (Cfg0WrAllBtn->isEnabled())
        Cfg0WrAllBtn->setFocus();
}

ReaderCfg SelectedReaderPanel::BuildReaderCfg() const
{
    return MakeReaderCfg({RdCfg0PinChkBx->isChecked(), RdCfg0StarChkBx->isChecked(), RdCfg0TrVuReChkBx->isChecked()});
}

G35Cfg SelectedReaderPanel::BuildG35Cfg() const
{
    return MakeG35Cfg({RdCfg1TimCb->currentIndex(), RdCfg1Rd1IoCb->currentIndex(), RdCfg1Rd2IoCb->currentIndex()});
}

void SelectedReaderPanel::RdAddrEditExit()
{
    if (TypedAddress(RdAddrEdit) > kMaxReaderAddress)
        RdAddrEdit->setText(QString::number(kMaxReaderAddress));
}

void SelectedReaderPanel::WrAddrBtnClick()
{
    RunOperation([this] { SetReaderAddress(); });
}

void SelectedReaderPanel::Cfg0WrBtnClick()
{
    RunOperation([this] { WriteReaderCfg(); });
}

void SelectedReaderPanel::Cfg0WrAllBtnClick()
{
    RunOperation([this] { WriteReaderCfgAll(); });
}

void SelectedReaderPanel::Cfg1WrBtnClick()
{
    RunOperation([this] { WriteG35Cfg(); });
}

void SelectedReaderPanel::RunOperation(const std::function<void()>& operation)
{
    const HeldPoll held(Host);
    operation();
    RefreshTab();
}

void SelectedReaderPanel::SetReaderAddress()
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
    } else if (Manager.AddressInUse(SelectedRow, static_cast<uint32_t>(address))) {
        ErrorBox(kAddressTakenText);
        return;
    }
    if (!Host.EnsureManager())
        return;
    if (!SelectionNamesListedReader()) {
        ReportReaderGone();
        return;
    }
    WithLinkGuard(ManagerConnection, Host, [this, address] {
        if (Manager.SetReaderAddress(SelectedRow, static_cast<uint8_t>(address)) != 0)
            ErrorBox(kAddressFailedText);
    });
}

void SelectedReaderPanel::WriteReaderCfg()
{
    WriteSelectedReaderBlock(kReaderOptionsBlock, BuildReaderCfg(), kCfgWrittenText, kCfgFailedText);
}

void SelectedReaderPanel::WriteG35Cfg()
{
    // The button is enabled only while a G35 is selected, so the type is not tested again.
    WriteSelectedReaderBlock(kG35SettingsBlock, BuildG35Cfg(), kG35WrittenText, kG35FailedText);
}

void SelectedReaderPanel::WriteSelectedReaderBlock(uint8_t block, const ReaderCfg& bytes, const char* writtenText,
                                                   const char* failedText)
{
    if (!SelectionNamesListedReader()) {
        ReportReaderGone();
        return;
    }
    if (!Host.EnsureManager() || !EnsureSelectedReader())
        return;
    WithLinkGuard(ManagerConnection, Host, [&] {
        if (Manager.WriteReaderConfig(SelectedRow, block, bytes.data()))
            InfoBox(writtenText);
        else
            ErrorBox(failedText);
    });
}

void SelectedReaderPanel::WriteReaderCfgAll()
{
    // Writes every online reader and does not use the selection, so it does not check it.
    if (!Host.EnsureManager())
        return;
    const ReaderCfg cfg = BuildReaderCfg();
    WithLinkGuard(ManagerConnection, Host, [this, &cfg] {
        if (Manager.WriteReaderConfigAll(cfg.data()))
            InfoBox(kCfgAllWrittenText);
        else
            ErrorBox(kCfgAllFailedText);
    });
}
