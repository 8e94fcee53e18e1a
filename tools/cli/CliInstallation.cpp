#include "CliInstallation.h"

#include "CliRun.h"
#include "sim/installation/StartingScenario.h"
#include "platform/PlatformBackends.h"
#include "upgrade/EmbeddedFirmware.h"

RealInstallation::RealInstallation()
    : BulkBackEnd(CreateBulkPlatform([this](const std::string&) { ManagerRefused = true; }, kProgramName)),
      HidBackEnd(CreateHidPlatform([this](const std::string&) { K17Refused = true; }, kProgramName))
{
}

SimulatedInstallation::SimulatedInstallation(Clock& clock)
    : SimulatedTime(clock), Devices(clock), StandIns(StandInFirmwareImages())
{
    BuildStartingScenario(Devices);
}
