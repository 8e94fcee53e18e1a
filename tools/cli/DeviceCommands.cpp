// The commands of the manager and its readers: devices, readers, set-speed, set-address,
// options, g35 and show. Each connects as the window does, reads back what it wrote, and
// reports what the device now holds.
#include "Commands.h"

#include "CliInstallation.h"
#include "DeviceSession.h"
#include "ReaderName.h"
#include "TextTable.h"
#include "device/DevIdent.h"
#include "link/ManagerCommands.h"
#include "readers/ReaderSettings.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

namespace {

constexpr uint8_t kAccepted = 0;

Json ListedReaderJson(const DeviceSession& session, uint32_t key)
{
    const ReaderEntry* entry = ListedReader(session.Manager, key);
    return entry == nullptr ? Json(nullptr) : ReaderJson(*entry, session.Installation.Firmware());
}

// "VE-H63 1001", the reader's name in messages.
std::string Named(const ReaderEntry& entry) { return std::string(ShortName(entry.Ident)) + " " + std::to_string(entry.Ident.Nr); }

std::string StatusText(uint8_t status) { return " (status " + std::to_string(status) + ")"; }

// The session connected, and the reader the request names.
struct NamedReader {
    DeviceSession& Session;
    int Index;
    uint32_t Key;
    const ReaderEntry& Entry() const { return Session.Manager.Readers()[static_cast<size_t>(Index)]; }
};

NamedReader ConnectToReader(DeviceSession& session, const CliRequest& request)
{
    session.ConnectManager();
    const int index = FindReader(session.Manager, ParseReaderName(request.Reader));
    return {session, index, session.Manager.Readers()[static_cast<size_t>(index)].Key()};
}

void RequireOnline(const NamedReader& reader)
{
    if (!reader.Entry().Online)
        throw CliFailure{CliExit::Refused, Named(reader.Entry()) + " is not online"};
}

std::string ReaderLine(const Json& reader)
{
    if (reader.is_null())
        return "the reader is no longer listed\n";
    return ReaderText(reader) + ": Soft " + std::to_string(reader["soft"].get<int>()) + ", address " +
           std::to_string(reader["address"].get<int>()) + ", " + (reader["online"].get<bool>() ? "online" : "offline") +
           ", options " + OptionsText(reader["options"]) + "\n";
}

std::string NoteText(const Json& document)
{
    return document.contains("note") ? "note: " + document["note"].get<std::string>() + "\n" : std::string();
}

// A device's state for `devices`: its facts once connected, else why not.
template <class Connect, class Facts>
Json DeviceState(const char* name, Connect connect, Facts facts, std::optional<CliFailure>& linkFailure)
{
    try {
        connect();
    } catch (const CliFailure& failure) {
        if (failure.Exit == CliExit::LinkFailure)
            linkFailure = failure;
        return {{"name", name}, {"state", ExitKind(failure.Exit)}, {"message", failure.Message}};
    }
    Json state = {{"name", name}, {"state", "connected"}};
    const Json known = facts();
    for (const auto& [key, value] : known.items())
        state[key] = value;
    return state;
}

std::vector<std::string> DeviceRow(const Json& device)
{
    if (device["state"] != "connected")
        return {device["name"].get<std::string>(), device["state"].get<std::string>()};
    const auto number = [&device](const char* key) {
        return device.contains(key) && !device[key].is_null() ? device[key].dump() : std::string("-");
    };
    return {device["name"].get<std::string>(),
            "connected",
            number("nr"),
            number("type"),
            number("soft"),
            device.contains("serial") ? device["serial"].get<std::string>() : "-",
            number("bus_speed"),
            ImageText(device["image"])};
}

ReaderOptions Requested(const CliRequest& request, ReaderOptions options)
{
    options.PinWhole = request.PinWhole.value_or(options.PinWhole);
    options.StarClears = request.StarClears.value_or(options.StarClears);
    options.ReadVuRe = request.ReadVuRe.value_or(options.ReadVuRe);
    return options;
}

bool ListsOptions(const OsdpManager& manager, uint32_t key, const ReaderOptions& options)
{
    const ReaderEntry* entry = ListedReader(manager, key);
    return entry != nullptr && ReaderOptionsOf(*entry) == options;
}

// What became of one reader in a write of the options to all: the member "outcome" of its
// record, and the text its line ends with (none for a reader written or offline, which its line
// already says). A reader is written when it took the options (status 0) and the list, where it
// could be read again, shows them.
enum class WriteOutcome { Written, Refused, NotShown, Offline, LinkFailure, NotSent, Joined };

struct OutcomeEntry {
    WriteOutcome Outcome;
    const char* Name;
    const char* Text;
};
constexpr OutcomeEntry kOutcomes[] = {
    {WriteOutcome::Written, "written", ""},
    {WriteOutcome::Refused, "refused", "; refused the options"},
    {WriteOutcome::NotShown, "not-shown", "; took the options but the list does not show them"},
    {WriteOutcome::Offline, "offline", ""},
    {WriteOutcome::LinkFailure, "link-failure", "; the link failed while the options were written"},
    {WriteOutcome::NotSent, "not-sent", "; not written: the link had failed"},
    {WriteOutcome::Joined, "joined", "; not written: it joined the list afterwards"},
};

const OutcomeEntry& EntryOf(WriteOutcome outcome)
{
    return *std::find_if(std::begin(kOutcomes), std::end(kOutcomes),
                         [outcome](const OutcomeEntry& entry) { return entry.Outcome == outcome; });
}

// The options block to one reader: the reader's status (0: it took them). Throws the link's
// failure as WithManager does.
uint8_t WriteOptionsStatus(DeviceSession& session, int index, const ReaderCfg& block)
{
    std::array<uint8_t, 1 + kSettingsBlockSize> payload{kReaderOptionsBlock};
    std::copy(block.begin(), block.end(), payload.begin() + 1);
    return session.WithManager([&] {
        return session.Manager.PassStatus(index, Letter(ReaderCommand::WritePage), payload.data(), payload.size());
    });
}

// The window's write to all online readers, one reader after the other, with what became of
// each: a refusal does not stop the others, a link failure stops the rest. The exit follows the
// worst: a link failure, then a refusal or a reader whose list does not show what it took.
CommandResult WriteAllOptions(DeviceSession& session, const CliRequest& request)
{
    session.ConnectManager();
    const ReaderOptions wanted = Requested(request, {});
    const ReaderCfg block = MakeReaderCfg(wanted);
    struct Written {
        uint32_t Key;
        WriteOutcome Outcome;
        uint8_t Status;
    };
    std::vector<Written> outcomes;
    std::optional<CliFailure> linkFailure;
    const std::span<const ReaderEntry> listed = session.Manager.ListedReaders();
    for (size_t i = 0; i < listed.size(); ++i) {
        Written written{listed[i].Key(), WriteOutcome::Offline, kAccepted};
        if (linkFailure && listed[i].Online) {
            written.Outcome = WriteOutcome::NotSent;
        } else if (listed[i].Online) {
            try {
                written.Status = WriteOptionsStatus(session, static_cast<int>(i), block);
                written.Outcome = written.Status == kAccepted ? WriteOutcome::Written : WriteOutcome::Refused;
            } catch (const CliFailure& failure) {
                linkFailure = failure;
                written.Outcome = WriteOutcome::LinkFailure;
            }
        }
        outcomes.push_back(written);
    }
    const auto taken = [&](const Written& written) { return written.Outcome == WriteOutcome::Written; };
    if (!linkFailure) {
        session.ReadListUntil([&] {
            return std::all_of(outcomes.begin(), outcomes.end(), [&](const Written& written) {
                return !taken(written) || ListsOptions(session.Manager, written.Key, wanted);
            });
        });
        for (Written& written : outcomes)
            if (taken(written) && !ListsOptions(session.Manager, written.Key, wanted))
                written.Outcome = WriteOutcome::NotShown;
    }

    CommandResult result;
    result.Document = {{"command", "options"}, {"requested", OptionsJson(wanted)}, {"readers", Json::array()}};
    bool refused = false;
    bool notShown = false;
    for (const ReaderEntry& entry : session.Manager.ListedReaders()) {
        const auto found = std::find_if(outcomes.begin(), outcomes.end(),
                                        [&](const Written& written) { return written.Key == entry.Key(); });
        Json reader = ReaderJson(entry, session.Installation.Firmware());
        const WriteOutcome outcome = found != outcomes.end() ? found->Outcome : WriteOutcome::Joined;
        reader["written"] = outcome == WriteOutcome::Written;
        reader["outcome"] = EntryOf(outcome).Name;
        std::string line = ReaderLine(reader);
        line.insert(line.size() - 1, EntryOf(outcome).Text);
        if (outcome == WriteOutcome::Refused) {
            reader["status"] = found->Status;
            line.insert(line.size() - 1, StatusText(found->Status));
        }
        refused = refused || outcome == WriteOutcome::Refused;
        notShown = notShown || outcome == WriteOutcome::NotShown;
        result.Text += line;
        result.Document["readers"].push_back(std::move(reader));
    }
    if (linkFailure)
        result.Failure = linkFailure;
    else if (refused)
        result.Failure = CliFailure{CliExit::Refused, "some online readers refused the options"};
    else if (notShown)
        result.Failure = CliFailure{CliExit::Refused, "not every reader written lists the options yet"};
    return result;
}

G35Settings ReadSettings(const NamedReader& reader)
{
    std::array<uint8_t, 8> page{};
    if (!reader.Session.WithManager(
            [&] { return reader.Session.Manager.ReadReaderPage(reader.Index, kG35SettingsPage, page); }))
        throw CliFailure{CliExit::Refused, Named(reader.Entry()) + " did not give its settings"};
    return ReadG35Settings(page);
}

std::string G35Text(const Json& document)
{
    const Json& settings = document["settings"];
    std::string text = ReaderText(document["reader"]) + ": activity time " +
                       std::to_string(settings["time_s"].get<int>()) + " s, reader 1 " +
                       settings["reader1"].get<std::string>() + ", reader 2 " + settings["reader2"].get<std::string>() +
                       "\n";
    for (size_t i = 0; i < document["attached"].size(); ++i) {
        const Json& attached = document["attached"][i];
        text += "  reader " + std::to_string(i + 1) + ": " +
                (attached.is_null() ? std::string("none")
                                    : attached["model"].get<std::string>() + " " + std::to_string(attached["nr"].get<int>()) +
                                          ", Soft " + std::to_string(attached["soft"].get<int>())) +
                "\n";
    }
    return text;
}

}  // namespace

