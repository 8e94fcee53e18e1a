#include "CliCommandLine.h"

#include "BuildSettings.h"
#include "CliExit.h"
#include "CliRun.h"
#include "DecimalNumber.h"
#include "K17Characters.h"
#include "ReaderName.h"
#include "readers/ReaderSettings.h"
#include "trace/TraceCommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

constexpr const char* kDescription =
    "ravuve-cli: commissioning and service of RaVUVE access-control devices from a terminal or a script.\n"
    "Readers are named by their number, NR, or NR:TYPE where two share a number.";
constexpr uint64_t kMsPerSecond = 1000;
// The longest watch that --seconds gives, a year; one to last longer runs until interrupted.
constexpr uint64_t kMaxWatchSeconds = 366ULL * 24 * 60 * 60;
// The most events --count waits for: more than a bus delivers in years.
constexpr uint64_t kMaxWatchEvents = 1'000'000'000;
// The most a supply limit may be: the list's 16 bits of 10 mV.
constexpr uint64_t kMaxSupplyMv = 0xFFFF * 10;

std::vector<std::string> OnOff() { return {"on", "off"}; }

// A check whose values the option's type name already shows in the help.
CLI::Validator Quiet(CLI::Validator check) { return check.description(""); }

// Every number of the command line: decimal, digits only (ReadDecimal), from `min` to `max`.
// It runs before any other check of its option and leaves the number in its plain form (no
// leading zeros), so that a check against a list of names and CLI11's own conversion, which
// would read a leading 0 as octal, see one spelling of it.
CLI::Validator DecimalNumber(uint64_t min, uint64_t max)
{
    return CLI::Validator(
        [min, max](std::string& text) {
            if (!IsDecimalDigits(text))
                return "\"" + text + "\" is not a decimal number (digits only)";
            // Digits beyond 64 bits are out of range too.
            const std::optional<uint64_t> value = ReadDecimal(text);
            if (!value || *value < min || *value > max)
                return "Value " + text + " not in range " + std::to_string(min) + " to " + std::to_string(max);
            text = std::to_string(*value);
            return std::string();
        },
        "");
}

// An on/off option whose value lands in `target`.
void AddSwitch(CLI::App* command, const std::string& name, std::optional<bool>& target, const std::string& what)
{
    command->add_option_function<std::string>(name, [&target](const std::string& value) { target = value == "on"; },
                                              what)
        ->type_name("on|off")
        ->check(Quiet(CLI::IsMember(OnOff())));
}

// An option naming an item of `names` whose index lands in `target`.
CLI::Option* AddItem(CLI::App* command, const std::string& name, const std::vector<std::string>& names,
                     std::optional<int>& target, const std::string& what, const std::string& typeName)
{
    return command
        ->add_option_function<std::string>(
            name,
            [&target, names](const std::string& value) {
                target = static_cast<int>(std::find(names.begin(), names.end(), value) - names.begin());
            },
            what)
        ->type_name(typeName)
        ->check(CLI::IsMember(names));
}

// Checks a reader's name as ParseReaderName reads it.
CLI::Validator ReaderNameCheck()
{
    return CLI::Validator(
        [](std::string& text) {
            try {
                ParseReaderName(text);
            } catch (const CliFailure& failure) {
                return failure.Message;
            }
            return std::string();
        },
        "");
}

void AddReader(CLI::App* command, CliRequest& request, bool required)
{
    command->add_option("NR", request.Reader, "The reader: its number, or NR:TYPE where two share a number")
        ->type_name("NR[:TYPE]")
        ->required(required)
        ->check(ReaderNameCheck());
}

std::vector<std::string> BaudNames()
{
    std::vector<std::string> names;
    for (const uint32_t baud : BusSpeeds)
        names.push_back(std::to_string(baud));
    return names;
}

std::vector<std::string> TimeNames()
{
    std::vector<std::string> names;
    for (int item = 0; item < kG35TimeItems; ++item)
        names.push_back(std::to_string(kG35TimeStepSeconds * (item + 1)));
    return names;
}

