#include "FirmwarePanel.h"

#include "sim/installation/BenchInstallation.h"
#include "BenchWidgets.h"
#include "device/DevIdent.h"
#include "sim/usb/SimReader.h"
#include "upgrade/EmbeddedFirmware.h"
#include "upgrade/FirmwareCatalogue.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <tuple>

namespace {

constexpr int kFirst = BenchInstallation::kFirst;
constexpr int kLargestBlockIndex = 0xFFFF;

bool CarriesImage(uint16_t type)
{
    const auto& images = EmbeddedFirmwareImages();
    return std::any_of(images.begin(), images.end(),
                       [type](const auto& image) { return image.size() >= 2 && ((image[0] << 8) | image[1]) == type; });
}

}  // namespace

FirmwarePanel::FirmwarePanel(BenchInstallation& installation, FirmwareCatalogue& catalogue, ReaderChoice selectedReader,
                             BenchStatus status, QWidget* parent)
    : QWidget(parent),
      Installation(installation),
      Catalogue(catalogue),
      SelectedReader(std::move(selectedReader)),
      Status(std::move(status))
{
    using namespace benchui;
    setObjectName(QStringLiteral("FirmwarePanel"));
    auto* layout = new QVBoxLayout(this);
    auto* box = Named(new QGroupBox(QStringLiteral(" Oprogramowanie urządzeń "), this), "FirmwareGrp");
    auto* grid = new QGridLayout(box);
    layout->addWidget(box);

    const auto makeRow = [box, grid](int line, const QString& device, const char* infoName, const char* olderName,
                                     const char* blockName, const char* failName) {
        grid->addWidget(Label(box, nullptr, device), line, 0);
        Row row{Label(box, infoName), Button(box, olderName, QStringLiteral("Wersja poniżej obrazu")),
                Named(new QSpinBox(box), blockName), Button(box, failName, QStringLiteral("Ustaw"))};
        grid->addWidget(row.Info, line, 1, 1, 2);
        grid->addWidget(row.Older, line, 3);
        grid->addWidget(Label(box, nullptr, QStringLiteral("Następny upgrade zawiedzie na bloku:")), line + 1, 1);
        grid->addWidget(row.Block, line + 1, 2);
        grid->addWidget(row.Fail, line + 1, 3);
        return row;
    };
    ManagerRow = makeRow(0, QStringLiteral("RaVUVE Manager"), "FwManagerInfoLbl", "FwManagerOlderBtn", "FwManagerBlockSpin",
                         "FwManagerFailBtn");
    K17Row = makeRow(2, QStringLiteral("VE-K17"), "FwK17InfoLbl", "FwK17OlderBtn", "FwK17BlockSpin", "FwK17FailBtn");
    ReaderRow = makeRow(4, QStringLiteral("Wybrany czytnik"), "FwReaderInfoLbl", "FwReaderOlderBtn", "FwReaderBlockSpin",
                        "FwReaderFailBtn");
    std::tie(ManagerInfoLbl, ManagerOlderBtn, ManagerBlockSpin, ManagerFailBtn) =
        std::tuple(ManagerRow.Info, ManagerRow.Older, ManagerRow.Block, ManagerRow.Fail);
    std::tie(K17InfoLbl, K17OlderBtn, K17BlockSpin, K17FailBtn) = std::tuple(K17Row.Info, K17Row.Older, K17Row.Block, K17Row.Fail);
    std::tie(ReaderInfoLbl, ReaderOlderBtn, ReaderBlockSpin, ReaderFailBtn) =
        std::tuple(ReaderRow.Info, ReaderRow.Older, ReaderRow.Block, ReaderRow.Fail);

    auto* hint = Label(this, "FirmwareHintLbl",
                       QStringLiteral("„Wersja poniżej obrazu” podłącza urządzenie ponownie (dla czytnika: jego "
                                      "RaVUVE Managera), a program przy połączeniu sam wgrywa nowsze oprogramowanie. "
                                      "Po nieudanym upgradzie program unieważnia obraz do końca pracy."));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addStretch();

    connect(ManagerOlderBtn, &QPushButton::clicked, this, &FirmwarePanel::MakeManagerOlder);
    connect(K17OlderBtn, &QPushButton::clicked, this, &FirmwarePanel::MakeK17Older);
    connect(ReaderOlderBtn, &QPushButton::clicked, this, &FirmwarePanel::MakeReaderOlder);
    connect(ManagerFailBtn, &QPushButton::clicked, this, [this] {
        FailAt(Installation.Manager(kFirst).Firmware(), ManagerBlockSpin, QStringLiteral("RaVUVE Managera"));
    });
    connect(K17FailBtn, &QPushButton::clicked, this,
            [this] { FailAt(Installation.K17(kFirst).Firmware(), K17BlockSpin, QStringLiteral("VE-K17")); });
    connect(ReaderFailBtn, &QPushButton::clicked, this, [this] {
        if (SimReader* reader = SelectedReader())
            FailAt(reader->Firmware(), ReaderBlockSpin, QString::fromUtf8(ShortName(reader->Ident())));
    });
    Refresh();
}

