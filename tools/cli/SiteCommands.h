#pragma once

#include "CliCommandLine.h"
#include "SiteChecks.h"

// What check and report share: the limits the command line gave.
inline SupplyLimits LimitsOf(const CliRequest& request)
{
    return {request.MinVoltageMv, request.MaxVoltageMv, request.MaxRippleMv};
}
