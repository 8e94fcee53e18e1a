#include "sim/installation/ReaderModels.h"

#include "sim/usb/SimG35Module.h"

#include <algorithm>

const std::vector<ReaderModel>& ReaderModels()
{
    static const std::vector<ReaderModel> models = {
        {0x003F, "czytnik kart", kCapTamper1 | kCapTamper2, false},      // VE-H63
        {0x0042, "czytnik kart", kCapTamper1, false},                    // VE-H66
        {0x003C, "czytnik kart", kCapTamper1, false},                    // VE-H60
        {0x103E, "czytnik kart", kCapTamper1 | kCapTamper2, false},      // QOR-H162
        {0x00A1, "terminal", kCapTamper1 | kCapTamper2, false},          // VE-W61
        {0x0105, "zamek", kCapTamper1, false},                           // VE-N61
        {0x0238, "klawiatura", kCapTamper1, false},                      // VE-F68
        {0x0146, "kontroler", kCapTamper1 | kCapTamper2, false},         // VE-F26
        {SimG35Module::kType, "moduł wejść/wyjść VE-G35 z dwoma czytnikami", kCapTamper1, true},
    };
    return models;
}

const ReaderModel& ReaderModelOf(uint16_t type)
{
    const auto& models = ReaderModels();
    const auto found = std::find_if(models.begin(), models.end(), [type](const ReaderModel& m) { return m.Type == type; });
    return found != models.end() ? *found : models.front();
}
