// The window's handling of device data: the main window on the simulated installation, on the
// offscreen platform and a virtual clock, driven by a script from the input. The installation
// starts with a manager plugged in, with a reader, a G35 module and a reader without an address
// (255) on its bus, and a K17; poll ticks are the most frequent step. The steps plug
// managers and K17 readers in and out, put readers on the bus and change them (any type word,
// address 255 and 0, supply values, online or not, capability bits), push events with data from
// the input, make the manager answer a command with a payload from the input (its identity and
// bus speed, the reader list, G35 pages, statuses) or with one of its faults, make the K17's
// next reply one from the input, advance the clock, run poll ticks, and do what an operator
// does on both tabs with values from the input. Besides crashes and sanitizer reports, a broken
// contract is a finding: a device handle left held beyond the one link of each kind, the timer
// left off after a tick or an operation, a manager label that does not say what is connected.
// Both links trace to the traffic trace's sink.
#include "app/TMainWin.h"
#include "diag/RecordingPresenter.h"
#include "hid/K17Ids.h"
#include "readers/ui/ReadersTab.h"
#include "readers/ui/SelectedReaderPanel.h"
#include "sim/VirtualClock.h"
#include "sim/hid/SimHidBus.h"
#include "sim/hid/SimK17.h"
#include "sim/usb/SimG35Module.h"
#include "sim/usb/SimManager.h"
#include "sim/usb/SimReader.h"
#include "sim/usb/SimUsbBus.h"
#include "support/FuzzSupport.h"
#include "trace/TraceFile.h"
#include "upgrade/EmbeddedFirmware.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/ui/TUpgradeInfoBx.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <deque>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kMaxSteps = 24;
constexpr int kMaxTicksAtOnce = 12;
constexpr size_t kMaxReaders = 32;
constexpr size_t kMaxEventData = 300;
constexpr size_t kMaxReplyPayload = 720;  // past the 704 bytes of a full list
constexpr size_t kMaxRawTransfer = 1100;
constexpr uint32_t kMaxClockStepMs = 10000;
constexpr size_t kK17ReplyPayload = 57;
const DevIdent kManagerIdent{4660, 0x0101, 3, 96};
const DevIdent kK17Ident{17, 0x0101, 1, 0};

// The letters a manager answers, its own and those it passes through.
constexpr uint8_t kManagerLetters[] = {'M', 'n', 't', 'N', 'b', 'Z', 'Y', 'y', 'A', 'S', 'c', 'C', 'u'};

template <class Widget>
Widget* Control(QWidget& window, const QString& name)
{
    auto* control = window.findChild<Widget*>(name);
    Expect(control != nullptr, "the window has every control the script uses");
    return control;
}

QString RowName(const char* stem, int row)
{
    return QStringLiteral("%1%2").arg(QLatin1String(stem)).arg(row, 2, 10, QLatin1Char('0'));
}

uint16_t TypeWord(FuzzedDataProvider& input)
{
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        return 0x0146;  // a plain reader
    case 1:
        return SimG35Module::kType;
    case 2:
        return 66;  // a type the stand-in images serve
    default:
        return input.ConsumeIntegral<uint16_t>();
    }
}

// The window and the simulated installation it runs on, with every box recorded.
class Installation {
public:
    Installation()
    {
        win.SetUpgradeView(dialog);
        timer = Control<QTimer>(win, "OsdpTimer");
        timer->disconnect(&win);
        win.show();
        pages = Control<QTabWidget>(win, "AllSheetPgCtrl");
        managerLabel = Control<QLabel>(win, "RdManagerLbl");
        baud = Control<QComboBox>(win, "RdBaudCb");
        address = Control<QLineEdit>(win, "RdAddrEdit");
        for (const char* name : {"RdCfg0PinChkBx", "RdCfg0StarChkBx", "RdCfg0TrVuReChkBx", "K17IdChkBx", "K17EnterChkBx"})
            checks.push_back(Control<QCheckBox>(win, name));
        for (const char* name : {"RdCfg1TimCb", "RdCfg1Rd1IoCb", "RdCfg1Rd2IoCb", "K17CardChrCb", "K17IdChrCb", "K17EndChrCb"})
            lists.push_back(Control<QComboBox>(win, name));
        k17Write = Control<QPushButton>(win, "K17WrCfgBtn");
        for (const DevIdent& ident : {DevIdent{1, 0x0146, 3, 5}, DevIdent{3, 0x0146, 3, 0xFF}}) {
            readers.push_back(std::make_unique<SimReader>(ident));
            readers.back()->SetCapFlags((1u << 3) | (1u << 4));
            manager.Bus().Attach(*readers.back());
        }
        readers.push_back(std::make_unique<SimG35Module>(DevIdent{2, SimG35Module::kType, 4, 6}, DevIdent{31, 0x0146, 2, 0},
                                                         DevIdent{32, 0x1146, 2, 0}));
        manager.Bus().Attach(*readers.back());
        usb.Plug(manager);
        hid.Plug(k17);
    }

