/*
 * Builds a set of simulated managers, readers and K17s from a text scenario and changes them by
 * one-line steps. Load splits each line into words and sends it to Declare, which creates devices,
 * or to Step, which acts on declared ones; Execute runs a single step later on. Entries own the
 * simulated devices and their bridges, while the buses and Ports only refer to them, so devices
 * must leave the buses before the entries go. Initial states are kept with the entries for Reset.
 * Answers start with "ok" or "error", and Load depends on that.
 */
#include "Installation.h"

#include "upgrade/EmbeddedFirmware.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>

namespace {

using Words = std::vector<std::string>;

constexpr size_t kCardBytes = 8;
constexpr uint8_t kDefaultRefusal = 1;

Words Split(const std::string& line)
{
    Words words;
    // Text from a '#' on is a comment. Without one, find returns npos and the whole line is kept.
    std::istringstream in(line.substr(0, line.find('#')));
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

std::optional<uint64_t> Number(const std::string& text, uint64_t largest)
{
    uint64_t value = 0;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
    // The whole text must be a number: "0x1F" gives 31, while "12a", a bare "0x", an empty text
    // and a value above `largest` give none.
    if (error != std::errc() || end != last || first == last || value > largest)
        return std::nullopt;
    return value;
}

std::optional<uint16_t> Word(const std::string& text)
{
    const auto value = Number(text, 0xFFFF);
    return value ? std::optional<uint16_t>(static_cast<uint16_t>(*value)) : std::nullopt;
}

std::optional<std::vector<uint8_t>> Hex(const std::string& text)
{
    // Two digits make a byte, so an odd count is refused. An empty text gives an empty list, not
    // an error; callers check the size they need.
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        uint8_t value = 0;
        const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        // Both digits must be used: "4G" parses as 4 but stops after one character.
        if (error != std::errc() || end != text.data() + i + 2)
            return std::nullopt;
        bytes.push_back(value);
    }
    return bytes;
}

std::string HexText(const uint8_t* bytes, size_t count)
{
    std::string text;
    char digits[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        text += digits;
    }
    return text;
}

// The "key value" pairs after a device line's name, and its lone flags.
struct Options {
    std::map<std::string, std::string> Values;
    std::vector<std::string> Flags;
    bool Has(const std::string& flag) const { return std::find(Flags.begin(), Flags.end(), flag) != Flags.end(); }
};

Options ReadOptions(const Words& words, size_t from)
{
    static const std::vector<std::string> kFlags = {"unplugged", "offline"};
    Options options;
    for (size_t i = from; i < words.size(); ++i) {
        // Known flags are looked for first, so that they do not take the next word as their value.
        // Any other word does: "serial offline" sets the serial to "offline" and no flag. A last
        // word without a value becomes a flag, and a repeated key keeps its last value.
        if (std::find(kFlags.begin(), kFlags.end(), words[i]) != kFlags.end())
            options.Flags.push_back(words[i]);
        else if (i + 1 < words.size()) {
            options.Values[words[i]] = words[i + 1];
            ++i;
        } else
            options.Flags.push_back(words[i]);
    }
    return options;
}

std::optional<DevIdent> IdentOf(const Options& options, uint16_t aux)
{
    const auto nr = options.Values.count("nr") ? Word(options.Values.at("nr")) : std::nullopt;
    const auto type = options.Values.count("type") ? Word(options.Values.at("type")) : std::nullopt;
    const auto soft = options.Values.count("soft") ? Word(options.Values.at("soft")) : std::nullopt;
    if (!nr || !type || !soft)
        return std::nullopt;
    // The caller decides what `aux` holds: the speed for a manager, the address for a reader, 0
    // for a K17.
    return DevIdent{*nr, *type, *soft, aux};
}

std::optional<std::vector<BulkPlatform::PipeInfo>> Pipes(const std::string& text)
{
    static const std::map<std::string, uint8_t> kTypes = {{"bulk", BulkPlatform::kPipeTypeBulk}, {"interrupt", 3}};
    std::vector<BulkPlatform::PipeInfo> pipes;
    std::istringstream in(text);
    // An example is "bulk:0x81,interrupt:0x83". One item with an unknown type, no colon or an ID
    // above 0xFF refuses the whole list.
    for (std::string item; std::getline(in, item, ',');) {
        const size_t colon = item.find(':');
        const auto type = kTypes.find(item.substr(0, colon));
        const auto id = colon == std::string::npos ? std::nullopt : Number(item.substr(colon + 1), 0xFF);
        if (type == kTypes.end() || !id)
            return std::nullopt;
        pipes.push_back({type->second, static_cast<uint8_t>(*id)});
    }
    return pipes;
}

std::optional<SimFault> ManagerFault(const std::string& name)
{
    static const std::map<std::string, SimFault> kFaults = {
        {"no-reply", SimFault::NoReply},         {"bad-crc", SimFault::BadCrc},
        {"wrong-length", SimFault::WrongLength}, {"wrong-letter", SimFault::WrongLetter},
        {"late-reply", SimFault::LateReply},     {"unplug-mid-exchange", SimFault::UnplugMidExchange},
        {"short-write", SimFault::ShortWrite},   {"failed-write", SimFault::FailedWrite},
    };
    const auto found = kFaults.find(name);
    return found != kFaults.end() ? std::optional<SimFault>(found->second) : std::nullopt;
}

std::optional<SimK17::ReplyFault> K17Fault(const std::string& name)
{
    static const std::map<std::string, SimK17::ReplyFault> kFaults = {
        {"wrong-report-id", SimK17::ReplyFault::WrongReportId},
        {"wrong-letter", SimK17::ReplyFault::WrongLetter},
        {"missing-reply-bit", SimK17::ReplyFault::MissingReplyBit},
        {"bad-crc", SimK17::ReplyFault::BadCrc},
        {"no-reply", SimK17::ReplyFault::NoReply},
        {"unplug-before-get", SimK17::ReplyFault::UnplugBeforeGet},
    };
    const auto found = kFaults.find(name);
    return found != kFaults.end() ? std::optional<SimK17::ReplyFault>(found->second) : std::nullopt;
}

std::optional<uint8_t> Letter(const std::string& text)
{
    return text.size() == 1 ? std::optional<uint8_t>(static_cast<uint8_t>(text[0])) : std::nullopt;
}

// The simulated devices check what they receive against the image the rig's programs carry.
void ExpectStoredImage(SimFirmwareReceiver& receiver, uint16_t type)
{
    // An image starts with its device type, high byte first: 0x01, 0x02 is for type 0x0102. When
    // no image matches, the receiver is left as it was.
    for (const auto& image : EmbeddedFirmwareImages())
        if (image.size() >= 2 && ((image[0] << 8) | image[1]) == type)
            receiver.SetExpectedImage(image);
}

// Widens character by character, which is right for ASCII only.
std::u16string Utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

const std::string kOk = "ok";

std::string Error(const std::string& text) { return "error " + text; }

}  // namespace

