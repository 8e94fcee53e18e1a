// watch: the poll's event fetch and list read, every poll interval, one record per event or
// list change, until the limits of the command line or an interruption end it.
#include "Commands.h"

#include "CliInstallation.h"
#include "DeviceSession.h"
#include "clock/Clock.h"
#include "readers/ReaderEvent.h"
#include "trace/TraceLine.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

namespace {

// As in the poll: a manager that keeps pushing events must not hold the step.
constexpr int kMaxEventsPerStep = 64;

// An unknown code still gets a name, so its event is written and counted like the rest.
const char* EventName(uint8_t code)
{
    switch (code) {
    case kEventCard:
        return "card";
    case kEventPhoneId:
        return "phone";
    case kEventPin:
        return "pin";
    case kEventStatus:
        return "status";
    case kEventListChanged:
        return "list-changed";
    default:
        return "other";
    }
}

// A reader's text as a terminal line may show it: control characters, which could move the
// cursor or clear the screen, become '?'.
std::string Printable(std::string text)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
    // letters would turn into '?'. With it 0xC4 is 196 and stays.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F')
            c = '?';
    return text;
}

// A tamper input's state, or null for a reader without that input.
Json TamperJson(bool present, bool active) { return present ? Json(active ? "active" : "normal") : Json(nullptr); }

class Watch {
public:
    explicit Watch(CommandContext& context) : Context(context), Session(context.Installation, context.Trace) {}

    CommandResult Run()
    {
        Session.ConnectManager();
        // Taken after the connection is made, so connecting doesn't use up the watch time.
        const uint64_t start = Session.NowMs();
        // The readers present at the start are known from here on, so they aren't reported as
        // joined.
        Known = Listed();
        const Json manager = ManagerJson(Session.Manager, Context.Installation.Firmware());
        Context.Output.Write({{"event", "watching"}, {"at", Now()}, {"manager", manager}},
                             Now() + "  watching " + ManagerText(manager) + " (Ctrl-C ends)\n");
        for (;;) {
            // Tested before each step, so an interruption or the end of the time is noticed after
            // the current step and its sleep.
            if (Context.Interrupted() || (Context.Request.WatchMs && Session.NowMs() - start >= *Context.Request.WatchMs))
                break;
            // Once FetchEvents reaches the count asked for, the list is not read any more.
            if (FetchEvents() || ListChanges())
                break;
            Session.Sleep(DeviceSession::kPollIntervalMs);
        }
        return {};
    }

private:
    // Each returns true once the count of events asked for is reached.
    bool FetchEvents()
    {
        std::array<uint8_t, kEventDataSize> data{};
        for (int i = 0; i < kMaxEventsPerStep; ++i) {
            const uint16_t index = Session.WithManager([&] { return Session.Manager.FetchEvent(data.data()); });
            if (index >= OsdpManager::kMaxReaders)
                return false;
            if (Emit(EventRecord(Session.Manager.Readers()[index], ParseReaderEvent(data.data(), data.size()))))
                return true;
        }
        return false;
    }

    // Reports joined and changed readers first, then those that left. Readers are matched by key,
    // so one that only moved within the list is neither joined nor left.
    bool ListChanges()
    {
        const uint32_t changed = Session.WithManager([&] { return Session.Manager.ReadReaderList(); });
        const std::vector<ReaderEntry> now = Listed();
        for (size_t i = 0; i < now.size(); ++i) {
            const bool known = std::any_of(Known.begin(), Known.end(),
                                           [&](const ReaderEntry& entry) { return entry.Key() == now[i].Key(); });
            // Bit i of changed belongs to entry i: 0b100 marks now[2]. A reader that is new is
            // reported as joined only, even if its bit is set.
            if ((!known || (changed & (1u << i)) != 0) && Emit(ReaderRecord(known ? "reader-changed" : "reader-joined", now[i])))
                return true;
        }
        // A reader that left is described by its old entry, as the new list has none for it.
        for (const ReaderEntry& gone : Known) {
            const bool listed = std::any_of(now.begin(), now.end(), [&](const ReaderEntry& entry) { return entry.Key() == gone.Key(); });
            if (!listed && Emit(ReaderRecord("reader-left", gone)))
                return true;
        }
        // Replaced only after both comparisons, which need the old list. The early returns skip
        // this, but they also end the watch.
        Known = now;
        return false;
    }