    void Step(FuzzedDataProvider& input)
    {
        // Ticks are the most frequent step; the events come next.
        constexpr int kTickChoices = 8;
        const int choice = input.ConsumeIntegralInRange<int>(0, kTickChoices + 19);
        switch (choice < kTickChoices ? 0 : choice - kTickChoices + 1) {
        case 0:
            for (int i = input.ConsumeIntegralInRange<int>(1, kMaxTicksAtOnce); i > 0; --i)
                Tick();
            break;
        case 1:
            Toggle(manager);
            break;
        case 2:
            Toggle(second);
            break;
        case 3:
            Toggle(input.ConsumeBool() ? k17 : otherK17);
            break;
        case 4:
            AddReader(input);
            break;
        case 5:
            ChangeReader(input);
            break;
        case 6:
            if (!readers.empty())
                manager.Bus().Detach(*readers[input.ConsumeIntegralInRange<size_t>(0, readers.size() - 1)]);
            break;
        case 7:
        case 20:
            PushEvent(input);
            break;
        case 8:
            manager.QueueRaw(input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(1, kMaxRawTransfer)));
            break;
        case 9: {
            const uint8_t letter = kManagerLetters[input.ConsumeIntegralInRange<size_t>(0, sizeof kManagerLetters - 1)];
            std::vector<uint8_t> payload = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, kMaxReplyPayload));
            manager.Faults().ReplaceReply(letter, std::move(payload), input.ConsumeIntegralInRange<int>(1, 3));
            break;
        }
        case 10:
            manager.Faults().Inject(
                static_cast<SimFault>(input.ConsumeIntegralInRange<uint8_t>(0, static_cast<uint8_t>(SimFault::FailedWrite))),
                kManagerLetters[input.ConsumeIntegralInRange<size_t>(0, sizeof kManagerLetters - 1)],
                input.ConsumeIntegralInRange<int>(1, 3));
            break;
        case 11:
            K17Reply(input);
            break;
        case 12:
            // The identity 'M' answers: number, type, version, bus speed.
            manager.SetIdent(DevIdent{input.ConsumeIntegral<uint16_t>(), TypeWord(input),
                                      input.ConsumeIntegralInRange<uint16_t>(0, 4), input.ConsumeIntegral<uint16_t>()});
            break;
        case 13:
            win.Readers().RdTabEditClick(Control<QLineEdit>(win, RowName("TypeEdit", Row(input))));
            ExpectPollRuns();
            break;
        case 14:
            win.Readers().RdIdentifyBtnClick(Control<QPushButton>(win, RowName("ShowBtn", Row(input))));
            ExpectPollRuns();
            break;
        case 15:
            address->setText(QString::fromLatin1(input.ConsumeRandomLengthString(5)));
            if (input.ConsumeBool())
                win.Readers().Panel().RdAddrEditExit();
            win.Readers().Panel().WrAddrBtnClick();
            ExpectPollRuns();
            break;
        case 16:
            SetControls(input);
            switch (input.ConsumeIntegralInRange<int>(0, 2)) {
            case 0:
                win.Readers().Panel().Cfg0WrBtnClick();
                break;
            case 1:
                win.Readers().Panel().Cfg0WrAllBtnClick();
                break;
            default:
                win.Readers().Panel().Cfg1WrBtnClick();
                break;
            }
            ExpectPollRuns();
            break;
        case 17:
            baud->setCurrentIndex(input.ConsumeIntegralInRange<int>(-1, baud->count() - 1));
            win.Readers().RdBaudCbChange();
            ExpectPollRuns();
            break;
        case 18:
            pages->setCurrentIndex(input.ConsumeIntegralInRange<int>(0, 1));
            SetControls(input);
            k17Write->click();
            ExpectPollRuns();
            break;
        default:
            clock.Advance(input.ConsumeIntegralInRange<uint32_t>(0, kMaxClockStepMs));
            break;
        }
        Expect(usb.HeldCount() <= 1 && hid.HeldCount() <= 1, "the window holds at most one device of each kind");
    }

