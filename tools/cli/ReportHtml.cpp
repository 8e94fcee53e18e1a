#include "ReportHtml.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// The report's words in Polish, like the window's, and in English.
struct Words {
    const char* Title;
    const char* Site;
    const char* Technician;
    const char* Date;
    const char* Pc;
    const char* Summary;
    const char* ResultPass;
    const char* ResultWarning;
    const char* ResultFail;
    const char* Number;
    const char* Type;
    const char* Soft;
    const char* Serial;
    const char* BusSpeed;
    const char* Image;
    const char* BusSpeedNone;
    const char* Readers;
    const char* NoReaders;
    const char* Model;
    const char* Address;
    const char* Online;
    const char* Yes;
    const char* No;
    const char* Supply;
    const char* Ripple;
    const char* MaxRipple;
    const char* Options;
    const char* None;
    const char* PinWhole;
    const char* StarClears;
    const char* VuRe;
    const char* G35;
    const char* G35Time;
    const char* G35Reader1;
    const char* G35Reader2;
    const char* G35Attached;
    const char* G35Unread;
    const char* ModeBoth;
    const char* ModeInputs;
    const char* ModeOutputs;
    const char* K17;
    const char* Absent;
    const char* Checks;
    const char* Check;
    const char* Reader;
    const char* Seen;
    const char* Result;
    const char* Pass;
    const char* Warning;
    const char* Fail;
    const char* Chart;
    const char* ChartVoltage;
    const char* ChartRipple;
    const char* ChartLimit;
    const char* ChartNotMeasured;
    const char* ImageCurrent;
    const char* ImageNewer;
    const char* Signature;
    const char* ShortSoft;
    const char* ShortImage;
    std::map<std::string, std::string> CheckNames;
    // Why a device is not there, by its state; a state not named here is given by the tool's
    // own message.
    std::map<std::string, std::string> States;
};

const Words& WordsOf(ReportLanguage language)
{
    static const Words polish{
        "Protokół uruchomienia instalacji", "Obiekt", "Technik", "Data", "Komputer", "Wynik sprawdzeń",
        "instalacja sprawna", "instalacja sprawna, z ostrzeżeniami", "instalacja wymaga poprawek", "Numer", "Typ",
        "Wersja oprogramowania", "Numer seryjny", "Prędkość magistrali", "Obraz oprogramowania", "nie ustawiona",
        "Czytniki", "Brak czytników na magistrali", "Model", "Adres", "Dostępny", "tak", "nie", "U",
        "Upp", "maxUpp", "Opcje", "brak", "PIN wysyłany w całości", "gwiazdka kasuje wprowadzone cyfry",
        "Odczyt identyfikatora VuRe telefonu", "Konfiguracja VE-G35", "Czas aktywności", "Czytnik 1", "Czytnik 2",
        "Czytniki dołączone", "moduł nie podał konfiguracji", "Wejścia i Wyjścia", "Wejścia", "Wyjścia",
        "Czytnik klawiaturowy VE-K17", "brak", "Sprawdzenia", "Sprawdzenie", "Czytnik", "Stwierdzono", "Wynik",
        "poprawnie", "ostrzeżenie", "błąd", "Zasilanie czytników", "Napięcie zasilania [V]", "Tętnienia Upp [mV], kreska: maxUpp",
        "granica", "niedostępny", "aktualny", "nowszy dostępny", "Podpis technika", "Wersja", "Obraz",
        {{"manager-present", "RaVUVE Manager obecny"},
         {"manager-firmware", "Oprogramowanie managera aktualne"},
         {"reader-online", "Czytnik dostępny"},
         {"reader-address", "Adres nadany"},
         {"address-unique", "Adres niepowtarzalny"},
         {"reader-bus-speed", "Prędkość magistrali"},
         {"reader-firmware", "Oprogramowanie czytnika aktualne"},
         {"supply-voltage", "Napięcie zasilania"},
         {"supply-ripple", "Tętnienia zasilania"},
         {"k17-present", "VE-K17 obecny"}},
        {{"absent", "nie jest podłączony"},
         {"busy", "zajęty przez inny program"},
         {"link-failure", "przestał odpowiadać lub odpowiada błędnie"},
         {"two-attached", "podłączono dwa takie urządzenia; program obsługuje jedno naraz"},
         {"access-refused", "system nie daje programowi dostępu do urządzenia (reguły udev)"}}};
    static const Words english{
        "Commissioning report", "Site", "Technician", "Date", "PC", "Result of the checks", "the site passed",
        "the site passed, with warnings", "the site failed", "Number", "Type", "Software version", "Serial number",
        "Bus speed", "Firmware image", "not set", "Readers", "No readers on the bus", "Model", "Address", "Online",
        "yes", "no", "U", "Upp", "maxUpp", "Options", "none", "PIN sent whole", "star key clears the digits",
        "reads the phone's VuRe", "VE-G35 settings", "Activity time", "Reader 1", "Reader 2", "Attached readers",
        "the module did not give its settings", "inputs and outputs", "inputs", "outputs", "VE-K17 keyboard reader",
        "absent", "Checks", "Check", "Reader", "Seen", "Result", "pass", "warning", "fail", "Readers' supply",
        "Supply voltage [V]", "Ripple Upp [mV], mark: maxUpp", "limit", "offline", "current", "newer available",
        "Technician's signature", "Soft", "Image",
        {{"manager-present", "RaVUVE Manager present"},
         {"manager-firmware", "Manager firmware current"},
         {"reader-online", "Reader online"},
         {"reader-address", "Address given"},
         {"address-unique", "Address unique"},
         {"reader-bus-speed", "Bus speed"},
         {"reader-firmware", "Reader firmware current"},
         {"supply-voltage", "Supply voltage"},
         {"supply-ripple", "Supply ripple"},
         {"k17-present", "VE-K17 present"}},
        {}};
    return language == ReportLanguage::English ? english : polish;
}