Installation::Installation(Clock& clock) : UsbBus(clock), HidBus(clock) {}

Installation::~Installation()
{
    // The simulated buses refer to the devices; take them off first.
    for (auto& manager : Managers) {
        UsbBus.Unplug(*manager->Device);
        // The readers are attached to the manager's own bus by reference and are owned by its
        // entry, so they are detached before that entry is destroyed.
        manager->Device->Bus().DetachAll();
    }
    for (auto& reader : K17s)
        HidBus.Unplug(*reader->Device);
}

// The pointers belong to the entries and stay in the order of declaration.
std::vector<BridgedDevice*> Installation::Devices() const { return Ports; }

// Stops at the first line that fails and returns its number and error; an empty result means
// success. Blank and comment lines count in the numbering. Steps may stand between declarations,
// but they find only devices declared above them.
std::string Installation::Load(std::istream& scenario)
{
    int number = 0;
    for (std::string line; std::getline(scenario, line);) {
        ++number;
        const Words words = Split(line);
        if (words.empty())
            continue;
        const bool declaration = words[0] == "manager" || words[0] == "reader" || words[0] == "k17";
        const std::string result = declaration ? Declare(words) : Step(words);
        // Compares the start only, because an "ask" step answers "ok" followed by a value.
        if (result.rfind(kOk, 0) != 0)
            return "line " + std::to_string(number) + ": " + result;
    }
    return {};
}

