/*
 * Turns a simulated reader's node layout into USB HID descriptors and carries HID class requests
 * and typed keys between the port and the simulator. Feature requests go through NodeHandle to the
 * SimHidBus handle of the same number as the interface, so descriptors and handles must follow one
 * node order. PresentCard queues key reports and TakeInterruptReports empties that queue in order.
 * OpenPath records the plug-in the handles belong to; CheckPresence compares it with the bus and
 * drops handles, path and queued reports together when it no longer matches.
 */
#include "BridgedK17.h"

#include "BuildSettings.h"
#include "sim/hid/HidKeyText.h"
#include "sim/hid/SimHidBus.h"
#include "sim/hid/SimK17.h"

namespace {

constexpr uint16_t kK17Vid = RAVUVE_K17_VID_VALUE;
constexpr uint16_t kK17Pid = RAVUVE_K17_PID_VALUE;
constexpr uint8_t kPerInterfaceClass = 0;
constexpr uint8_t kHidClass = 3;
constexpr uint8_t kBootSubClass = 1;
constexpr uint8_t kKeyboardProtocol = 1;
// Bit 7 of an endpoint address marks the IN direction, so this is endpoint 1 IN and the vendor one
// is endpoint 2 IN.
constexpr uint8_t kKeyboardEndpoint = 0x81;
constexpr uint8_t kVendorEndpoint = 0x82;
// A keyboard report (with its ID) fits one packet; the host polls every 10 frames.
constexpr uint16_t kInterruptMaxPacket = 16;
constexpr uint8_t kInterruptInterval = 10;
constexpr uint8_t kManufacturerIndex = 1;
constexpr uint8_t kProductIndex = 2;

constexpr uint8_t kKeyboardReportId = 1;
constexpr size_t kBootReportSize = 8;
constexpr uint8_t kLeftShift = 0x02;
constexpr uint8_t kUsageMask = 0x7F;

// HID class requests.
constexpr uint8_t kClassOut = 0x21;
constexpr uint8_t kClassIn = 0xA1;
constexpr uint8_t kGetReport = 0x01;
constexpr uint8_t kGetIdle = 0x02;
constexpr uint8_t kGetProtocol = 0x03;
constexpr uint8_t kSetReport = 0x09;
constexpr uint8_t kSetIdle = 0x0A;
constexpr uint8_t kSetProtocol = 0x0B;
constexpr uint8_t kOutputReport = 2;
constexpr uint8_t kFeatureReport = 3;
constexpr uint8_t kReportProtocol = 1;

constexpr uint8_t kFirstFeatureId = 0x41;  // 'A'
constexpr int kFeatureReports = 9;         // 'A' to 'I'
constexpr uint16_t kReportStep = 64;
// Report sizes grow by kReportStep: 'A' has 62 data bytes, 'B' 126, and 'I' 62 + 8 * 64 = 574.
constexpr uint16_t kSmallestFeatureData = 62;  // report 'A': 63 bytes with its ID

}  // namespace

BridgedK17::BridgedK17(std::string name, SimK17& reader, SimHidBus& bus)
    : DeviceName(std::move(name)), Reader(reader), Bus(bus)
{
}

std::vector<uint8_t> BridgedK17::KeyboardReportDescriptor(bool withReportId)
{
    std::vector<uint8_t> out{0x05, 0x01, 0x09, 0x06, 0xA1, 0x01};  // Generic Desktop, Keyboard, Application
    if (withReportId)
        out.insert(out.end(), {0x85, kKeyboardReportId});
    // The input items add up to kBootReportSize: one byte of modifier bits, one reserved byte and
    // six key codes. The LED output is five bits padded with three to a full byte. KeyboardReport
    // must keep to this layout.
    out.insert(out.end(), {
                              0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7,  // modifier keys
                              0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02,
                              0x95, 0x01, 0x75, 0x08, 0x81, 0x01,  // reserved byte
                              0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02,  // LEDs
                              0x95, 0x01, 0x75, 0x03, 0x91, 0x01,
                              0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65,  // six key codes
                              0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00,
                              0xC0,
                          });
    return out;
}