// The length of the UTF-8 sequence at `at`, or 0 when it is none (overlong forms, surrogates
// and code points past U+10FFFF included).
size_t Utf8Length(const std::string& text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    unsigned min = 0;
    unsigned point = 0;
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        min = 0x80;
        point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        min = 0x800;
        point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        min = 0x10000;
        point = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        point = (point << 6) | (byte(at + i) & 0x3F);
    }
    if (point < min || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return 0;
    return length;
}

std::string Escaped(const Json& value)
{
    return HtmlEscaped(value.is_string() ? value.get<std::string>() : value.dump());
}

std::string Cell(const std::string& html, const char* tag = "td") { return "<" + std::string(tag) + ">" + html + "</" + tag + ">"; }

std::string Row(std::initializer_list<std::string> cells, const char* tag = "td")
{
    std::string row = "<tr>";
    for (const std::string& cell : cells)
        row += Cell(cell, tag);
    return row + "</tr>\n";
}

std::string Volts(uint32_t millivolts)
{
    char text[24];
    std::snprintf(text, sizeof text, "%u.%02u V", millivolts / 1000, millivolts % 1000 / 10);
    return text;
}

std::string ImageHtml(const Json& image, const Words& words)
{
    if (image.is_null())
        return "–";
    return "v" + std::to_string(image["version"].get<int>()) + " (" +
           (image["newer"].get<bool>() ? words.ImageNewer : words.ImageCurrent) + ")";
}

std::string OptionsHtml(const Json& options, const Words& words)
{
    std::string html;
    for (const auto& [key, name] : {std::pair{"pin_whole", words.PinWhole}, std::pair{"star_clears", words.StarClears},
                                    std::pair{"vure", words.VuRe}})
        if (options[key].get<bool>())
            html += (html.empty() ? "" : "<br>") + std::string(name);
    return html.empty() ? std::string(words.None) : html;
}

std::string ModeHtml(const Json& mode, const Words& words)
{
    if (mode == "inputs")
        return words.ModeInputs;
    if (mode == "outputs")
        return words.ModeOutputs;
    return words.ModeBoth;
}

std::string ResultHtml(const std::string& result, const Words& words)
{
    const char* text = result == "fail" ? words.Fail : result == "warning" ? words.Warning : words.Pass;
    return "<span class=\"" + HtmlEscaped(result) + "\">" + text + "</span>";
}

std::string SpeedHtml(const Json& speed, const Words& words)
{
    return speed.is_null() ? std::string(words.BusSpeedNone) : std::to_string(speed.get<uint32_t>()) + " baud";
}