// An entry is stored only after its checks have passed, so a refused declaration adds no device.
std::string Installation::Declare(const Words& words)
{
    if (words.size() < 2)
        return Error("a name is missing");
    const Options options = ReadOptions(words, 2);
    if (words[0] == "manager") {
        // A missing speed means 0, while a malformed one gives none and is refused below.
        const auto speed = options.Values.count("speed") ? Word(options.Values.at("speed")) : std::optional<uint16_t>(0);
        const auto ident = IdentOf(options, speed.value_or(0));
        // Names are unique across managers and K17s together, because Step looks a name up in both
        // lists.
        if (!ident || !speed || options.Values.count("serial") == 0 || FindManager(words[1]) || FindK17(words[1]))
            return Error("manager: nr, type, soft and serial, a new name");
        auto entry = std::make_unique<ManagerEntry>();
        entry->Name = words[1];
        entry->Initial = *ident;
        entry->InitiallyPlugged = !options.Has("unplugged");
        entry->Device = std::make_unique<SimManager>(*ident, Utf16(options.Values.at("serial")));
        if (options.Values.count("pipes")) {
            const auto pipes = Pipes(options.Values.at("pipes"));
            if (!pipes)
                return Error("pipes: TYPE:ID,... with TYPE bulk or interrupt");
            entry->Device->Usb().Pipes = *pipes;
        }
        ExpectStoredImage(entry->Device->Firmware(), ident->Type);
        entry->Bridged = std::make_unique<BridgedManager>(entry->Name, *entry->Device, UsbBus);
        Ports.push_back(entry->Bridged.get());
        Managers.push_back(std::move(entry));
        // `entry` has been moved from, so the stored one is used. Plugging comes last, when the
        // firmware image, the pipes and the bridge are set.
        SetPlugged(*Managers.back(), Managers.back()->InitiallyPlugged);
        return kOk;
    }
    if (words[0] == "reader") {
        ManagerEntry* manager = FindManager(words[1]);
        // The address is one byte and becomes the fourth field of the reader's identity, so it is
        // parsed before the identity.
        const auto address = options.Values.count("address") ? Number(options.Values.at("address"), 0xFF) : std::nullopt;
        const auto ident = address ? IdentOf(options, static_cast<uint16_t>(*address)) : std::nullopt;
        if (manager == nullptr || !ident)
            return Error("reader: a declared manager, nr, type, soft and address");
        ReaderEntry entry{std::make_unique<SimReader>(*ident), *ident, !options.Has("offline")};
        entry.Device->SetBusSpeed(manager->Device->BusSpeed());
        entry.Device->SetOnline(entry.InitiallyOnline);
        ExpectStoredImage(entry.Device->Firmware(), ident->Type);
        if (!manager->Device->Bus().Attach(*entry.Device))
            return Error("reader: the bus is full or the key is taken");
        // Moving the entry does not move the simulated reader, which is on the heap, so the
        // reference taken by Attach stays good.
        manager->Readers.push_back(std::move(entry));
        return kOk;
    }
    const auto ident = IdentOf(options, 0);
    // The layout has no default: a missing one becomes an empty text and is refused below.
    const std::string layout = options.Values.count("layout") ? options.Values.at("layout") : "";
    if (!ident || (layout != "one" && layout != "two") || FindManager(words[1]) || FindK17(words[1]))
        return Error("k17: nr, type, soft, layout one or two, a new name");
    auto entry = std::make_unique<K17Entry>();
    entry->Name = words[1];
    entry->Initial = *ident;
    entry->InitiallyPlugged = !options.Has("unplugged");
    entry->Device = std::make_unique<SimK17>(*ident, layout == "one" ? SimK17::Layout::OneNode : SimK17::Layout::TwoNodes);
    ExpectStoredImage(entry->Device->Firmware(), ident->Type);
    entry->Bridged = std::make_unique<BridgedK17>(entry->Name, *entry->Device, HidBus);
    Ports.push_back(entry->Bridged.get());
    K17s.push_back(std::move(entry));
    SetPlugged(*K17s.back(), K17s.back()->InitiallyPlugged);
    return kOk;
}

std::string Installation::Execute(const std::string& line)
{
    const Words words = Split(line);
    if (words.empty())
        return Error("empty step");
    // Declarations are not accepted here, so the set of devices stays as Load made it.
    return Step(words);
}

