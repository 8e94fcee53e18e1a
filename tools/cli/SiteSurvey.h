#pragma once

#include "DeviceFacts.h"

class DeviceSession;
class FirmwareCatalogue;

// Everything the commissioning checks and the report judge, read from the devices once and
// only read: nothing is written to a device.
//
// {"manager": the manager record with "state" "connected", or {"name", "state" ("absent"),
//  "message"}; "readers": the reader records in list order, each G35 module with "g35_settings"
//  {"time_s", "reader1", "reader2", "attached"} when asked for and the module gave them (null
//  when it did not); "k17": the K17 record with "state" "connected", or {"name", "state",
//  "message"}}.
//
// A manager that is there but cannot be used (busy, refused by the system, two attached, its
// link failing) ends the survey with its CliFailure: the site cannot be judged. An absent one
// is a finding. The VE-K17 is always a finding.
Json SurveySite(DeviceSession& session, const FirmwareCatalogue& firmware, bool withG35Settings);