std::vector<uint8_t> BridgedK17::VendorReportDescriptor()
{
    // Usage page 0xFF00, one application collection of byte-wide feature reports.
    std::vector<uint8_t> out{0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08};
    for (int k = 0; k < kFeatureReports; ++k) {
        const auto count = static_cast<uint16_t>(kSmallestFeatureData + kReportStep * k);
        // 0x96 is a report count in two bytes, low byte first. One byte would be too small from
        // 'E' on, where the count is 62 + 4 * 64 = 318, written as 0x3E, 0x01.
        out.insert(out.end(), {0x85, static_cast<uint8_t>(kFirstFeatureId + k), 0x96, static_cast<uint8_t>(count & 0xFF),
                               static_cast<uint8_t>(count >> 8), 0x09, 0x01, 0xB1, 0x02});
    }
    out.push_back(0xC0);
    return out;
}

bool BridgedK17::OneInterface() const { return Reader.Nodes().size() == 1; }

uint8_t BridgedK17::KeyboardInterface() const
{
    // Takes the first node without a vendor collection. In the one-node layout the search may find
    // none, and 0 is then the only interface there is.
    const auto& nodes = Reader.Nodes();
    for (size_t node = 0; node < nodes.size(); ++node)
        if (!nodes[node].VendorCollection)
            return static_cast<uint8_t>(node);
    return 0;
}

UsbDescriptorSet BridgedK17::Descriptors()
{
    UsbDescriptorSet set;
    set.Device = DeviceDescriptor(kPerInterfaceClass, kK17Vid, kK17Pid, kManufacturerIndex, kProductIndex, 0);
    set.Strings[0] = LanguageListDescriptor();
    set.Strings[kManufacturerIndex] = AsciiStringDescriptor("RaVUVE");
    set.Strings[kProductIndex] = AsciiStringDescriptor("VE-K17 (simulated)");
    const UsbDescriptorSet::Endpoint keyboardIn{kKeyboardEndpoint, UsbDescriptorSet::kTypeInterrupt, kInterruptMaxPacket,
                                                kInterruptInterval};
    if (OneInterface()) {
        std::vector<uint8_t> both = KeyboardReportDescriptor(true);
        const std::vector<uint8_t> vendor = VendorReportDescriptor();
        // Both collections share one interface here, so the keyboard needs a report ID as well:
        // HID does not allow numbered and unnumbered reports side by side in one interface.
        both.insert(both.end(), vendor.begin(), vendor.end());
        // Subclass and protocol stay 0: a boot keyboard's report has no ID byte, and this one
        // starts with one.
        set.Interfaces.push_back({0, kHidClass, 0, 0, {keyboardIn}, both});
        return set;
    }
    // HID wants an interrupt IN endpoint on every interface; the vendor one never sends.
    uint8_t vendorEndpoint = kVendorEndpoint;
    const auto& nodes = Reader.Nodes();
    for (size_t node = 0; node < nodes.size(); ++node) {
        // The interface number is the node's index; NodeHandle relies on this to find the handle.
        const auto number = static_cast<uint8_t>(node);
        if (nodes[node].VendorCollection)
            set.Interfaces.push_back({number, kHidClass, 0, 0,
                                      {{vendorEndpoint++, UsbDescriptorSet::kTypeInterrupt, kInterruptMaxPacket,
                                        kInterruptInterval}},
                                      VendorReportDescriptor()});
        else
            set.Interfaces.push_back(
                {number, kHidClass, kBootSubClass, kKeyboardProtocol, {keyboardIn}, KeyboardReportDescriptor(false)});
    }
    return set;
}

bool BridgedK17::OpenOnBus()
{
    // Open handles are kept until Forget, so calling this again costs nothing and does not move
    // OpenPath on to a newer plug-in before CheckPresence has seen the change.
    if (!Handles.empty())
        return true;
    OpenPath = Bus.PathOf(Reader);
    if (OpenPath.empty())
        return false;
    // One entry is added per node whatever the open returns, which keeps the index equal to the
    // interface number.
    for (size_t node = 0; node < Reader.Nodes().size(); ++node)
        Handles.push_back(Bus.OpenPath(Bus.PathOf(Reader, node)));
    return true;
}

HidPlatform::Handle BridgedK17::NodeHandle(uint8_t usbInterface)
{
    // Opens the nodes on demand, so a feature request also works when Connected could not open
    // them. An interface number beyond the nodes gets kNoHandle.
    if (!OpenOnBus() || usbInterface >= Handles.size())
        return HidPlatform::kNoHandle;
    return Handles[usbInterface];
}

