#pragma once

#include "app/TMainWin.h"
#include "readers/ui/ReadersTab.h"
#include "diag/RecordingPresenter.h"
#include "sim/VirtualClock.h"
#include "sim/hid/SimHidBus.h"
#include "sim/usb/SimG35Module.h"
#include "sim/usb/SimManager.h"
#include "sim/usb/SimReader.h"
#include "sim/usb/SimUsbBus.h"
#include "upgrade/EmbeddedFirmware.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/ui/TUpgradeInfoBx.h"
#include "support/ByteStrings.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// A manager of a type without a stored image, at 9600 baud.
inline constexpr DevIdent kManagerIdent{4660, 0x0101, 3, 96};
inline constexpr DevIdent kSecondManagerIdent{4661, 0x0101, 3, 96};
// A plain reader (VE-F26) with tamper inputs 1 and 2.
inline constexpr uint16_t kReaderType = 0x0146;
inline constexpr uint32_t kBothTampers = (1u << 3) | (1u << 4);

// Failure messages show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// Runs a callback whenever a box is shown, and records the box; installs itself for its
// lifetime, over the rig's presenter.
class CallbackPresenter : public RecordingPresenter {
public:
    void Present(const std::string& utf8Text, MsgKind kind) override
    {
        RecordingPresenter::Present(utf8Text, kind);
        if (OnBox)
            OnBox();
    }
    std::function<void()> OnBox;
};

// A trace sink that keeps the texts passed to it, and shows a test each transfer about to be
// sent, so that it can act while the transfer is on its way.
class TextTrace : public TraceSet {
public:
    void TraceData(int32_t direction, int32_t count, const uint8_t* bytes, uint32_t, int32_t) override
    {
        if (direction == kToDevice && OnSend)
            OnSend(std::vector<uint8_t>(bytes, bytes + count));
    }
    void TraceText(const char* text) override { Texts.emplace_back(text); }
    std::vector<std::string> Texts;
    std::function<void(const std::vector<uint8_t>& transfer)> OnSend;
};

// The window and its upgrade dialog on a simulated installation and a virtual clock, with the
// recording presenter installed. Ticks run only when a test calls Tick(): the real timer still
// switches on and off, but is not connected until a test lets it fire.
class AppRig {
public:
    explicit AppRig(std::vector<std::vector<uint8_t>> images = {}) : catalogue(images)
    {
        win.SetUpgradeView(dialog);
        win.findChild<QTimer*>("OsdpTimer")->disconnect(&win);
        win.show();
    }

    void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            win.OsdpTimerTimer();
    }

    // Connects the real timer to its handler again, due at every pass of the event loop: it
    // fires wherever events are handled, as it would when that takes longer than its interval
    // (an upgrade's progress steps, a box's own loop).
    void LetTheTimerFireOnEveryEventPass()
    {
        QTimer* timer = Timer();
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, &win, &TMainWin::OsdpTimerTimer);
    }

    // A reader on the manager's bus; the address is the low byte of Aux.
    SimReader& AddReader(uint16_t nr, uint8_t address, bool online = true, uint16_t type = kReaderType)
    {
        auto& reader = readers.emplace_back(std::make_unique<SimReader>(DevIdent{nr, type, 7, address}));
        reader->SetOnline(online);
        reader->SetCapFlags(kBothTampers);
        reader->SetBusSpeed(manager.BusSpeed());
        EXPECT_TRUE(manager.Bus().Attach(*reader));
        return *reader;
    }
    SimG35Module& AddG35(uint16_t nr, uint8_t address, const DevIdent& first, const DevIdent& second)
    {
        auto module = std::make_unique<SimG35Module>(DevIdent{nr, SimG35Module::kType, 4, address}, first, second);
        SimG35Module& ref = *module;
        readers.push_back(std::move(module));
        EXPECT_TRUE(manager.Bus().Attach(ref));
        return ref;
    }
    // Plugs the manager in and lets one tick connect it.
    void Connect()
    {
        usb.Plug(manager);
        Tick();
    }

    template <class Widget>
    Widget* Find(const QString& name)
    {
        auto* widget = win.findChild<Widget*>(name);
        if (widget == nullptr)
            ADD_FAILURE() << "no control " << name.toStdString();
        return widget;
    }
    QLineEdit* Edit(const QString& name) { return Find<QLineEdit>(name); }
    QLabel* Label(const QString& name) { return Find<QLabel>(name); }
    QPushButton* Button(const QString& name) { return Find<QPushButton>(name); }
    QComboBox* Combo(const QString& name) { return Find<QComboBox>(name); }
    QCheckBox* Check(const QString& name) { return Find<QCheckBox>(name); }
    // A row control: `stem` and the row's two digits.
    template <class Widget = QLineEdit>
    Widget* Cell(const char* stem, int row)
    {
        return Find<Widget>(QStringLiteral("%1%2").arg(QLatin1String(stem)).arg(row, 2, 10, QLatin1Char('0')));
    }
    QTimer* Timer() { return Find<QTimer>("OsdpTimer"); }
    SelectedReaderPanel& Panel() { return win.Readers().Panel(); }

    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : boxes.Boxes)
            texts.push_back(box.Text);
        return texts;
    }

    // Declared in this order so that everything the window's links call into outlives it.
    VirtualClock clock;
    std::deque<std::unique_ptr<SimReader>> readers;
    SimManager manager{kManagerIdent, u"1"};
    SimManager second{kSecondManagerIdent, u"2"};
    SimUsbBus usb{clock};
    SimHidBus hid{clock};
    RecordingPresenter boxes;
    FirmwareCatalogue catalogue;
    TextTrace trace;
    TMainWin win{{usb, hid, clock, catalogue, trace}};
    TUpgradeInfoBx dialog{&win};
};
