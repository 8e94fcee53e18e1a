// In the guest, on the real back ends through its kernel, with no manager and no K17: what the
// tool's idle poll costs with the USB devices the guest was booted with, so that a change to
// the listings that reads the bus again at every step shows as a cost that grows with the
// devices on the bus. run-idle-bench.sh boots the guest without and with foreign devices (a
// keyboard and a tablet behind a hub, a memory stick) and sets the figures side by side.
// Prints, each on a line of its own beginning with "E2E-BENCH":
//   usb_devices N, hidraw_nodes N      the USB devices (root hubs included) and hidraw nodes,
//                                      once their number has held for a few seconds: a hub's
//                                      devices come some seconds after the boot
//   window_us_per_tick US TICKS        the window as ravuve-config builds it (the real back
//                                      ends, the system clock, its poll timer), offscreen,
//                                      idle for SECONDS after a warm-up: the process's CPU time
//                                      per tick
//   bulk_listing_us US                 one ListInterfacePaths of the manager's back end, the
//                                      mean of many in a row
//   hid_listing_us US                  one ListHidNodes of the K17's back end, likewise
//   bus_read_us US                     for comparison, what a listing that read the bus again
//                                      would cost: libusb_get_device_list and the device
//                                      descriptors, likewise
//   hid_unwatched_us US                for comparison, the K17 listing's sysfs filter where the
//                                      device directory cannot be watched: a read of
//                                      class/hidraw each time
//   hid_enumerate_us US                for comparison, hidapi's enumeration of the K17's IDs
//
//   e2e_guest_idle_bench [SECONDS]
#include "hid/K17Ids.h"
#include "platform/PlatformBackends.h"
#include "platform/hidapi/HidapiHidPlatform.h"
#include "platform/hidapi/HidrawIdFilter.h"
#include "support/IdleWindow.h"

#include <QApplication>

#include <hidapi.h>
#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace {

constexpr int kDefaultSeconds = 10;
constexpr int kWarmUpMs = 2000;
// Past the first K17 step, which reads every node once.
constexpr int kWarmUpTicks = 4;
constexpr int kListings = 2000;
constexpr int kBusReads = 200;
// The devices have settled when their number has held so long; a hub's come within seconds.
constexpr auto kSettledFor = std::chrono::seconds(4);
constexpr auto kSettleLimit = std::chrono::seconds(60);
constexpr auto kSettleLook = std::chrono::milliseconds(250);

// The mean CPU time of `calls` runs of `run`.
double MeanUs(int calls, const std::function<void()>& run)
{
    const double before = ProcessCpuUs();
    for (int i = 0; i < calls; ++i)
        run();
    return (ProcessCpuUs() - before) / calls;
}

// Entries of `directory` whose names pass `counts`.
int CountEntries(const std::filesystem::path& directory, const std::function<bool(const std::string&)>& counts)
{
    std::error_code error;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error))
        count += counts(entry.path().filename().string()) ? 1 : 0;
    return count;
}

// The numbers of USB devices (root hubs and devices, "usb1", "1-1", "1-1.2", not their
// interfaces "1-1:1.0") and of hidraw nodes.
std::pair<int, int> DeviceCounts()
{
    return {CountEntries("/sys/bus/usb/devices", [](const std::string& name) { return name.find(':') == std::string::npos; }),
            CountEntries("/dev", [](const std::string& name) { return name.rfind("hidraw", 0) == 0; })};
}

// The device counts once they have held for kSettledFor, or at kSettleLimit.
std::pair<int, int> SettledDeviceCounts()
{
    using Steady = std::chrono::steady_clock;
    const auto limit = Steady::now() + kSettleLimit;
    std::pair<int, int> counts = DeviceCounts();
    auto heldSince = Steady::now();
    while (Steady::now() - heldSince < kSettledFor && Steady::now() < limit) {
        std::this_thread::sleep_for(kSettleLook);
        const std::pair<int, int> now = DeviceCounts();
        if (now != counts) {
            counts = now;
            heldSince = Steady::now();
        }
    }
    return counts;
}

// The window idle: its CPU time per tick over `seconds` after the warm-up.
void MeasureWindow(int seconds)
{
    const auto bulk = CreateBulkPlatform();
    const auto hid = CreateHidPlatform();
    CountedToolWindow tool(*bulk, *hid);
    const IdleMeasured measured = RunIdle(seconds, tool.Ticks, {kWarmUpMs, kWarmUpTicks});
    std::printf("E2E-BENCH window_us_per_tick %.1f %d\n", measured.CpuUs / std::max(measured.Ticks, 1),
                measured.Ticks);
}

// The listings alone, and what reading the bus and enumerating HID again would cost.
void MeasureListings()
{
    {
        const auto bulk = CreateBulkPlatform();
        bulk->ListInterfacePaths(UsbGuid{});
        std::printf("E2E-BENCH bulk_listing_us %.2f\n",
                    MeanUs(kListings, [&] { bulk->ListInterfacePaths(UsbGuid{}); }));
    }
    {
        const auto hid = CreateHidPlatform();
        hid->ListHidNodes();
        std::printf("E2E-BENCH hid_listing_us %.2f\n", MeanUs(kListings, [&] { hid->ListHidNodes(); }));
    }
    {
        HidrawIdFilter unwatched(HidapiHidPlatform::kSysfsRoot, "/nonexistent", kK17VendorId, kK17ProductId);
        std::printf("E2E-BENCH hid_unwatched_us %.2f\n", MeanUs(kBusReads, [&] { unwatched.Scan(); }));
    }
    libusb_context* context = nullptr;
    if (libusb_init(&context) == LIBUSB_SUCCESS) {
        std::printf("E2E-BENCH bus_read_us %.1f\n", MeanUs(kBusReads, [&] {
                        libusb_device** devices = nullptr;
                        const ssize_t count = libusb_get_device_list(context, &devices);
                        for (ssize_t i = 0; i < count; ++i) {
                            libusb_device_descriptor descriptor{};
                            libusb_get_device_descriptor(devices[i], &descriptor);
                        }
                        if (devices != nullptr)
                            libusb_free_device_list(devices, 1);
                    }));
        libusb_exit(context);
    }
    if (hid_init() == 0) {
        std::printf("E2E-BENCH hid_enumerate_us %.1f\n",
                    MeanUs(kBusReads, [] { hid_free_enumeration(hid_enumerate(kK17VendorId, kK17ProductId)); }));
        hid_exit();
    }
}

} // namespace

int main(int argc, char* argv[])
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultSeconds;
    const auto [usbDevices, hidrawNodes] = SettledDeviceCounts();
    std::printf("E2E-BENCH usb_devices %d\nE2E-BENCH hidraw_nodes %d\n", usbDevices, hidrawNodes);
    QApplication application(argc, argv);
    MeasureWindow(seconds);
    MeasureListings();
    return 0;
}
