// The fault matrix: every operation of the window that talks to a device, under every way a
// device can fail it, held against what the system must do. For each cell the operation runs
// once with the fault armed on the command it sends (a fault holds for as long as the
// operation runs; a late reply is one reply that comes after its wait, since a reply that
// always came late would be silence), and then:
//   - the box shown is the one the operation gives for that failure, or none;
//   - the link is closed after a link failure and kept after a refusal the operation expects;
//   - the readers tab's header names a manager exactly when the manager's link is open;
//   - no success is shown after a failure;
//   - the operation waited no longer than its exchanges' time-outs allow: the faulted command
//     its request, the one resend and the reading away of a late reply (three time-outs), the
//     rest of the operation only the fixed waits of a step that meets no fault;
//   - once the fault is gone (and the device plugged in again), the next tick, or the next K17
//     step, finds the device connected without a box, and an operation that can be repeated
//     works again.
#include "AppRig.h"

#include "sim/hid/SimK17.h"
#include "ui/TabColours.h"

#include <boost/crc.hpp>

#include <QTabWidget>
#include <QTest>

#include <optional>
#include <ostream>

// Failure messages show a box as its kind and text.
static void PrintTo(const RecordingPresenter::Box& box, std::ostream* out)
{
    *out << (box.Kind == MsgKind::Error ? "error" : "information") << " \"" << box.Text << '"';
}

namespace {

using Box = RecordingPresenter::Box;
using Bytes = std::vector<uint8_t>;

enum class Fault { Unplug, Silence, BadCrc, WrongLength, WrongLetter, LateReply, Refusal };

const char* FaultName(Fault fault)
{
    switch (fault) {
    case Fault::Unplug:
        return "unplug";
    case Fault::Silence:
        return "silence";
    case Fault::BadCrc:
        return "bad CRC";
    case Fault::WrongLength:
        return "wrong length";
    case Fault::WrongLetter:
        return "wrong letter";
    case Fault::LateReply:
        return "late reply";
    case Fault::Refusal:
        return "refusal";
    }
    return "";
}

const QString kNoManagerLabel = QStringLiteral("Brak RaVUVE Managera");
const Box kNoManager{"Brak połączenia z RaVUVE Managerem.", MsgKind::Error};
const Box kNoK17{"Brak połączenia z czytnikiem klawiaturowym K17.", MsgKind::Error};
const Box kK17Refused{"K17 nie przyjmuje konfiguracji.", MsgKind::Error};
const Box kUpgradeFailed{"Błąd podczas wykonywania upgrade.", MsgKind::Error};
const Box kAddressFailed{"Zapis adresu się nie powiódł.", MsgKind::Error};
const Box kCfgWritten{"Konfiguracja zapisana do aktualnie wybranego czytnika.", MsgKind::Information};
const Box kCfgFailed{"Zapis konfiguracji do czytnika się nie powiódł.", MsgKind::Error};
const Box kAllWritten{"Konfiguracja zapisana do wszystkich dostępnych czytników.", MsgKind::Information};
const Box kAllFailed{"Zapis konfiguracji do niektórych z dostępnych czytników się nie powiódł.", MsgKind::Error};
const Box kG35Written{"Konfiguracja VE-G35 zapisana.", MsgKind::Information};
const Box kG35Failed{"Zapis konfiguracji VE-G35 się nie powiódł.", MsgKind::Error};

// The time-outs of the commands, in ms.
constexpr uint64_t kEventFetchMs = 5;
constexpr uint64_t kIdentifyMs = 20;
constexpr uint64_t kCommandMs = 50;
constexpr uint64_t kPassMs = 2000;
constexpr uint64_t kBlockMs = 2000;
// The fixed waits: the empty read that ends a step's event fetch; the first exchange after a
// connection reading the pipe empty within its time-out ('M'); the K17's bar after a write; the
// wind-down while a manager or K17 restarts; the pause after a reader's last block.
constexpr uint64_t kConnectionDrainMs = kIdentifyMs;
constexpr uint64_t kK17BarMs = 150;
constexpr uint64_t kRestartMs = 26 * 100;
constexpr uint64_t kReaderDoneMs = 100;

// The stand-in images (version 2) serve types 63 and 66.
constexpr uint16_t kManagerImageType = 63;
constexpr uint16_t kDeviceImageType = 66;
const DevIdent kK17Ident{17, 0x0101, 1, 0};

// The window on the simulated installation with a K17 reader at hand. The reader is declared
// first, so that it outlives the window whose link may hold it.
struct MatrixRig {
    explicit MatrixRig(bool withImages) : app(withImages ? EmbeddedFirmwareImages() : std::vector<Bytes>{}) {}

