#include "CliExit.h"

const char* ExitKind(CliExit exit)
{
    switch (exit) {
    case CliExit::Success:
        return "success";
    case CliExit::Failed:
        return "failed";
    case CliExit::Usage:
        return "usage";
    case CliExit::Absent:
        return "absent";
    case CliExit::Busy:
        return "busy";
    case CliExit::LinkFailure:
        return "link-failure";
    case CliExit::Refused:
        return "refused";
    case CliExit::TwoAttached:
        return "two-attached";
    case CliExit::AccessRefused:
        return "access-refused";
    }
    return "failed";
}