CommandResult RunDevices(CommandContext& context)
{
    DeviceSession session(context.Installation, context.Trace);
    const FirmwareCatalogue& firmware = context.Installation.Firmware();
    CommandResult result;
    const Json manager = DeviceState(
        DeviceSession::kManagerName, [&] { session.ConnectManager(); },
        [&] { return ManagerJson(session.Manager, firmware); }, result.Failure);
    const Json k17 = DeviceState(
        DeviceSession::kK17Name, [&] { session.ConnectK17(); }, [&] { return K17Json(session.K17, firmware); },
        result.Failure);
    result.Document = {{"command", "devices"}, {"manager", manager}, {"k17", k17}};
    TextTable table({"Device", "State", "Nr", "Type", "Soft", "Serial", "Bus speed", "Image"});
    table.Add(DeviceRow(manager));
    table.Add(DeviceRow(k17));
    result.Text = table.Text();
    return result;
}

CommandResult RunReaders(CommandContext& context)
{
    DeviceSession session(context.Installation, context.Trace);
    session.ConnectManager();
    const FirmwareCatalogue& firmware = context.Installation.Firmware();
    CommandResult result;
    result.Document = {{"command", "readers"},
                       {"manager", ManagerJson(session.Manager, firmware)},
                       {"readers", ReadersJson(session.Manager, firmware)}};
    result.Text = ManagerText(result.Document["manager"]) + "\n" +
                  (result.Document["readers"].empty() ? std::string("no readers listed\n")
                                                       : ReadersTable(result.Document["readers"]));
    return result;
}