    void ShowK17Tab() { app.Find<QTabWidget>("AllSheetPgCtrl")->setCurrentIndex(1); }
    void K17Step() { app.Tick(3); }
    bool K17Held() { return app.hid.IsHeld(k17); }

    SimK17 k17{kK17Ident};
    AppRig app;
    SimReader* reader = nullptr;
    SimG35Module* module = nullptr;
    // A fault of the event frame the manager pushes next.
    std::optional<Fault> eventFault;
};

// CRC-16/MODBUS from a library nobody here wrote.
using ModbusCrc = boost::crc_optimal<16, 0x8005, 0xFFFF, 0, true, true>;

Bytes Sealed(Bytes frame)
{
    ModbusCrc crc;
    crc.process_bytes(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc.checksum() & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc.checksum() >> 8));
    return frame;
}

// The event frame of a card read at reader Nr 1 of type 0x0146 (key 01 00 46 01): length 19,
// 'e', the key, code 0, a zero byte, the eight-byte number.
Bytes CardEventFrame(std::optional<Fault> fault)
{
    Bytes frame = {0x13, 0x00, 0x65, 0x01, 0x00, 0x46, 0x01, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    if (fault == Fault::WrongLength)
        frame[0] = 0x1B;  // 8 bytes more than come; the CRC covers the lying field
    if (fault == Fault::WrongLetter)
        frame[2] = 0xE5;  // 'e' with bit 7, as a reply
    frame = Sealed(frame);
    if (fault == Fault::BadCrc)
        frame.back() ^= 0xFF;
    return frame;
}

// The manager answers `letter` with the fault; a refusal is status 1.
void ArmManager(MatrixRig& rig, uint8_t letter, Fault fault)
{
    SimFaultPlan& plan = rig.app.manager.Faults();
    switch (fault) {
    case Fault::Unplug:
        plan.Inject(SimFault::UnplugMidExchange, letter);
        break;
    case Fault::Silence:
        plan.Inject(SimFault::NoReply, letter, SimFaultPlan::kAlways);
        break;
    case Fault::BadCrc:
        plan.Inject(SimFault::BadCrc, letter, SimFaultPlan::kAlways);
        break;
    case Fault::WrongLength:
        plan.Inject(SimFault::WrongLength, letter, SimFaultPlan::kAlways);
        break;
    case Fault::WrongLetter:
        plan.Inject(SimFault::WrongLetter, letter, SimFaultPlan::kAlways);
        break;
    case Fault::LateReply:
        plan.Inject(SimFault::LateReply, letter);
        break;
    case Fault::Refusal:
        plan.Refuse(letter, SimFaultPlan::kDefaultRefusal, SimFaultPlan::kAlways);
        break;
    }
}

// The K17 answers the next request with `letter` with the fault; a refusal is status 1 to it,
// and to an identity request a status byte in place of the record.
void ArmK17(MatrixRig& rig, uint8_t letter, Fault fault)
{
    using ReplyFault = SimK17::ReplyFault;
    switch (fault) {
    case Fault::Unplug:
        rig.k17.FaultReplyTo(letter, ReplyFault::UnplugBeforeGet);
        break;
    case Fault::Silence:
        rig.k17.FaultReplyTo(letter, ReplyFault::NoReply);
        break;
    case Fault::BadCrc:
        rig.k17.FaultReplyTo(letter, ReplyFault::BadCrc);
        break;
    case Fault::WrongLength:
        rig.k17.FaultReplyTo(letter, ReplyFault::WrongLength);
        break;
    case Fault::WrongLetter:
        rig.k17.FaultReplyTo(letter, ReplyFault::WrongLetter);
        break;
    case Fault::LateReply:
        rig.k17.FaultReplyTo(letter, ReplyFault::LateReply);
        break;
    case Fault::Refusal:
        if (letter == 'M')
            rig.k17.SetNextReplyPayload({SimK17::kRefused});
        else
            rig.k17.Refuse(letter);
        break;
    }
}

bool ManagerShown(MatrixRig& rig)
{
    return rig.app.usb.IsHeld(rig.app.manager) &&
           rig.app.Label("RdManagerLbl")->text() == QStringLiteral("RaVUVE Manager Nr: 4660, Soft: 3");
}

void ClickSelect(MatrixRig& rig, int row) { QTest::mouseClick(rig.app.Cell("TypeEdit", row), Qt::LeftButton); }

// One operation: how to bring the installation to it, where its faults hit, how to run it,
// what it shows when it succeeds, and what it may wait.
struct Operation {
    const char* Name;
    bool WithImages;
    bool OnK17;
    std::function<void(MatrixRig&)> Prepare;
    std::function<void(MatrixRig&, Fault)> Arm;
    std::function<void(MatrixRig&)> Run;
    // The operation's result as the window shows it; null when it shows none beyond its boxes.
    std::function<bool(MatrixRig&)> Succeeded;
    // The waits of the operation without a fault, and the time-out of the command the faults hit.
    uint64_t FixedMs;
    uint64_t FaultedTimeoutMs;
    // Whether running it again after the recovery shows its result again.
    bool Repeatable;
};

const std::vector<Operation>& Operations()
{
    static const std::vector<Operation> operations = {
        {"connect", false, false,
         [](MatrixRig& rig) {
             rig.app.AddReader(1, 5);
             rig.app.usb.Plug(rig.app.manager);
         },
         [](MatrixRig& rig, Fault fault) { ArmManager(rig, 'M', fault); }, [](MatrixRig& rig) { rig.app.Tick(); },
         ManagerShown, kConnectionDrainMs + kEventFetchMs, kIdentifyMs, false},
        {"idle tick", false, false, [](MatrixRig& rig) { rig.app.Connect(); },
         [](MatrixRig& rig, Fault fault) { ArmManager(rig, SimFaultPlan::kAnyLetter, fault); },
         [](MatrixRig& rig) { rig.app.Tick(); }, ManagerShown, kEventFetchMs, kCommandMs, false},
        {"event fetch", false, false,
         [](MatrixRig& rig) {
             rig.reader = &rig.app.AddReader(1, 5);
             rig.app.Connect();
         },
         [](MatrixRig& rig, Fault fault) {
             if (fault == Fault::Unplug)
                 rig.app.usb.Unplug(rig.app.manager);
             rig.eventFault = fault;
         },
         [](MatrixRig& rig) {
             // A late event comes while the list read waits for its reply.
             if (rig.eventFault == Fault::LateReply) {
                 rig.app.trace.OnSend = [&rig](const Bytes& transfer) {
                     if (transfer.size() > 2 && transfer[2] == 'N' && rig.eventFault) {
                         rig.app.manager.QueueRaw(CardEventFrame(std::nullopt));
                         rig.eventFault.reset();
                     }
                 };
             } else if (rig.eventFault != Fault::Silence && rig.eventFault != Fault::Unplug) {
                 rig.app.manager.QueueRaw(CardEventFrame(rig.eventFault));
             }
             rig.app.Tick();
             rig.app.trace.OnSend = nullptr;
         },
         [](MatrixRig& rig) { return rig.app.Label("RdUid")->text() == QStringLiteral("0102030405060708"); },
         2 * kEventFetchMs, 0, true},
        {"list read", false, false,
         [](MatrixRig& rig) {
             rig.reader = &rig.app.AddReader(1, 5);
             rig.app.Connect();
             rig.reader->SetOnline(false);
         },
         [](MatrixRig& rig, Fault fault) { ArmManager(rig, 'N', fault); }, [](MatrixRig& rig) { rig.app.Tick(); },
         [](MatrixRig& rig) { return Background(rig.app.Cell("TypeEdit", 0)) == tabcolour::Yellow; }, kEventFetchMs,
         kCommandMs, false},
        {"set time", false, false, [](MatrixRig& rig) { rig.app.usb.Plug(rig.app.manager); },
         [](MatrixRig& rig, Fault fault) { ArmManager(rig, 't', fault); }, [](MatrixRig& rig) { rig.app.Tick(); },
         ManagerShown, kConnectionDrainMs + kEventFetchMs, kCommandMs, false},
        {"speed change", false, false,
         [](MatrixRig& rig) {
             rig.app.AddReader(1, 5);
             rig.app.Connect();
         },
         [](MatrixRig& rig, Fault fault) { ArmManager(rig, 'b', fault); },
         [](MatrixRig& rig) {
             QComboBox* speeds = rig.app.Combo("RdBaudCb");
             speeds->setCurrentIndex(3);
             emit speeds->activated(3);
         },
         [](MatrixRig& rig) {
             return rig.app.win.ManagerLink().Ident.Aux == 576 && rig.app.Combo("RdBaudCb")->currentText() == "57600";
         },
         kEventFetchMs, kCommandMs, true},
        {"address change", false, false,
         [](MatrixRig& rig) {
             rig.reader = &rig.app.AddReader(1, 5);
             rig.app.Connect();
             ClickSelect(rig, 0);
         },
         [](MatrixRig& rig, Fault fault) { ArmManager(rig, 'A', fault); },
         [](MatrixRig& rig) {
             rig.app.Edit("RdAddrEdit")->setText("9");
             rig.app.Button("WrAddrBtn")->click();
         },
         nullptr, kEventFetchMs, kPassMs, true},
        {"option write", false, false,
         [](MatrixRig& rig) {
             rig.reader = &rig.app.AddReader(1, 5);
             rig.app.Connect();
             ClickSelect(rig, 0);
             rig.app.Check("RdCfg0StarChkBx")->setChecked(true);
         },
         [](MatrixRig& rig, Fault fault) { ArmManager(rig, 'C', fault); },
         [](MatrixRig& rig) { rig.app.Button("Cfg0WrBtn")->click(); },
         [](MatrixRig& rig) { return rig.app.boxes.Boxes.size() == 1 && rig.app.boxes.Boxes[0] == kCfgWritten; },
         kEventFetchMs, kPassMs, true},
        {"G35 read", false, false,
         [](MatrixRig& rig) {
             rig.module = &rig.app.AddG35(2, 6, DevIdent{31, kReaderType, 2, 0}, DevIdent{32, kReaderType, 2, 0});
             rig.app.Connect();
         },
         [](MatrixRig& rig, Fault fault) { ArmManager(rig, 'c', fault); }, [](MatrixRig& rig) { ClickSelect(rig, 0); },
         [](MatrixRig& rig) { return rig.app.Label("RdCfg1Rd1Lbl")->text() == QStringLiteral("VE-F26 Nr: 31, Soft: 2"); },
         kEventFetchMs, kPassMs, true},
        {"G35 write", false, false,
         [](MatrixRig& rig) {
             rig.module = &rig.app.AddG35(2, 6, DevIdent{31, kReaderType, 2, 0}, DevIdent{32, kReaderType, 2, 0});
             rig.app.Connect();
             ClickSelect(rig, 0);
         },
         [](MatrixRig& rig, Fault fault) { ArmManager(rig, 'C', fault); },
         [](MatrixRig& rig) { rig.app.Button("Cfg1WrBtn")->click(); },
         [](MatrixRig& rig) { return rig.app.boxes.Boxes.size() == 1 && rig.app.boxes.Boxes[0] == kG35Written; },
         kEventFetchMs, kPassMs, true},
        {"write to all", false, false,
         [](MatrixRig& rig) {
             rig.app.AddReader(1, 5);
             rig.app.AddReader(2, 6);
             rig.app.Connect();
         },
         [](MatrixRig& rig, Fault fault) { ArmManager(rig, 'C', fault); },
         [](MatrixRig& rig) { rig.app.Button("Cfg0WrAllBtn")->click(); },
         [](MatrixRig& rig) { return rig.app.boxes.Boxes.size() == 1 && rig.app.boxes.Boxes[0] == kAllWritten; },
         kEventFetchMs, kPassMs, true},
        {"show", false, false,
         [](MatrixRig& rig) {
             rig.reader = &rig.app.AddReader(1, 5);
             rig.app.Connect();
         },
         [](MatrixRig& rig, Fault fault) { ArmManager(rig, 'S', fault); },
         [](MatrixRig& rig) { QTest::mouseClick(rig.app.Cell<QPushButton>("ShowBtn", 0), Qt::LeftButton); },
         [](MatrixRig& rig) { return Background(rig.app.Cell("TypeEdit", 0)) == tabcolour::Lime; },
         // Two poll steps come before the show: one before the poll is held off, one after.
         2 * kEventFetchMs, kPassMs, true},
        {"K17 identify", false, true,
         [](MatrixRig& rig) {
             rig.ShowK17Tab();
             rig.app.hid.Plug(rig.k17);
             rig.K17Step();
         },
         [](MatrixRig& rig, Fault fault) { ArmK17(rig, 'M', fault); }, [](MatrixRig& rig) { rig.K17Step(); },
         [](MatrixRig& rig) { return rig.app.win.K17Link().IsOpen(); }, 0, 0, false},
        {"K17 configuration write", false, true,
         [](MatrixRig& rig) {
             rig.ShowK17Tab();
             rig.app.hid.Plug(rig.k17);
             rig.K17Step();
             rig.app.Combo("K17CardChrCb")->setCurrentIndex(8);  // "#"
         },
         [](MatrixRig& rig, Fault fault) { ArmK17(rig, 'C', fault); },
         [](MatrixRig& rig) { rig.app.Button("K17WrCfgBtn")->click(); },
         [](MatrixRig& rig) { return rig.k17.Config() == BuildK17Config(8, 0, 0, false, true); }, kK17BarMs, 0, true},
        {"manager upgrade", true, false,
         [](MatrixRig& rig) {
             rig.app.manager.SetIdent({4660, kManagerImageType, 1, 96});
             rig.app.usb.Plug(rig.app.manager);
         },
         [](MatrixRig& rig, Fault fault) { ArmManager(rig, 'Y', fault); }, [](MatrixRig& rig) { rig.app.Tick(); },
         [](MatrixRig& rig) { return rig.app.manager.Restarts() == 1; }, kConnectionDrainMs + kRestartMs, kBlockMs,
         false},
        {"K17 upgrade", true, true,
         [](MatrixRig& rig) {
             rig.k17.SetIdent({17, kDeviceImageType, 1, 0});
             rig.ShowK17Tab();
             rig.app.hid.Plug(rig.k17);
         },
         [](MatrixRig& rig, Fault fault) { ArmK17(rig, 'Y', fault); }, [](MatrixRig& rig) { rig.K17Step(); },
         [](MatrixRig& rig) { return rig.k17.Ident().Soft == 2; }, kRestartMs, 0, false},
        {"reader upgrade", true, false,
         [](MatrixRig& rig) {
             rig.reader = &rig.app.AddReader(1, 5, true, kDeviceImageType);
             rig.reader->SetSoft(1);
             rig.app.Connect();
             // The reader firmware pass comes with the ninth step.
             rig.app.Tick(7);
         },
         [](MatrixRig& rig, Fault fault) { ArmManager(rig, 'u', fault); }, [](MatrixRig& rig) { rig.app.Tick(); },
         [](MatrixRig& rig) { return rig.reader->IsRestarting(); }, kEventFetchMs + kReaderDoneMs, kPassMs, false},
    };
    return operations;
}

struct Cell {
    const char* Operation;
    Fault With;
    std::optional<Box> Shown;
    bool LinkKept;
    bool Succeeds;
};

constexpr bool kKept = true;
constexpr bool kClosed = false;
constexpr bool kSucceeds = true;
constexpr bool kFails = false;

// Each operation under each fault. An event is pushed unasked, so nothing can refuse it; that
// cell has no row.
const Cell kMatrix[] = {
    {"connect", Fault::Unplug, std::nullopt, kClosed, kFails},
    {"connect", Fault::Silence, std::nullopt, kClosed, kFails},
    {"connect", Fault::BadCrc, std::nullopt, kClosed, kFails},
    {"connect", Fault::WrongLength, std::nullopt, kClosed, kFails},
    {"connect", Fault::WrongLetter, std::nullopt, kClosed, kFails},
    {"connect", Fault::LateReply, std::nullopt, kKept, kSucceeds},
    {"connect", Fault::Refusal, std::nullopt, kClosed, kFails},

    {"idle tick", Fault::Unplug, std::nullopt, kClosed, kFails},
    {"idle tick", Fault::Silence, std::nullopt, kClosed, kFails},
    {"idle tick", Fault::BadCrc, std::nullopt, kClosed, kFails},
    {"idle tick", Fault::WrongLength, std::nullopt, kClosed, kFails},
    {"idle tick", Fault::WrongLetter, std::nullopt, kClosed, kFails},
    {"idle tick", Fault::LateReply, std::nullopt, kKept, kSucceeds},
    {"idle tick", Fault::Refusal, std::nullopt, kClosed, kFails},

    {"event fetch", Fault::Unplug, std::nullopt, kClosed, kFails},
    {"event fetch", Fault::Silence, std::nullopt, kKept, kFails},
    {"event fetch", Fault::BadCrc, std::nullopt, kKept, kFails},
    {"event fetch", Fault::WrongLength, std::nullopt, kKept, kFails},
    {"event fetch", Fault::WrongLetter, std::nullopt, kKept, kFails},
    // Kept for the next step's fetch.
    {"event fetch", Fault::LateReply, std::nullopt, kKept, kFails},

    {"list read", Fault::Unplug, std::nullopt, kClosed, kFails},
    {"list read", Fault::Silence, std::nullopt, kClosed, kFails},
    {"list read", Fault::BadCrc, std::nullopt, kClosed, kFails},
    {"list read", Fault::WrongLength, std::nullopt, kClosed, kFails},
    {"list read", Fault::WrongLetter, std::nullopt, kClosed, kFails},
    {"list read", Fault::LateReply, std::nullopt, kKept, kSucceeds},
    {"list read", Fault::Refusal, std::nullopt, kClosed, kFails},

    {"set time", Fault::Unplug, std::nullopt, kClosed, kFails},
    {"set time", Fault::Silence, std::nullopt, kClosed, kFails},
    {"set time", Fault::BadCrc, std::nullopt, kClosed, kFails},
    {"set time", Fault::WrongLength, std::nullopt, kClosed, kFails},
    {"set time", Fault::WrongLetter, std::nullopt, kClosed, kFails},
    {"set time", Fault::LateReply, std::nullopt, kKept, kSucceeds},
    {"set time", Fault::Refusal, std::nullopt, kClosed, kFails},

    {"speed change", Fault::Unplug, kNoManager, kClosed, kFails},
    {"speed change", Fault::Silence, kNoManager, kClosed, kFails},
    {"speed change", Fault::BadCrc, kNoManager, kClosed, kFails},
    {"speed change", Fault::WrongLength, kNoManager, kClosed, kFails},
    {"speed change", Fault::WrongLetter, kNoManager, kClosed, kFails},
    {"speed change", Fault::LateReply, std::nullopt, kKept, kSucceeds},
    {"speed change", Fault::Refusal, kNoManager, kClosed, kFails},

    {"address change", Fault::Unplug, kNoManager, kClosed, kFails},
    {"address change", Fault::Silence, kNoManager, kClosed, kFails},
    {"address change", Fault::BadCrc, kNoManager, kClosed, kFails},
    {"address change", Fault::WrongLength, kNoManager, kClosed, kFails},
    {"address change", Fault::WrongLetter, kNoManager, kClosed, kFails},
    {"address change", Fault::LateReply, std::nullopt, kKept, kSucceeds},
    {"address change", Fault::Refusal, kAddressFailed, kKept, kFails},

    {"option write", Fault::Unplug, kNoManager, kClosed, kFails},
    {"option write", Fault::Silence, kNoManager, kClosed, kFails},
    {"option write", Fault::BadCrc, kNoManager, kClosed, kFails},
    {"option write", Fault::WrongLength, kNoManager, kClosed, kFails},
    {"option write", Fault::WrongLetter, kNoManager, kClosed, kFails},
    {"option write", Fault::LateReply, kCfgWritten, kKept, kSucceeds},
    {"option write", Fault::Refusal, kCfgFailed, kKept, kFails},

    {"G35 read", Fault::Unplug, kNoManager, kClosed, kFails},
    {"G35 read", Fault::Silence, kNoManager, kClosed, kFails},
    {"G35 read", Fault::BadCrc, kNoManager, kClosed, kFails},
    {"G35 read", Fault::WrongLength, kNoManager, kClosed, kFails},
    {"G35 read", Fault::WrongLetter, kNoManager, kClosed, kFails},
    {"G35 read", Fault::LateReply, std::nullopt, kKept, kSucceeds},
    // A status byte in place of a page: the module is selected, its pages show nothing.
    {"G35 read", Fault::Refusal, std::nullopt, kKept, kFails},

    {"G35 write", Fault::Unplug, kNoManager, kClosed, kFails},
    {"G35 write", Fault::Silence, kNoManager, kClosed, kFails},
    {"G35 write", Fault::BadCrc, kNoManager, kClosed, kFails},
    {"G35 write", Fault::WrongLength, kNoManager, kClosed, kFails},
    {"G35 write", Fault::WrongLetter, kNoManager, kClosed, kFails},
    {"G35 write", Fault::LateReply, kG35Written, kKept, kSucceeds},
    {"G35 write", Fault::Refusal, kG35Failed, kKept, kFails},

    {"write to all", Fault::Unplug, kNoManager, kClosed, kFails},
    {"write to all", Fault::Silence, kNoManager, kClosed, kFails},
    {"write to all", Fault::BadCrc, kNoManager, kClosed, kFails},
    {"write to all", Fault::WrongLength, kNoManager, kClosed, kFails},
    {"write to all", Fault::WrongLetter, kNoManager, kClosed, kFails},
    {"write to all", Fault::LateReply, kAllWritten, kKept, kSucceeds},
    {"write to all", Fault::Refusal, kAllFailed, kKept, kFails},

    {"show", Fault::Unplug, kNoManager, kClosed, kFails},
    {"show", Fault::Silence, kNoManager, kClosed, kFails},
    {"show", Fault::BadCrc, kNoManager, kClosed, kFails},
    {"show", Fault::WrongLength, kNoManager, kClosed, kFails},
    {"show", Fault::WrongLetter, kNoManager, kClosed, kFails},
    {"show", Fault::LateReply, std::nullopt, kKept, kSucceeds},
    {"show", Fault::Refusal, kNoManager, kClosed, kFails},

    {"K17 identify", Fault::Unplug, std::nullopt, kClosed, kFails},
    {"K17 identify", Fault::Silence, std::nullopt, kClosed, kFails},
    {"K17 identify", Fault::BadCrc, std::nullopt, kClosed, kFails},
    {"K17 identify", Fault::WrongLength, std::nullopt, kClosed, kFails},
    {"K17 identify", Fault::WrongLetter, std::nullopt, kClosed, kFails},
    // The report fetched is the reply to the step before, as valid as it was then.
    {"K17 identify", Fault::LateReply, std::nullopt, kKept, kSucceeds},
    // A short identity record is taken as it stands.
    {"K17 identify", Fault::Refusal, std::nullopt, kKept, kSucceeds},

    {"K17 configuration write", Fault::Unplug, kNoK17, kClosed, kFails},
    {"K17 configuration write", Fault::Silence, kNoK17, kClosed, kFails},
    {"K17 configuration write", Fault::BadCrc, kNoK17, kClosed, kFails},
    {"K17 configuration write", Fault::WrongLength, kNoK17, kClosed, kFails},
    {"K17 configuration write", Fault::WrongLetter, kNoK17, kClosed, kFails},
    // The report fetched answers the step's identity request: another letter.
    {"K17 configuration write", Fault::LateReply, kNoK17, kClosed, kFails},
    {"K17 configuration write", Fault::Refusal, kK17Refused, kKept, kFails},

    // After any attempt the manager and the K17 are closed: they restart.
    {"manager upgrade", Fault::Unplug, kUpgradeFailed, kClosed, kFails},
    {"manager upgrade", Fault::Silence, kUpgradeFailed, kClosed, kFails},
    {"manager upgrade", Fault::BadCrc, kUpgradeFailed, kClosed, kFails},
    {"manager upgrade", Fault::WrongLength, kUpgradeFailed, kClosed, kFails},
    {"manager upgrade", Fault::WrongLetter, kUpgradeFailed, kClosed, kFails},
    {"manager upgrade", Fault::LateReply, std::nullopt, kClosed, kSucceeds},
    {"manager upgrade", Fault::Refusal, kUpgradeFailed, kClosed, kFails},

    {"K17 upgrade", Fault::Unplug, kUpgradeFailed, kClosed, kFails},
    {"K17 upgrade", Fault::Silence, kUpgradeFailed, kClosed, kFails},
    {"K17 upgrade", Fault::BadCrc, kUpgradeFailed, kClosed, kFails},
    {"K17 upgrade", Fault::WrongLength, kUpgradeFailed, kClosed, kFails},
    {"K17 upgrade", Fault::WrongLetter, kUpgradeFailed, kClosed, kFails},
    // The report fetched answers the header: another letter.
    {"K17 upgrade", Fault::LateReply, kUpgradeFailed, kClosed, kFails},
    {"K17 upgrade", Fault::Refusal, kUpgradeFailed, kClosed, kFails},

    // A link failure during a reader's upgrade leaves the manager to the poll, which goes on
    // while the manager answers.
    {"reader upgrade", Fault::Unplug, kUpgradeFailed, kClosed, kFails},
    {"reader upgrade", Fault::Silence, kUpgradeFailed, kKept, kFails},
    {"reader upgrade", Fault::BadCrc, kUpgradeFailed, kKept, kFails},
    {"reader upgrade", Fault::WrongLength, kUpgradeFailed, kKept, kFails},
    {"reader upgrade", Fault::WrongLetter, kUpgradeFailed, kKept, kFails},
    {"reader upgrade", Fault::LateReply, std::nullopt, kKept, kSucceeds},
    {"reader upgrade", Fault::Refusal, kUpgradeFailed, kKept, kFails},
};

const Operation& OperationNamed(const std::string& name)
{
    for (const Operation& operation : Operations())
        if (name == operation.Name)
            return operation;
    throw std::invalid_argument("no operation " + name);
}

std::vector<Box> Expected(const std::optional<Box>& box)
{
    return box ? std::vector<Box>{*box} : std::vector<Box>{};
}

TEST(FaultMatrix, EveryOperationUnderEveryFault)
{
    for (const Cell& cell : kMatrix) {
        SCOPED_TRACE(testing::Message() << cell.Operation << " × " << FaultName(cell.With));
        const Operation& operation = OperationNamed(cell.Operation);
        MatrixRig rig(operation.WithImages);
        operation.Prepare(rig);
        rig.app.boxes.Boxes.clear();

        operation.Arm(rig, cell.With);
        const uint64_t before = rig.app.clock.ElapsedMs();
        operation.Run(rig);
        const uint64_t waited = rig.app.clock.ElapsedMs() - before;

        EXPECT_EQ(rig.app.boxes.Boxes, Expected(cell.Shown));
        EXPECT_EQ(operation.OnK17 ? rig.K17Held() : rig.app.usb.IsHeld(rig.app.manager), cell.LinkKept) << "link kept";
        if (!operation.OnK17) {
            EXPECT_EQ(rig.app.Label("RdManagerLbl")->text() == kNoManagerLabel, !rig.app.win.ManagerLink().HasUsbHandle())
                << "the header shows the link as it is";
        }
        if (operation.Succeeded) {
            EXPECT_EQ(operation.Succeeded(rig), cell.Succeeds) << "success shown";
        }
        EXPECT_LE(waited, operation.FixedMs + 3 * operation.FaultedTimeoutMs) << "waited, ms";
        EXPECT_TRUE(rig.app.Timer()->isActive());

        // The fault gone, the device back: the next tick, or K17 step, finds it again. A link
        // that the failure left open on a device that went away is closed by the first step
        // that uses it, and the device found by the step after it.
        const bool staleLink = rig.app.win.ManagerLink().HasUsbHandle() && !rig.app.usb.IsHeld(rig.app.manager);
        rig.app.manager.Faults().Clear();
        rig.k17.ClearReplyFaults();
        rig.k17.ClearRefusals();
        rig.eventFault.reset();
        if (cell.With == Fault::Unplug) {
            rig.app.usb.Plug(rig.app.manager);
            rig.app.hid.Plug(rig.k17);
        }
        rig.app.boxes.Boxes.clear();
        if (operation.OnK17)
            rig.K17Step();
        else
            rig.app.Tick(staleLink ? 2 : 1);
        EXPECT_TRUE(operation.OnK17 ? rig.K17Held() : rig.app.usb.IsHeld(rig.app.manager)) << "found again";
        EXPECT_EQ(rig.app.boxes.Boxes, std::vector<Box>{}) << "after the recovery";
        if (operation.Repeatable) {
            rig.app.boxes.Boxes.clear();
            operation.Run(rig);
            for (const Box& box : rig.app.boxes.Boxes)
                EXPECT_EQ(box.Kind, MsgKind::Information) << box.Text;
            if (operation.Succeeded) {
                EXPECT_TRUE(operation.Succeeded(rig)) << "repeated after the recovery";
            }
        }
    }
}

}  // namespace