private:
    void Tick()
    {
        win.OsdpTimerTimer();
        ExpectPollRuns();
        if (pages->currentIndex() == 0)
            Expect((managerLabel->text() == QStringLiteral("Brak RaVUVE Managera")) != win.ManagerLink().HasUsbHandle(),
                   "the manager label says whether a manager is connected");
    }

    void ExpectPollRuns() { Expect(timer->isActive() && !win.PollSuspended(), "the poll runs again afterwards"); }

    void Toggle(SimManager& device)
    {
        if (usb.IsPlugged(device))
            usb.Unplug(device);
        else
            usb.Plug(device);
    }
    void Toggle(SimK17& device)
    {
        if (hid.IsPlugged(device))
            hid.Unplug(device);
        else
            hid.Plug(device);
    }

    int Row(FuzzedDataProvider& input) { return input.ConsumeIntegralInRange<int>(0, static_cast<int>(kMaxReaders) - 1); }

    void AddReader(FuzzedDataProvider& input)
    {
        if (readers.size() >= kMaxReaders)
            return;
        const DevIdent ident{input.ConsumeIntegral<uint16_t>(), TypeWord(input), input.ConsumeIntegralInRange<uint16_t>(0, 4),
                             input.ConsumeIntegral<uint16_t>()};
        if (ident.Type == SimG35Module::kType) {
            const DevIdent first{input.ConsumeIntegral<uint16_t>(), input.ConsumeIntegral<uint16_t>(), 1, 0};
            const DevIdent second{input.ConsumeIntegral<uint16_t>(), input.ConsumeIntegral<uint16_t>(), 1, 0};
            auto module = std::make_unique<SimG35Module>(ident, first, second);
            std::array<uint8_t, SimReader::kConfigBlockSize> settings{};
            const std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(settings.size());
            std::copy(bytes.begin(), bytes.end(), settings.begin());
            module->SetSettings(settings);
            readers.push_back(std::move(module));
        } else {
            readers.push_back(std::make_unique<SimReader>(ident));
        }
        SimReader& reader = *readers.back();
        reader.SetCapFlags(input.ConsumeIntegral<uint32_t>());
        reader.SetBusSpeed(input.ConsumeIntegral<uint16_t>());
        reader.SetOptions(input.ConsumeIntegral<uint8_t>(), input.ConsumeIntegral<uint8_t>(), input.ConsumeIntegral<uint8_t>());
        reader.SetState(input.ConsumeIntegral<uint8_t>());
        reader.SetSupply(input.ConsumeIntegral<uint16_t>(), input.ConsumeIntegral<uint8_t>(), input.ConsumeIntegral<uint8_t>());
        manager.Bus().Attach(reader);
    }

    void ChangeReader(FuzzedDataProvider& input)
    {
        if (readers.empty())
            return;
        SimReader& reader = *readers[input.ConsumeIntegralInRange<size_t>(0, readers.size() - 1)];
        switch (input.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            reader.SetState(input.ConsumeIntegral<uint8_t>());
            break;
        case 1:
            // Address 255 asks for the fix the poll makes; 0 is no address.
            reader.SetAddress(input.ConsumeBool() ? 0xFF : input.ConsumeIntegral<uint8_t>());
            break;
        case 2:
            reader.SetSupply(input.ConsumeIntegral<uint16_t>(), input.ConsumeIntegral<uint8_t>(), input.ConsumeIntegral<uint8_t>());
            break;
        default:
            reader.SetSoft(input.ConsumeIntegralInRange<uint16_t>(0, 4));
            break;
        }
    }

    void PushEvent(FuzzedDataProvider& input)
    {
        std::vector<uint8_t> data = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, kMaxEventData));
        constexpr uint8_t kCodes[] = {0, 4, 6, 8, 254};
        if (!data.empty() && input.ConsumeBool())
            data[0] = kCodes[input.ConsumeIntegralInRange<size_t>(0, sizeof kCodes - 1)];
        if (readers.empty() || input.ConsumeProbability<float>() < 0.1f)
            manager.PushEvent(stranger, data);
        else
            manager.PushEvent(*readers[input.ConsumeIntegralInRange<size_t>(0, readers.size() - 1)], data);
    }

    void K17Reply(FuzzedDataProvider& input)
    {
        SimK17& reader = input.ConsumeBool() ? k17 : otherK17;
        switch (input.ConsumeIntegralInRange<int>(0, 4)) {
        case 0:
            reader.SetNextReplyPayload(input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, kK17ReplyPayload)));
            break;
        case 1:
            reader.SetNextLengthField(input.ConsumeIntegral<uint16_t>());
            break;
        case 2:
            reader.FaultNextReply(static_cast<SimK17::ReplyFault>(
                input.ConsumeIntegralInRange<int>(0, static_cast<int>(SimK17::ReplyFault::UnplugBeforeGet))));
            break;
        case 3:
            reader.SetIdent(DevIdent{input.ConsumeIntegral<uint16_t>(), TypeWord(input),
                                     input.ConsumeIntegralInRange<uint16_t>(0, 4), input.ConsumeIntegral<uint16_t>()});
            reader.SetIdentityLength(input.ConsumeIntegralInRange<size_t>(0, DevIdent::kSize));
            break;
        default:
            if (input.ConsumeBool())
                reader.Refuse('C', input.ConsumeIntegralInRange<uint8_t>(1, 255));
            else
                reader.ClearRefusals();
            break;
        }
    }

    // The panel's and the K17 tab's check boxes and lists, as an operator may set them.
    void SetControls(FuzzedDataProvider& input)
    {
        for (QCheckBox* check : checks)
            check->setChecked(input.ConsumeBool());
        for (QComboBox* list : lists)
            list->setCurrentIndex(input.ConsumeIntegralInRange<int>(-1, list->count() - 1));
    }

    // Declared in this order so that everything the window's links call into outlives it.
    VirtualClock clock;
    std::deque<std::unique_ptr<SimReader>> readers;
    SimReader stranger{DevIdent{9999, 0x0146, 1, 9}};
    SimManager manager{kManagerIdent, u"1"};
    SimManager second{DevIdent{4661, 0x0101, 3, 96}, u"2"};
    SimK17 k17{kK17Ident};
    SimK17 otherK17{DevIdent{18, 0x0101, 1, 0}};
    SimUsbBus usb{clock};
    SimHidBus hid{clock};
    RecordingPresenter boxes;
    FirmwareCatalogue catalogue{EmbeddedFirmwareImages()};
    // Both links trace to the traffic trace's sink, as ravuve-config --trace has it; its lines
    // are made and dropped.
    std::ostream nowhere{nullptr};
    TraceFile trace{nowhere, clock, "window_poll_fuzz"};
    TMainWin win{{usb, hid, clock, catalogue, trace}};
    TUpgradeInfoBx dialog{&win};
    QTimer* timer = nullptr;
    QTabWidget* pages = nullptr;
    QLabel* managerLabel = nullptr;
    QComboBox* baud = nullptr;
    QLineEdit* address = nullptr;
    std::vector<QCheckBox*> checks;
    std::vector<QComboBox*> lists;
    QPushButton* k17Write = nullptr;
};

}  // namespace

// Fontconfig, which Qt's font database starts, keeps a cache that it never frees: a leak of the
// system library, not of this program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    Installation installation;
    for (int step = 0; step < kMaxSteps && input.remaining_bytes() > 0; ++step)
        installation.Step(input);
    return 0;
}
