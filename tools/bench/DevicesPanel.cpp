#include "DevicesPanel.h"

#include "sim/installation/BenchInstallation.h"
#include "BenchWidgets.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr int kFirst = BenchInstallation::kFirst;
constexpr int kSecond = BenchInstallation::kSecond;
// The bus speed is kept in hundreds of baud: a BusSpeed of 96 is shown as 9600.
constexpr int kBaudPerUnit = 100;

const QString kFirstCard = QStringLiteral("04A1B2C3D4E5F607");
const QString kFirstPhone = QStringLiteral("0123456789ABCDEF");
const QString kReplugCaption = QStringLiteral("Odłącz i podłącz ponownie");

QString IdentText(const DevIdent& ident)
{
    return QStringLiteral("Nr: %1, Soft: %2").arg(ident.Nr).arg(ident.Soft);
}

}  // namespace

DevicesPanel::DevicesPanel(BenchInstallation& installation, BenchStatus status, QWidget* parent)
    : QWidget(parent), Installation(installation), Status(std::move(status))
{
    using namespace benchui;
    setObjectName(QStringLiteral("DevicesPanel"));
    // The Qt parents own the layouts and widgets, so the member pointers need no delete.
    auto* layout = new QVBoxLayout(this);

    auto* managerBox = Named(new QGroupBox(QStringLiteral(" RaVUVE Manager "), this), "ManagerGrp");
    auto* managerLayout = new QVBoxLayout(managerBox);
    ManagerPlugChk = CheckBox(managerBox, "ManagerPlugChk", QStringLiteral("Podłączony"));
    ManagerReplugBtn = Button(managerBox, "ManagerReplugBtn", kReplugCaption);
    ManagerInfoLbl = Label(managerBox, "ManagerInfoLbl");
    SecondManagerPlugChk = CheckBox(managerBox, "SecondManagerPlugChk", QStringLiteral("Drugi RaVUVE Manager podłączony"));
    auto* managerPlugRow = new QHBoxLayout;
    managerPlugRow->addWidget(ManagerPlugChk);
    managerPlugRow->addStretch();
    managerPlugRow->addWidget(ManagerReplugBtn);
    managerLayout->addLayout(managerPlugRow);
    managerLayout->addWidget(ManagerInfoLbl);
    managerLayout->addWidget(SecondManagerPlugChk);
    layout->addWidget(managerBox);

    auto* k17Box = Named(new QGroupBox(QStringLiteral(" Czytnik klawiaturowy VE-K17 "), this), "K17Grp");
    auto* k17Layout = new QGridLayout(k17Box);
    K17PlugChk = CheckBox(k17Box, "K17PlugChk", QStringLiteral("Podłączony"));
    K17ReplugBtn = Button(k17Box, "K17ReplugBtn", kReplugCaption);
    K17InfoLbl = Label(k17Box, "K17InfoLbl");
    SecondK17PlugChk = CheckBox(k17Box, "SecondK17PlugChk", QStringLiteral("Drugi VE-K17 podłączony"));
    K17CardEdit = CardEdit(k17Box, "K17CardEdit", kFirstCard);
    K17CardBtn = Button(k17Box, "K17CardBtn", QStringLiteral("Przyłóż kartę"));
    K17RandomCardBtn = Button(k17Box, "K17RandomCardBtn", QStringLiteral("Losowa karta"));
    K17PhoneEdit = CardEdit(k17Box, "K17PhoneEdit", kFirstPhone);
    K17PhoneBtn = Button(k17Box, "K17PhoneBtn", QStringLiteral("Przyłóż telefon (VuRe)"));
    auto* hint = Label(k17Box, "K17HintLbl",
                       QStringLiteral("Czytnik wpisuje numer jak klawiatura: do pola, które ma fokus w oknie "
                                      "RaVUVE Config, ze znakami z ostatnio przyjętej konfiguracji."));
    hint->setWordWrap(true);
    // Three columns: caption, edit, button. The info line, the second reader's box and the hint
    // span all three.
    k17Layout->addWidget(K17PlugChk, 0, 0, 1, 2);
    k17Layout->addWidget(K17ReplugBtn, 0, 2);
    k17Layout->addWidget(K17InfoLbl, 1, 0, 1, 3);
    k17Layout->addWidget(SecondK17PlugChk, 2, 0, 1, 3);
    k17Layout->addWidget(Label(k17Box, "K17CardLbl", QStringLiteral("Karta:")), 3, 0);
    k17Layout->addWidget(K17CardEdit, 3, 1);
    k17Layout->addWidget(K17CardBtn, 3, 2);
    k17Layout->addWidget(K17RandomCardBtn, 4, 2);
    k17Layout->addWidget(Label(k17Box, "K17PhoneLbl", QStringLiteral("Telefon (VuRe):")), 5, 0);
    k17Layout->addWidget(K17PhoneEdit, 5, 1);
    k17Layout->addWidget(K17PhoneBtn, 5, 2);
    k17Layout->addWidget(hint, 6, 0, 1, 3);
    layout->addWidget(k17Box);
    layout->addStretch();

    // Shared wiring for the four boxes: the plug action runs first, the report after it. The inner
    // lambda copies the device name and the action because it outlives this constructor. It
    // listens to toggled, which a setChecked from code also emits, not just a click; Refresh has
    // to allow for that.
    const auto plugSwitch = [this](QCheckBox* box, const QString& device, auto plug) {
        connect(box, &QCheckBox::toggled, this, [this, device, plug](bool on) {
            plug(on);
            Status(QStringLiteral("%1 %2.").arg(device, on ? QStringLiteral("podłączony") : QStringLiteral("odłączony")));
        });
    };
    plugSwitch(ManagerPlugChk, QStringLiteral("RaVUVE Manager"),
               [this](bool on) { Installation.SetManagerPlugged(kFirst, on); });
    plugSwitch(SecondManagerPlugChk, QStringLiteral("Drugi RaVUVE Manager"),
               [this](bool on) { Installation.SetManagerPlugged(kSecond, on); });
    plugSwitch(K17PlugChk, QStringLiteral("VE-K17"), [this](bool on) { Installation.SetK17Plugged(kFirst, on); });
    plugSwitch(SecondK17PlugChk, QStringLiteral("Drugi VE-K17"),
               [this](bool on) { Installation.SetK17Plugged(kSecond, on); });
    connect(ManagerReplugBtn, &QPushButton::clicked, this, [this] {
        Installation.ReplugManager(kFirst);
        Status(QStringLiteral("RaVUVE Manager odłączony i podłączony ponownie."));
    });
    connect(K17ReplugBtn, &QPushButton::clicked, this, [this] {
        Installation.ReplugK17(kFirst);
        Status(QStringLiteral("VE-K17 odłączony i podłączony ponownie."));
    });
    connect(K17CardBtn, &QPushButton::clicked, this, &DevicesPanel::PresentCard);
    connect(K17RandomCardBtn, &QPushButton::clicked, this, &DevicesPanel::PresentRandomCard);
    connect(K17PhoneBtn, &QPushButton::clicked, this, &DevicesPanel::PresentPhone);
    // Has to come after the widgets are created, since Refresh dereferences them.
    Refresh();
}