std::string Styles()
{
    return R"(<style>
@page { size: A4; margin: 15mm 14mm 16mm 14mm; }
* { box-sizing: border-box; }
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; font-size: 10pt; color: #111; margin: 0; }
main { max-width: 182mm; margin: 0 auto; }
h1 { font-size: 17pt; margin: 0 0 4mm 0; }
h2 { font-size: 12pt; margin: 6mm 0 2mm 0; border-bottom: 0.4mm solid #444; padding-bottom: 1mm; }
table { border-collapse: collapse; width: 100%; }
th, td { border: 0.25mm solid #999; padding: 1mm 1.5mm; text-align: left; vertical-align: top; }
th { background: #e8e8e8; }
thead { display: table-header-group; }
tr, figure, section.keep { break-inside: avoid; page-break-inside: avoid; }
table.facts th { width: 42mm; }
.pass { color: #1b6e20; font-weight: bold; }
.warning { color: #8a5a00; font-weight: bold; }
.fail { color: #b00020; font-weight: bold; }
table.readers { font-size: 8pt; }
table.readers td:nth-child(-n+9) { white-space: nowrap; }
.summary { font-size: 12pt; margin: 3mm 0; }
figure { margin: 0; }
svg { width: 100%; height: auto; }
.signature { margin-top: 14mm; display: flex; justify-content: flex-end; }
.signature div { width: 70mm; border-top: 0.3mm solid #333; text-align: center; padding-top: 1mm; }
@media screen { body { background: #f4f4f4; } main { background: #fff; padding: 12mm; margin: 6mm auto; } }
</style>
)";
}

std::string SiteSection(const Json& report, const Words& words)
{
    std::string html = "<table class=\"facts\">\n";
    html += Row({std::string(words.Site), Escaped(report["site"])});
    html += Row({std::string(words.Technician), Escaped(report["technician"])});
    html += Row({std::string(words.Date), Escaped(report["date"])});
    html += Row({std::string(words.Pc), Escaped(report["pc"])});
    html += "</table>\n";
    const std::string result = report["result"].get<std::string>();
    const char* summary = result == "fail" ? words.ResultFail : result == "warning" ? words.ResultWarning : words.ResultPass;
    html += "<p class=\"summary\">" + std::string(words.Summary) + ": <span class=\"" + HtmlEscaped(result) + "\">" +
            summary + "</span></p>\n";
    return html;
}

// Why a device that is not connected is not there, from its state and the tool's message, in
// the report's words.
std::string StateHtml(const Json& state, const Json& message, const Words& words)
{
    const auto found = words.States.find(state.get<std::string>());
    return found != words.States.end() ? found->second : Escaped(message);
}

std::string ManagerSection(const Json& manager, const Words& words)
{
    std::string html = "<section class=\"keep\"><h2>RaVUVE Manager</h2>\n";
    if (manager["state"] != "connected")
        return html + "<p class=\"fail\">" + words.Absent + " (" +
               StateHtml(manager["state"], manager["message"], words) + ")</p></section>\n";
    html += "<table class=\"facts\">\n";
    html += Row({std::string(words.Number), Escaped(manager["nr"])});
    html += Row({std::string(words.Type), Escaped(manager["type"])});
    html += Row({std::string(words.Soft), Escaped(manager["soft"])});
    html += Row({std::string(words.Serial), Escaped(manager["serial"])});
    html += Row({std::string(words.BusSpeed), SpeedHtml(manager["bus_speed"], words)});
    html += Row({std::string(words.Image), ImageHtml(manager["image"], words)});
    return html + "</table></section>\n";
}

std::string ReadersSection(const Json& readers, const Words& words)
{
    std::string html = "<h2>" + std::string(words.Readers) + "</h2>\n";
    if (readers.empty())
        return html + "<p>" + words.NoReaders + "</p>\n";
    html += "<table class=\"readers\">\n<thead>" +
            Row({"Nr", words.Model, words.ShortSoft, "Baud", words.Address, words.Online, words.Supply,
                 words.Ripple, words.MaxRipple, words.Options, words.ShortImage},
                "th") +
            "</thead>\n<tbody>\n";
    for (const Json& reader : readers) {
        const Json& supply = reader["supply"];
        html += Row({Escaped(reader["nr"]), Escaped(reader["model"]), Escaped(reader["soft"]),
                     reader["bus_speed"].is_null() ? std::string("–") : Escaped(reader["bus_speed"]),
                     Escaped(reader["address"]),
                     reader["online"].get<bool>() ? words.Yes : "<span class=\"fail\">" + std::string(words.No) + "</span>",
                     Volts(supply["voltage_mv"].get<uint32_t>()), Escaped(supply["ripple_mv"]) + " mV",
                     Escaped(supply["max_ripple_mv"]) + " mV", OptionsHtml(reader["options"], words),
                     ImageHtml(reader["image"], words)});
    }
    html += "</tbody></table>\n";

    std::string g35;
    for (const Json& reader : readers) {
        if (!reader["g35"].get<bool>())
            continue;
        const std::string name = Escaped(reader["model"]) + " " + Escaped(reader["nr"]);
        const Json settings = reader.value("g35_settings", Json());
        if (settings.is_null()) {
            g35 += Row({name, std::string(words.G35Unread), "", "", ""});
            continue;
        }
        std::string attached;
        for (const Json& one : settings["attached"])
            if (!one.is_null())
                attached += (attached.empty() ? "" : "<br>") + Escaped(one["model"]) + " " + Escaped(one["nr"]) +
                            ", v" + Escaped(one["soft"]);
        g35 += Row({name, Escaped(settings["time_s"]) + " s", ModeHtml(settings["reader1"], words),
                    ModeHtml(settings["reader2"], words), attached.empty() ? std::string(words.None) : attached});
    }
    if (!g35.empty())
        html += "<section class=\"keep\"><h2>" + std::string(words.G35) + "</h2>\n<table>\n<thead>" +
                Row({words.Model, words.G35Time, words.G35Reader1, words.G35Reader2, words.G35Attached}, "th") +
                "</thead>\n<tbody>\n" + g35 + "</tbody></table></section>\n";
    return html;
}

std::string K17Section(const Json& k17, const Words& words)
{
    std::string html = "<section class=\"keep\"><h2>" + std::string(words.K17) + "</h2>\n";
    if (k17["state"] != "connected")
        return html + "<p>" + words.Absent + " (" + StateHtml(k17["state"], k17["message"], words) +
               ")</p></section>\n";
    html += "<table class=\"facts\">\n";
    html += Row({std::string(words.Number), Escaped(k17["nr"])});
    html += Row({std::string(words.Type), Escaped(k17["type"])});
    html += Row({std::string(words.Soft), Escaped(k17["soft"])});
    html += Row({std::string(words.Image), ImageHtml(k17["image"], words)});
    return html + "</table></section>\n";
}

// What a check saw, in the report's words.
std::string SeenHtml(const Json& check, const Words& words)
{
    const std::string name = check["check"].get<std::string>();
    const Json& value = check["value"];
    if (name == "reader-online")
        return value.get<bool>() ? words.Yes : words.No;
    if (name == "manager-firmware" || name == "reader-firmware")
        return "v" + Escaped(value);
    if (name == "supply-voltage")
        return Volts(value.get<uint32_t>());
    if (name == "supply-ripple")
        return Escaped(value) + " mV";
    if (name == "reader-bus-speed")
        return SpeedHtml(value, words);
    if (name == "manager-present" || name == "k17-present")
        return value == "connected" ? words.Yes
                                    : words.No + std::string(" (") + StateHtml(value, check["message"], words) + ")";
    return Escaped(value);
}

std::string ChecksSection(const Json& checks, const Words& words)
{
    std::string html = "<h2>" + std::string(words.Checks) + "</h2>\n<table class=\"checks\">\n<thead>" +
                       Row({words.Check, words.Reader, words.Seen, words.Result}, "th") + "</thead>\n<tbody>\n";
    for (const Json& check : checks) {
        const std::string name = check["check"].get<std::string>();
        const auto known = words.CheckNames.find(name);
        const Json& reader = check["reader"];
        html += Row({known != words.CheckNames.end() ? known->second : HtmlEscaped(name),
                     reader.is_null() ? std::string("–") : Escaped(reader["model"]) + " " + Escaped(reader["nr"]),
                     SeenHtml(check, words), ResultHtml(check["result"].get<std::string>(), words)});
    }
    return html + "</tbody></table>\n";
}

// One panel of the chart: a bar per reader from 0 to its value, the limits as dashed lines.
struct Panel {
    const char* Title;
    double Top;       // the value at the panel's top
    double Step;      // between grid lines
    double Scale;     // the unit shown: 1000 for volts from millivolts, 1 for millivolts
    std::vector<double> Limits;
};

constexpr int kChartWidth = 700;
constexpr int kPanelHeight = 170;
constexpr int kPlotLeft = 52;
constexpr int kPlotRight = 630;
constexpr int kPlotTop = 26;
constexpr int kPlotBottom = 140;

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

std::string PanelSvg(const Panel& panel, const Json& readers, int offset, bool voltage, const Words& words)
{
    const auto y = [&](double value) {
        return offset + kPlotBottom - (std::min(value, panel.Top) / panel.Top) * (kPlotBottom - kPlotTop);
    };
    std::string svg = "<text x=\"" + std::to_string(kPlotLeft) + "\" y=\"" + std::to_string(offset + 16) +
                      "\" class=\"title\">" + panel.Title + "</text>\n";
    for (double tick = 0; tick <= panel.Top + 1e-9; tick += panel.Step) {
        const std::string at = Number(y(tick));
        svg += "<line x1=\"" + std::to_string(kPlotLeft) + "\" x2=\"" + std::to_string(kPlotRight) + "\" y1=\"" + at +
               "\" y2=\"" + at + "\" class=\"grid\"/>";
        svg += "<text x=\"" + std::to_string(kPlotLeft - 4) + "\" y=\"" + Number(y(tick) + 3) +
               "\" class=\"axis\" text-anchor=\"end\">" + Number(tick / panel.Scale) + "</text>\n";
    }
    const size_t count = std::max<size_t>(readers.size(), 1);
    const double slot = double(kPlotRight - kPlotLeft) / double(count);
    const double bar = std::min(slot * 0.5, 40.0);
    for (size_t i = 0; i < readers.size(); ++i) {
        const Json& reader = readers[i];
        const Json& supply = reader["supply"];
        const bool online = reader["online"].get<bool>();
        const double centre = kPlotLeft + slot * (double(i) + 0.5);
        const double value = supply[voltage ? "voltage_mv" : "ripple_mv"].get<double>();
        const std::string cls = online ? "bar" : "bar offline";
        svg += "<rect x=\"" + Number(centre - bar / 2) + "\" y=\"" + Number(y(value)) + "\" width=\"" + Number(bar) +
               "\" height=\"" + Number(offset + kPlotBottom - y(value)) + "\" class=\"" + cls + "\"><title>" +
               Escaped(reader["model"]) + " " + Escaped(reader["nr"]) + ": " + Number(value / panel.Scale) +
               "</title></rect>";
        if (!voltage) {
            const double largest = supply["max_ripple_mv"].get<double>();
            svg += "<line x1=\"" + Number(centre - bar / 2 - 4) + "\" x2=\"" + Number(centre + bar / 2 + 4) +
                   "\" y1=\"" + Number(y(largest)) + "\" y2=\"" + Number(y(largest)) + "\" class=\"largest\"/>";
        }
        svg += "<text x=\"" + Number(centre) + "\" y=\"" + std::to_string(offset + kPlotBottom + 12) +
               "\" class=\"label\" text-anchor=\"middle\">" + Escaped(reader["model"]) + "</text>";
        svg += "<text x=\"" + Number(centre) + "\" y=\"" + std::to_string(offset + kPlotBottom + 23) +
               "\" class=\"label\" text-anchor=\"middle\">" + Escaped(reader["nr"]) +
               (online ? std::string() : " (" + std::string(words.ChartNotMeasured) + ")") + "</text>\n";
    }
    for (const double limit : panel.Limits) {
        const std::string at = Number(y(limit));
        svg += "<line x1=\"" + std::to_string(kPlotLeft) + "\" x2=\"" + std::to_string(kPlotRight) + "\" y1=\"" + at +
               "\" y2=\"" + at + "\" class=\"limit\"/>";
        svg += "<text x=\"" + std::to_string(kPlotRight + 4) + "\" y=\"" + Number(y(limit) + 3) +
               "\" class=\"limitlabel\">" + words.ChartLimit + " " + Number(limit / panel.Scale) +
               "</text>\n";
    }
    return svg;
}

// A top above `highest` on a whole number of steps.
double TopOver(double highest, double step) { return (static_cast<int>(highest / step) + 1) * step; }

}  // namespace

std::string HtmlEscaped(const std::string& text)
{
    std::string html;
    html.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        const size_t length = Utf8Length(text, at);
        if (length == 0) {
            html += "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        if (length > 1) {
            html.append(text, at, length);
            at += length;
            continue;
        }
        ++at;
        switch (c) {
        case '&': html += "&amp;"; break;
        case '<': html += "&lt;"; break;
        case '>': html += "&gt;"; break;
        case '"': html += "&quot;"; break;
        case '\'': html += "&#39;"; break;
        default:
            if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
                html += c;
            else if (c == '\t' || c == '\n' || c == '\r')
                html += ' ';
        }
    }
    return html;
}

std::string SupplyChartSvg(const Json& readers, const Json& limits, ReportLanguage language)
{
    const Words& words = WordsOf(language);
    double highestVoltage = limits["max_voltage_mv"].get<double>();
    double highestRipple = limits["max_ripple_mv"].get<double>();
    for (const Json& reader : readers) {
        highestVoltage = std::max(highestVoltage, reader["supply"]["voltage_mv"].get<double>());
        highestRipple = std::max(highestRipple, reader["supply"]["max_ripple_mv"].get<double>());
    }
    const double rippleStep = highestRipple > 400 ? 100 : 50;
    const Panel voltage{words.ChartVoltage, TopOver(highestVoltage, 2000), 2000, 1000,
                        {limits["min_voltage_mv"].get<double>(), limits["max_voltage_mv"].get<double>()}};
    const Panel ripple{words.ChartRipple, TopOver(highestRipple, rippleStep), rippleStep, 1,
                       {limits["max_ripple_mv"].get<double>()}};
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(kChartWidth) + " " +
                      std::to_string(2 * kPanelHeight) + "\" role=\"img\" aria-label=\"" + words.Chart + "\">\n";
    svg += "<style>.title{font:bold 12px sans-serif}.axis,.label{font:10px sans-serif;fill:#333}"
           ".limitlabel{font:10px sans-serif;fill:#b00020}.grid{stroke:#ddd;stroke-width:1}"
           ".bar{fill:#3b6ea8}.bar.offline{fill:#bbb}.largest{stroke:#e08a00;stroke-width:3}"
           ".limit{stroke:#b00020;stroke-width:1.5;stroke-dasharray:6 4}</style>\n";
    svg += PanelSvg(voltage, readers, 0, true, words);
    svg += PanelSvg(ripple, readers, kPanelHeight, false, words);
    return svg + "</svg>\n";
}

std::string ReportHtml(const Json& report, ReportLanguage language)
{
    const Words& words = WordsOf(language);
    std::string html = "<!DOCTYPE html>\n<html lang=\"" + std::string(language == ReportLanguage::English ? "en" : "pl") +
                       "\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                       "style-src 'unsafe-inline'\">\n<meta name=\"viewport\" content=\"width=device-width\">\n"
                       "<title>" +
                       std::string(words.Title) + " – " + Escaped(report["site"]) + "</title>\n" + Styles() +
                       "</head>\n<body>\n<main>\n<h1>" + words.Title + "</h1>\n";
    html += SiteSection(report, words);
    html += ManagerSection(report["manager"], words);
    html += ReadersSection(report["readers"], words);
    html += K17Section(report["k17"], words);
    html += ChecksSection(report["checks"], words);
    if (!report["readers"].empty())
        html += "<figure class=\"chart\"><h2>" + std::string(words.Chart) + "</h2>\n" +
                SupplyChartSvg(report["readers"], report["limits"], language) + "</figure>\n";
    html += "<div class=\"signature\"><div>" + std::string(words.Signature) + "</div></div>\n";
    return html + "</main>\n</body>\n</html>\n";
}
