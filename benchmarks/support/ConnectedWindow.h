#pragma once

#include "app/TMainWin.h"
#include "sim/VirtualClock.h"
#include "sim/hid/SimHidBus.h"
#include "sim/usb/SimManager.h"
#include "sim/usb/SimReader.h"
#include "sim/usb/SimUsbBus.h"
#include "support/FullBus.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/ui/TUpgradeInfoBx.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <vector>

// The main window shown and connected to a simulated manager with `readers` online readers,
// its own timer disconnected: the benchmark drives the ticks, each followed by the event-loop
// pass that paints what the tick left to paint.
struct ConnectedWindow {
    // About a full-speed USB round trip, as ravuve-bench paces its devices.
    static constexpr uint32_t kUsbRoundTripMs = 1;

    explicit ConnectedWindow(int readers) : Readers(AttachOnlineReaders(Device, readers))
    {
        Bus.SetRoundTripDelayMs(kUsbRoundTripMs);
        Bus.Plug(Device);
        Win.SetUpgradeView(Dialog);
        Win.findChild<QTimer*>("OsdpTimer")->disconnect(&Win);
        Win.show();
        Tick();
        Tick();
    }

    // One tick and the event-loop pass after it, where the tick's changes are painted.
    void Tick()
    {
        Win.OsdpTimerTimer();
        QCoreApplication::processEvents();
    }

    VirtualClock Time;
    SimUsbBus Bus{Time};
    SimHidBus Hid{Time};
    SimManager Device{DevIdent{4609, 0x0101, 3, 576}};
    std::vector<std::unique_ptr<SimReader>> Readers;
    FirmwareCatalogue Catalogue{{}};
    TMainWin Win{MainWinSeams{Bus, Hid, Time, Catalogue}};
    TUpgradeInfoBx Dialog{&Win};
};