    struct Record {
        Json Document;
        std::string Text;
    };

    // Builds the record for the document and for the terminal line side by side, with the fields
    // the event's kind calls for.
    Record EventRecord(const ReaderEntry& entry, const ReaderEvent& event)
    {
        const char* name = EventName(event.Code);
        Json document = {{"event", name}, {"at", Now()}, {"reader", ReaderRef(entry)}};
        std::string detail;
        if (event.CarriesNumber()) {
            detail = traceline::Hex(event.Number.data(), event.Number.size(), '\0');
            document["number"] = detail;
        } else if (event.Code == kEventPin) {
            // The document gets the text as it came; only the terminal line goes through
            // Printable.
            document["pin"] = event.PinUtf8;
            detail = Printable(event.PinUtf8);
        } else if (event.Code == kEventStatus) {
            document["power"] = event.PowerFault() ? "fault" : "normal";
            document["tamper1"] = TamperJson(entry.HasTamperInput1(), event.Tamper1Active());
            document["tamper2"] = TamperJson(entry.HasTamperInput2(), event.Tamper2Active());
            detail = "power " + document["power"].get<std::string>();
            // An input the reader lacks stays null in the document and is left out of the line, as
            // in "power normal, tamper1 active".
            for (const char* input : {"tamper1", "tamper2"})
                if (!document[input].is_null())
                    detail += ", " + std::string(input) + " " + document[input].get<std::string>();
        } else if (event.Code != kEventListChanged) {
            // A list change is kept out of this branch, so its line has no detail.
            document["code"] = event.Code;
            detail = "code " + std::to_string(event.Code);
        }
        return {document, Line(name, entry, detail)};
    }

    Record ReaderRecord(const char* name, const ReaderEntry& entry)
    {
        Json reader = ReaderJson(entry, Context.Installation.Firmware());
        const std::string detail = "Soft " + std::to_string(entry.Ident.Soft) + ", address " +
                                   std::to_string(entry.Address()) + (entry.Online ? ", online" : ", offline");
        return {{{"event", name}, {"at", Now()}, {"reader", std::move(reader)}}, Line(name, entry, detail)};
    }

    static Json ReaderRef(const ReaderEntry& entry)
    {
        return {{"nr", entry.Ident.Nr}, {"type", entry.Ident.Type}, {"model", ShortName(entry.Ident)}};
    }

    std::string Line(const char* name, const ReaderEntry& entry, const std::string& detail)
    {
        std::string event(name);
        // Pads without ever cutting: "pin" gets 11 blanks, and a name longer than the column would
        // stay whole.
        event.resize(std::max<size_t>(event.size(), kEventColumn), ' ');
        return Now() + "  " + event + "  " + ShortName(entry.Ident) + " " + std::to_string(entry.Ident.Nr) +
               (detail.empty() ? "" : "  " + detail) + "\n";
    }

    // True once as many events as asked for have been written.
    bool Emit(const Record& record)
    {
        Context.Output.Write(record.Document, record.Text);
        // Counted before the comparison, so a limit of 3 ends the watch with the third record. The
        // "watching" record bypasses Emit and doesn't count.
        ++Events;
        return Context.Request.WatchEvents && Events >= *Context.Request.WatchEvents;
    }

    std::vector<ReaderEntry> Listed() const
    {
        const std::span<const ReaderEntry> listed = Session.Manager.ListedReaders();
        return {listed.begin(), listed.end()};
    }

    std::string Now() { return traceline::Time(Context.Installation.Time().FileTimeUtc()); }

    // The event names line up: the longest is "reader-changed".
    static constexpr size_t kEventColumn = 14;

    CommandContext& Context;
    DeviceSession Session;
    std::vector<ReaderEntry> Known;
    uint64_t Events = 0;
};

}  // namespace

CommandResult RunWatch(CommandContext& context) { return Watch(context).Run(); }
