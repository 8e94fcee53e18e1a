// A trace file from outside, read and played as the bench and the replay tests play it: the
// input is the file's text. A trace the parser takes is played behind the bulk and HID seams
// (ReplayBulkPlatform, ReplayHidPlatform) on a virtual clock that moves on between requests, as
// a tool does: each step lists the devices, opens what it finds, reads its descriptors, pipes
// and attributes, sends one request and reads what comes, on both links. The requests are the
// manager's set-up and list read and the K17's identity (which a trace may or may not agree
// with), then the requests the trace itself recorded. The trace's operator actions are done by
// OperatorActionPlayer in a window of controls named as the form's, once due.
// Besides crashes, hangs and sanitizer reports, a broken contract is a finding: a record whose
// bytes and masks differ in number, a read or descriptor longer than its buffer.
#include "hid/K17Ids.h"
#include "link/UsbGuid.h"
#include "replay/ReplayBulkPlatform.h"
#include "replay/ReplayHidPlatform.h"
#include "replay/ReplayScript.h"
#include "replay/TraceParser.h"
#include "replay/ui/OperatorActionPlayer.h"
#include "sim/VirtualClock.h"
#include "support/FuzzSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputDevice>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <array>
#include <sstream>
#include <string>
#include <vector>

namespace {

// 'M', 'n', 't' (2024-01-01) and 'N': the manager's set-up and list read; 'M' is the K17's too.
const std::vector<std::vector<uint8_t>> kSetupRequests = {{0x05, 0x00, 0x4D, 0xA1, 0xF4},
                                                          {0x05, 0x00, 0x6E, 0xE0, 0x2D},
                                                          {0x09, 0x00, 0x74, 0x80, 0x00, 0x92, 0x65, 0xB6, 0x80},
                                                          {0x05, 0x00, 0x4E, 0xE1, 0xF5}};
// The recorded requests played on each link, at most: enough for every kind of record.
constexpr size_t kMaxRecordedRequests = 48;
constexpr int kReadsPerRequest = 4;
// Less than a frame: a reply is taken over several reads.
constexpr size_t kReadCapacity = 64;
constexpr uint32_t kReadWaitMs = 5;
// What a tool's poll takes between two requests.
constexpr uint64_t kStepMs = 60;
constexpr size_t kMaxNodes = 2;
constexpr size_t kReportLength = 64;
constexpr uint8_t kReportId = 0x41;

// The recorded requests of `link`, masked bytes as 0.
std::vector<std::vector<uint8_t>> RecordedRequests(const ParsedTrace& trace, TraceLink link)
{
    std::vector<std::vector<uint8_t>> requests;
    for (const TraceRecord& record : trace.Records) {
        if (requests.size() == kMaxRecordedRequests)
            break;
        if (record.Link == link && record.What == TraceRecord::Kind::Frame && record.ToDevice)
            requests.push_back(record.Bytes);
    }
    return requests;
}

// A tool's manager link, opened anew once its device has gone.
class BulkTool {
public:
    explicit BulkTool(ReplayBulkPlatform& platform) : Platform(platform) {}
    ~BulkTool() { Close(); }

    void Step(const std::vector<uint8_t>& request)
    {
        const std::vector<std::string> paths = Platform.ListInterfacePaths(ManagerInterfaceGuid());
        if (Usb == BulkPlatform::kNoHandle && !paths.empty())
            Open(paths.front());
        size_t written = 0;
        if (Usb == BulkPlatform::kNoHandle ||
            !Platform.WritePipe(Usb, ReplayBulkPlatform::kOutPipe, request.data(), request.size(), written)) {
            Close();
            return;
        }
        Expect(written == request.size(), "a write takes the whole request");
        for (int read = 0; read < kReadsPerRequest; ++read) {
            std::array<uint8_t, kReadCapacity> buffer{};
            size_t received = 0;
            if (Platform.ReadPipe(Usb, ReplayBulkPlatform::kInPipe, buffer.data(), buffer.size(), received))
                Expect(received > 0 && received <= buffer.size(), "a read fills at most its buffer");
        }
    }

private:
    void Open(const std::string& path)
    {
        File = Platform.OpenPath(path);
        if (File == BulkPlatform::kNoHandle)
            return;
        Usb = Platform.InitializeUsb(File);
        if (Usb == BulkPlatform::kNoHandle) {
            Close();
            return;
        }
        std::array<uint8_t, 18> device{};
        std::array<uint8_t, 255> serial{};
        size_t count = 0;
        if (Platform.GetDescriptor(Usb, BulkPlatform::kDeviceDescriptor, 0, 0, device.data(), device.size(), count))
            Expect(count <= device.size(), "a descriptor fills at most its buffer");
        if (Platform.GetDescriptor(Usb, BulkPlatform::kStringDescriptor, 3, BulkPlatform::kLanguageUsEnglish,
                                   serial.data(), serial.size(), count))
            Expect(count <= serial.size(), "a descriptor fills at most its buffer");
        uint8_t endpoints = 0;
        Platform.QueryInterfaceSettings(Usb, 0, endpoints);
        for (uint8_t pipe = 0; pipe <= endpoints && pipe < 3; ++pipe) {
            BulkPlatform::PipeInfo info;
            Platform.QueryPipe(Usb, 0, pipe, info);
        }
        Platform.SetPipeTimeout(Usb, ReplayBulkPlatform::kInPipe, kReadWaitMs);
    }

