#pragma once

#include "DeviceFacts.h"

#include <cstdint>
#include <string>

// The limits the supply checks apply, in millivolts.
struct SupplyLimits {
    uint32_t MinVoltageMv;
    uint32_t MaxVoltageMv;
    uint32_t MaxRippleMv;
};

// The commissioning checks of a site, judged from its survey (SiteSurvey.h) alone. Each check
// is {"check", "result" ("pass", "warning", "fail"), "reader" ({"nr", "type", "model"}, null
// for the manager and the VE-K17), "value" (what was seen), "message"}, in this order:
//
//   manager-present    the manager answers
//   manager-firmware   its version against the image carried (none: no check)
//   reader-online      every listed reader is online
//   reader-address     an address from 1 to 254 (0: none yet; 255: none, in the broadcast's place)
//   address-unique     no other listed reader holds the address (for readers that have one)
//   reader-bus-speed   the reader's bus speed is the manager's
//   reader-firmware    its version against the image carried (none: no check)
//   supply-voltage     from MinVoltageMv to MaxVoltageMv (online readers; the list keeps an
//                      offline reader's last values)
//   supply-ripple      the ripple at most MaxRippleMv; a warning when only the largest ripple
//                      seen went above it
//   k17-present        the VE-K17 answers, only when `wantK17`
//
// An image newer than the version a device runs is a failure: the site is to be handed over
// with current firmware.
Json SiteChecks(const Json& survey, const SupplyLimits& limits, bool wantK17);
// The worst result of the checks: "fail", "warning" or "pass".
std::string SiteResult(const Json& checks);
// {"pass": n, "warning": n, "fail": n}
Json CheckCounts(const Json& checks);
// {"min_voltage_mv", "max_voltage_mv", "max_ripple_mv"}
Json LimitsJson(const SupplyLimits& limits);
// The checks as a table, header first.
std::string ChecksTable(const Json& checks);
