#include "SceneBinding.h"

#include "CliExit.h"
#include "CliInstallation.h"
#include "SafeFile.h"

#include <optional>

namespace {

BenchInstallation& SimulatedBench(CliInstallation& installation)
{
    auto* simulated = dynamic_cast<SimulatedInstallation*>(&installation);
    if (simulated == nullptr)
        throw CliFailure{CliExit::Usage, "--scene needs --simulated"};
    return simulated->Bench();
}

SimulatedScene ReadScene(const std::string& path)
{
    const std::optional<std::string> text = ReadSmallFile(path, SceneBinding::kMaxSceneBytes);
    if (!text)
        throw CliFailure{CliExit::Failed, "cannot read the scene " + path + " (a file of at most " +
                                              std::to_string(SceneBinding::kMaxSceneBytes / 1024) + " KiB)"};
    try {
        return ParseScene(*text);
    } catch (const SceneError& fault) {
        throw CliFailure{CliExit::Failed, "the scene " + path + " cannot be used: " + fault.what()};
    }
}

}  // namespace

SceneBinding::SceneBinding(CliInstallation& installation, std::string path)
    : Bench(SimulatedBench(installation)), Path(std::move(path)), Applied(ReadScene(Path))
{
    ApplyScene(Applied, Bench);
}

void SceneBinding::Keep()
{
    const std::string text = SceneText(CurrentScene(Applied, Bench));
    if (const std::optional<std::string> failure = WriteNewFile(Path, text, true))
        throw CliFailure{CliExit::Failed, "cannot keep the scene: " + *failure};
}
