#include "ReadersPanel.h"

#include "sim/installation/BenchInstallation.h"
#include "BenchWidgets.h"
#include "sim/installation/ReaderModels.h"
#include "device/DevIdent.h"
#include "sim/usb/SimReader.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

constexpr int kFirst = BenchInstallation::kFirst;
// Supply values travel in units of 10 mV: U up to 655.35 V, the ripples up to 2550 mV.
constexpr int kMvPerUnit = 10;
constexpr double kVoltsPerUnit = 0.01;
constexpr double kMaxVolts = 655.35;
constexpr int kMaxRippleMv = 255 * kMvPerUnit;
constexpr int kMaxAddressByte = 255;
constexpr int kMaxPinCharacters = 8;
constexpr int kListStretch = 2;
constexpr int kDetailsStretch = 3;
// Where a list record carries the supply values.
constexpr size_t kSupplyUAt = 18;
constexpr size_t kSupplyUppAt = 20;
constexpr size_t kSupplyMaxUppAt = 21;
constexpr uint8_t kTamper1Bit = 0x01;
constexpr uint8_t kTamper2Bit = 0x02;
constexpr uint8_t kPowerFaultBit = 0x01;

const QString kFirstCard = QStringLiteral("1234567890ABCDEF");
const QString kFirstPhone = QStringLiteral("00000000DEADBEEF");
const QString kFirstPin = QStringLiteral("1234");

QString ReaderName(const DevIdent& ident) { return QString::fromUtf8(ShortName(ident)); }

QString ReaderLine(const SimReader& reader)
{
    return QStringLiteral("%1  Nr %2 · adres %3 · Soft %4 · %5")
        .arg(ReaderName(reader.Ident()))
        .arg(reader.Ident().Nr)
        .arg(reader.Address())
        .arg(reader.Ident().Soft)
        .arg(reader.IsOnline() ? QStringLiteral("online") : QStringLiteral("offline"));
}

SimReader* ReaderOf(const QListWidgetItem* item)
{
    return item == nullptr ? nullptr : reinterpret_cast<SimReader*>(item->data(Qt::UserRole).value<quintptr>());
}

}  // namespace

