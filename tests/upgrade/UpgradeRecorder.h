#pragma once

#include "clock/Clock.h"
#include "sim/VirtualClock.h"
#include "upgrade/EmbeddedFirmware.h"
#include "upgrade/FirmwareCatalogue.h"
#include "upgrade/FirmwareUpgrader.h"
#include "upgrade/UpgradeProgressView.h"

#include <cstdint>
#include <string>
#include <vector>

// What the upgrade procedures show and how they pause, in one log: "show <label> | <version>",
// "progress <n>", "repaint", "close", "sleep <ms>".
using UpgradeLog = std::vector<std::string>;

class RecordingView : public UpgradeProgressView {
public:
    RecordingView(UpgradeLog& log, std::vector<UpgradeOutcome>& failures) : Log(log), Failures(failures) {}
    void ShowUpgrade(const std::string& deviceLabel, const std::string& newVersion) override
    {
        Log.push_back("show " + deviceLabel + " | " + newVersion);
    }
    void SetProgress(int position) override { Log.push_back("progress " + std::to_string(position)); }
    void Repaint() override { Log.push_back("repaint"); }
    void CloseView() override { Log.push_back("close"); }
    void UpgradeFailed(const UpgradeOutcome& outcome) override { Failures.push_back(outcome); }

private:
    UpgradeLog& Log;
    std::vector<UpgradeOutcome>& Failures;
};

// Passes time on to another clock and logs every sleep, so that a test sees each pause
// between the progress steps. The simulated devices keep using the inner clock.
class RecordingClock : public Clock {
public:
    RecordingClock(Clock& inner, UpgradeLog& log) : Inner(inner), Log(log) {}
    uint64_t FileTimeUtc() override { return Inner.FileTimeUtc(); }
    int32_t CalendarSeconds() override { return Inner.CalendarSeconds(); }
    void Sleep(uint32_t ms) override
    {
        Log.push_back("sleep " + std::to_string(ms));
        Inner.Sleep(ms);
    }

private:
    Clock& Inner;
    UpgradeLog& Log;
};

// The log of a manager or K17 upgrade that reached its end: shown, the positions set during the blocks, then the restart in 26 steps of 2 with a
// 100 ms pause after each, and the dialog closed. A device asked who it is during the first
// step has the time of the question taken out of that step's pause.
inline UpgradeLog ManagerOrK17Log(const std::string& label, const std::string& version,
                                  const std::vector<int>& blockProgress, uint32_t firstPauseMs = 100)
{
    UpgradeLog log{"show " + label + " | " + version, "repaint"};
    for (int position : blockProgress)
        log.push_back("progress " + std::to_string(position));
    for (int position = 50; position <= 100; position += 2) {
        log.push_back("progress " + std::to_string(position));
        log.push_back("sleep " + std::to_string(position == 50 ? firstPauseMs : 100));
    }
    log.push_back("close");
    return log;
}

// The log without its pauses: what the view was shown.
inline UpgradeLog ViewEntries(const UpgradeLog& log)
{
    UpgradeLog shown;
    for (const std::string& entry : log)
        if (entry.rfind("sleep ", 0) != 0)
            shown.push_back(entry);
    return shown;
}

// The upgrade procedures over the stand-in images, with the recording view and clock and the
// failures the view was told of. A test's rig adds its device and link, on `clock`.
struct UpgraderRig {
    VirtualClock clock;
    FirmwareCatalogue catalogue{EmbeddedFirmwareImages()};
    std::vector<UpgradeOutcome> failures;
    UpgradeLog log;
    RecordingView view{log, failures};
    RecordingClock pace{clock, log};
    FirmwareUpgrader upgrader{view, catalogue, pace};
};

// A manager or K17 for which an upgrade does nothing: the stored image of its type (version 2)
// is not newer, or there is none for its whole type word.
struct NoUpgradeRow {
    const char* What;
    uint16_t Type;
    uint16_t Soft;
};

inline std::vector<NoUpgradeRow> NoUpgradeRows(uint16_t storedType)
{
    return {
        {"same version", storedType, 2},
        {"newer version on the device", storedType, 3},
        {"empty slot", 60, 1},
        {"same model in family 1", static_cast<uint16_t>(0x1000 | storedType), 1},
    };
}