    void Close()
    {
        if (Usb != BulkPlatform::kNoHandle)
            Platform.FreeUsb(Usb);
        if (File != BulkPlatform::kNoHandle)
            Platform.ClosePath(File);
        Usb = File = BulkPlatform::kNoHandle;
    }

    ReplayBulkPlatform& Platform;
    BulkPlatform::Handle File = BulkPlatform::kNoHandle;
    BulkPlatform::Handle Usb = BulkPlatform::kNoHandle;
};

// A tool's K17 link over every node listed, of one device or two.
void HidStep(ReplayHidPlatform& platform, const std::vector<uint8_t>& request)
{
    std::vector<HidPlatform::Handle> open;
    const std::vector<HidNode> nodes = platform.ListHidNodes();
    for (size_t i = 0; i < nodes.size() && i < kMaxNodes; ++i) {
        const HidPlatform::Handle node = platform.OpenPath(nodes[i].Path);
        if (node == HidPlatform::kNoHandle)
            continue;
        open.push_back(node);
        uint16_t vendor = 0;
        uint16_t product = 0;
        platform.GetAttributes(node, vendor, product);
        std::array<uint8_t, kReportLength> report{};
        report[0] = kReportId;
        std::copy_n(request.begin(), std::min(request.size(), report.size() - 1), report.begin() + 1);
        if (platform.SetFeature(node, report.data(), report.size()))
            platform.GetFeature(node, report.data(), report.size());
    }
    for (const HidPlatform::Handle node : open)
        platform.ClosePath(node);
}

// Controls of each kind the player takes, named as the form's.
struct StandInWindow {
    StandInWindow()
    {
        Window.setObjectName(QStringLiteral("MainWin"));
        for (const char* name : {"Cfg0WrBtn", "WrAddrBtn"})
            (new QPushButton(&Window))->setObjectName(QString::fromLatin1(name));
        Window.findChild<QPushButton*>(QStringLiteral("WrAddrBtn"))->setEnabled(false);
        (new QCheckBox(&Window))->setObjectName(QStringLiteral("RdCfg0PinChkBx"));
        auto* speeds = new QComboBox(&Window);
        speeds->setObjectName(QStringLiteral("RdBaudCb"));
        speeds->addItems({QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400")});
        auto* tabs = new QTabWidget(&Window);
        tabs->setObjectName(QStringLiteral("AllSheetPgCtrl"));
        tabs->addTab(new QWidget, QStringLiteral("RdTabSheet"));
        tabs->addTab(new QWidget, QStringLiteral("K17TabSheet"));
        (new QLineEdit(&Window))->setObjectName(QStringLiteral("RdAddrEdit"));
        auto* row = new QLineEdit(&Window);
        row->setObjectName(QStringLiteral("TypeEdit01"));
        row->setReadOnly(true);
    }

    QWidget Window;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's list of input devices is made first, so that it is gone only after the application:
    // the application's end deletes the pointing device a click of the player made, which
    // takes itself off that list.
    static_cast<void>(QInputDevice::devices());
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    ParsedTrace trace;
    try {
        trace = TraceParser::Parse(in);
    } catch (const TraceParseError&) {
        return 0;
    }
    for (const TraceRecord& record : trace.Records)
        Expect(record.Bytes.size() == record.Masked.size(), "every byte of a record has its mask");

    std::vector<std::vector<uint8_t>> managerRequests = kSetupRequests;
    const std::vector<std::vector<uint8_t>> recordedManager = RecordedRequests(trace, TraceLink::Manager);
    managerRequests.insert(managerRequests.end(), recordedManager.begin(), recordedManager.end());
    std::vector<std::vector<uint8_t>> k17Requests = {kSetupRequests.front()};
    const std::vector<std::vector<uint8_t>> recordedK17 = RecordedRequests(trace, TraceLink::K17);
    k17Requests.insert(k17Requests.end(), recordedK17.begin(), recordedK17.end());

    VirtualClock clock(trace.Records.empty() ? VirtualClock::kDefaultStartUnixSeconds
                                             : trace.Records.front().UnixMs / 1000);
    ReplayScript script(std::move(trace), clock);
    ReplayBulkPlatform bulk(script, clock);
    ReplayHidPlatform hid(script, kK17VendorId, kK17ProductId);
    StandInWindow window;
    OperatorActionPlayer player(script, {&window.Window});
    {
        BulkTool manager(bulk);
        for (size_t step = 0; step < std::max(managerRequests.size(), k17Requests.size()); ++step) {
            clock.Advance(kStepMs);
            if (step < managerRequests.size())
                manager.Step(managerRequests[step]);
            if (step < k17Requests.size())
                HidStep(hid, k17Requests[step]);
            player.PlayDue(true);
        }
    }
    player.PlayDue(false);
    const std::vector<TraceRecord>& records = script.Trace().Records;
    Expect(records.empty() || script.Position() <= records.back().LineNumber, "the replay stands at a line of the trace");
    script.Unplayed();
    script.Finished();
    return 0;
}
