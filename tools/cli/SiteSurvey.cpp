#include "SiteSurvey.h"

#include "CliCommandLine.h"
#include "CliExit.h"
#include "DeviceSession.h"
#include "device/DevIdent.h"
#include "readers/ReaderSettings.h"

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

Json G35PagesJson(DeviceSession& session, int index)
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
    Json pages = G35SettingsJson(settings);
    pages["attached"] = Json::array({AttachedJson(firstRead, first), AttachedJson(secondRead, second)});
    return pages;
}

}  // namespace

Json SurveySite(DeviceSession& session, const FirmwareCatalogue& firmware, bool withG35Settings)
{
    Json survey = Json::object();
    try {
        session.ConnectManager();
        survey["manager"] = Connected(ManagerJson(session.Manager, firmware));
        Json readers = Json::array();
        const std::span<const ReaderEntry> listed = session.Manager.ListedReaders();
        for (size_t index = 0; index < listed.size(); ++index) {
            Json reader = ReaderJson(listed[index], firmware);
            if (withG35Settings && reader["g35"].get<bool>())
                reader["g35_settings"] =
                    reader["online"].get<bool>() ? G35PagesJson(session, static_cast<int>(index)) : Json(nullptr);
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
