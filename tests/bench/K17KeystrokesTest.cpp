// The K17 of the bench types what it reads into the field with the focus, with the characters
// of the configuration the tool last wrote into it.
#include "BenchRig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

constexpr int kK17StepTicks = 3;

struct KeystrokeCase {
    const char* Name;
    int CardChr;     // item of the character lists: 0 "brak", 6 ":", 8 "#", 11 "/"
    int EndChr;
    bool Enter;
    const char* Typed;
};
void PrintTo(const KeystrokeCase& row, std::ostream* out) { *out << row.Name; }

class K17Keystrokes : public testing::TestWithParam<KeystrokeCase> {};

TEST_P(K17Keystrokes, CardLandsInTheReadWindowWithTheWrittenCharacters)
{
    const KeystrokeCase& row = GetParam();
    BenchRig rig;
    rig.ShowTab(BenchRig::kK17Tab);
    rig.Tick(kK17StepTicks);
    ASSERT_TRUE(rig.Win().K17Link().IsOpen());
    rig.Find<QComboBox>("K17CardChrCb")->setCurrentIndex(row.CardChr);
    rig.Find<QComboBox>("K17EndChrCb")->setCurrentIndex(row.EndChr);
    rig.Find<QCheckBox>("K17EnterChkBx")->setChecked(row.Enter);
    rig.Find<QPushButton>("K17WrCfgBtn")->click();
    ASSERT_TRUE(rig.BoxTexts().empty());

    DevicesPanel& devices = *rig.Control().Devices;
    devices.K17CardEdit->setText(QStringLiteral("00A1B2C3D4E5F607"));
    devices.K17CardBtn->click();

    EXPECT_EQ(rig.Find<QPlainTextEdit>("K17RdWin")->toPlainText(), row.Typed);
}

INSTANTIATE_TEST_SUITE_P(Configurations, K17Keystrokes,
                         testing::Values(KeystrokeCase{"Plain", 0, 0, false, "00A1B2C3D4E5F607"},
                                         KeystrokeCase{"HashColonEnter", 8, 6, true, "#00A1B2C3D4E5F607:\n"},
                                         KeystrokeCase{"SlashEnter", 11, 0, true, "/00A1B2C3D4E5F607\n"}),
                         [](const testing::TestParamInfo<KeystrokeCase>& info) { return std::string(info.param.Name); });

TEST(K17Keystrokes, RefusedWriteIsRefusedOnceOnly)
{
    BenchRig rig;
    rig.ShowTab(BenchRig::kK17Tab);
    rig.Tick(kK17StepTicks);
    rig.Control().Faults->K17RefuseBtn->click();
    rig.Find<QPushButton>("K17WrCfgBtn")->click();
    rig.Find<QPushButton>("K17WrCfgBtn")->click();

    EXPECT_EQ(rig.BoxTexts(), std::vector<std::string>{"K17 nie przyjmuje konfiguracji."});
    EXPECT_TRUE(rig.Win().K17Link().IsOpen());
}

TEST(K17Keystrokes, SilenceLosesTheReaderUntilLifted)
{
    BenchRig rig;
    rig.ShowTab(BenchRig::kK17Tab);
    rig.Tick(kK17StepTicks);
    QPushButton* silence = rig.Control().Faults->K17SilentBtn;
    silence->click();
    rig.Tick(3 * kK17StepTicks);
    EXPECT_FALSE(rig.Win().K17Link().IsOpen());
    EXPECT_EQ(rig.Find<QLabel>("K17RdLbl")->text(), "Brak Czytnika klawiaturowego VE-K17");

    silence->click();
    EXPECT_TRUE(rig.TickUntil([&] { return rig.Win().K17Link().IsOpen(); }, 3 * kK17StepTicks));
    EXPECT_TRUE(rig.BoxTexts().empty());
}

}  // namespace
