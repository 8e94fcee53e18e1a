#include "KernelSituations.h"

const std::vector<KernelSituation>& KernelSituations()
{
    static const std::vector<KernelSituation> situations = {
        // A K17 whose keyboard and vendor collections sit on two interfaces has two hidraw
        // nodes; the tool once took them for two readers. It is one reader, configured on its
        // vendor node.
        {"kernel-k17-two-nodes",
         {{"unplug k1", 1, 0}, {"plug k2", 1, 2}},
         {"k17", "config", "--prefix", "#", "--suffix", ":", "--enter", "off"},
         0},
        // The manager leaves the bus in the middle of a request: the link fails as libusb
        // tells it, the command exits 5 naming the step, and nothing hangs.
        {"kernel-unplug-mid-exchange", {{"fault m1 unplug-mid-exchange b", 1, 1}}, {"set-speed", "19200"}, 5},
    };
    return situations;
}
