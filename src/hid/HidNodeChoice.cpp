#include "hid/HidNodeChoice.h"

#include <algorithm>
#include <cstddef>

std::vector<std::string> OneNodePerDevice(const std::vector<HidNode>& nodes)
{
    struct Chosen {
        std::string Device;  // empty: a node of its own, never joined
        size_t Node;
    };
    std::vector<Chosen> devices;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const HidNode& node = nodes[i];
        const auto known = node.Device.empty()
                               ? devices.end()
                               : std::find_if(devices.begin(), devices.end(),
                                              [&](const Chosen& device) { return device.Device == node.Device; });
        if (known == devices.end())
            devices.push_back(Chosen{node.Device, i});
        else if (node.VendorCollection && !nodes[known->Node].VendorCollection)
            known->Node = i;
    }
    std::vector<std::string> paths;
    paths.reserve(devices.size());
    for (const Chosen& device : devices)
        paths.push_back(nodes[device.Node].Path);
    return paths;
}