CommandResult RunSetSpeed(CommandContext& context)
{
    const uint32_t baud = context.Request.Baud;
    DeviceSession session(context.Installation, context.Trace);
    session.ConnectManager();
    const uint8_t status = session.WithManager([&] { return session.Manager.BusSpeedStatus(baud); });
    if (status != kAccepted)
        throw CliFailure{CliExit::Refused,
                         "the RaVUVE Manager refused the bus speed " + std::to_string(baud) + StatusText(status)};
    session.WithManager([&] { session.Manager.Identify(); });
    CommandResult result;
    result.Document = {{"command", "set-speed"},
                       {"requested", baud},
                       {"manager", ManagerJson(session.Manager, context.Installation.Firmware())}};
    result.Text = ManagerText(result.Document["manager"]) + "\n";
    if (session.Manager.Ident.Aux * kBaudPerSpeedUnit != baud)
        result.Failure = CliFailure{CliExit::Refused, "the RaVUVE Manager took the bus speed " + std::to_string(baud) +
                                                          " but reports another"};
    return result;
}

CommandResult RunSetAddress(CommandContext& context)
{
    const int address = context.Request.Address;
    DeviceSession session(context.Installation, context.Trace);
    const NamedReader reader = ConnectToReader(session, context.Request);
    OsdpManager& manager = session.Manager;
    CommandResult result;
    result.Document = {{"command", "set-address"}, {"requested", address}};
    if (address == 0) {
        result.Document["note"] = "address 0 marks the reader as having no address yet";
    } else if (manager.AddressInUse(reader.Index, static_cast<uint32_t>(address))) {
        throw CliFailure{CliExit::Refused, "address " + std::to_string(address) + " is held by another reader; " +
                                               Named(reader.Entry()) + " keeps address " +
                                               std::to_string(reader.Entry().Address())};
    }
    const uint8_t status =
        session.WithManager([&] { return manager.SetReaderAddress(reader.Index, static_cast<uint8_t>(address)); });
    if (status != kAccepted)
        throw CliFailure{CliExit::Refused,
                         Named(reader.Entry()) + " refused the address " + std::to_string(address) + StatusText(status)};
    const bool confirmed = session.ReadListUntil([&] {
        const ReaderEntry* entry = ListedReader(manager, reader.Key);
        return entry != nullptr && entry->Address() == address;
    });
    result.Document["reader"] = ListedReaderJson(session, reader.Key);
    result.Text = NoteText(result.Document) + ReaderLine(result.Document["reader"]);
    if (!confirmed)
        result.Failure = CliFailure{CliExit::Refused, "the reader took the address " + std::to_string(address) +
                                                          " but the list does not show it"};
    return result;
}