Installation::ManagerEntry* Installation::FindManager(const std::string& name)
{
    for (auto& manager : Managers)
        if (manager->Name == name)
            return manager.get();
    return nullptr;
}

Installation::K17Entry* Installation::FindK17(const std::string& name)
{
    for (auto& reader : K17s)
        if (reader->Name == name)
            return reader.get();
    return nullptr;
}

SimReader* Installation::FindReader(ManagerEntry& manager, const std::string& number)
{
    // A text that is not a number matches no reader. The comparison uses the number the reader has
    // now, not the one it was declared with.
    const auto nr = Word(number);
    for (ReaderEntry& reader : manager.Readers)
        if (nr && reader.Device->Ident().Nr == *nr)
            return reader.Device.get();
    return nullptr;
}

void Installation::SetPlugged(ManagerEntry& manager, bool plugged)
{
    if (plugged)
        UsbBus.Plug(*manager.Device);
    else
        UsbBus.Unplug(*manager.Device);
}

void Installation::SetPlugged(K17Entry& reader, bool plugged)
{
    if (plugged)
        HidBus.Plug(*reader.Device);
    else
        HidBus.Unplug(*reader.Device);
}

std::string Installation::Reset()
{
    for (auto& manager : Managers) {
        manager->Device->Faults().Clear();
        manager->Device->SetIdent(manager->Initial);
        for (ReaderEntry& reader : manager->Readers) {
            reader.Device->Faults().Clear();
            reader.Device->SetIdent(reader.Initial);
            reader.Device->SetOnline(reader.InitiallyOnline);
            reader.Device->SetOptions(0, 0, 0);
        }
        // Plugging follows the clearing of faults and the restored identity, so a device that
        // returns to the bus does so in its initial state.
        SetPlugged(*manager, manager->InitiallyPlugged);
    }
    for (auto& reader : K17s) {
        reader->Device->ClearRefusals();
        reader->Device->SetIdent(reader->Initial);
        SetPlugged(*reader, reader->InitiallyPlugged);
    }
    return kOk;
}

