#include "SimulatedScene.h"

#include "sim/installation/BenchInstallation.h"
#include "sim/installation/ReaderModels.h"
#include "device/DevIdent.h"
#include "link/OsdpManager.h"
#include "sim/usb/SimManager.h"
#include "sim/usb/SimReader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>

namespace {

using Json = nlohmann::ordered_json;

constexpr unsigned kBaudPerUnit = 100;
constexpr unsigned kMillivoltsPerUnit = 10;
// The highest address a scene may give: OSDP's broadcast address, which the tool treats as
// "none yet" and turns into 0, is allowed so that a scene can show it.
constexpr uint64_t kMaxSceneAddress = 255;

// The whole number `key` of `object` from `min` to `max`, or `fallback` when it is not there.
uint64_t Whole(const Json& object, const char* key, uint64_t min, uint64_t max, std::optional<uint64_t> fallback,
               const std::string& where)
{
    const auto found = object.find(key);
    if (found == object.end()) {
        if (!fallback)
            throw SceneError(where + "\"" + key + "\" is missing");
        return *fallback;
    }
    if (!found->is_number_unsigned() || found->get<uint64_t>() < min || found->get<uint64_t>() > max)
        throw SceneError(where + "\"" + key + "\" is to be a whole number from " + std::to_string(min) + " to " +
                         std::to_string(max));
    return found->get<uint64_t>();
}

bool Flag(const Json& object, const char* key, bool fallback, const std::string& where)
{
    const auto found = object.find(key);
    if (found == object.end())
        return fallback;
    if (!found->is_boolean())
        throw SceneError(where + "\"" + key + "\" is to be true or false");
    return found->get<bool>();
}

// A bus speed in baud, one the manager knows.
uint16_t SpeedUnits(const Json& object, const char* key, uint16_t fallback, const std::string& where)
{
    const uint64_t baud = Whole(object, key, 0, 230400, fallback * kBaudPerUnit, where);
    const auto& known = SimManager::kBusSpeeds;
    if (baud != 0 && std::find(known.begin(), known.end(), baud / kBaudPerUnit) == known.end())
        throw SceneError(where + "\"" + key + "\" is to be 9600, 19200, 38400, 57600, 115200 or 230400");
    return static_cast<uint16_t>(baud / kBaudPerUnit);
}

std::string ModelName(uint16_t type) { return ShortName(DevIdent{0, type, 0, 0}); }

uint16_t TypeOf(const Json& reader, const std::string& where)
{
    if (reader.contains("type"))
        return static_cast<uint16_t>(Whole(reader, "type", 1, 0xFFFE, std::nullopt, where));
    const auto model = reader.find("model");
    if (model == reader.end() || !model->is_string())
        throw SceneError(where + "names no \"model\" or \"type\"");
    for (const ReaderModel& known : ReaderModels())
        if (ModelName(known.Type) == model->get<std::string>())
            return known.Type;
    throw SceneError(where + "\"model\" is no model the simulated bus knows");
}

SceneReader ReaderOf(const Json& reader, uint16_t managerSpeed, const std::string& where)
{
    if (!reader.is_object())
        throw SceneError(where + "is to be an object");
    SceneReader planned;
    planned.Type = TypeOf(reader, where);
    planned.Nr = static_cast<uint16_t>(Whole(reader, "nr", 1, 0xFFFF, std::nullopt, where));
    planned.Soft = static_cast<uint16_t>(Whole(reader, "soft", 0, 0xFFFF, planned.Soft, where));
    planned.Address = static_cast<uint8_t>(Whole(reader, "address", 0, kMaxSceneAddress, std::nullopt, where));
    planned.Online = Flag(reader, "online", true, where);
    if (reader.contains("bus_speed"))
        planned.BusSpeed = SpeedUnits(reader, "bus_speed", managerSpeed, where);
    if (const auto supply = reader.find("supply"); supply != reader.end()) {
        if (!supply->is_object())
            throw SceneError(where + "\"supply\" is to be an object");
        const std::string in = where + "supply: ";
        planned.SupplyU = static_cast<uint16_t>(
            Whole(*supply, "voltage_mv", 0, 0xFFFFULL * kMillivoltsPerUnit, planned.SupplyU * kMillivoltsPerUnit, in) /
            kMillivoltsPerUnit);
        planned.SupplyUpp = static_cast<uint8_t>(
            Whole(*supply, "ripple_mv", 0, 0xFFULL * kMillivoltsPerUnit, planned.SupplyUpp * kMillivoltsPerUnit, in) /
            kMillivoltsPerUnit);
        planned.SupplyMaxUpp = static_cast<uint8_t>(Whole(*supply, "max_ripple_mv", 0, 0xFFULL * kMillivoltsPerUnit,
                                                          planned.SupplyMaxUpp * kMillivoltsPerUnit, in) /
                                                    kMillivoltsPerUnit);
    }
    return planned;
}

}  // namespace

