// The window's manager and K17 upgrades whose reply to the final table entry is corrupted on
// its way back, after the device took the entry and restarted with the new version.
#include "AppRig.h"

#include "hid/VeK17.h"
#include "sim/hid/SimK17.h"
#include "upgrade/EmbeddedFirmware.h"

#include <QProgressBar>
#include <QTabWidget>

#include <functional>

namespace {

constexpr uint16_t kManagerImageType = 63;
constexpr uint16_t kK17ImageType = 66;

// The window with the stand-in images and a K17 at hand; the reader outlives the window.
struct LostReplyRig {
    SimK17 k17{DevIdent{17, kK17ImageType, 1, 0}};
    AppRig app{EmbeddedFirmwareImages()};
};

TEST(UpgradeLostReply, ADeviceBackWithTheNewVersionIsUpgradedAsIfItsReplyHadCome)
{
    struct Row {
        const char* What;
        uint16_t Type;
        std::function<void(LostReplyRig&)> PlugWithTheFault;
        // The steps until the device's upgrade has run, and the device's version afterwards.
        std::function<void(LostReplyRig&)> Steps;
        std::function<uint16_t(LostReplyRig&)> SoftShown;
    };
    const Row rows[] = {
        {"manager", kManagerImageType,
         [](LostReplyRig& rig) {
             rig.app.manager.SetIdent({4660, kManagerImageType, 1, 96});
             rig.app.manager.Faults().Inject(SimFault::BadCrc, 'y');
             rig.app.usb.Plug(rig.app.manager);
         },
         [](LostReplyRig& rig) { rig.app.Tick(); },
         [](LostReplyRig& rig) { return rig.app.win.ManagerLink().Ident.Soft; }},
        {"K17", kK17ImageType,
         [](LostReplyRig& rig) {
             rig.app.Find<QTabWidget>("AllSheetPgCtrl")->setCurrentIndex(1);
             rig.k17.FaultReplyTo('y', SimK17::ReplyFault::BadCrc);
             rig.app.hid.Plug(rig.k17);
         },
         [](LostReplyRig& rig) { rig.app.Tick(3); },
         [](LostReplyRig& rig) { return rig.app.win.K17Link().Ident.Soft; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        LostReplyRig rig;
        row.PlugWithTheFault(rig);

        row.Steps(rig);

        EXPECT_TRUE(rig.app.boxes.Boxes.empty());
        EXPECT_FALSE(rig.app.dialog.isVisible());
        EXPECT_EQ(rig.app.dialog.findChild<QProgressBar*>("UpgrProgrBar")->value(), 100);
        EXPECT_NE(rig.app.catalogue.FindImage(row.Type), nullptr) << "the image stays offered";

        // The next steps connect to the device as it now runs, and find nothing more to do.
        row.Steps(rig);
        EXPECT_EQ(row.SoftShown(rig), 2);
        EXPECT_TRUE(rig.app.boxes.Boxes.empty());
    }
}

}  // namespace
