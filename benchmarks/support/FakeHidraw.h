#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

// A sysfs tree in a temporary directory, removed with it, holding hidraw nodes laid out as the
// kernel lays them out: class/hidraw/<node> leads to the node below its HID device
// (BBBB:VVVV:PPPP.NNNN, with its uevent), whose `device` leads back up to it, below its USB
// interface and USB device, each directory with its `subsystem` and `uevent` as the kernel
// gives them. Laid over /sys (its class/ over /sys/class, its devices/<under> over
// /sys/devices/<under>), the nodes are where a reader of /sys looks for them.
class FakeHidraw {
public:
    FakeHidraw()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ravuve-hidraw-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            Top = pattern;
        std::filesystem::create_directories(Top / "class" / "hidraw");
    }
    ~FakeHidraw()
    {
        std::error_code ignored;
        std::filesystem::remove_all(Top, ignored);
    }
    FakeHidraw(const FakeHidraw&) = delete;
    FakeHidraw& operator=(const FakeHidraw&) = delete;

    const std::filesystem::path& Root() const { return Top; }
    int NodeCount() const { return Nodes; }

    // A node of a HID device with these IDs on USB interface `interfacePath` (below devices/).
    void AddNode(const std::string& interfacePath, uint16_t vendor, uint16_t product)
    {
        namespace fs = std::filesystem;
        std::error_code ignored;
        const std::string node = "hidraw" + std::to_string(Nodes);
        char hidDevice[32];
        std::snprintf(hidDevice, sizeof hidDevice, "0003:%04X:%04X.%04X", vendor, product, Nodes + 1);
        const fs::path device = fs::path("devices") / interfacePath / hidDevice;
        const fs::path nodeDir = Top / device / "hidraw" / node;
        fs::create_directories(nodeDir);
        fs::create_directory_symlink(fs::path("../../..") / hidDevice, nodeDir / "device");
        char hidId[64];
        std::snprintf(hidId, sizeof hidId, "HID_ID=0003:%08X:%08X\n", vendor, product);
        std::ofstream(Top / device / "uevent") << "DRIVER=hid-generic\n" << hidId << "HID_NAME=Device\n";
        std::ofstream(nodeDir / "uevent") << "MAJOR=240\nMINOR=" << Nodes << "\nDEVNAME=" << node << "\n";
        // The subsystem links name their subsystem by their last component; udev reads no more.
        fs::create_symlink("/sys/class/hidraw", nodeDir / "subsystem");
        fs::create_symlink("/sys/bus/hid", Top / device / "subsystem");
        const fs::path usbInterface = Top / device.parent_path();
        const fs::path usbDevice = usbInterface.parent_path();
        fs::create_symlink("/sys/bus/usb", usbInterface / "subsystem");
        std::ofstream(usbInterface / "uevent") << "DEVTYPE=usb_interface\n";
        if (!fs::is_symlink(usbDevice / "subsystem", ignored)) {
            fs::create_symlink("/sys/bus/usb", usbDevice / "subsystem");
            std::ofstream(usbDevice / "uevent") << "DEVTYPE=usb_device\n";
        }
        fs::create_directory_symlink(fs::path("../..") / device / "hidraw" / node, Top / "class" / "hidraw" / node);
        ++Nodes;
    }

    // The nodes of an ordinary desktop's six HID devices, none of them a K17: a keyboard and a
    // receiver with several interfaces, a mouse, a headset, a game pad and a UPS; their devices
    // below devices/`under`.
    void AddDesktop(const std::string& under = "")
    {
        struct Node {
            const char* Interface;
            uint16_t Vendor;
            uint16_t Product;
        };
        const Node nodes[] = {
            {"usb1/1-1/1-1:1.0", 0x046D, 0xC31C}, {"usb1/1-1/1-1:1.1", 0x046D, 0xC31C},
            {"usb1/1-2/1-2:1.0", 0x046D, 0xC077}, {"usb1/1-3/1-3:1.0", 0x046D, 0xC52B},
            {"usb1/1-3/1-3:1.1", 0x046D, 0xC52B}, {"usb1/1-3/1-3:1.2", 0x046D, 0xC52B},
            {"usb1/1-4/1-4:1.3", 0x0D8C, 0x0014}, {"usb1/1-5/1-5:1.0", 0x045E, 0x028E},
            {"usb1/1-6/1-6:1.0", 0x0764, 0x0501},
        };
        for (const Node& node : nodes)
            AddNode(under.empty() ? node.Interface : under + "/" + node.Interface, node.Vendor, node.Product);
    }

private:
    std::filesystem::path Top;
    int Nodes = 0;
};