void FirmwarePanel::Refresh()
{
    ShowRow(ManagerRow, &Installation.Manager(kFirst).Ident(), false);
    ShowRow(K17Row, &Installation.K17(kFirst).Ident(), false);
    const SimReader* reader = SelectedReader();
    ShowRow(ReaderRow, reader != nullptr ? &reader->Ident() : nullptr, true);
}

void FirmwarePanel::ShowRow(const Row& row, const DevIdent* ident, bool busReader)
{
    if (ident == nullptr) {
        row.Info->setText(QStringLiteral("brak wybranego czytnika"));
        for (QWidget* control : std::initializer_list<QWidget*>{row.Older, row.Block, row.Fail})
            control->setEnabled(false);
        return;
    }
    const uint8_t* image = Catalogue.FindImage(ident->Type);
    QString stored;
    if (image != nullptr)
        stored = QStringLiteral("obraz: wersja %1").arg(FirmwareCatalogue::Version(image));
    else if (CarriesImage(ident->Type))
        stored = QStringLiteral("obraz unieważniony po nieudanym upgradzie");
    else
        stored = QStringLiteral("brak obrazu dla typu %1").arg(ident->Type);
    // A bus reader is named as the tool names it; the manager and the K17 by their type.
    const QString device = busReader ? QString::fromUtf8(ShortName(*ident)) : QStringLiteral("typ %1").arg(ident->Type);
    row.Info->setText(QStringLiteral("%1, Nr %2, Soft %3; %4").arg(device).arg(ident->Nr).arg(ident->Soft).arg(stored));
    row.Older->setEnabled(image != nullptr);
    row.Block->setEnabled(image != nullptr);
    row.Fail->setEnabled(image != nullptr);
    const int blocks = image != nullptr ? FirmwareCatalogue::BlockCount(image) : kLargestBlockIndex;
    const int tail = busReader ? static_cast<int>(FirmwareCatalogue::kTableBlocks) : 0;
    row.Block->setRange(0, std::max(0, std::min(kLargestBlockIndex, blocks + tail - 1)));
}

std::optional<int> FirmwarePanel::StoredVersion(uint16_t type) const
{
    const uint8_t* image = Catalogue.FindImage(type);
    if (image == nullptr)
        return std::nullopt;
    return FirmwareCatalogue::Version(image);
}

void FirmwarePanel::MakeManagerOlder()
{
    SimManager& manager = Installation.Manager(kFirst);
    const auto version = StoredVersion(manager.Ident().Type);
    if (!version)
        return;
    DevIdent ident = manager.Ident();
    ident.Soft = static_cast<uint16_t>(std::max(0, *version - 1));
    manager.SetIdent(ident);
    Installation.ReplugManager(kFirst);
    Status(QStringLiteral("RaVUVE Manager: Soft %1, podłączony ponownie; program go zaktualizuje.").arg(ident.Soft));
    Refresh();
}

void FirmwarePanel::MakeK17Older()
{
    SimK17& k17 = Installation.K17(kFirst);
    const auto version = StoredVersion(k17.Ident().Type);
    if (!version)
        return;
    DevIdent ident = k17.Ident();
    ident.Soft = static_cast<uint16_t>(std::max(0, *version - 1));
    k17.SetIdent(ident);
    Installation.ReplugK17(kFirst);
    Status(QStringLiteral("VE-K17: Soft %1, podłączony ponownie; program go zaktualizuje.").arg(ident.Soft));
    Refresh();
}

void FirmwarePanel::MakeReaderOlder()
{
    SimReader* reader = SelectedReader();
    const auto version = reader != nullptr ? StoredVersion(reader->Ident().Type) : std::nullopt;
    if (!version)
        return;
    const auto soft = static_cast<uint16_t>(std::max(0, *version - 1));
    reader->SetSoft(soft);
    // The tool looks at the readers' versions after a connection, so the manager goes round.
    Installation.ReplugManager(kFirst);
    Status(QStringLiteral("%1: Soft %2; RaVUVE Manager podłączony ponownie, program zaktualizuje czytnik.")
               .arg(QString::fromUtf8(ShortName(reader->Ident())))
               .arg(soft));
    Refresh();
}

void FirmwarePanel::FailAt(SimFirmwareReceiver& receiver, const QSpinBox* block, const QString& device)
{
    receiver.RefuseBlock(block->value());
    Status(QStringLiteral("Następny upgrade %1 zawiedzie na bloku %2.").arg(device).arg(block->value()));
}
