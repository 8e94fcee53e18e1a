#include "CliExit.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

constexpr std::pair<CliExit, const char*> kKinds[] = {
    {CliExit::Success, "success"},      {CliExit::Failed, "failed"},   {CliExit::Usage, "usage"},
    {CliExit::Absent, "absent"},        {CliExit::Busy, "busy"},       {CliExit::LinkFailure, "link-failure"},
    {CliExit::Refused, "refused"},      {CliExit::TwoAttached, "two-attached"},
    {CliExit::AccessRefused, "access-refused"},
};

}  // namespace

const char* ExitKind(CliExit exit)
{
    const auto found =
        std::find_if(std::begin(kKinds), std::end(kKinds), [exit](const auto& kind) { return kind.first == exit; });
    return found != std::end(kKinds) ? found->second : "failed";
}
