// check: the site's commissioning checks. It only reads the devices; its exit tells a script
// whether the site passed: 0 with passes and warnings alone, check-failed with a failure.
#include "Commands.h"

#include "CliInstallation.h"
#include "DeviceSession.h"
#include "SiteChecks.h"
#include "SiteCommands.h"
#include "SiteSurvey.h"

CommandResult RunCheck(CommandContext& context)
{
    const SupplyLimits limits = LimitsOf(context.Request);
    DeviceSession session(context.Installation, context.Trace);
    const Json survey = SurveySite(session, context.Installation.Firmware(), false);
    const Json checks = SiteChecks(survey, limits, context.Request.WantK17);
    const std::string result = SiteResult(checks);
    const Json counts = CheckCounts(checks);

    CommandResult outcome;
    outcome.Document = {{"command", "check"}, {"result", result},          {"counts", counts},
                        {"limits", LimitsJson(limits)}, {"checks", checks},
                        {"manager", survey["manager"]}, {"readers", survey["readers"]}, {"k17", survey["k17"]}};
    outcome.Text = ChecksTable(checks) + "site: " + result + " (" + std::to_string(counts["pass"].get<int>()) +
                   " passed, " + std::to_string(counts["warning"].get<int>()) + " warnings, " +
                   std::to_string(counts["fail"].get<int>()) + " failed)\n";
    if (result == "fail")
        outcome.Failure = CliFailure{CliExit::CheckFailed, "the site failed " + std::to_string(counts["fail"].get<int>()) +
                                                               " of its " + std::to_string(checks.size()) + " checks"};
    return outcome;
}