ReadersPanel::ReadersPanel(BenchInstallation& installation, BenchStatus status, QWidget* parent)
    : QWidget(parent), Installation(installation), Status(std::move(status))
{
    setObjectName(QStringLiteral("ReadersPanel"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QWidget(this);
    auto* right = new QWidget(this);
    layout->addWidget(left, kListStretch);
    layout->addWidget(right, kDetailsStretch);
    BuildList(left);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    BuildReaderGroup(right);
    BuildEventsGroup(right);
    rightLayout->addWidget(ReaderGrp);
    rightLayout->addWidget(EventsGrp);
    rightLayout->addStretch();
    Connect();
    RebuildList();
    if (ReaderList->count() > 0)
        ReaderList->setCurrentRow(0);
    LoadSelected();
}

void ReadersPanel::BuildList(QWidget* parent)
{
    using namespace benchui;
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Label(parent, "ReaderListLbl", QStringLiteral("Czytniki na OSDP Bus pierwszego RaVUVE Managera:")));
    ReaderList = Named(new QListWidget(parent), "ReaderList");
    layout->addWidget(ReaderList);
    ReaderModelCb = Named(new QComboBox(parent), "ReaderModelCb");
    for (const ReaderModel& model : ReaderModels())
        ReaderModelCb->addItem(QStringLiteral("%1 – %2").arg(ReaderName(DevIdent{0, model.Type, 0, 0}),
                                                            QString::fromUtf8(model.Kind)));
    layout->addWidget(ReaderModelCb);
    auto* buttons = new QHBoxLayout;
    AddReaderBtn = Button(parent, "AddReaderBtn", QStringLiteral("Dodaj"));
    RemoveReaderBtn = Button(parent, "RemoveReaderBtn", QStringLiteral("Usuń wybrany"));
    buttons->addWidget(AddReaderBtn);
    buttons->addWidget(RemoveReaderBtn);
    layout->addLayout(buttons);
}

void ReadersPanel::BuildReaderGroup(QWidget* parent)
{
    using namespace benchui;
    ReaderGrp = Named(new QGroupBox(QStringLiteral(" Wybrany czytnik "), parent), "ReaderGrp");
    auto* form = new QFormLayout(ReaderGrp);
    ReaderOnlineChk = CheckBox(ReaderGrp, "ReaderOnlineChk", QStringLiteral("Online"));
    form->addRow(ReaderOnlineChk);
    ReaderAddrSpin = Named(new QSpinBox(ReaderGrp), "ReaderAddrSpin");
    ReaderAddrSpin->setRange(0, kMaxAddressByte);
    form->addRow(QStringLiteral("Adres OSDP:"), ReaderAddrSpin);
    ReaderUSpin = Named(new QDoubleSpinBox(ReaderGrp), "ReaderUSpin");
    ReaderUSpin->setRange(0, kMaxVolts);
    ReaderUSpin->setDecimals(2);
    ReaderUSpin->setSingleStep(0.1);
    ReaderUSpin->setSuffix(QStringLiteral(" V"));
    form->addRow(QStringLiteral("Zasilanie U:"), ReaderUSpin);
    ReaderUppSpin = Named(new QSpinBox(ReaderGrp), "ReaderUppSpin");
    ReaderMaxUppSpin = Named(new QSpinBox(ReaderGrp), "ReaderMaxUppSpin");
    for (QSpinBox* spin : {ReaderUppSpin, ReaderMaxUppSpin}) {
        spin->setRange(0, kMaxRippleMv);
        spin->setSingleStep(kMvPerUnit);
        spin->setSuffix(QStringLiteral(" mV"));
    }
    form->addRow(QStringLiteral("Tętnienia Upp:"), ReaderUppSpin);
    form->addRow(QStringLiteral("Największe maxUpp:"), ReaderMaxUppSpin);
    ReaderTamp1CapChk = CheckBox(ReaderGrp, "ReaderTamp1CapChk", QStringLiteral("ma wejście tamper 1"));
    ReaderTamp2CapChk = CheckBox(ReaderGrp, "ReaderTamp2CapChk", QStringLiteral("ma wejście tamper 2"));
    form->addRow(QStringLiteral("Możliwości:"), ReaderTamp1CapChk);
    form->addRow(QString(), ReaderTamp2CapChk);
}

void ReadersPanel::BuildEventsGroup(QWidget* parent)
{
    using namespace benchui;
    EventsGrp = Named(new QGroupBox(QStringLiteral(" Zdarzenia wybranego czytnika "), parent), "EventsGrp");
    auto* grid = new QGridLayout(EventsGrp);
    ReaderCardEdit = CardEdit(EventsGrp, "ReaderCardEdit", kFirstCard);
    ReaderCardBtn = Button(EventsGrp, "ReaderCardBtn", QStringLiteral("Przyłóż kartę"));
    ReaderRandomCardBtn = Button(EventsGrp, "ReaderRandomCardBtn", QStringLiteral("Losowa karta"));
    ReaderPhoneEdit = CardEdit(EventsGrp, "ReaderPhoneEdit", kFirstPhone);
    ReaderPhoneBtn = Button(EventsGrp, "ReaderPhoneBtn", QStringLiteral("Przyłóż telefon (VuRe)"));
    ReaderPinEdit = Named(new QLineEdit(kFirstPin, EventsGrp), "ReaderPinEdit");
    ReaderPinEdit->setMaxLength(kMaxPinCharacters);
    ReaderPinEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9*#]*")), ReaderPinEdit));
    ReaderPinBtn = Button(EventsGrp, "ReaderPinBtn", QStringLiteral("Wprowadź PIN"));
    ReaderTamp1Chk = CheckBox(EventsGrp, "ReaderTamp1Chk", QStringLiteral("Tamper 1 naruszony"));
    ReaderTamp2Chk = CheckBox(EventsGrp, "ReaderTamp2Chk", QStringLiteral("Tamper 2 naruszony"));
    ReaderPowerFaultChk = CheckBox(EventsGrp, "ReaderPowerFaultChk", QStringLiteral("Awaria zasilania"));
    grid->addWidget(Label(EventsGrp, "ReaderCardLbl", QStringLiteral("Karta:")), 0, 0);
    grid->addWidget(ReaderCardEdit, 0, 1);
    grid->addWidget(ReaderCardBtn, 0, 2);
    grid->addWidget(ReaderRandomCardBtn, 1, 2);
    grid->addWidget(Label(EventsGrp, "ReaderPhoneLbl", QStringLiteral("Telefon (VuRe):")), 2, 0);
    grid->addWidget(ReaderPhoneEdit, 2, 1);
    grid->addWidget(ReaderPhoneBtn, 2, 2);
    grid->addWidget(Label(EventsGrp, "ReaderPinLbl", QStringLiteral("PIN:")), 3, 0);
    grid->addWidget(ReaderPinEdit, 3, 1);
    grid->addWidget(ReaderPinBtn, 3, 2);
    grid->addWidget(ReaderTamp1Chk, 4, 0, 1, 3);
    grid->addWidget(ReaderTamp2Chk, 5, 0, 1, 3);
    grid->addWidget(ReaderPowerFaultChk, 6, 0, 1, 3);
}

void ReadersPanel::Connect()
{
    connect(ReaderList, &QListWidget::currentRowChanged, this, [this] {
        // The inputs' states are the previous reader's; a new selection starts from normal.
        for (QCheckBox* input : {ReaderTamp1Chk, ReaderTamp2Chk, ReaderPowerFaultChk}) {
            const QSignalBlocker quiet(input);
            input->setChecked(false);
        }
        LoadSelected();
    });
    connect(AddReaderBtn, &QPushButton::clicked, this, &ReadersPanel::AddReader);
    connect(RemoveReaderBtn, &QPushButton::clicked, this, &ReadersPanel::RemoveReader);
    connect(ReaderOnlineChk, &QCheckBox::toggled, this, [this](bool online) {
        if (SimReader* reader = SelectedReader())
            reader->SetOnline(online);
        Refresh();
    });
    connect(ReaderAddrSpin, &QSpinBox::valueChanged, this, [this](int address) {
        if (SimReader* reader = SelectedReader())
            reader->SetAddress(static_cast<uint8_t>(address));
        Refresh();
    });
    connect(ReaderUSpin, &QDoubleSpinBox::valueChanged, this, &ReadersPanel::ApplySupply);
    connect(ReaderUppSpin, &QSpinBox::valueChanged, this, &ReadersPanel::ApplySupply);
    connect(ReaderMaxUppSpin, &QSpinBox::valueChanged, this, &ReadersPanel::ApplySupply);
    connect(ReaderTamp1CapChk, &QCheckBox::toggled, this, &ReadersPanel::ApplyCapFlags);
    connect(ReaderTamp2CapChk, &QCheckBox::toggled, this, &ReadersPanel::ApplyCapFlags);
    connect(ReaderCardBtn, &QPushButton::clicked, this, [this] {
        if (const auto number = ParseCardNumber(ReaderCardEdit->text()))
            PresentCard(*number);
        else
            Status(QStringLiteral("Wpisz do 16 cyfr szesnastkowych."));
    });
    connect(ReaderRandomCardBtn, &QPushButton::clicked, this, [this] {
        const uint64_t number = RandomCards.Next();
        ReaderCardEdit->setText(CardNumberText(number));
        PresentCard(number);
    });
    connect(ReaderPhoneBtn, &QPushButton::clicked, this, [this] {
        const auto number = ParseCardNumber(ReaderPhoneEdit->text());
        SimReader* reader = number ? EventSource() : nullptr;
        if (reader == nullptr)
            return;
        Installation.Manager(kFirst).PushPhoneId(*reader, CardNumberBytes(*number));
        Status(QStringLiteral("%1: telefon %2.").arg(ReaderName(reader->Ident()), CardNumberText(*number)));
    });
    connect(ReaderPinBtn, &QPushButton::clicked, this, [this] {
        if (SimReader* reader = EventSource()) {
            Installation.Manager(kFirst).PushPin(*reader, ReaderPinEdit->text().toStdString());
            Status(QStringLiteral("%1: PIN %2.").arg(ReaderName(reader->Ident()), ReaderPinEdit->text()));
        }
    });
    for (QCheckBox* input : {ReaderTamp1Chk, ReaderTamp2Chk, ReaderPowerFaultChk})
        connect(input, &QCheckBox::toggled, this, &ReadersPanel::PushStatus);
}

SimReader* ReadersPanel::SelectedReader() const
{
    SimReader* reader = ReaderOf(ReaderList->currentItem());
    return Installation.HasReader(reader) ? reader : nullptr;
}

void ReadersPanel::SelectReader(int index) { ReaderList->setCurrentRow(index); }

void ReadersPanel::Refresh()
{
    const auto& readers = Installation.Readers();
    bool same = static_cast<size_t>(ReaderList->count()) == readers.size();
    for (size_t i = 0; same && i < readers.size(); ++i)
        same = ReaderOf(ReaderList->item(static_cast<int>(i))) == readers[i].get();
    if (!same) {
        RebuildList();
        return;
    }
    for (size_t i = 0; i < readers.size(); ++i)
        ReaderList->item(static_cast<int>(i))->setText(ReaderLine(*readers[i]));
    LoadSelected();
}

void ReadersPanel::RebuildList()
{
    const SimReader* selected = ReaderOf(ReaderList->currentItem());
    const QSignalBlocker quiet(ReaderList);
    ReaderList->clear();
    int selectedRow = -1;
    for (const auto& reader : Installation.Readers()) {
        auto* item = new QListWidgetItem(ReaderLine(*reader), ReaderList);
        item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(reader.get())));
        if (reader.get() == selected)
            selectedRow = ReaderList->count() - 1;
    }
    ReaderList->setCurrentRow(selectedRow);
    LoadSelected();
}

