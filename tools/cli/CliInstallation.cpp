#include "CliInstallation.h"

#include "CliRun.h"
#include "sim/installation/StartingScenario.h"
#include "platform/PlatformBackends.h"
#include "upgrade/EmbeddedFirmware.h"

const SessionRules& CliInstallation::Rules() const
{
    static const SessionRules kProductRules;
    return kProductRules;
}

RealInstallation::RealInstallation()
    : BulkBackEnd(CreateBulkPlatform([this](const std::string&) { ManagerRefused = true; }, kProgramName)),
      HidBackEnd(CreateHidPlatform([this](const std::string&) { K17Refused = true; }, kProgramName))
{
}

SimulatedInstallation::SimulatedInstallation(Clock& clock, const SessionRules& rules)
    : SimulatedRules(rules), SimulatedTime(clock), Devices(clock), StandIns(StandInFirmwareImages())
{
    BuildStartingScenario(Devices);
}
