#pragma once

#include "support/Ratios.h"

#include <QApplication>
#include <benchmark/benchmark.h>

// The main of a Google Benchmark program with a window: its benchmarks in a QApplication on
// Qt's offscreen platform, unless QT_QPA_PLATFORM names another, then the ratios they left.
inline int RunWindowBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Ratios::Print();
    return 0;
}