void ReadersPanel::LoadSelected()
{
    const SimReader* reader = SelectedReader();
    ReaderGrp->setEnabled(reader != nullptr);
    EventsGrp->setEnabled(reader != nullptr);
    RemoveReaderBtn->setEnabled(reader != nullptr);
    if (reader == nullptr)
        return;
    // A field the operator is editing keeps what is typed there.
    const auto quietSet = [](auto* field, auto value) {
        if (field->hasFocus())
            return;
        const QSignalBlocker quiet(field);
        field->setValue(value);
    };
    {
        const QSignalBlocker quiet(ReaderOnlineChk);
        ReaderOnlineChk->setChecked(reader->IsOnline());
    }
    quietSet(ReaderAddrSpin, static_cast<int>(reader->Address()));
    // The supply values as the reader lists them.
    std::array<uint8_t, SimReader::kListRecordSize> record{};
    reader->WriteListRecord(record.data());
    quietSet(ReaderUSpin, (record[kSupplyUAt] | (record[kSupplyUAt + 1] << 8)) * kVoltsPerUnit);
    quietSet(ReaderUppSpin, record[kSupplyUppAt] * kMvPerUnit);
    quietSet(ReaderMaxUppSpin, record[kSupplyMaxUppAt] * kMvPerUnit);
    for (auto [box, flag] : {std::pair{ReaderTamp1CapChk, kCapTamper1}, std::pair{ReaderTamp2CapChk, kCapTamper2}}) {
        const QSignalBlocker quiet(box);
        box->setChecked((reader->CapFlags() & flag) != 0);
    }
}

