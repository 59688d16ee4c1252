/*
 * Builds a QApplication, offscreen unless QT_QPA_PLATFORM is already set, and sets the program
 * identity. It then runs the selected benchmarks between two optional hooks, which are skipped
 * when empty.
 */
#pragma once

// The main() of the benchmarks that drive the real window, offscreen.

#include "sistema.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <functional>

inline int runWindowBenchmarks(int argc, char **argv, const std::function<void()> &before = {},
                               const std::function<void()> &after = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetProgramIdentity();
    if (before)
        before();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (after)
        after();
    return 0;
}
