#include "FaultsPanel.h"

#include "sim/installation/BenchInstallation.h"
#include "BenchWidgets.h"
#include "device/DevIdent.h"
#include "sim/usb/SimReader.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <tuple>

FaultsPanel::FaultsPanel(BenchInstallation& installation, ReaderChoice selectedReader, BenchStatus status,
                         QWidget* parent)
    : QWidget(parent), Installation(installation), SelectedReader(std::move(selectedReader)), Status(std::move(status))
{
    using namespace benchui;
    setObjectName(QStringLiteral("FaultsPanel"));
    auto* layout = new QVBoxLayout(this);
    auto* box = Named(new QGroupBox(QStringLiteral(" Usterki "), this), "FaultsGrp");
    auto* grid = new QGridLayout(box);
    layout->addWidget(box);

    // The tuple follows the column order: label, silence, CRC, refusal. Each std::tie below must
    // list its targets in that order; the three buttons share one type, so a swap would compile
    // and wire the wrong fault.
    const auto makeRow = [box, grid](int line, const QString& device, const char* silentName, const char* crcName,
                                     const char* refuseName, const QString& refuseCaption) {
        // A null name leaves the object name empty; the reader's label is given one after its row
        // is built.
        auto* label = Label(box, nullptr, device);
        grid->addWidget(label, line, 0);
        auto* silent = Button(box, silentName, QStringLiteral("Cisza"));
        // Makes a click flip the button and hold it, so toggled carries on or off. The other two
        // stay plain push buttons.
        silent->setCheckable(true);
        auto* crc = Button(box, crcName, QStringLiteral("Błędny CRC następnej odpowiedzi"));
        auto* refuse = Button(box, refuseName, refuseCaption);
        grid->addWidget(silent, line, 1);
        grid->addWidget(crc, line, 2);
        grid->addWidget(refuse, line, 3);
        return std::tuple{label, silent, crc, refuse};
    };
    // The manager and K17 captions do not change later, so no pointer to their labels is kept; the
    // box owns them.
    std::tie(std::ignore, ManagerSilentBtn, ManagerCrcBtn, ManagerRefuseBtn) =
        makeRow(0, QStringLiteral("RaVUVE Manager"), "FaultManagerSilentBtn", "FaultManagerCrcBtn",
                "FaultManagerRefuseBtn", QStringLiteral("Odmowa zapisu prędkości"));
    // The reader's label says which reader that is: it is chosen on the "OSDP Bus" tab.
    std::tie(ReaderLbl, ReaderSilentBtn, ReaderCrcBtn, ReaderRefuseBtn) =
        makeRow(1, QStringLiteral("Wybrany czytnik"), "FaultReaderSilentBtn", "FaultReaderCrcBtn", "FaultReaderRefuseBtn",
                QStringLiteral("Odmowa zapisu konfiguracji"));
    ReaderLbl->setObjectName(QStringLiteral("FaultReaderLbl"));
    std::tie(std::ignore, K17SilentBtn, K17CrcBtn, K17RefuseBtn) =
        makeRow(2, QStringLiteral("VE-K17"), "FaultK17SilentBtn", "FaultK17CrcBtn", "FaultK17RefuseBtn",
                QStringLiteral("Odmowa zapisu konfiguracji"));

    auto* hint = Label(this, "FaultsHintLbl",
                       QStringLiteral("Błędny CRC: łącze z RaVUVE Managerem ponawia zapytanie raz; łącze z VE-K17 nie "
                                      "ponawia, więc program zamyka je do następnego kroku. Cisza zrywa połączenie. "
                                      "Odmowa dotyczy tylko najbliższego zapisu."));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addStretch();

    connect(ManagerSilentBtn, &QPushButton::toggled, this, [this](bool on) {
        Installation.SetManagerSilent(on);
        Status(on ? QStringLiteral("RaVUVE Manager milczy.") : QStringLiteral("RaVUVE Manager znów odpowiada."));
    });
    connect(ManagerCrcBtn, &QPushButton::clicked, this, [this] {
        Installation.CorruptNextManagerReply();
        Status(QStringLiteral("Następna odpowiedź RaVUVE Managera będzie miała błędny CRC."));
    });
    connect(ManagerRefuseBtn, &QPushButton::clicked, this, [this] {
        Installation.RefuseNextManagerWrite();
        Status(QStringLiteral("RaVUVE Manager odmówi następnego zapisu prędkości OSDP Bus."));
    });
    connect(ReaderSilentBtn, &QPushButton::toggled, this, [this](bool on) {
        // The text is only the end of a sentence: OnReader puts the reader's name and number
        // before it.
        OnReader([this, on](SimReader& reader) { Installation.SetReaderSilent(reader, on); },
                 on ? QStringLiteral("milczy.") : QStringLiteral("znów odpowiada."));
    });
    connect(ReaderCrcBtn, &QPushButton::clicked, this, [this] {
        OnReader([this](SimReader& reader) { Installation.CorruptNextReaderReply(reader); },
                 QStringLiteral("następna odpowiedź będzie miała błędny CRC."));
    });
    connect(ReaderRefuseBtn, &QPushButton::clicked, this, [this] {
        OnReader([this](SimReader& reader) { Installation.RefuseNextReaderWrite(reader); },
                 QStringLiteral("odmówi następnego zapisu konfiguracji."));
    });
    connect(K17SilentBtn, &QPushButton::toggled, this, [this](bool on) {
        Installation.SetK17Silent(on);
        Status(on ? QStringLiteral("VE-K17 milczy.") : QStringLiteral("VE-K17 znów odpowiada."));
    });
    connect(K17CrcBtn, &QPushButton::clicked, this, [this] {
        Installation.CorruptNextK17Reply();
        Status(QStringLiteral("Następna odpowiedź VE-K17 będzie miała błędny CRC."));
    });
    connect(K17RefuseBtn, &QPushButton::clicked, this, [this] {
        Installation.RefuseNextK17Write();
        Status(QStringLiteral("VE-K17 odmówi następnego zapisu konfiguracji."));
    });
    // Calls SelectedReader before the constructor returns, so whatever that callback reads must
    // already exist when the panel is created.
    Refresh();
}