CommandResult RunOptions(CommandContext& context)
{
    const CliRequest& request = context.Request;
    DeviceSession session(context.Installation, context.Trace);
    if (request.AllReaders)
        return WriteAllOptions(session, request);

    const NamedReader reader = ConnectToReader(session, request);
    CommandResult result;
    result.Document = {{"command", "options"}};
    if (request.PinWhole || request.StarClears || request.ReadVuRe) {
        RequireOnline(reader);
        const ReaderOptions wanted = Requested(request, ReaderOptionsOf(reader.Entry()));
        const ReaderCfg block = MakeReaderCfg(wanted);
        if (!session.WithManager(
                [&] { return session.Manager.WriteReaderConfig(reader.Index, kReaderOptionsBlock, block.data()); }))
            throw CliFailure{CliExit::Refused, Named(reader.Entry()) + " refused the options"};
        if (!session.ReadListUntil([&] { return ListsOptions(session.Manager, reader.Key, wanted); }))
            result.Failure = CliFailure{CliExit::Refused, "the reader took the options but the list does not show them"};
        result.Document["requested"] = OptionsJson(wanted);
    }
    result.Document["readers"] = Json::array({ListedReaderJson(session, reader.Key)});
    result.Text = ReaderLine(result.Document["readers"][0]);
    return result;
}

CommandResult RunG35(CommandContext& context)
{
    const CliRequest& request = context.Request;
    DeviceSession session(context.Installation, context.Trace);
    const NamedReader reader = ConnectToReader(session, request);
    if (!IsG35(reader.Entry().Ident.Type))
        throw CliFailure{CliExit::Refused, Named(reader.Entry()) + " is not a G35 module"};

    G35Settings settings = ReadSettings(reader);
    CommandResult result;
    result.Document = {{"command", "g35"}};
    if (request.G35TimeItem || request.G35Reader1Mode || request.G35Reader2Mode) {
        RequireOnline(reader);
        const G35Settings wanted{request.G35TimeItem.value_or(settings.TimeItem),
                                 request.G35Reader1Mode.value_or(settings.Reader1ModeItem),
                                 request.G35Reader2Mode.value_or(settings.Reader2ModeItem)};
        const G35Cfg block = MakeG35Cfg(wanted);
        if (!session.WithManager(
                [&] { return session.Manager.WriteReaderConfig(reader.Index, kG35SettingsBlock, block.data()); }))
            throw CliFailure{CliExit::Refused, Named(reader.Entry()) + " refused the settings"};
        settings = ReadSettings(reader);
        if (!(settings == wanted))
            result.Failure = CliFailure{CliExit::Refused, "the module took the settings but reads back others"};
        result.Document["requested"] = G35SettingsJson(wanted);
    }
    std::array<uint8_t, 8> first{};
    std::array<uint8_t, 8> second{};
    const bool firstRead =
        session.WithManager([&] { return session.Manager.ReadReaderPage(reader.Index, kG35Reader1Page, first); });
    const bool secondRead =
        session.WithManager([&] { return session.Manager.ReadReaderPage(reader.Index, kG35Reader2Page, second); });
    result.Document["reader"] = ReaderJson(reader.Entry(), context.Installation.Firmware());
    result.Document["settings"] = G35SettingsJson(settings);
    result.Document["attached"] = Json::array({AttachedJson(firstRead, first), AttachedJson(secondRead, second)});
    result.Text = G35Text(result.Document);
    return result;
}

CommandResult RunShow(CommandContext& context)
{
    DeviceSession session(context.Installation, context.Trace);
    const NamedReader reader = ConnectToReader(session, context.Request);
    const uint8_t status = session.WithManager([&] { return session.Manager.ShowReaderStatus(reader.Index); });
    if (status != kAccepted)
        throw CliFailure{CliExit::Refused, Named(reader.Entry()) + " refused to show itself" + StatusText(status)};
    CommandResult result;
    result.Document = {{"command", "show"}, {"reader", ReaderJson(reader.Entry(), context.Installation.Firmware())}};
    result.Text = ReaderText(result.Document["reader"]) + " shows itself\n";
    return result;
}
