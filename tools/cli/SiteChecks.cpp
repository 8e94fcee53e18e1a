#include "SiteChecks.h"

#include "TextTable.h"
#include "session/ManagerSession.h"

#include <map>

namespace {

constexpr const char* kPass = "pass";
constexpr const char* kWarning = "warning";
constexpr const char* kFail = "fail";
// Addresses that are no address: 0 is "none yet", ManagerSession::kUnaddressed (255) the one a
// reader reports before it is given one.
constexpr int kNoAddress = 0;

Json ReaderRef(const Json& reader) { return {{"nr", reader["nr"]}, {"type", reader["type"]}, {"model", reader["model"]}}; }

Json Check(const char* name, const char* result, Json reader, Json value, std::string message)
{
    return {{"check", name}, {"result", result}, {"reader", std::move(reader)}, {"value", std::move(value)},
            {"message", std::move(message)}};
}

std::string Millivolts(const Json& value) { return std::to_string(value.get<uint32_t>()) + " mV"; }

std::string SpeedText(const Json& speed)
{
    return speed.is_null() ? std::string("none set") : std::to_string(speed.get<uint32_t>()) + " baud";
}

// A device's version against the image carried, or nothing where none is carried.
void FirmwareCheck(Json& checks, const char* name, const Json& device, Json reader, const std::string& who)
{
    const Json& image = device["image"];
    if (image.is_null())
        return;
    const int soft = device["soft"].get<int>();
    const int version = image["version"].get<int>();
    if (image["newer"].get<bool>())
        checks.push_back(Check(name, kFail, std::move(reader), soft,
                               who + " runs version " + std::to_string(soft) + "; the image carried is version " +
                                   std::to_string(version)));
    else
        checks.push_back(Check(name, kPass, std::move(reader), soft, who + " runs version " + std::to_string(soft)));
}

void ReaderChecks(Json& checks, const Json& readers, const Json& managerSpeed, const SupplyLimits& limits)
{
    std::map<int, std::vector<std::string>> holders;
    for (const Json& reader : readers)
        holders[reader["address"].get<int>()].push_back(ReaderText(reader));

    for (const Json& reader : readers) {
        const std::string who = ReaderText(reader);
        const bool online = reader["online"].get<bool>();
        checks.push_back(Check("reader-online", online ? kPass : kFail, ReaderRef(reader), online,
                               who + (online ? " is online" : " is offline")));

        const int address = reader["address"].get<int>();
        const bool hasAddress = address != kNoAddress && address != ManagerSession::kUnaddressed;
        checks.push_back(Check("reader-address", hasAddress ? kPass : kFail, ReaderRef(reader), address,
                               who + (hasAddress ? " has address " + std::to_string(address)
                                                 : " has no address (" + std::to_string(address) + ")")));
        if (hasAddress) {
            std::string others;
            for (const std::string& holder : holders[address])
                if (holder != who)
                    others += (others.empty() ? "" : ", ") + holder;
            checks.push_back(Check("address-unique", others.empty() ? kPass : kFail, ReaderRef(reader), address,
                                   others.empty() ? who + " alone holds address " + std::to_string(address)
                                                  : who + " shares address " + std::to_string(address) + " with " +
                                                        others));
        }

        const Json& speed = reader["bus_speed"];
        const bool sameSpeed = !managerSpeed.is_null() && speed == managerSpeed;
        checks.push_back(Check("reader-bus-speed", sameSpeed ? kPass : kFail, ReaderRef(reader), speed,
                               who + " runs at " + SpeedText(speed) + ", the manager at " + SpeedText(managerSpeed)));

        FirmwareCheck(checks, "reader-firmware", reader, ReaderRef(reader), who);

        if (!online)
            continue;
        const Json& supply = reader["supply"];
        const uint32_t voltage = supply["voltage_mv"].get<uint32_t>();
        const bool voltageWithin = voltage >= limits.MinVoltageMv && voltage <= limits.MaxVoltageMv;
        checks.push_back(Check("supply-voltage", voltageWithin ? kPass : kFail, ReaderRef(reader), voltage,
                               who + " is supplied with " + Millivolts(supply["voltage_mv"]) + " (" +
                                   std::to_string(limits.MinVoltageMv) + " to " +
                                   std::to_string(limits.MaxVoltageMv) + " mV)"));
        const uint32_t ripple = supply["ripple_mv"].get<uint32_t>();
        const uint32_t largest = supply["max_ripple_mv"].get<uint32_t>();
        const char* rippleResult = ripple > limits.MaxRippleMv    ? kFail
                                   : largest > limits.MaxRippleMv ? kWarning
                                                                  : kPass;
        checks.push_back(Check("supply-ripple", rippleResult, ReaderRef(reader), ripple,
                               who + " shows a ripple of " + Millivolts(supply["ripple_mv"]) + ", at most " +
                                   Millivolts(supply["max_ripple_mv"]) + " (limit " +
                                   std::to_string(limits.MaxRippleMv) + " mV)"));
    }
}

}  // namespace

Json SiteChecks(const Json& survey, const SupplyLimits& limits, bool wantK17)
{
    Json checks = Json::array();
    const Json& manager = survey["manager"];
    const bool managerThere = manager["state"] == "connected";
    checks.push_back(Check("manager-present", managerThere ? kPass : kFail, nullptr, manager["state"],
                           managerThere ? ManagerText(manager) : manager["message"].get<std::string>()));
    if (managerThere) {
        FirmwareCheck(checks, "manager-firmware", manager, nullptr, std::string("the RaVUVE Manager"));
        ReaderChecks(checks, survey["readers"], manager["bus_speed"], limits);
    }
    if (wantK17) {
        const Json& k17 = survey["k17"];
        const bool k17There = k17["state"] == "connected";
        checks.push_back(Check("k17-present", k17There ? kPass : kFail, nullptr, k17["state"],
                               k17There ? "VE-K17 Nr " + std::to_string(k17["nr"].get<int>()) + ", Soft " +
                                              std::to_string(k17["soft"].get<int>())
                                        : k17["message"].get<std::string>()));
    }
    return checks;
}

std::string SiteResult(const Json& checks)
{
    std::string worst = kPass;
    for (const Json& check : checks) {
        if (check["result"] == kFail)
            return kFail;
        if (check["result"] == kWarning)
            worst = kWarning;
    }
    return worst;
}

Json CheckCounts(const Json& checks)
{
    Json counts = {{kPass, 0}, {kWarning, 0}, {kFail, 0}};
    for (const Json& check : checks)
        counts[check["result"].get<std::string>()] = counts[check["result"].get<std::string>()].get<int>() + 1;
    return counts;
}

Json LimitsJson(const SupplyLimits& limits)
{
    return {{"min_voltage_mv", limits.MinVoltageMv},
            {"max_voltage_mv", limits.MaxVoltageMv},
            {"max_ripple_mv", limits.MaxRippleMv}};
}

std::string ChecksTable(const Json& checks)
{
    TextTable table({"Result", "Check", "Reader", "Seen"});
    for (const Json& check : checks) {
        const Json& reader = check["reader"];
        table.Add({check["result"].get<std::string>(), check["check"].get<std::string>(),
                   reader.is_null() ? std::string("-") : ReaderText(reader), check["message"].get<std::string>()});
    }
    return table.Text();
}
