// Speed of the items grid: binding and showing a large proposal, a posted price
// reaching the footer, and a walk that moves the table through every row.
#include "dataset.h"
#include "large_items.h"
#include "proposal_fields.h"
#include "proposal_grid.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The large example's rows, in the working table's order; built once per size.
DataSet *proposal(int rows)
{
    static std::map<int, std::unique_ptr<DataSet>> tables;
    auto &table = tables[rows];
    if (table)
        return table.get();
    table = std::make_unique<DataSet>();
    DefineProposalFields(table.get());
    table->createDataSet();
    table->setIndexFieldNames(u"codigo_lote;item"_s);
    std::vector<Field *> fields;
    for (const std::string &name : LargeItems::columnNames())
        fields.push_back(table->fieldByName(QString::fromStdString(name)));
    table->disableControls();
    for (int i = 0; i < rows; ++i) {
        const std::vector<std::string> values = LargeItems::row(i, true);
        table->append();
        for (size_t c = 0; c < values.size(); ++c) {
            if (!values[c].empty())
                fields[c]->setAsString(QString::fromStdString(values[c]));
        }
        table->post();
    }
    table->first();
    table->enableControls();
    return table.get();
}

// The grid as the main window holds it: shown, bound to a data source.
struct Window
{
    DataSource source;
    ProposalGrid grid;

    Window()
    {
        grid.setDataSource(&source);
        grid.resize(1030, 400);
        grid.show();
        QCoreApplication::processEvents();
    }
    // Lays out and paints what is pending.
    void settle()
    {
        QCoreApplication::processEvents();
        grid.repaint();
    }
};

// Binding a table (the model reset), grouping it when asked, and the first paint.
void BM_OpenTable(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const bool grouped = state.range(1) != 0;
    DataSet *table = proposal(rows);
    Window w;
    for (auto _ : state) {
        w.source.setDataSet(table);
        w.grid.setGroupedByLot(grouped);
        w.settle();

        state.PauseTiming();
        w.source.setDataSet(nullptr);
        w.grid.setGroupedByLot(false);
        w.settle();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["grouped"] = grouped;
}
BENCHMARK(BM_OpenTable)
    ->ArgsProduct({{5000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One price posted in a large table until the footer shows the new sum.
void BM_PostPrice(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const bool grouped = state.range(1) != 0;
    DataSet *table = proposal(rows);
    Window w;
    w.source.setDataSet(table);
    w.grid.setGroupedByLot(grouped);
    w.settle();
    Field *price = table->fieldByName(u"vlr_unitario"_s);
    Field *total = table->fieldByName(u"valor_total"_s);
    Field *quantity = table->fieldByName(u"quantidade"_s);
    const int position = rows / 2;
    table->moveTo(position);
    w.settle();
    for (auto _ : state) {
        // The table outlives the run: every price differs from the one before.
        const double value = price->asFloat() + 0.25;
        const QString before = w.grid.footerText(ProposalGrid::Column::Total);
        table->edit();
        price->setAsFloat(value);
        total->setAsFloat(value * quantity->asFloat());
        table->post();
        const QString after = w.grid.footerText(ProposalGrid::Column::Total);
        w.settle();
        if (after == before) {
            state.SkipWithError("the footer did not change");
            break;
        }
    }
    state.counters["rows"] = rows;
    state.counters["grouped"] = grouped;
}
BENCHMARK(BM_PostPrice)
    ->ArgsProduct({{10000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A walk over every row of the table (as the identical-item walk does), the grid
// shown and following, then back to the first row.
void BM_WalkRows(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const bool grouped = state.range(1) != 0;
    DataSet *table = proposal(rows);
    Window w;
    w.source.setDataSet(table);
    w.grid.setGroupedByLot(grouped);
    w.settle();
    for (auto _ : state) {
        table->first();
        for (int i = 1; i < rows; ++i)
            table->next();
        table->first();
        w.settle();
    }
    state.counters["rows"] = rows;
    state.counters["grouped"] = grouped;
}
BENCHMARK(BM_WalkRows)
    ->ArgsProduct({{10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A change made with the controls disabled: one whole-table notice at the end,
// which keeps the rows and refreshes every cell and sum.
void BM_WholeTableNotice(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const bool grouped = state.range(1) != 0;
    DataSet *table = proposal(rows);
    Window w;
    w.source.setDataSet(table);
    w.grid.setGroupedByLot(grouped);
    w.settle();
    Field *price = table->fieldByName(u"vlr_unitario"_s);
    table->moveTo(rows / 3);
    for (auto _ : state) {
        table->disableControls();
        table->edit();
        price->setAsFloat(price->asFloat() + 0.25);
        table->post();
        table->enableControls();
        w.settle();
    }
    state.counters["rows"] = rows;
    state.counters["grouped"] = grouped;
}
BENCHMARK(BM_WholeTableNotice)
    ->ArgsProduct({{10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
