#include "SiteSurvey.h"

#include "CliCommandLine.h"
#include "CliExit.h"
#include "DeviceSession.h"
#include "device/DevIdent.h"
#include "link/ReaderSettings.h"

#include <array>

namespace {

Json StateJson(const char* name, const CliFailure& failure)
{
    return {{"name", name}, {"state", ExitKind(failure.Exit)}, {"message", failure.Message}};
}

Json Connected(const Json& record)
{
    Json state = {{"name", record["name"]}, {"state", "connected"}};
    for (const auto& [key, value] : record.items())
        state[key] = value;
    return state;
}

// A module's attached reader as its page names it, or null when the page names none.
Json AttachedJson(bool read, const std::array<uint8_t, 8>& page)
{
    const DevIdent ident = DevIdent::FromBytes(page.data());
    if (!read || ident.Type == 0 || ident.Type == 0xFFFF)
        return nullptr;
    return {{"nr", ident.Nr}, {"type", ident.Type}, {"model", ShortName(ident)}, {"soft", ident.Soft}};
}

Json G35SettingsJson(DeviceSession& session, int index)
{
    std::array<uint8_t, 8> page{};
    if (!session.WithManager([&] { return session.Manager.ReadReaderPage(index, kG35SettingsPage, page); }))
        return nullptr;
    const G35Settings settings = ReadG35Settings(page);
    std::array<uint8_t, 8> first{};
    std::array<uint8_t, 8> second{};
    const bool firstRead = session.WithManager([&] { return session.Manager.ReadReaderPage(index, kG35Reader1Page, first); });
    const bool secondRead =
        session.WithManager([&] { return session.Manager.ReadReaderPage(index, kG35Reader2Page, second); });
    return {{"time_s", kG35TimeStepSeconds * (settings.TimeItem + 1)},
            {"reader1", kG35ModeNames[settings.Reader1ModeItem]},
            {"reader2", kG35ModeNames[settings.Reader2ModeItem]},
            {"attached", Json::array({AttachedJson(firstRead, first), AttachedJson(secondRead, second)})}};
}

}  // namespace

Json SurveySite(DeviceSession& session, const FirmwareCatalogue& firmware, bool withG35Settings)
{
    Json survey = Json::object();
    try {
        session.ConnectManager();
        survey["manager"] = Connected(ManagerJson(session.Manager, firmware));
        Json readers = Json::array();
        const std::span<const ReaderEntry> listed = ListedReaders(session.Manager);
        for (size_t index = 0; index < listed.size(); ++index) {
            Json reader = ReaderJson(listed[index], firmware);
            if (withG35Settings && reader["g35"].get<bool>())
                reader["g35_settings"] =
                    reader["online"].get<bool>() ? G35SettingsJson(session, static_cast<int>(index)) : Json(nullptr);
            readers.push_back(reader);
        }
        survey["readers"] = readers;
    } catch (const CliFailure& failure) {
        if (failure.Exit != CliExit::Absent)
            throw;
        survey["manager"] = StateJson(DeviceSession::kManagerName, failure);
        survey["readers"] = Json::array();
    }
    try {
        session.ConnectK17();
        survey["k17"] = Connected(K17Json(session.K17, firmware));
    } catch (const CliFailure& failure) {
        survey["k17"] = StateJson(DeviceSession::kK17Name, failure);
    }
    return survey;
}