// The limits of check and report, in millivolts, and whether the VE-K17 belongs to the site.
void AddCheckOptions(CLI::App* command, CliRequest& request)
{
    const uint64_t mostMv = kMaxSupplyMv;
    command->add_option("--min-voltage", request.MinVoltageMv,
                        "The lowest sound supply voltage in mV (" + std::to_string(kDefaultMinVoltageMv) + ")")
        ->type_name("MV")
        ->transform(DecimalNumber(0, mostMv));
    command->add_option("--max-voltage", request.MaxVoltageMv,
                        "The highest sound supply voltage in mV (" + std::to_string(kDefaultMaxVoltageMv) + ")")
        ->type_name("MV")
        ->transform(DecimalNumber(0, mostMv));
    command->add_option("--max-ripple", request.MaxRippleMv,
                        "The largest sound supply ripple in mV (" + std::to_string(kDefaultMaxRippleMv) + ")")
        ->type_name("MV")
        ->transform(DecimalNumber(0, mostMv));
    command->add_flag("--k17", request.WantK17, "The site has a VE-K17: check that it is there");
}

// The whole command line: global options, and one subcommand per command.
class CommandLine {
public:
    explicit CommandLine(CliRequest& request) : App(kDescription, kProgramName), Request(request)
    {
        App.set_version_flag("--version", std::string(kProgramName) + " " + RAVUVE_VERSION_TEXT,
                             "Print the version and exit");
        App.add_flag("--json", request.Json, "Write one JSON object per command (JSON lines for watch)");
        App.add_flag("--simulated", request.Simulated,
                     "Run on the built-in simulated installation (ravuve-bench's starting scene)");
        CLI::Option* trace = App.add_option_function<std::string>(
                                    "--trace", [&request](const std::string& path) { request.TracePath = path; },
                                    "Write every frame of both links to FILE")
                                 ->type_name("FILE");
        AddTraceOptions(App, trace, request.Trace);
        CLI::Option* scene =
            App.add_option_function<std::string>(
                   "--scene", [&request](const std::string& path) { request.ScenePath = path; },
                   "With --simulated: the installation as FILE describes it instead of the starting scene")
                ->type_name("FILE");
        App.add_flag("--keep-scene", request.KeepScene,
                     "With --scene: write what the command changed on the simulated devices back to FILE")
            ->needs(scene);
        // Global options may follow the command as well.
        App.fallthrough();
        App.require_subcommand(1);

        Add("devices", "The manager's and the VE-K17's identity, version and firmware image", CliCommand::Devices);
        Add("readers", "The readers on the manager's bus", CliCommand::Readers);

        CLI::App* watch = Add("watch", "Events as they come, one line each, until interrupted (Ctrl-C)",
                              CliCommand::Watch);
        watch->add_option_function<uint64_t>("--count", [&request](uint64_t n) { request.WatchEvents = n; },
                                             "Stop after N events, 1 to " + std::to_string(kMaxWatchEvents))
            ->type_name("N")
            ->transform(DecimalNumber(1, kMaxWatchEvents));
        watch->add_option_function<uint64_t>(
                 "--seconds", [&request](uint64_t s) { request.WatchMs = s * kMsPerSecond; },
                 "Stop after S seconds, 1 to " + std::to_string(kMaxWatchSeconds) + " (a year)")
            ->type_name("S")
            ->transform(DecimalNumber(1, kMaxWatchSeconds));

        CLI::App* speed = Add("set-speed", "Set the OSDP bus speed", CliCommand::SetSpeed);
        speed->add_option("BAUD", request.Baud, "9600, 19200, 38400, 57600, 115200 or 230400")
            ->required()
            ->transform(DecimalNumber(0, std::numeric_limits<uint32_t>::max()))
            ->check(CLI::IsMember(BaudNames()));

        CLI::App* address = Add("set-address", "Give a reader its OSDP address", CliCommand::SetAddress);
        AddReader(address, request, true);
        address->add_option("ADDR", request.Address, "1 to 126; 0 marks the reader as having none yet")
            ->required()
            ->transform(DecimalNumber(0, static_cast<uint64_t>(kMaxReaderAddress)));

        CLI::App* options = Add("options", "Show or write a reader's options, or write all online readers'",
                                CliCommand::Options);
        AddReader(options, request, false);
        CLI::Option* all = options->add_flag("--all", request.AllReaders,
                                             "Write every online reader (all three options must be given)");
        all->excludes(options->get_option("NR"));
        AddSwitch(options, "--pin-whole", request.PinWhole, "The PIN is sent whole");
        AddSwitch(options, "--star-clears", request.StarClears, "The star key clears the digits entered");
        AddSwitch(options, "--vure", request.ReadVuRe, "The reader reads the phone's VuRe identifier");

        CLI::App* g35 = Add("g35", "Show or write the settings of a G35 input/output module", CliCommand::G35);
        AddReader(g35, request, true);
        AddItem(g35, "--time", TimeNames(), request.G35TimeItem, "The readers' activity time, 4 to 64 seconds",
                "SECONDS")
            ->transform(DecimalNumber(0, std::numeric_limits<uint32_t>::max()));
        const std::vector<std::string> modes(std::begin(kG35ModeNames), std::end(kG35ModeNames));
        AddItem(g35, "--reader1", modes, request.G35Reader1Mode, "What reader 1 registers", "both|inputs|outputs");
        AddItem(g35, "--reader2", modes, request.G35Reader2Mode, "What reader 2 registers", "both|inputs|outputs");

        CLI::App* show = Add("show", "Make a reader show itself", CliCommand::Show);
        AddReader(show, request, true);

        CLI::App* k17 = App.add_subcommand("k17", "The VE-K17 keyboard reader");
        k17->require_subcommand(1);
        CLI::App* config = Add(k17, "config", "Write the VE-K17's keystroke settings (a setting not given takes "
                                              "the window's default)",
                               CliCommand::K17Config);
        const std::vector<std::string> characters = K17CharacterNames();
        const std::string character = "CHAR";
        AddItem(config, "--prefix", characters, request.CardPrefix,
                "The character before a card number", character);
        AddItem(config, "--vure-prefix", characters, request.VuRePrefix, "The character before a phone's VuRe",
                character);
        AddItem(config, "--suffix", characters, request.Suffix, "The character at the end", character);
        AddSwitch(config, "--vure", request.K17ReadVuRe, "Read the phone's VuRe identifier");
        AddSwitch(config, "--enter", request.Enter, "Enter at the end");

        CLI::App* check = Add("check", "The site's commissioning checks; only reads the devices", CliCommand::Check);
        AddCheckOptions(check, request);

        CLI::App* report = Add("report", "The site's commissioning report: the devices, the checks, the supply chart",
                               CliCommand::Report);
        AddCheckOptions(report, request);
        CLI::Option* html = report
                                ->add_option_function<std::string>(
                                    "--html", [&request](const std::string& path) { request.HtmlPath = path; },
                                    "Write the report as a self-contained HTML page to FILE (a new file)")
                                ->type_name("FILE");
        report->add_flag("--overwrite", request.Overwrite, "Replace FILE where it exists")->needs(html);
        report->add_option("--site", request.Site, "The site's name, for the report")->type_name("TEXT");
        report->add_option("--technician", request.Technician, "Who commissioned the site")->type_name("TEXT");
        report
            ->add_option_function<std::string>(
                "--lang",
                [&request](const std::string& code) {
                    request.Language = code == "en" ? ReportLanguage::English : ReportLanguage::Polish;
                },
                "The report's language: pl (the window's, the default) or en")
            ->type_name("pl|en")
            ->check(Quiet(CLI::IsMember({"pl", "en"})));

        CLI::App* upgrade = App.add_subcommand("upgrade", "Upgrade a device's firmware from the image carried");
        upgrade->require_subcommand(1);
        Add(upgrade, "manager", "The RaVUVE Manager", CliCommand::Upgrade, UpgradeTarget::Manager);
        Add(upgrade, "k17", "The VE-K17", CliCommand::Upgrade, UpgradeTarget::K17);
        CLI::App* reader = Add(upgrade, "reader", "One reader on the bus", CliCommand::Upgrade, UpgradeTarget::Reader);
        AddReader(reader, request, true);
        Add(upgrade, "readers", "Every listed reader, as the window's reader firmware pass", CliCommand::Upgrade,
            UpgradeTarget::Readers);
    }

