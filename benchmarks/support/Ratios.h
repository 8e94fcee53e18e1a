#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

// The ratios a benchmark program prints after its runs, one line each: a benchmark's last run
// leaves its figure and the floor or peer it is held against, both in the same unit.
class Ratios {
public:
    static void Set(const std::string& name, double value, double reference, const std::string& against)
    {
        Lines()[name] = Line{value, reference, against};
    }

    static void Print()
    {
        if (Lines().empty())
            return;
        int width = 0;
        for (const auto& entry : Lines())
            width = std::max(width, static_cast<int>(entry.first.size()));
        std::printf("\n%-*s %12s %12s %9s  %s\n", width, "ratio", "value", "reference", "ratio", "held against");
        for (const auto& [name, line] : Lines())
            std::printf("%-*s %12.4g %12.4g %9.4f  %s\n", width, name.c_str(), line.Value, line.Reference,
                        line.Reference != 0 ? line.Value / line.Reference : 0.0, line.Against.c_str());
    }

private:
    struct Line {
        double Value;
        double Reference;
        std::string Against;
    };
    static std::map<std::string, Line>& Lines()
    {
        static std::map<std::string, Line> lines;
        return lines;
    }
};
