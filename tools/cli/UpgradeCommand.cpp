// upgrade: the window's upgrade procedures, asked for by name. Each decides from the images
// carried and the version the device reports whether anything is to be done; the progress
// goes to standard error; afterwards the device is asked again for the version it runs.
#include "Commands.h"

#include "CliInstallation.h"
#include "DeviceSession.h"
#include "ReaderName.h"
#include "TerminalProgress.h"
#include "TextTable.h"
#include "device/DevIdent.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/FirmwareUpgrader.h"
#include "upgrade/UpgradeOutcome.h"

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr const char* kUpgraded = "upgraded";
constexpr const char* kRefused = "refused";
constexpr const char* kFailed = "failed";

// How one reader's upgrade went, and what it now runs.
struct ReaderOutcome {
    Json Before;
    uint32_t Key = 0;
    std::string Result;
    std::optional<int> To;
    // The step and the link's text of a refusal or a link failure.
    std::string Reason;
    std::optional<CliFailure> Failure;
};

// A device's upgrade, the manager's or the VE-K17's.
struct DeviceUpgrade {
    const char* Target;
    const char* Name;
    std::function<void()> Connect;
    std::function<const DevIdent&()> Ident;
    // The session's upgrade offer.
    std::function<UpgradeOutcome()> Carry;
    std::function<void()> Reconnect;
    std::function<Json()> Facts;
};

class Upgrade {
public:
    explicit Upgrade(CommandContext& context)
        : Context(context),
          Session(context.Installation, context.Trace),
          View(context.Progress, context.ProgressIsTerminal),
          Upgrader(View, context.Installation.Firmware(), context.Installation.Time())
    {
    }

    CommandResult Run()
    {
        OsdpManager& manager = Session.Manager;
        VeK17& k17 = Session.K17;
        switch (Context.Request.Target) {
        case UpgradeTarget::Manager:
            return Device({"manager", DeviceSession::kManagerName, [this] { Session.ConnectManager(); },
                           [&manager]() -> const DevIdent& { return manager.Ident; },
                           [this] { return Session.ManagerConnection.OfferUpgrade(&Upgrader); },
                           [this] { Session.ReconnectManager(); },
                           [this, &manager] { return ManagerJson(manager, Firmware()); }});
        case UpgradeTarget::K17:
            return Device({"k17", DeviceSession::kK17Name, [this] { Session.ConnectK17(); },
                           [&k17]() -> const DevIdent& { return k17.Ident; },
                           [this] { return Session.K17Connection.OfferUpgrade(&Upgrader); },
                           [this] { Session.ReconnectK17(); }, [this, &k17] { return K17Json(k17, Firmware()); }});
        case UpgradeTarget::Reader:
        case UpgradeTarget::Readers:
            break;
        }
        return Readers();
    }

private:
    FirmwareCatalogue& Firmware() { return Context.Installation.Firmware(); }

    CommandResult Device(const DeviceUpgrade& device)
    {
        device.Connect();
        const DevIdent before = device.Ident();
        CommandResult result;
        result.Document = {{"command", "upgrade"}, {"target", device.Target}};
        const std::string name(device.Name);
        const UpgradeOutcome outcome = device.Carry();
        switch (outcome.Result) {
        case UpgradeOutcome::Kind::VersionUnknown:
            throw CliFailure{CliExit::Refused, "the " + name + "'s identity came short: its version is unknown, and no "
                                                               "image is offered over it"};
        case UpgradeOutcome::Kind::NoImage:
        case UpgradeOutcome::Kind::UpToDate: {
            const bool noImage = outcome.Result == UpgradeOutcome::Kind::NoImage;
            result.Document["result"] = noImage ? "no-image" : "up-to-date";
            result.Document["device"] = device.Facts();
            result.Text = name + ": " +
                          (noImage ? "no image is carried for its type " + std::to_string(before.Type)
                                   : "up to date, Soft " + std::to_string(before.Soft)) +
                          "\n";
            return result;
        }
        case UpgradeOutcome::Kind::Completed:
        case UpgradeOutcome::Kind::Refused:
        case UpgradeOutcome::Kind::LinkFailed:
        case UpgradeOutcome::Kind::NotOnline:
            break;
        }
        const int to = outcome.To.value_or(0);
        result.Document["from"] = before.Soft;
        result.Document["to"] = to;
        View.Conclude(outcome.Upgraded());
        if (!outcome.Upgraded()) {
            // A refusal of the header, a block or the table entry is the device's verdict on
            // the image; anything else is the link's failure.
            const bool refused = outcome.Result == UpgradeOutcome::Kind::Refused;
            result.Document["result"] = refused ? kRefused : kFailed;
            result.Document["reason"] = outcome.Reason;
            result.Document["device"] = nullptr;
            result.Text =
                name + (refused ? ": refused its firmware (" : ": the upgrade failed (") + outcome.Reason + ")\n";
            result.Failure =
                refused ? CliFailure{CliExit::Refused, "the " + name + " refused its firmware: " + outcome.Reason}
                        : CliFailure{CliExit::LinkFailure, "the upgrade of the " + name + " failed: " + outcome.Reason};
            return result;
        }
        device.Reconnect();
        result.Document["result"] = kUpgraded;
        result.Document["device"] = device.Facts();
        result.Text = name + ": upgraded from Soft " + std::to_string(before.Soft) + ", now runs Soft " +
                      std::to_string(device.Ident().Soft) + "\n";
        if (device.Ident().Soft != to)
            result.Failure = CliFailure{CliExit::Refused, "the " + name + " runs Soft " +
                                                              std::to_string(device.Ident().Soft) +
                                                              " after its upgrade to " + std::to_string(to)};
        return result;
    }

