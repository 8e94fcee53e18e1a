#pragma once

#include "platform/Clock.h"
#include "upgrade/UpgradeProgressView.h"

#include <cstdint>
#include <string>
#include <vector>

// What the upgrade procedures show and how they pause, in one log: "show <label> | <version>",
// "shift <pixels>", "progress <n>", "repaint", "close", "sleep <ms>".
using UpgradeLog = std::vector<std::string>;

class RecordingView : public UpgradeProgressView {
public:
    explicit RecordingView(UpgradeLog& log) : Log(log) {}
    void ShowUpgrade(const std::string& deviceLabel, const std::string& newVersion) override
    {
        Log.push_back("show " + deviceLabel + " | " + newVersion);
    }
    void ShiftUp(int pixels) override { Log.push_back("shift " + std::to_string(pixels)); }
    void SetProgress(int position) override { Log.push_back("progress " + std::to_string(position)); }
    void Repaint() override { Log.push_back("repaint"); }
    void CloseView() override { Log.push_back("close"); }

private:
    UpgradeLog& Log;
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

// The log of a manager or K17 upgrade that reached its end: shown (shifted on the first
// showing), the positions set during the blocks, then the restart in 26 steps of 2 with a
// 100 ms pause after each, and the dialog closed.
inline UpgradeLog ManagerOrK17Log(const std::string& label, const std::string& version,
                                  const std::vector<int>& blockProgress, bool firstShowing)
{
    UpgradeLog log{"show " + label + " | " + version};
    if (firstShowing)
        log.push_back("shift 110");
    log.push_back("repaint");
    for (int position : blockProgress)
        log.push_back("progress " + std::to_string(position));
    for (int position = 50; position <= 100; position += 2) {
        log.push_back("progress " + std::to_string(position));
        log.push_back("sleep 100");
    }
    log.push_back("close");
    return log;
}
