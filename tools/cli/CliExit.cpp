#include "CliExit.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr ExitCodeEntry kExits[] = {
    {CliExit::Success, "success", "success"},
    {CliExit::Failed, "failed",
     "the program could not run: the trace file or the report cannot be written, or the scene cannot be read or kept"},
    {CliExit::Usage, "usage", "the command line is not understood"},
    {CliExit::Absent, "absent", "the device, or the reader named, is not there"},
    {CliExit::Busy, "busy", "the device is there but held by another program"},
    {CliExit::LinkFailure, "link-failure", "the device stopped answering or answered wrongly"},
    {CliExit::Refused, "refused", "the device refused, or the tool's rules did before anything was sent"},
    {CliExit::TwoAttached, "two-attached", "two managers or two VE-K17 readers are attached"},
    {CliExit::AccessRefused, "access-refused", "the system refuses this program access to the device (udev rules)"},
    {CliExit::CheckFailed, "check-failed", "the site failed at least one of its checks (check)"},
};

}  // namespace

std::span<const ExitCodeEntry> ExitCodes() { return kExits; }

const char* ExitKind(CliExit exit)
{
    const auto found =
        std::find_if(std::begin(kExits), std::end(kExits), [exit](const auto& entry) { return entry.Exit == exit; });
    return found != std::end(kExits) ? found->Kind : "failed";
}
