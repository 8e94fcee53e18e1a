// report: the commissioning report of a site, as a self-contained HTML page (--html FILE) and
// as data (--json). It only reads the devices, as check does, and adds what the document
// needs besides: the site, the technician, the date, the PC, the G35 modules' settings. Its
// exit says whether the report was made; the checks' verdict is in the report.
#include "Commands.h"

#include "CliInstallation.h"
#include "DeviceSession.h"
#include "ReportHtml.h"
#include "SafeFile.h"
#include "SiteChecks.h"
#include "SiteCommands.h"
#include "SiteSurvey.h"
#include "clock/Clock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// The longest host name the systems give.
constexpr size_t kHostNameBytes = 256;

// The name of the PC the report is made on.
std::string PcName()
{
#ifdef _WIN32
    const char* name = std::getenv("COMPUTERNAME");
    return name != nullptr ? name : "";
#else
    char name[kHostNameBytes + 1] = {};
    if (gethostname(name, kHostNameBytes) != 0)
        return "";
    return name;
#endif
}

// "2026-12-30 21:40 UTC": the installation's clock, so that a simulated run is repeatable.
std::string DateText(uint64_t unixMs)
{
    using namespace std::chrono;
    const sys_time<milliseconds> at{milliseconds(unixMs)};
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss<minutes> time{floor<minutes>(at - day)};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d UTC", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()));
    return text;
}

}  // namespace

CommandResult RunReport(CommandContext& context)
{
    const CliRequest& request = context.Request;
    const SupplyLimits limits = LimitsOf(request);
    DeviceSession session(context.Installation, context.Trace);
    const Json survey = SurveySite(session, context.Installation.Firmware(), true);
    const Json checks = SiteChecks(survey, limits, request.WantK17);
    const std::string result = SiteResult(checks);

    CommandResult outcome;
    Json& report = outcome.Document;
    report = {{"command", "report"},
              {"site", request.Site},
              {"technician", request.Technician},
              {"date", DateText(UnixMsOfFileTime(context.Installation.Time().FileTimeUtc()))},
              {"pc", PcName()},
              {"language", request.Language == ReportLanguage::English ? "en" : "pl"},
              {"result", result},
              {"counts", CheckCounts(checks)},
              {"limits", LimitsJson(limits)},
              {"manager", survey["manager"]},
              {"readers", survey["readers"]},
              {"k17", survey["k17"]},
              {"checks", checks},
              {"html", request.HtmlPath ? Json(*request.HtmlPath) : Json(nullptr)}};
    if (request.HtmlPath) {
        if (const std::optional<std::string> failure =
                WriteNewFile(*request.HtmlPath, ReportHtml(report, request.Language), request.Overwrite))
            throw CliFailure{CliExit::Failed, "cannot write the report: " + *failure};
        outcome.Text = "report written to " + *request.HtmlPath + "; ";
    }
    outcome.Text += "site: " + result + "\n" + ChecksTable(checks);
    return outcome;
}