    CLI::App App;

    // The command whose subcommand the command line chose.
    void Choose()
    {
        for (const auto& [command, meaning] : Chosen)
            if (command->parsed()) {
                Request.Command = meaning.first;
                Request.Target = meaning.second;
            }
    }

private:
    CLI::App* Add(const std::string& name, const std::string& what, CliCommand command)
    {
        return Add(&App, name, what, command);
    }
    CLI::App* Add(CLI::App* parent, const std::string& name, const std::string& what, CliCommand command,
                  UpgradeTarget target = UpgradeTarget::Manager)
    {
        CLI::App* sub = parent->add_subcommand(name, what);
        Chosen.emplace_back(sub, std::pair{command, target});
        return sub;
    }

    CliRequest& Request;
    std::vector<std::pair<CLI::App*, std::pair<CliCommand, UpgradeTarget>>> Chosen;
};

// The rules CLI11 does not state: options name one reader or all; all three with --all; the
// VE-K17 is given at least one setting, since it cannot tell the ones it holds.
void CheckRequest(const CliRequest& request)
{
    if (request.Command == CliCommand::Options) {
        if (!request.AllReaders && request.Reader.empty())
            throw CLI::ValidationError("options", "name a reader, or --all");
        if (request.AllReaders && (!request.PinWhole || !request.StarClears || !request.ReadVuRe))
            throw CLI::ValidationError("options --all", "give --pin-whole, --star-clears and --vure, each on or off");
    }
    if (request.Command == CliCommand::K17Config && !request.CardPrefix && !request.VuRePrefix && !request.Suffix &&
        !request.K17ReadVuRe && !request.Enter)
        throw CLI::ValidationError("k17 config", "give at least one setting: the VE-K17 cannot report the ones it holds");
    if ((request.Command == CliCommand::Check || request.Command == CliCommand::Report) &&
        request.MinVoltageMv > request.MaxVoltageMv)
        throw CLI::ValidationError("--min-voltage", "is above --max-voltage");
    if (request.ScenePath && !request.Simulated)
        throw CLI::ValidationError("--scene", "needs --simulated");
}