void BridgedK17::Forget()
{
    Handles.clear();
    OpenPath.clear();
    KeyReports.clear();
}

BridgedDevice::Presence BridgedK17::CheckPresence()
{
    if (!Bus.IsPlugged(Reader)) {
        Forget();
        return Presence::Absent;
    }
    // A changed path means the reader came back under a new plug-in. Forget empties OpenPath, so
    // the next call skips this test and the restart is reported once.
    if (!OpenPath.empty() && Bus.PathOf(Reader) != OpenPath) {
        Forget();
        return Presence::Restarted;
    }
    return Presence::Present;
}

void BridgedK17::Connected()
{
    // Keys typed before this plug-in must not reach the guest as input from the new one.
    KeyReports.clear();
    OpenOnBus();
}

bool BridgedK17::ControlOut(const SetupPacket& setup, const uint8_t* data, size_t length)
{
    if (setup.RequestType != kClassOut)
        return false;
    const auto usbInterface = static_cast<uint8_t>(setup.Index & 0xFF);
    switch (setup.Request) {
    case kSetReport: {
        // The high byte of Value is the report type and the low byte the report ID: 0x0341 asks
        // for feature report 'A'.
        const auto reportType = static_cast<uint8_t>(setup.Value >> 8);
        if (reportType == kOutputReport && usbInterface == KeyboardInterface())
            return true;  // the keyboard LEDs: the reader has none
        return reportType == kFeatureReport && Bus.SetFeature(NodeHandle(usbInterface), data, length);
    }
    case kSetIdle:
    // Accepted so that the host's setup succeeds, but nothing is stored: ControlIn goes on
    // answering idle rate 0 and the report protocol.
    case kSetProtocol:
        return true;
    default:
        return false;
    }
}

std::optional<std::vector<uint8_t>> BridgedK17::ControlIn(const SetupPacket& setup)
{
    if (setup.RequestType != kClassIn)
        return std::nullopt;
    const auto usbInterface = static_cast<uint8_t>(setup.Index & 0xFF);
    switch (setup.Request) {
    case kGetReport: {
        const auto reportType = static_cast<uint8_t>(setup.Value >> 8);
        // A zero length must be turned away before the report ID is written into the first byte of
        // the buffer.
        if (reportType != kFeatureReport || setup.Length == 0)
            return std::nullopt;
        // The buffer starts with the report ID, as hidraw has it, and has the length the host
        // asked for. The answer keeps that length, with zeros where GetFeature wrote nothing.
        std::vector<uint8_t> report(setup.Length, 0);
        report[0] = static_cast<uint8_t>(setup.Value & 0xFF);
        if (!Bus.GetFeature(NodeHandle(usbInterface), report.data(), report.size()))
            return std::nullopt;
        return report;
    }
    case kGetIdle:
        return std::vector<uint8_t>{0};
    case kGetProtocol:
        return std::vector<uint8_t>{kReportProtocol};
    default:
        return std::nullopt;
    }
}

std::vector<uint8_t> BridgedK17::KeyboardReport(uint8_t modifiers, uint8_t usage) const
{
    std::vector<uint8_t> report;
    if (OneInterface())
        report.push_back(kKeyboardReportId);
    report.push_back(modifiers);
    report.push_back(0);
    report.push_back(usage);
    // Three bytes of the boot report are already in place; five zeros fill the unused key codes.
    // The result is 8 bytes, or 9 with the report ID in front.
    report.resize(report.size() + kBootReportSize - 3, 0);
    return report;
}

void BridgedK17::PresentCard(uint64_t cardNumber)
{
    // A key with the shift bit and usage 0x04 becomes modifiers 0x02 and key code 0x04, followed
    // by an all-zero release. Without the release, the same key twice in a row would look to the
    // host like one key held down.
    for (uint8_t key : Reader.PresentCard(cardNumber)) {
        const uint8_t modifiers = (key & kHidShift) != 0 ? kLeftShift : 0;
        KeyReports.push_back(KeyboardReport(modifiers, key & kUsageMask));
        KeyReports.push_back(KeyboardReport(0, 0));
    }
}

std::vector<std::pair<uint8_t, std::vector<uint8_t>>> BridgedK17::TakeInterruptReports()
{
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> reports;
    while (!KeyReports.empty()) {
        reports.emplace_back(kKeyboardEndpoint, std::move(KeyReports.front()));
        KeyReports.pop_front();
    }
    return reports;
}
