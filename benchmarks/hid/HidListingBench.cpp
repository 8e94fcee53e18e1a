// The K17 step's listing on the hidapi back end, which every third poll tick runs while no K17
// is open: over a sysfs tree in a temporary directory without any hidraw node, and with the
// nodes of an ordinary desktop's six HID devices (none a K17), side by side, each where no
// device directory can be watched (every listing reads class/hidraw) and where one is and no
// hidraw node comes or goes in it (the listing reads nothing); and hidapi's own enumeration of
// this machine, which the listing runs only where sysfs cannot tell.

#include "hid/K17Ids.h"
#include "platform/hidapi/HidapiHidPlatform.h"
#include "support/FakeHidraw.h"
#include "support/Ratios.h"

#include <benchmark/benchmark.h>

#include <hidapi.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using Steady = std::chrono::steady_clock;

// The mean wall time of a listing in the last run of each kind without a watched device
// directory, in µs.
double gListingUs[2] = {};

void Listing(benchmark::State& state)
{
    const bool foreignNodes = state.range(0) != 0;
    const bool watched = state.range(1) != 0;
    FakeHidraw sysfs;
    if (foreignNodes)
        sysfs.AddDesktop();
    // A device directory of the tree's own, in which nothing comes or goes, or none at all.
    const std::filesystem::path devRoot = sysfs.Root() / (watched ? "dev" : "no-dev");
    if (watched)
        std::filesystem::create_directory(devRoot);
    HidapiHidPlatform platform(kK17VendorId, kK17ProductId, nullptr, sysfs.Root(), devRoot);
    size_t listed = 0;
    const auto start = Steady::now();
    for (auto _ : state)
        listed += platform.ListHidNodes().size();
    const std::chrono::duration<double, std::micro> spent = Steady::now() - start;
    if (!watched)
        gListingUs[foreignNodes ? 1 : 0] = spent.count() / static_cast<double>(state.iterations());
    state.counters["nodes"] = static_cast<double>(sysfs.NodeCount());
    state.counters["listed"] = benchmark::Counter(static_cast<double>(listed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(Listing)->ArgNames({"foreign", "watched"})->ArgsProduct({{0, 1}, {0, 1}});

// What every K17 step cost before the filter, on this machine's own HID devices.
void HidapiEnumerationOfThisMachine(benchmark::State& state)
{
    hid_init();
    for (auto _ : state) {
        hid_device_info* devices = hid_enumerate(kK17VendorId, kK17ProductId);
        benchmark::DoNotOptimize(devices);
        hid_free_enumeration(devices);
    }
    hid_exit();
}
BENCHMARK(HidapiEnumerationOfThisMachine);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Ratios::Set("K17 listing with foreign HID nodes / without, nothing watched (us)", gListingUs[1], gListingUs[0],
                "the listing with no HID node at all");
    Ratios::Print();
    return 0;
}
