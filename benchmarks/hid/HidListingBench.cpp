// The K17 step's listing on the hidapi back end, which every third poll tick runs while no K17
// is open: over a sysfs tree in a temporary directory without any hidraw node, and with the
// nodes of an ordinary desktop's six HID devices (none a K17), side by side; and hidapi's own
// enumeration of this machine, which the listing runs only where sysfs cannot tell.

#include "hid/K17Ids.h"
#include "platform/hidapi/HidapiHidPlatform.h"
#include "support/FakeHidraw.h"
#include "support/Ratios.h"

#include <benchmark/benchmark.h>

#include <hidapi.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using Steady = std::chrono::steady_clock;

// The mean wall time of a listing in the last run of each kind, in µs.
double gListingUs[2] = {};

void Listing(benchmark::State& state)
{
    const bool foreignNodes = state.range(0) != 0;
    FakeHidraw sysfs;
    if (foreignNodes)
        sysfs.AddDesktop();
    HidapiHidPlatform platform(kK17VendorId, kK17ProductId, nullptr, sysfs.Root());
    size_t listed = 0;
    const auto start = Steady::now();
    for (auto _ : state)
        listed += platform.ListHidNodes().size();
    const std::chrono::duration<double, std::micro> spent = Steady::now() - start;
    gListingUs[foreignNodes ? 1 : 0] = spent.count() / static_cast<double>(state.iterations());
    state.counters["nodes"] = static_cast<double>(sysfs.NodeCount());
    state.counters["listed"] = benchmark::Counter(static_cast<double>(listed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(Listing)->ArgName("foreign")->Arg(0)->Arg(1);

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
    Ratios::Set("K17 listing with foreign HID nodes / without (us)", gListingUs[1], gListingUs[0],
                "the listing with no HID node at all");
    Ratios::Print();
    return 0;
}
