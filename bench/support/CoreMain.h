#pragma once

// The main of a benchmark without windows: the Qt core, the runs, the figures
// and the exit status of the checks.
#include "BenchFigures.h"
#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace bench {

inline int runCore(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return finishRun();
}

} // namespace bench
