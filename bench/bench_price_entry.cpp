// Storing a typed price in the main window: from the post (the user leaving the
// row) through the row total and the identical-item walk over every row to the
// footer showing the new sum. On the 5,000-item example and on generated
// proposals with ten identical items; "per_visited_row" is the time divided by the
// rows the walk visits.

#include "cp_quimbro.h"
#include "dataset.h"
#include "dialog_service.h"
#include "large_items.h"
#include "price_entry.h"
#include "proposal_fields.h"
#include "proposal_grid.h"
#include "sistema.h"
#include "window_bench_main.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>


#include <benchmark/benchmark.h>

#include <cmath>
#include <map>

using namespace Qt::StringLiterals;

namespace {

constexpr int kIdentical = 10;

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// A proposal of the large example's rows in which ten rows of one lot, spread
// over the table, are the same article.
QString identicalProposal(int rows)
{
    static std::map<int, QString> files;
    QString &path = files[rows];
    if (!path.isEmpty())
        return path;
    DataSet table;
    table.setTableName(kProposalTableName);
    DefineProposalFields(&table);
    table.createDataSet();
    std::vector<Field *> fields;
    for (const std::string &name : LargeItems::columnNames())
        fields.push_back(table.fieldByName(QString::fromStdString(name)));
    const int spacing = rows / kIdentical;
    for (int i = 0; i < rows; ++i) {
        const std::vector<std::string> values = LargeItems::row(i, false);
        table.append();
        for (size_t c = 0; c < values.size(); ++c) {
            if (!values[c].empty())
                fields[c]->setAsString(QString::fromStdString(values[c]));
        }
        table.fieldByName(u"licitacao_percentual"_s)->setAsString(u"N"_s);
        if (i % spacing == 0) {
            table.fieldByName(u"codigo_lote"_s)->clear();
            table.fieldByName(u"nome_lote"_s)->clear();
            table.fieldByName(u"nome_prod_serv"_s)->setAsString(u"Copo descartável 200 ml"_s);
            table.fieldByName(u"descricao_prod_serv"_s)
                ->setAsString(u"Copo plástico descartável, 200 ml, pacote com 100 unidades."_s);
        }
        table.post();
    }
    path = scratch().filePath(u"identicos_%1.qmb"_s.arg(rows));
    table.saveToFile(path);
    return path;
}

struct Window
{
    QTemporaryDir settings;
    ScriptedDialogService *dialogs = nullptr;
    std::unique_ptr<Tfm_cp_quimbro> window;

    explicit Window(const QString &file)
    {
        auto script = std::make_unique<ScriptedDialogService>();
        dialogs = script.get();
        Tfm_cp_quimbro::Options options;
        options.arguments = QStringList();
        options.settingsFolder = settings.path();
        options.dialogs = std::move(script);
        window = std::make_unique<Tfm_cp_quimbro>(std::move(options));
        window->resize(1366, 740);
        window->show();
        QCoreApplication::processEvents();
        dialogs->textAnswers << file;
        window->btnAbrirArquivoClick();
        QCoreApplication::processEvents();
    }
    DataSet *table() const { return window->cdsPesquisa(); }
    ProposalGrid *grid() const { return window->grid(); }
};

// The position of the first row named so, or the middle row.
int positionOfItem(DataSet *table, const QString &name)
{
    const int field = table->fieldByName(u"nome_prod_serv"_s)->index();
    for (int p = 0; !name.isEmpty() && p < table->recordCount(); ++p) {
        if (table->valueAt(p, field).toString() == name)
            return p;
    }
    return table->recordCount() / 2;
}

void storePrice(benchmark::State &state, const QString &file, const QString &name)
{
    Window w(file);
    DataSet *table = w.table();
    ProposalGrid *grid = w.grid();
    const int rows = table->recordCount();
    const int position = positionOfItem(table, name);
    const QModelIndex cell = grid->model()->indexForPosition(position, int(GridColumnId::Unitario));
    double price = 1;
    for (auto _ : state) {
        state.PauseTiming();
        // Typed into the price cell: the row is in edit state with the new price.
        price = price == 1 ? 2 : 1;
        grid->model()->setData(cell, price);
        QCoreApplication::processEvents();
        w.dialogs->records.clear();
        state.ResumeTiming();

        table->post();
        // The footer and the grid painted with the new sums.
        QCoreApplication::processEvents();
    }
    const auto value = [&](int row, const char *column) {
        return table->valueAt(row, table->fieldByName(QLatin1String(column))->index());
    };
    const double expected = rowTotal(value(position, "licitacao_percentual").toString(),
                                     value(position, "quantidade").toDouble(), price);
    if (std::abs(value(position, "valor_total").toDouble() - expected) > 1e-9 ||
        table->state() != DataSetState::Browse)
        state.SkipWithError("the price was not stored with its total");
    // The walk reached the identical items.
    int copies = 0;
    for (int p = 0; p < rows; ++p) {
        copies += p != position &&
                  value(p, "nome_prod_serv") == value(position, "nome_prod_serv") &&
                  value(p, "descricao_prod_serv") == value(position, "descricao_prod_serv") &&
                  value(p, "vlr_unitario").toDouble() == price;
    }
    state.counters["identical_copied"] = copies;
    state.counters["rows"] = rows;
    state.counters["per_visited_row"] = benchmark::Counter(
        rows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_StorePriceExample(benchmark::State &state)
{
    const QString file = QDir(QStringLiteral(DV_EXAMPLES_DIR)).filePath(u"grande.qmb"_s);
    storePrice(state, file, QString());
}
BENCHMARK(BM_StorePriceExample)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

void BM_StorePriceTenIdentical(benchmark::State &state)
{
    const int rows = int(state.range(0));
    storePrice(state, identicalProposal(rows), u"Copo descartável 200 ml"_s);
}
BENCHMARK(BM_StorePriceTenIdentical)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return runWindowBenchmarks(argc, argv);
}
