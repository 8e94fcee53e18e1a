// k17 config: the keystroke settings of the K17 tab, written in its two parts. The reader
// cannot report the settings it holds, so the command reports what it accepted, and that it
// still answers afterwards.
#include "Commands.h"

#include "CliInstallation.h"
#include "DeviceSession.h"
#include "K17Characters.h"
#include "trace/TraceLine.h"

namespace {

// The K17 tab's starting values: no character anywhere, the VuRe not read, Enter at the end.
constexpr int kNoCharacter = 0;
constexpr bool kReadVuReByDefault = false;
constexpr bool kEnterByDefault = true;

constexpr uint8_t kFirstPart = 0;
constexpr uint8_t kSecondPart = 1;

std::string OnOff(bool on) { return on ? "on" : "off"; }

}  // namespace

CommandResult RunK17Config(CommandContext& context)
{
    const CliRequest& request = context.Request;
    const int prefix = request.CardPrefix.value_or(kNoCharacter);
    const int vurePrefix = request.VuRePrefix.value_or(kNoCharacter);
    const int suffix = request.Suffix.value_or(kNoCharacter);
    const bool readVuRe = request.K17ReadVuRe.value_or(kReadVuReByDefault);
    const bool enter = request.Enter.value_or(kEnterByDefault);
    const K17Config config = BuildK17Config(prefix, vurePrefix, suffix, readVuRe, enter);

    DeviceSession session(context.Installation, context.Trace);
    session.ConnectK17();
    VeK17& k17 = session.K17;
    if (!session.WithK17([&] { return k17.WriteConfigPart(kFirstPart, config.data()); }))
        throw CliFailure{CliExit::Refused, "the VE-K17 refused its configuration"};
    if (!session.WithK17([&] { return k17.WriteConfigPart(kSecondPart, config.data() + kK17ConfigPartSize); }))
        throw CliFailure{CliExit::Refused,
                         "the VE-K17 refused the second part of its configuration; it keeps the first"};
    session.WithK17([&] { k17.Identify(); });

    CommandResult result;
    result.Document = {{"command", "k17-config"},
                       {"k17", K17Json(k17, context.Installation.Firmware())},
                       {"accepted",
                        {{"prefix", K17CharacterName(prefix)},
                         {"vure_prefix", K17CharacterName(vurePrefix)},
                         {"suffix", K17CharacterName(suffix)},
                         {"vure", readVuRe},
                         {"enter", enter}}},
                       {"record", traceline::Hex(config.data(), config.size(), '\0')}};
    result.Text = "VE-K17 Nr " + std::to_string(k17.Ident.Nr) + ", Soft " + std::to_string(k17.Ident.Soft) +
                  " accepted: prefix " + K17CharacterName(prefix) + ", VuRe prefix " + K17CharacterName(vurePrefix) +
                  ", suffix " + K17CharacterName(suffix) + ", VuRe " + OnOff(readVuRe) + ", Enter " + OnOff(enter) +
                  "\n(the VE-K17 cannot report the settings it holds: these are the ones it accepted)\n";
    return result;
}