void FaultsPanel::Refresh()
{
    const SimReader* reader = SelectedReader();
    const std::pair<QPushButton*, bool> states[] = {
        {ManagerSilentBtn, Installation.ManagerSilent()},
        {ReaderSilentBtn, reader != nullptr && Installation.ReaderSilent(*reader)},
        {K17SilentBtn, Installation.K17Silent()},
    };
    for (const auto& [button, silent] : states) {
        // Moving from a silent reader to an answering one unchecks the button. Unblocked, that
        // would emit toggled, call SetReaderSilent on the newly selected reader and report a
        // change nobody made.
        const QSignalBlocker quiet(button);
        button->setChecked(silent);
    }
    for (QPushButton* button : {ReaderSilentBtn, ReaderCrcBtn, ReaderRefuseBtn})
        button->setEnabled(reader != nullptr);
    ReaderLbl->setText(reader != nullptr ? QStringLiteral("Wybrany czytnik:\n%1 Nr %2")
                                               .arg(QString::fromUtf8(ShortName(reader->Ident())))
                                               .arg(reader->Ident().Nr)
                                         : QStringLiteral("Wybrany czytnik:\nbrak"));
}

void FaultsPanel::OnReader(const std::function<void(SimReader&)>& fault, const QString& done)
{
    // Asked anew for each action instead of kept from the last Refresh: the installation owns the
    // readers and can remove them, which would leave a stored pointer dangling. With no selection,
    // neither the fault nor the report happens.
    SimReader* reader = SelectedReader();
    if (reader == nullptr)
        return;
    fault(*reader);
    // Each arg fills the lowest-numbered place left, so the calls must stay in the order name,
    // number, text.
    Status(QStringLiteral("%1 Nr %2: %3").arg(QString::fromUtf8(ShortName(reader->Ident()))).arg(reader->Ident().Nr).arg(done));
}