void DevicesPanel::Refresh()
{
    const std::pair<QCheckBox*, bool> plugs[] = {
        {ManagerPlugChk, Installation.ManagerPlugged(kFirst)},
        {SecondManagerPlugChk, Installation.ManagerPlugged(kSecond)},
        {K17PlugChk, Installation.K17Plugged(kFirst)},
        {SecondK17PlugChk, Installation.K17Plugged(kSecond)},
    };
    for (const auto& [box, plugged] : plugs) {
        // A changed box would emit toggled, so a mere display update would plug or unplug the
        // device again and overwrite the status line. The blocker lasts for one pass of the loop,
        // after which the box answers the user again.
        const QSignalBlocker quiet(box);
        box->setChecked(plugged);
    }
    // Replugging does nothing to an unplugged device, so each button is offered only while the
    // first device of its kind is plugged in.
    ManagerReplugBtn->setEnabled(Installation.ManagerPlugged(kFirst));
    K17ReplugBtn->setEnabled(Installation.K17Plugged(kFirst));
    const SimManager& manager = Installation.Manager(kFirst);
    // Zero stands for a speed not yet set and gets words instead of a number.
    const QString speed = manager.BusSpeed() == 0 ? QStringLiteral("nie ustawiona")
                                                  : QString::number(manager.BusSpeed() * kBaudPerUnit);
    ManagerInfoLbl->setText(QStringLiteral("%1, prędkość OSDP Bus: %2").arg(IdentText(manager.Ident()), speed));
    K17InfoLbl->setText(IdentText(Installation.K17(kFirst).Ident()));
}

std::optional<uint64_t> DevicesPanel::NumberFor(QLineEdit* edit)
{
    // Checked before the text, so with no K17 plugged in a mistyped number is not reported as
    // well. Each failure reports its own reason, and callers simply do nothing when they get no
    // number.
    if (!Installation.K17Plugged(kFirst)) {
        Status(QStringLiteral("VE-K17 nie jest podłączony."));
        return std::nullopt;
    }
    const auto number = ParseCardNumber(edit->text());
    // Tests whether there is a number, not its value: a typed 0 is a valid number and goes on to
    // the reader.
    if (!number)
        Status(QStringLiteral("Wpisz do 16 cyfr szesnastkowych."));
    return number;
}

void DevicesPanel::PresentCard()
{
    if (const auto number = NumberFor(K17CardEdit)) {
        Installation.K17(kFirst).PresentCard(*number);
        // Reports the parsed number, not the typed text: 4a in the edit appears as
        // 000000000000004A.
        Status(QStringLiteral("VE-K17: karta %1.").arg(CardNumberText(*number)));
    }
}

void DevicesPanel::PresentRandomCard()
{
    // The number travels through the edit, where it stays visible and can be presented again with
    // the card button. CardNumberText pads to sixteen digits, so ParseCardNumber gets the same
    // value back. With the K17 unplugged the edit still changes, and PresentCard then reports why
    // nothing was read.
    K17CardEdit->setText(CardNumberText(RandomCards.Next()));
    PresentCard();
}

void DevicesPanel::PresentPhone()
{
    if (const auto number = NumberFor(K17PhoneEdit)) {
        // An empty result is taken to mean that phone reading is off in the K17's configuration.
        // The number has passed NumberFor by then, so the message blames the setting and not the
        // text.
        const bool typed = !Installation.K17(kFirst).PresentPhoneId(*number).empty();
        Status(typed ? QStringLiteral("VE-K17: telefon %1.").arg(CardNumberText(*number))
                     : QStringLiteral("VE-K17 nie czyta telefonów: odczyt VuRe jest wyłączony w jego konfiguracji."));
    }
}