std::string Installation::Step(const Words& words)
{
    const std::string& verb = words[0];
    // This is the one step without a device name, so it is handled before the name is required.
    if (verb == "reset")
        return Reset();
    if (words.size() < 2)
        return Error("a device name is missing");
    // Since names are unique across both lists, exactly one of the two pointers is set after the
    // check below. Branches that find no manager may therefore use k17.
    ManagerEntry* manager = FindManager(words[1]);
    K17Entry* k17 = FindK17(words[1]);
    if (manager == nullptr && k17 == nullptr)
        return Error("no device " + words[1]);

    if (verb == "plug" || verb == "unplug" || verb == "replug") {
        // A replug gives the device a new plug-in at once; the port shows the guest a detach
        // and, after a pause, a new device.
        const auto plug = [&](bool plugged) {
            if (manager != nullptr)
                SetPlugged(*manager, plugged);
            else
                SetPlugged(*k17, plugged);
        };
        // "replug" passes both tests and so unplugs, then plugs; the other two verbs pass one
        // each.
        if (verb != "plug")
            plug(false);
        if (verb != "unplug")
            plug(true);
        return kOk;
    }
    if (verb == "soft" && words.size() == 3) {
        const auto soft = Word(words[2]);
        if (!soft)
            return Error("soft: a version");
        if (manager) {
            // Changes a copy of the whole identity, so that the number, type and fourth field stay
            // as they are.
            DevIdent ident = manager->Device->Ident();
            ident.Soft = *soft;
            manager->Device->SetIdent(ident);
        } else {
            DevIdent ident = k17->Device->Ident();
            ident.Soft = *soft;
            k17->Device->SetIdent(ident);
        }
        return kOk;
    }
    if ((verb == "card" || verb == "online") && manager && words.size() == 4) {
        SimReader* reader = FindReader(*manager, words[2]);
        if (reader == nullptr)
            return Error("no reader " + words[2] + " on " + manager->Name);
        if (verb == "online") {
            // Only "1" brings the reader online; any other word takes it offline.
            reader->SetOnline(words[3] == "1");
            return kOk;
        }
        const auto number = Hex(words[3]);
        // Sixteen digits make the eight card bytes, kept in the order written.
        if (!number || number->size() != kCardBytes)
            return Error("card: 16 hexadecimal digits");
        std::array<uint8_t, kCardBytes> card{};
        std::copy(number->begin(), number->end(), card.begin());
        manager->Device->PushCard(*reader, card);
        return kOk;
    }
    if (verb == "fault" && words.size() >= 3) {
        // A K17 fault applies to its next reply and takes no letter or count; further words are
        // ignored.
        if (k17) {
            const auto fault = K17Fault(words[2]);
            if (!fault)
                return Error("no K17 fault " + words[2]);
            k17->Device->FaultNextReply(*fault);
            return kOk;
        }
        const auto fault = ManagerFault(words[2]);
        // Without further words a manager fault hits the next request of any letter, once. "fault
        // M bad-crc A 3" limits it to letter 'A' and three times, where M is the manager's name.
        const auto letter = words.size() > 3 ? Letter(words[3]) : std::optional<uint8_t>(SimFaultPlan::kAnyLetter);
        const auto times = words.size() > 4 ? Number(words[4], 1000) : std::optional<uint64_t>(1);
        if (!fault || !letter || !times)
            return Error("fault: a manager fault, a letter, a count");
        manager->Device->Faults().Inject(*fault, *letter, static_cast<int>(*times));
        return kOk;
    }
    if (verb == "refuse" && words.size() >= 3) {
        const auto letter = Letter(words[2]);
        // Without a status the refusal uses kDefaultRefusal; a given one must fit a byte.
        const auto status = words.size() > 3 ? Number(words[3], 0xFF) : std::optional<uint64_t>(kDefaultRefusal);
        if (!letter || !status)
            return Error("refuse: a letter, a status");
        if (manager)
            manager->Device->Faults().Refuse(*letter, static_cast<uint8_t>(*status));
        else
            k17->Device->Refuse(*letter, static_cast<uint8_t>(*status));
        return kOk;
    }
    if (verb == "queue" && manager && words.size() == 3) {
        auto bytes = Hex(words[2]);
        if (!bytes || bytes->empty())
            return Error("queue: hexadecimal bytes");
        // The bytes are passed on as written, with no framing or checksum added here.
        manager->Device->QueueRaw(std::move(*bytes));
        return kOk;
    }
    if (verb == "type" && k17 && words.size() == 3) {
        const auto number = Hex(words[2]);
        if (!number || number->size() != kCardBytes)
            return Error("type: 16 hexadecimal digits");
        uint64_t card = 0;
        // The first byte is the most significant: 0000000000001234 gives 0x1234.
        for (uint8_t byte : *number)
            card = card << 8 | byte;
        // Goes through the bridge and not straight to the simulated reader, because the bridge
        // turns the typed keys into the reports that the guest receives.
        k17->Bridged->PresentCard(card);
        return kOk;
    }
    if (verb == "ask" && words.size() >= 3) {
        const std::string& what = words[2];
        // The version is answered in decimal, though a step may set it in hexadecimal: after
        // "soft" with 0x0102 the answer is "ok 258".
        if (what == "soft")
            return kOk + " " + std::to_string(manager ? manager->Device->Ident().Soft : k17->Device->Ident().Soft);
        if (what == "config" && k17)
            return kOk + " " + HexText(k17->Device->Config().data(), k17->Device->Config().size());
        if (what == "restarts" && manager)
            return kOk + " " + std::to_string(manager->Device->Restarts());
        // The letter is checked in the condition, so a longer text falls through to the error at
        // the end of this block.
        if (what == "count" && manager && words.size() == 4 && Letter(words[3]))
            return kOk + " " + std::to_string(manager->Device->RequestCount(*Letter(words[3])));
        if (what == "options" && manager && words.size() == 4) {
            SimReader* reader = FindReader(*manager, words[3]);
            if (reader == nullptr)
                return Error("no reader " + words[3]);
            return kOk + " " + HexText(reader->Options().data(), reader->Options().size());
        }
        return Error("ask: config, options, count, restarts or soft of a device that has it");
    }
    // A known verb also ends here when its word count is wrong or the device is of the other kind,
    // such as "type" for a manager.
    return Error("unknown step: " + verb);
}
