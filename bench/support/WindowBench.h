#pragma once

// What the window benchmarks share: timing with the window's events
// delivered, a shown window, the counters of ours beside the other side,
// and a main with a QApplication.
#include "BenchFigures.h"
#include "RecordController.h"
#include <QApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <memory>

namespace windowbench {

using Clock = std::chrono::steady_clock;
inline double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Runs `work` and returns its seconds; window events are delivered inside, so
// painting the grid counts too.
template <class F> double timed(F &&work)
{
    const auto start = Clock::now();
    work();
    QCoreApplication::processEvents();
    return seconds(start);
}

template <class W> std::unique_ptr<W> shownWindow()
{
    auto window = std::make_unique<W>();
    window->show();
    QCoreApplication::processEvents();
    return window;
}

// ours_ms, <other>_ms and their ratio per iteration, and the ratio's line for scripts.
inline void finish(benchmark::State &state, const char *name, int rows, double ours, double other,
                   const char *otherName = "raw_ms")
{
    state.counters["ours_ms"] = ours * 1000.0 / state.iterations();
    state.counters[otherName] = other * 1000.0 / state.iterations();
    state.counters["ratio"] = other > 0 ? ours / other : 0;
    bench::figure("RATIO", name, rows, other > 0 ? ours / other : 0);
}

// `beforeExit` lets go of what must end while the application still stands.
inline int run(int argc, char **argv, const std::function<void()> &beforeExit = {})
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RecordController::setReleaseQuietly(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeExit)
        beforeExit();
    return bench::finishRun();
}

} // namespace windowbench
