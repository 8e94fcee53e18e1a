#include "DeviceFacts.h"

#include "CliCommandLine.h"
#include "DeviceSession.h"
#include "TextTable.h"
#include "device/DevIdent.h"
#include "hid/VeK17.h"
#include "link/OsdpManager.h"
#include "readers/ReaderSettings.h"
#include "upgrade/FirmwareCatalogue.h"

#include <algorithm>
#include <cstdio>

namespace {

// Supply values come in units of 10 mV.
constexpr unsigned kMillivoltsPerUnit = 10;
constexpr unsigned kMillivoltsPerVolt = 1000;

Json BusSpeedJson(uint32_t units)
{
    return units == 0 ? Json(nullptr) : Json(units * kBaudPerSpeedUnit);
}

std::string SpeedText(const Json& speed) { return speed.is_null() ? "-" : std::to_string(speed.get<uint32_t>()); }

std::string VoltsText(unsigned millivolts)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%02u V", millivolts / kMillivoltsPerVolt,
                  millivolts % kMillivoltsPerVolt / kMillivoltsPerUnit);
    return text;
}

}  // namespace

const ReaderEntry* ListedReader(const OsdpManager& manager, uint32_t key)
{
    const std::span<const ReaderEntry> listed = manager.ListedReaders();
    const auto found = std::find_if(listed.begin(), listed.end(), [key](const ReaderEntry& entry) { return entry.Key() == key; });
    return found == listed.end() ? nullptr : &*found;
}

Json ImageJson(const FirmwareCatalogue& firmware, uint16_t type, uint16_t soft, bool versionKnown)
{
    const uint8_t* image = firmware.FindImage(type);
    if (image == nullptr)
        return nullptr;
    const uint8_t version = FirmwareCatalogue::Version(image);
    return {{"version", version}, {"newer", versionKnown && version > soft}};
}

Json ManagerJson(const OsdpManager& manager, const FirmwareCatalogue& firmware)
{
    char serial[16];
    std::snprintf(serial, sizeof serial, "%X", static_cast<unsigned>(manager.DeviceNumber()));
    const DevIdent& ident = manager.Ident;
    return {{"name", DeviceSession::kManagerName},
            {"nr", ident.Nr},
            {"type", ident.Type},
            {"soft", ident.Soft},
            {"serial", serial},
            {"bus_speed", BusSpeedJson(ident.Aux)},
            {"image", ImageJson(firmware, ident.Type, ident.Soft)}};
}

Json OptionsJson(const ReaderOptions& options)
{
    return {{"pin_whole", options.PinWhole}, {"star_clears", options.StarClears}, {"vure", options.ReadVuRe}};
}

Json ReaderJson(const ReaderEntry& entry, const FirmwareCatalogue& firmware)
{
    return {{"nr", entry.Ident.Nr},
            {"type", entry.Ident.Type},
            {"model", ShortName(entry.Ident)},
            {"soft", entry.Ident.Soft},
            {"bus_speed", BusSpeedJson(entry.BusSpeed)},
            {"address", entry.Address()},
            {"online", entry.Online},
            {"g35", IsG35(entry.Ident.Type)},
            {"supply",
             {{"voltage_mv", entry.SupplyU * kMillivoltsPerUnit},
              {"ripple_mv", entry.SupplyUpp * kMillivoltsPerUnit},
              {"max_ripple_mv", entry.SupplyMaxUpp * kMillivoltsPerUnit}}},
            {"options", OptionsJson(ReaderOptionsOf(entry))},
            {"image", ImageJson(firmware, entry.Ident.Type, entry.Ident.Soft)}};
}

Json ReadersJson(const OsdpManager& manager, const FirmwareCatalogue& firmware)
{
    Json readers = Json::array();
    for (const ReaderEntry& entry : manager.ListedReaders())
        readers.push_back(ReaderJson(entry, firmware));
    return readers;
}

Json K17Json(const VeK17& reader, const FirmwareCatalogue& firmware)
{
    const DevIdent& ident = reader.Ident;
    return {{"name", DeviceSession::kK17Name},
            {"nr", ident.Nr},
            {"type", ident.Type},
            {"soft", ident.Soft},
            {"identity_complete", reader.IdentityComplete()},
            {"image", ImageJson(firmware, ident.Type, ident.Soft, reader.IdentityComplete())}};
}

std::string ImageText(const Json& image)
{
    if (image.is_null())
        return "-";
    return "v" + std::to_string(image["version"].get<int>()) + (image["newer"].get<bool>() ? " (newer)" : " (current)");
}

std::string ManagerText(const Json& manager)
{
    const Json& speed = manager["bus_speed"];
    return manager["name"].get<std::string>() + " Nr " + std::to_string(manager["nr"].get<int>()) + ", Soft " +
           std::to_string(manager["soft"].get<int>()) + ", bus " +
           (speed.is_null() ? std::string("speed not set") : std::to_string(speed.get<uint32_t>()) + " baud");
}

std::string ReaderText(const Json& reader)
{
    return reader["model"].get<std::string>() + " " + std::to_string(reader["nr"].get<int>());
}

std::string OptionsText(const Json& options)
{
    std::string text;
    for (const auto& [key, name] : {std::pair{"pin_whole", "pin-whole"}, std::pair{"star_clears", "star-clears"},
                                    std::pair{"vure", "vure"}}) {
        if (options[key].get<bool>())
            text += (text.empty() ? "" : ",") + std::string(name);
    }
    return text.empty() ? "-" : text;
}

std::string ReadersTable(const Json& readers)
{
    TextTable table({"Nr", "Model", "Soft", "Baud", "Addr", "Online", "Supply", "Ripple", "Max", "Options", "Image"});
    for (const Json& reader : readers) {
        const Json& supply = reader["supply"];
        table.Add({std::to_string(reader["nr"].get<int>()), reader["model"].get<std::string>(),
                   std::to_string(reader["soft"].get<int>()), SpeedText(reader["bus_speed"]),
                   std::to_string(reader["address"].get<int>()), reader["online"].get<bool>() ? "yes" : "no",
                   VoltsText(supply["voltage_mv"].get<unsigned>()),
                   std::to_string(supply["ripple_mv"].get<unsigned>()) + " mV",
                   std::to_string(supply["max_ripple_mv"].get<unsigned>()) + " mV", OptionsText(reader["options"]),
                   ImageText(reader["image"])});
    }
    return table.Text();
}

Json G35SettingsJson(const G35Settings& settings)
{
    return {{"time_s", kG35TimeStepSeconds * (settings.TimeItem + 1)},
            {"reader1", kG35ModeNames[settings.Reader1ModeItem]},
            {"reader2", kG35ModeNames[settings.Reader2ModeItem]}};
}

Json AttachedJson(bool read, const std::array<uint8_t, 8>& page)
{
    const DevIdent ident = DevIdent::FromBytes(page.data());
    if (!read || ident.Type == 0 || ident.Type == 0xFFFF)
        return nullptr;
    return {{"nr", ident.Nr}, {"type", ident.Type}, {"model", ShortName(ident)}, {"soft", ident.Soft}};
}