    CommandResult Readers()
    {
        Session.ConnectManager();
        AwaitAddressedReaders();
        std::vector<ReaderOutcome> outcomes;
        if (Context.Request.Target == UpgradeTarget::Reader) {
            outcomes.push_back(UpgradeOne(FindReader(Session.Manager, ParseReaderName(Context.Request.Reader))));
        } else {
            for (size_t i = 0; i < Session.Manager.ListedReaders().size(); ++i)
                outcomes.push_back(UpgradeOne(static_cast<int>(i)));
        }
        // Upgraded readers restart and are listed again, with their new version, by later list reads.
        Session.ReadListUntil(
            [&] {
                return std::all_of(outcomes.begin(), outcomes.end(), [this](const ReaderOutcome& outcome) {
                    return outcome.Result != kUpgraded || RunsVersion(outcome);
                });
            },
            DeviceSession::kRestartMs);

        CommandResult result;
        result.Document = {{"command", "upgrade"}, {"target", "readers"}, {"readers", Json::array()}};
        TextTable table({"Nr", "Model", "Result", "From", "To", "Soft now"});
        for (ReaderOutcome& outcome : outcomes) {
            const Json now = NowJson(outcome.Key);
            if (outcome.Result == kUpgraded && !RunsVersion(outcome))
                outcome.Failure = CliFailure{CliExit::Refused, ReaderText(outcome.Before) + " does not list Soft " +
                                                                   std::to_string(*outcome.To) + " after its upgrade"};
            Json record = {{"reader", outcome.Before}, {"result", outcome.Result}};
            record["to"] = outcome.To ? Json(*outcome.To) : Json(nullptr);
            if (!outcome.Reason.empty())
                record["reason"] = outcome.Reason;
            record["now"] = now;
            table.Add({std::to_string(outcome.Before["nr"].get<int>()), outcome.Before["model"].get<std::string>(),
                       outcome.Result, std::to_string(outcome.Before["soft"].get<int>()),
                       outcome.To ? std::to_string(*outcome.To) : "-",
                       now.is_null() ? "not listed" : std::to_string(now["soft"].get<int>())});
            result.Document["readers"].push_back(std::move(record));
            if (outcome.Failure && (!result.Failure || outcome.Failure->Exit == CliExit::LinkFailure))
                result.Failure = outcome.Failure;
        }
        result.Text = table.Text();
        return result;
    }

    ReaderOutcome UpgradeOne(int index)
    {
        const ReaderEntry& entry = Session.Manager.Readers()[static_cast<size_t>(index)];
        ReaderOutcome outcome;
        outcome.Before = ReaderJson(entry, Firmware());
        outcome.Key = entry.Key();
        const std::string name = ReaderText(outcome.Before);
        const UpgradeOutcome result = Upgrader.UpgradeReader(Session.Manager, index);
        outcome.Reason = result.Reason;
        switch (result.Result) {
        case UpgradeOutcome::Kind::NoImage:
        case UpgradeOutcome::Kind::VersionUnknown:
            outcome.Result = "no-image";
            return outcome;
        case UpgradeOutcome::Kind::UpToDate:
            outcome.Result = "up-to-date";
            return outcome;
        case UpgradeOutcome::Kind::NotOnline:
            outcome.To = result.To;
            outcome.Result = "offline";
            outcome.Failure = CliFailure{CliExit::Refused, name + " is not online; it is upgraded once it is"};
            return outcome;
        case UpgradeOutcome::Kind::Completed:
        case UpgradeOutcome::Kind::Refused:
        case UpgradeOutcome::Kind::LinkFailed:
            break;
        }
        outcome.To = result.To;
        View.Conclude(result.Upgraded());
        if (result.Result == UpgradeOutcome::Kind::LinkFailed) {
            outcome.Result = kFailed;
            outcome.Failure = CliFailure{CliExit::LinkFailure,
                                         "the link failed during the upgrade of " + name + ": " + result.Reason};
        } else if (result.Result == UpgradeOutcome::Kind::Refused) {
            outcome.Result = kRefused;
            outcome.Failure = CliFailure{CliExit::Refused, name + " refused its firmware: " + result.Reason};
        } else {
            outcome.Result = kUpgraded;
        }
        return outcome;
    }

    // The session's rule, as in the window's reader pass: readers without an address are given
    // one, and the list is read again until none is left without; at each read that still
    // shows one, it is given its address again.
    void AwaitAddressedReaders()
    {
        const auto ready = [this] {
            return Session.WithManager([this] { return Session.ManagerConnection.ReadersReadyForUpgrade(); });
        };
        if (!ready() && !Session.ReadListUntil(ready))
            throw CliFailure{CliExit::Refused, "readers still report address " +
                                                   std::to_string(ManagerSession::kUnaddressed) +
                                                   "; no reader is upgraded until none does"};
    }

    // True only for a reader that is listed, online and on exactly the image's version; a listed
    // but offline one doesn't count yet. To is tested before it is dereferenced.
    bool RunsVersion(const ReaderOutcome& outcome) const
    {
        const ReaderEntry* entry = ListedReader(Session.Manager, outcome.Key);
        return entry != nullptr && entry->Online && outcome.To && entry->Ident.Soft == *outcome.To;
    }

    // Null once the key is no longer listed, which the table shows as "not listed".
    Json NowJson(uint32_t key)
    {
        const ReaderEntry* entry = ListedReader(Session.Manager, key);
        return entry == nullptr ? Json(nullptr) : ReaderJson(*entry, Firmware());
    }

    CommandContext& Context;
    DeviceSession Session;
    TerminalProgress View;
    // Constructed with View, so it has to stay declared after it: members are initialized in the
    // order of declaration.
    FirmwareUpgrader Upgrader;
};

}  // namespace

CommandResult RunUpgrade(CommandContext& context) { return Upgrade(context).Run(); }
