/*
 * Times loading and saving the table file at 100, 1,000 and 10,000 rows, and a filtered pass from
 * first to eof that sums the total column. makeProposal builds a table from the large example's
 * rows. proposalFile saves one file per size into a shared temporary folder and reuses it for
 * every load run, while each save run builds its own table and writes over one file per size. Load
 * and save report bytes processed from the file's size.
 */
#include "dataset.h"
#include "large_items.h"
#include "proposal_fields.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A proposal like the large example, with every even row priced.
std::unique_ptr<DataSet> makeProposal(int rows)
{
    auto table = std::make_unique<DataSet>();
    DefineProposalFields(table.get());
    table->setTableName(kProposalTableName);
    table->createDataSet();
    std::vector<Field *> fields;
    for (const std::string &name : LargeItems::columnNames())
        fields.push_back(table->fieldByName(QString::fromStdString(name)));
    for (int i = 0; i < rows; ++i) {
        const std::vector<std::string> values = LargeItems::row(i, true);
        table->append();
        for (size_t c = 0; c < values.size(); ++c) {
            if (!values[c].empty())
                fields[c]->setAsString(QString::fromStdString(values[c]));
        }
        table->post();
    }
    // Leaves the cursor on the first row, where a walk or a save starts.
    table->first();
    return table;
}

QTemporaryDir &workDir()
{
    // A function-local static lives until the program exits, so the files stay in place for every
    // benchmark.
    static QTemporaryDir dir;
    return dir;
}

// One file per size, written once and shared by the load runs.
QString proposalFile(int rows)
{
    static std::map<int, QString> files;
    auto it = files.find(rows);
    if (it != files.end())
        return it->second;
    const QString path = workDir().filePath(u"proposta_%1.qmb"_s.arg(rows));
    makeProposal(rows)->saveToFile(path);
    return files[rows] = path;
}

void BM_LoadFromFile(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const QString path = proposalFile(rows);
    for (auto _ : state) {
        DataSet table;
        table.loadFromFile(path);
        benchmark::DoNotOptimize(table.recordCount());
    }
    // Bytes = iterations × file size, so the report shows a throughput in bytes per second.
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
    state.counters["rows"] = rows;
}
BENCHMARK(BM_LoadFromFile)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SaveToFile(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const auto table = makeProposal(rows);
    const QString path = workDir().filePath(u"gravada_%1.qmb"_s.arg(rows));
    for (auto _ : state)
        table->saveToFile(path);
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
    state.counters["rows"] = rows;
}
BENCHMARK(BM_SaveToFile)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The pass that totals the priced items: half of the rows pass the filter.
void BM_FilteredPass(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const auto table = makeProposal(rows);
    table->setFilter(u"vlr_unitario > 0"_s);
    table->setFiltered(true);
    Field *total = table->fieldByName(u"valor_total"_s);
    int visited = 0;
    for (auto _ : state) {
        double sum = 0;
        visited = 0;
        // With the filter on, first, next and eof move only over rows that pass it.
        for (table->first(); !table->eof(); table->next()) {
            sum += total->asFloat();
            ++visited;
        }
        benchmark::DoNotOptimize(sum);
    }
    // Exactly half is expected, for example 5,000 visited rows out of 10,000.
    if (visited != rows / 2)
        state.SkipWithError("the filter did not keep the priced half");
    state.counters["rows"] = visited;
}
BENCHMARK(BM_FilteredPass)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

// No QApplication is created here; these runs use DataSet alone.
BENCHMARK_MAIN();