SimulatedScene ParseScene(const std::string& text)
{
    const Json document = Json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        throw SceneError("the scene is no JSON object");
    SimulatedScene scene;
    if (const auto manager = document.find("manager"); manager != document.end()) {
        if (manager->is_null()) {
            scene.ManagerPlugged = false;
        } else if (manager->is_object()) {
            if (manager->contains("soft"))
                scene.ManagerSoft = static_cast<uint16_t>(Whole(*manager, "soft", 0, 0xFFFF, std::nullopt, "manager: "));
            scene.BusSpeed = SpeedUnits(*manager, "bus_speed", scene.BusSpeed, "manager: ");
        } else {
            throw SceneError("\"manager\" is to be an object or null");
        }
    }
    scene.K17Plugged = Flag(document, "k17", true, "");
    const auto readers = document.find("readers");
    if (readers != document.end()) {
        if (!readers->is_array() || readers->size() > OsdpManager::kMaxReaders)
            throw SceneError("\"readers\" is to be a list of at most " + std::to_string(OsdpManager::kMaxReaders) +
                             " readers");
        for (size_t i = 0; i < readers->size(); ++i)
            scene.Readers.push_back(
                ReaderOf((*readers)[i], scene.BusSpeed, "reader " + std::to_string(i + 1) + ": "));
    }
    return scene;
}

std::string SceneText(const SimulatedScene& scene)
{
    Json document;
    if (scene.ManagerPlugged) {
        document["manager"] = Json::object();
        if (scene.ManagerSoft)
            document["manager"]["soft"] = *scene.ManagerSoft;
        document["manager"]["bus_speed"] = scene.BusSpeed * kBaudPerUnit;
    } else {
        document["manager"] = nullptr;
    }
    document["k17"] = scene.K17Plugged;
    document["readers"] = Json::array();
    for (const SceneReader& reader : scene.Readers) {
        Json planned = {{"model", ModelName(reader.Type)}, {"type", reader.Type},   {"nr", reader.Nr},
                        {"soft", reader.Soft},             {"address", reader.Address}, {"online", reader.Online}};
        if (reader.BusSpeed)
            planned["bus_speed"] = *reader.BusSpeed * kBaudPerUnit;
        planned["supply"] = {{"voltage_mv", reader.SupplyU * kMillivoltsPerUnit},
                             {"ripple_mv", reader.SupplyUpp * kMillivoltsPerUnit},
                             {"max_ripple_mv", reader.SupplyMaxUpp * kMillivoltsPerUnit}};
        document["readers"].push_back(planned);
    }
    return document.dump(2) + "\n";
}

void ApplyScene(const SimulatedScene& scene, BenchInstallation& bench)
{
    while (!bench.Readers().empty())
        bench.RemoveReader(*bench.Readers().back());
    SimManager& manager = bench.Manager(BenchInstallation::kFirst);
    DevIdent ident = manager.Ident();
    if (scene.ManagerSoft)
        ident.Soft = *scene.ManagerSoft;
    ident.Aux = scene.BusSpeed;
    manager.SetIdent(ident);
    for (const SceneReader& planned : scene.Readers) {
        SimReader* reader = bench.AddReader(ReaderModelOf(planned.Type), planned.Nr, planned.Soft, planned.Address);
        if (reader == nullptr)
            break;
        if (planned.BusSpeed)
            reader->SetBusSpeed(*planned.BusSpeed);
        reader->SetOnline(planned.Online);
        reader->SetSupply(planned.SupplyU, planned.SupplyUpp, planned.SupplyMaxUpp);
    }
    bench.SetManagerPlugged(BenchInstallation::kFirst, scene.ManagerPlugged);
    bench.SetK17Plugged(BenchInstallation::kFirst, scene.K17Plugged);
}

SimulatedScene CurrentScene(const SimulatedScene& applied, BenchInstallation& bench)
{
    SimulatedScene now = applied;
    const SimManager& manager = bench.Manager(BenchInstallation::kFirst);
    if (applied.ManagerPlugged) {
        now.ManagerSoft = manager.Ident().Soft;
        now.BusSpeed = manager.BusSpeed();
    }
    now.Readers.clear();
    for (const auto& reader : bench.Readers()) {
        const auto planned = std::find_if(applied.Readers.begin(), applied.Readers.end(), [&](const SceneReader& r) {
            return r.Type == reader->Ident().Type && r.Nr == reader->Ident().Nr;
        });
        SceneReader kept = planned != applied.Readers.end() ? *planned : SceneReader{};
        kept.Type = reader->Ident().Type;
        kept.Nr = reader->Ident().Nr;
        kept.Soft = reader->Ident().Soft;
        kept.Address = reader->Address();
        kept.Online = reader->IsOnline();
        kept.BusSpeed = reader->BusSpeed() == now.BusSpeed ? std::nullopt : std::optional<uint16_t>(reader->BusSpeed());
        now.Readers.push_back(kept);
    }
    return now;
}