void ReadersPanel::AddReader()
{
    const int index = ReaderModelCb->currentIndex();
    if (index < 0 || static_cast<size_t>(index) >= ReaderModels().size())
        return;
    SimReader* reader = Installation.AddReader(ReaderModels()[static_cast<size_t>(index)]);
    if (reader == nullptr) {
        Status(QStringLiteral("OSDP Bus ma już 32 urządzenia."));
        return;
    }
    RebuildList();
    ReaderList->setCurrentRow(ReaderList->count() - 1);
    Status(QStringLiteral("Dodano %1 Nr %2 z adresem %3.")
               .arg(ReaderName(reader->Ident()))
               .arg(reader->Ident().Nr)
               .arg(reader->Address()));
}

void ReadersPanel::RemoveReader()
{
    SimReader* reader = SelectedReader();
    if (reader == nullptr)
        return;
    const QString name = QStringLiteral("%1 Nr %2").arg(ReaderName(reader->Ident())).arg(reader->Ident().Nr);
    const int row = ReaderList->currentRow();
    Installation.RemoveReader(*reader);
    RebuildList();
    ReaderList->setCurrentRow(std::min(row, ReaderList->count() - 1));
    Status(QStringLiteral("Usunięto %1.").arg(name));
}

void ReadersPanel::ApplySupply()
{
    SimReader* reader = SelectedReader();
    if (reader == nullptr)
        return;
    reader->SetSupply(static_cast<uint16_t>(qRound(ReaderUSpin->value() / kVoltsPerUnit)),
                      static_cast<uint8_t>(ReaderUppSpin->value() / kMvPerUnit),
                      static_cast<uint8_t>(ReaderMaxUppSpin->value() / kMvPerUnit));
}

void ReadersPanel::ApplyCapFlags()
{
    SimReader* reader = SelectedReader();
    if (reader == nullptr)
        return;
    uint32_t flags = reader->CapFlags() & ~(kCapTamper1 | kCapTamper2);
    if (ReaderTamp1CapChk->isChecked())
        flags |= kCapTamper1;
    if (ReaderTamp2CapChk->isChecked())
        flags |= kCapTamper2;
    reader->SetCapFlags(flags);
}

void ReadersPanel::PresentCard(uint64_t number)
{
    if (SimReader* reader = EventSource()) {
        Installation.Manager(kFirst).PushCard(*reader, CardNumberBytes(number));
        Status(QStringLiteral("%1: karta %2.").arg(ReaderName(reader->Ident()), CardNumberText(number)));
    }
}

void ReadersPanel::PushStatus()
{
    SimReader* reader = EventSource();
    if (reader == nullptr)
        return;
    uint8_t tamper = 0;
    if (ReaderTamp1Chk->isChecked())
        tamper |= kTamper1Bit;
    if (ReaderTamp2Chk->isChecked())
        tamper |= kTamper2Bit;
    const uint8_t power = ReaderPowerFaultChk->isChecked() ? kPowerFaultBit : 0;
    Installation.Manager(kFirst).PushStatus(*reader, tamper, power);
    Status(QStringLiteral("%1: stan wejść wysłany.").arg(ReaderName(reader->Ident())));
}

SimReader* ReadersPanel::EventSource()
{
    SimReader* reader = SelectedReader();
    if (reader == nullptr)
        return nullptr;
    if (!Installation.ManagerPlugged(kFirst)) {
        Status(QStringLiteral("RaVUVE Manager nie jest podłączony: zdarzenie nie ma którędy dotrzeć."));
        return nullptr;
    }
    return reader;
}
