#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <span>
#include <string>

class FirmwareCatalogue;
class OsdpManager;
class VeK17;
struct ReaderEntry;
struct ReaderOptions;
struct G35Settings;

// The devices as the commands report them: a JSON object each (the shapes README documents),
// and the text for people, made from the same objects.
using Json = nlohmann::ordered_json;

// The listed reader with this key, or nullptr.
const ReaderEntry* ListedReader(const OsdpManager& manager, uint32_t key);

// null when no image is carried for the type, else {"version", "newer"}; an image is newer
// only over a known version.
Json ImageJson(const FirmwareCatalogue& firmware, uint16_t type, uint16_t soft, bool versionKnown = true);
// {"name", "nr", "type", "soft", "serial", "bus_speed", "image"}; bus_speed null while none is set.
Json ManagerJson(const OsdpManager& manager, const FirmwareCatalogue& firmware);
// {"nr", "type", "model", "soft", "bus_speed", "address", "online", "g35", "supply", "options",
// "image"}.
Json ReaderJson(const ReaderEntry& entry, const FirmwareCatalogue& firmware);
// {"pin_whole", "star_clears", "vure"}.
Json OptionsJson(const ReaderOptions& options);
// Every listed reader, in list order.
Json ReadersJson(const OsdpManager& manager, const FirmwareCatalogue& firmware);
// {"name", "nr", "type", "soft", "identity_complete", "image"}.
Json K17Json(const VeK17& reader, const FirmwareCatalogue& firmware);
// A G35 module's settings page as {time_s, reader1, reader2}.
Json G35SettingsJson(const G35Settings& settings);
// An attached reader's page: its identity, or null when the module answered a status (`read`
// false) or names no device there.
Json AttachedJson(bool read, const std::array<uint8_t, 8>& page);

// "-", "v2 (current)" or "v3 (newer)".
std::string ImageText(const Json& image);
// "RaVUVE Manager Nr 4609, Soft 2, bus 57600 baud"
std::string ManagerText(const Json& manager);
// "VE-H63 1001"
std::string ReaderText(const Json& reader);
// The reader table, header first.
std::string ReadersTable(const Json& readers);
// The options that are on, "pin-whole,star-clears,vure", or "-".
std::string OptionsText(const Json& options);
