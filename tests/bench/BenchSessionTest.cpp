// ravuve-bench end to end on a virtual clock: the starting scenario as the tool shows it, and
// what the control window's actions do to the tool's main window.
#include "BenchRig.h"

#include "sim/installation/ReaderModels.h"
#include "sim/installation/StartingScenario.h"
#include "readers/ui/ReadersTab.h"
#include "ui/TabColours.h"
#include "sim/usb/SimReader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QSpinBox>

namespace {

// The tool takes the scenario in within the first tick, the K17 on the third.
constexpr int kStartTicks = 3;
// Enough for a reconnection, an upgrade with its restart and the next connection.
constexpr int kUpgradeTickLimit = 60;

TEST(StartingScenario, ConnectsAtOnceAndListsItsReaders)
{
    struct Row {
        const char* Type;
        const char* Address;
        bool Online;
    };
    const Row rows[kScenarioReaderCount] = {
        {"VE-H63", "1", true}, {"VE-H66", "2", true}, {"QOR-H162", "3", true},
        {"VE-N61", "4", false}, {"VE-F68", "0", true}, {"VE-G64", "6", true},
    };
    BenchRig rig;
    rig.Tick(kStartTicks);

    EXPECT_EQ(rig.Find<QLabel>("RdManagerLbl")->text(), "RaVUVE Manager Nr: 4609, Soft: 2");
    EXPECT_EQ(rig.Find<QComboBox>("RdBaudCb")->currentText(), "57600");
    EXPECT_TRUE(rig.Win().K17Link().IsOpen());
    for (int r = 0; r < static_cast<int>(kScenarioReaderCount); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(rig.Cell("TypeEdit", r)->text(), rows[r].Type);
        EXPECT_EQ(rig.Cell("AddrEdit", r)->text(), rows[r].Address);
        EXPECT_EQ(rig.Cell("BaudEdit", r)->text(), "57600");
        EXPECT_EQ(Background(rig.Cell("TypeEdit", r)) == tabcolour::Yellow, !rows[r].Online);
    }
    EXPECT_TRUE(rig.Cell("TypeEdit", kScenarioReaderCount)->text().isEmpty());
}

TEST(StartingScenario, UpgradesNothingUntilAsked)
{
    BenchRig rig;
    // Past the reader firmware pass, which comes on the ninth step with readers listed.
    rig.Tick(4 * kStartTicks + TMainWin::kRdFwFirstDelayMs / TMainWin::kPollIntervalMs);

    EXPECT_TRUE(rig.BoxTexts().empty());
    EXPECT_EQ(rig.Installation().Manager(BenchInstallation::kFirst).Restarts(), 0);
    EXPECT_EQ(rig.Installation().K17(BenchInstallation::kFirst).Firmware().BlocksReceived(), 0);
    for (const auto& reader : rig.Installation().Readers())
        for (const auto& request : reader->Received())
            EXPECT_NE(request.Letter, 'u') << ShortName(reader->Ident());
}

TEST(ControlWindow, CardPresentedAtAReaderReachesItsRow)
{
    BenchRig rig;
    rig.Tick();
    ReadersPanel& readers = *rig.Control().Readers;
    readers.SelectReader(1);
    readers.ReaderCardEdit->setText(QStringLiteral("1122334455667788"));
    readers.ReaderCardBtn->click();
    rig.Tick();

    EXPECT_EQ(rig.Find<QLabel>("RdUid")->text(), "1122334455667788");
    EXPECT_EQ(Background(rig.Cell("UidEdit", 1)), tabcolour::Lime);
    EXPECT_FALSE(rig.Cell("UidEdit", 1)->text().isEmpty());
    EXPECT_TRUE(rig.Cell("UidEdit", 0)->text().isEmpty());
}

TEST(ControlWindow, ReaderEventsReachTheirRow)
{
    BenchRig rig;
    rig.Tick();
    ReadersPanel& readers = *rig.Control().Readers;
    readers.SelectReader(0);
    readers.ReaderPinEdit->setText(QStringLiteral("4711"));
    readers.ReaderPinBtn->click();
    readers.ReaderTamp2Chk->setChecked(true);
    rig.Tick();

    EXPECT_EQ(rig.Cell("PinEdit", 0)->text(), "4711");
    EXPECT_EQ(Background(rig.Cell("PwrEdit", 0)), tabcolour::Lime);
    EXPECT_EQ(Background(rig.Cell("Tamp1Edit", 0)), tabcolour::Lime);
    EXPECT_EQ(Background(rig.Cell("Tamp2Edit", 0)), tabcolour::Red);
}

TEST(ControlWindow, UnpluggingTheManagerEmptiesTheReadersTab)
{
    BenchRig rig;
    rig.Tick();
    rig.Control().Devices->ManagerPlugChk->setChecked(false);
    rig.Tick();

    EXPECT_FALSE(rig.Installation().ManagerPlugged(BenchInstallation::kFirst));
    EXPECT_EQ(rig.Find<QLabel>("RdManagerLbl")->text(), "Brak RaVUVE Managera");
    EXPECT_TRUE(rig.Cell("TypeEdit", 0)->text().isEmpty());
    EXPECT_TRUE(rig.BoxTexts().empty());
}

TEST(ControlWindow, AddedReaderIsListedAndItsAddressFollowsTheBench)
{
    BenchRig rig;
    rig.Tick();
    ReadersPanel& readers = *rig.Control().Readers;
    readers.ReaderModelCb->setCurrentIndex(static_cast<int>(ReaderModels().size()) - 1);  // the G35 module
    readers.AddReaderBtn->click();
    readers.ReaderAddrSpin->setValue(255);
    // A reader with address 255 is given address 0 before any reader firmware pass.
    rig.Tick(1 + TMainWin::kRdFwFirstDelayMs / TMainWin::kPollIntervalMs);

    const int row = static_cast<int>(kScenarioReaderCount);
    EXPECT_EQ(rig.Cell("TypeEdit", row)->text(), "VE-G64");
    EXPECT_EQ(rig.Installation().Readers().back()->Address(), 0);
    EXPECT_EQ(rig.Cell("AddrEdit", row)->text(), "0");
    rig.Follow();
    EXPECT_EQ(readers.ReaderAddrSpin->value(), 0);
}

TEST(ControlWindow, RefusedReaderWriteIsRefusedOnceOnly)
{
    BenchRig rig;
    rig.Tick();
    rig.Win().Readers().RdTabEditClick(rig.Cell("TypeEdit", 1));
    rig.Control().Readers->SelectReader(1);
    rig.Control().Faults->ReaderRefuseBtn->click();
    rig.Find<QPushButton>("Cfg0WrBtn")->click();
    rig.Find<QPushButton>("Cfg0WrBtn")->click();

    EXPECT_EQ(rig.BoxTexts(), (std::vector<std::string>{"Zapis konfiguracji do czytnika się nie powiódł.",
                                                         "Konfiguracja zapisana do aktualnie wybranego czytnika."}));
}

// A second device plugged in while the tool holds the first one is met when the tool connects
// anew: the first one plugged out and in again.
struct SecondDeviceCase {
    const char* Name;
    std::function<QCheckBox*(BenchRig&)> Second;
    std::function<QPushButton*(BenchRig&)> Replug;
    std::function<bool(BenchRig&)> Connected;
    const char* Box;
};
void PrintTo(const SecondDeviceCase& row, std::ostream* out) { *out << row.Name; }

class SecondDevice : public testing::TestWithParam<SecondDeviceCase> {};

TEST_P(SecondDevice, IsRefusedOnceWhenTheToolConnectsAnew)
{
    const SecondDeviceCase& row = GetParam();
    BenchRig rig;
    rig.Tick(kStartTicks);
    row.Second(rig)->setChecked(true);
    rig.Tick(kStartTicks);
    EXPECT_TRUE(row.Connected(rig));
    EXPECT_TRUE(rig.BoxTexts().empty());

    row.Replug(rig)->click();
    rig.Tick(3 * kStartTicks);
    EXPECT_FALSE(row.Connected(rig));
    EXPECT_EQ(rig.BoxTexts(), std::vector<std::string>{row.Box});

    row.Second(rig)->setChecked(false);
    EXPECT_TRUE(rig.TickUntil([&] { return row.Connected(rig); }, 2 * kStartTicks));
    EXPECT_EQ(rig.BoxTexts().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SecondDevice,
    testing::Values(
        SecondDeviceCase{"Manager", [](BenchRig& rig) { return rig.Control().Devices->SecondManagerPlugChk; },
                         [](BenchRig& rig) { return rig.Control().Devices->ManagerReplugBtn; },
                         [](BenchRig& rig) { return rig.Win().ManagerLink().LinkIsOpen(); },
                         "Do komputera może być podłączony tylko jeden OSDP Manager."},
        SecondDeviceCase{"K17", [](BenchRig& rig) { return rig.Control().Devices->SecondK17PlugChk; },
                         [](BenchRig& rig) { return rig.Control().Devices->K17ReplugBtn; },
                         [](BenchRig& rig) { return rig.Win().K17Link().IsOpen(); },
                         "Do komputera może być podłączony tylko jeden Czytnik Klawiaturowy VE-K17."}),
    [](const testing::TestParamInfo<SecondDeviceCase>& info) { return std::string(info.param.Name); });

TEST(Windows, ClosingEitherClosesBoth)
{
    for (const bool closeMain : {true, false}) {
        SCOPED_TRACE(closeMain ? "main window" : "control window");
        BenchRig rig;
        rig.Tick();
        if (closeMain)
            rig.Win().close();
        else
            rig.Control().close();
        QCoreApplication::sendPostedEvents();

        EXPECT_FALSE(rig.Win().isVisible());
        EXPECT_FALSE(rig.Control().isVisible());
        // The tool's own close ran: its manager link is closed.
        EXPECT_FALSE(rig.Win().ManagerLink().LinkIsOpen());
    }
}

// An upgrade asked for in the control window, as the tool runs it and shows its result.
struct UpgradeCase {
    const char* Name;
    std::function<QPushButton*(BenchRig&)> Older;
    std::function<uint16_t(BenchRig&)> DeviceSoft;
    std::function<QString(BenchRig&)> Shown;  // the version as the main window shows it
    const char* ShownAfter;
};
void PrintTo(const UpgradeCase& row, std::ostream* out) { *out << row.Name; }

class ControlWindowUpgrade : public testing::TestWithParam<UpgradeCase> {};

TEST_P(ControlWindowUpgrade, RunsAndTheNewVersionIsShown)
{
    const UpgradeCase& row = GetParam();
    BenchRig rig;
    rig.ShowTab(row.ShownAfter[0] == 'C' ? BenchRig::kK17Tab : BenchRig::kReadersTab);
    rig.Tick(kStartTicks);
    rig.Control().Readers->SelectReader(0);
    row.Older(rig)->click();
    ASSERT_EQ(row.DeviceSoft(rig), BenchRig::kStoredVersion - 1);

    EXPECT_TRUE(rig.TickUntil(
        [&] { return row.DeviceSoft(rig) == BenchRig::kStoredVersion && row.Shown(rig) == row.ShownAfter; },
        kUpgradeTickLimit))
        << row.Shown(rig).toStdString();
    EXPECT_TRUE(rig.BoxTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Devices, ControlWindowUpgrade,
    testing::Values(
        UpgradeCase{"Manager", [](BenchRig& rig) { return rig.Control().Firmware->ManagerOlderBtn; },
                    [](BenchRig& rig) { return rig.Installation().Manager(BenchInstallation::kFirst).Ident().Soft; },
                    [](BenchRig& rig) { return rig.Find<QLabel>("RdManagerLbl")->text(); }, "RaVUVE Manager Nr: 4609, Soft: 2"},
        UpgradeCase{"K17", [](BenchRig& rig) { return rig.Control().Firmware->K17OlderBtn; },
                    [](BenchRig& rig) { return rig.Installation().K17(BenchInstallation::kFirst).Ident().Soft; },
                    [](BenchRig& rig) { return rig.Find<QLabel>("K17RdLbl")->text(); },
                    "Czytnik klawiaturowy VE-K17 Nr: 1717, Soft: 2"},
        UpgradeCase{"Reader", [](BenchRig& rig) { return rig.Control().Firmware->ReaderOlderBtn; },
                    [](BenchRig& rig) { return rig.Installation().Readers().front()->Ident().Soft; },
                    [](BenchRig& rig) { return rig.Cell("SoftEdit", 0)->text(); }, "2"}),
    [](const testing::TestParamInfo<UpgradeCase>& info) { return std::string(info.param.Name); });

TEST(ControlWindow, UpgradeFailingAtAChosenBlockIsReportedAndNotRepeated)
{
    BenchRig rig;
    rig.Tick();
    FirmwarePanel& firmware = *rig.Control().Firmware;
    firmware.ManagerBlockSpin->setValue(5);
    firmware.ManagerFailBtn->click();
    firmware.ManagerOlderBtn->click();
    rig.Tick(kStartTicks);

    SimManager& manager = rig.Installation().Manager(BenchInstallation::kFirst);
    EXPECT_EQ(rig.BoxTexts(), std::vector<std::string>{"Błąd podczas wykonywania upgrade."});
    EXPECT_EQ(manager.Ident().Soft, BenchRig::kStoredVersion - 1);
    EXPECT_EQ(manager.Firmware().BlocksReceived(), 5);
    EXPECT_EQ(rig.Find<QLabel>("RdManagerLbl")->text(), "RaVUVE Manager Nr: 4609, Soft: 1");
    rig.Follow();
    EXPECT_FALSE(firmware.ManagerOlderBtn->isEnabled());
    EXPECT_TRUE(firmware.ManagerInfoLbl->text().contains(QStringLiteral("unieważniony")));
}

}  // namespace
