#pragma once

#include "sim/usb/SimManager.h"
#include "sim/usb/SimReader.h"

#include <memory>
#include <vector>

// `count` online VE-F26 readers with addresses 1 and up, attached to the manager's bus.
inline std::vector<std::unique_ptr<SimReader>> AttachOnlineReaders(SimManager& manager, int count)
{
    std::vector<std::unique_ptr<SimReader>> readers;
    for (int i = 0; i < count; ++i) {
        readers.push_back(std::make_unique<SimReader>(
            DevIdent{static_cast<uint16_t>(1000 + i), 0x0146, 3, static_cast<uint16_t>(i + 1)}));
        readers.back()->SetOnline(true);
        manager.Bus().Attach(*readers.back());
    }
    return readers;
}