// Where a command line lacks a command that it needs because it gave a word that is none
// ("frobnicate", "k17 frob", "--frob"), the line that names the first such word; none when it
// gave no word at all.
std::optional<std::string> UnknownCommand(const CLI::App& app)
{
    const CLI::App* within = &app;
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (const CLI::App* sub : within->get_subcommands())
            if (sub->parsed()) {
                within = sub;
                deeper = true;
                break;
            }
    }
    const std::vector<std::string> words = app.remaining(true);
    if (words.empty())
        return std::nullopt;
    const std::string& word = words.front();
    if (word.starts_with('-'))
        return "\"" + word + "\" is not an option";
    return "\"" + word + "\" is not a command" + (within == &app ? std::string() : " of " + within->get_name());
}

int UsageFailure(const std::string& message, std::ostream& err)
{
    err << kProgramName << ": " << message << "; see " << kProgramName << " --help\n";
    return static_cast<int>(CliExit::Usage);
}

}  // namespace

void DescribeCommandLine(const std::function<void(const CLI::App&)>& document)
{
    CliRequest request;
    const CommandLine commandLine(request);
    document(commandLine.App);
}

std::variant<CliRequest, int> ParseCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                                               std::ostream& err)
{
    CliRequest request;
    CommandLine commandLine(request);
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        commandLine.App.parse(reversed);
        commandLine.Choose();
        CheckRequest(request);
    } catch (const CLI::Success& answered) {
        return commandLine.App.exit(answered, out, err);
    } catch (const CLI::RequiredError& fault) {
        return UsageFailure(UnknownCommand(commandLine.App).value_or(fault.what()), err);
    } catch (const CLI::ParseError& fault) {
        return UsageFailure(fault.what(), err);
    }
    return request;
}
