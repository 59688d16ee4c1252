// Opening the 5,000-item example through the Open button, the file dialog
// answering with its path, until the grid holds its rows. Prints the process's
// peak memory before the first opening and after the runs.

#include "cp_quimbro.h"
#include "dataset.h"
#include "dialog_service.h"
#include "proposal_grid.h"
#include "sistema.h"
#include "window_bench_main.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>


#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

double peakMemoryMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // KiB on Linux
}

void BM_OpenLargeProposal(benchmark::State &state)
{
    const QString path = QDir(QStringLiteral(DV_EXAMPLES_DIR)).filePath(u"grande.qmb"_s);
    QTemporaryDir settings;
    auto dialogs = std::make_unique<ScriptedDialogService>();
    ScriptedDialogService *script = dialogs.get();
    Tfm_cp_quimbro::Options options;
    options.arguments = QStringList();
    options.settingsFolder = settings.path();
    options.dialogs = std::move(dialogs);
    Tfm_cp_quimbro window(std::move(options));
    window.resize(1366, 740);
    window.show();
    QCoreApplication::processEvents();

    int rows = 0;
    for (auto _ : state) {
        script->textAnswers << path;
        window.btnAbrirArquivoClick();
        // Let the grid catch up and paint before the clock stops.
        QCoreApplication::processEvents();
        rows = window.grid()->model()->itemCount();
    }
    if (rows != 5000 || !script->messageTexts().isEmpty())
        state.SkipWithError("the large example did not open with its 5,000 rows");
    state.counters["rows"] = rows;
    state.counters["peak_MiB"] = peakMemoryMiB();
}
BENCHMARK(BM_OpenLargeProposal)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return runWindowBenchmarks(
        argc, argv,
        [] { std::printf("Memória de pico antes da abertura: %.1f MiB\n", peakMemoryMiB()); },
        [] { std::printf("Memória de pico (ru_maxrss): %.1f MiB\n", peakMemoryMiB()); });
}
