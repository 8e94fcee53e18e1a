#pragma once

#include "BridgedDevice.h"
#include "hid/HidPlatform.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class SimHidBus;
class SimK17;

// A simulated K17 as a USB HID device with the build's K17 IDs: one HID interface per node of
// the simulated reader, in its layout:
//   one node   one interface whose report descriptor holds the keyboard collection (input
//              report 1: the boot keyboard's eight bytes) and the vendor collection with the
//              feature reports 'A' to 'I'; hidraw shows one node;
//   two nodes  interface 0 a boot keyboard (no report IDs), interface 1 the vendor
//              collection; hidraw shows two nodes of one device.
// Feature requests to an interface reach the simulated K17 through SimHidBus's seam on the
// interface's node, as the program's would; what the reader refuses (a feature report on its
// keyboard node) is stalled. What the K17 types goes out on the keyboard interface as keyboard
// reports, a press and a release per key.
class BridgedK17 : public BridgedDevice {
public:
    BridgedK17(std::string name, SimK17& reader, SimHidBus& bus);

    // Types a card number as the reader would, with the configuration it holds.
    void PresentCard(uint64_t cardNumber);

    const std::string& Name() const override { return DeviceName; }
    UsbDescriptorSet Descriptors() override;
    Presence CheckPresence() override;
    void Connected() override;
    bool ControlOut(const SetupPacket& setup, const uint8_t* data, size_t length) override;
    std::optional<std::vector<uint8_t>> ControlIn(const SetupPacket& setup) override;
    bool BulkOut(uint8_t, const uint8_t*, size_t, size_t& accepted) override
    {
        accepted = 0;
        return false;
    }
    std::optional<InData> BulkIn(uint8_t, size_t) override { return std::nullopt; }
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> TakeInterruptReports() override;

    // The report descriptors of the two collections; the keyboard's with report ID 1 when
    // `withReportId` (it shares its interface with the numbered feature reports).
    static std::vector<uint8_t> KeyboardReportDescriptor(bool withReportId);
    static std::vector<uint8_t> VendorReportDescriptor();

private:
    bool OneInterface() const;
    // The interface of the keyboard collection: the one without a vendor collection, or the
    // only one.
    uint8_t KeyboardInterface() const;
    // Opens every node of the current plug-in on SimHidBus; false when it is not plugged.
    bool OpenOnBus();
    // The SimHidBus handle of the interface's node; kNoHandle when there is none.
    HidPlatform::Handle NodeHandle(uint8_t usbInterface);
    std::vector<uint8_t> KeyboardReport(uint8_t modifiers, uint8_t usage) const;
    void Forget();

    std::string DeviceName;
    SimK17& Reader;
    SimHidBus& Bus;
    std::vector<HidPlatform::Handle> Handles;  // by node, which is the interface number
    std::string OpenPath;                      // of node 0, to notice a new plug-in
    std::deque<std::vector<uint8_t>> KeyReports;
};
