// Supplier data in the main window: one exit from a supplier control on the
// 5,000-item example (the value written into the first row and the proposal file
// rewritten atomically), and a save whose supplier walk rewrites every row of a
// 10,000-row proposal.

#include "cp_quimbro.h"
#include "dataset.h"
#include "dialog_service.h"
#include "dvedtcts.h"
#include "large_items.h"
#include "proposal_fields.h"
#include "sistema.h"
#include "window_bench_main.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>


#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// A main window that has opened a copy of a proposal file kept in its own temporary folder, so the
// runs rewrite the copy and never the source. The same folder is the settings folder.
struct OpenWindow
{
    // Declared before window, so it is built first and destroyed after the window, which may still
    // touch files in it while closing.
    QTemporaryDir folder;
    // A raw pointer kept before the dialog service's unique_ptr is moved into the window's
    // options; it is used only while window exists.
    ScriptedDialogService *script = nullptr;
    std::unique_ptr<Tfm_cp_quimbro> window;
    QString path;

    explicit OpenWindow(const QString &source)
    {
        path = folder.filePath(QFileInfo(source).fileName());
        // The temporary folder is new and empty, so the copy never meets an existing file, which
        // QFile::copy would refuse to overwrite.
        QFile::copy(source, path);
        auto dialogs = std::make_unique<ScriptedDialogService>();
        script = dialogs.get();
        Tfm_cp_quimbro::Options options;
        options.arguments = QStringList();
        options.settingsFolder = folder.path();
        options.dialogs = std::move(dialogs);
        window = std::make_unique<Tfm_cp_quimbro>(std::move(options));
        window->resize(1366, 740);
        window->show();
        // Qt delivers focus events only to widgets of the active window, and the exit benchmark
        // relies on focus moving. A window that never becomes active only gives a warning, and the
        // run goes on.
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("the window did not become active");
        // The scripted answer must be queued before the click, because the Open button asks the
        // dialog service for the file's path.
        script->textAnswers << path;
        window->btnAbrirArquivoClick();
        QCoreApplication::processEvents();
    }
    template <typename T> T *find(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }
    // Reads the file back from disk into a fresh DataSet, so the check sees what was written
    // rather than the window's table. It reads the current row of the freshly loaded table.
    QString storedFirst(const QString &column) const
    {
        DataSet stored;
        stored.loadFromFile(path);
        return stored.fieldByName(column)->asString();
    }
};

// A 10,000-row proposal made of the large example's items, written once.
QString largeProposal(const QString &folder, int rows)
{
    // For example, 10000 rows give "<folder>/proposta_10000.qmb".
    const QString path = folder + u"/proposta_"_s + QString::number(rows) + u".qmb"_s;
    DataSet table;
    table.setTableName(kProposalTableName);
    DefineProposalFields(&table);
    table.createDataSet();
    std::vector<Field *> fields;
    for (const std::string &name : LargeItems::columnNames())
        fields.push_back(table.fieldByName(QString::fromStdString(name)));
    for (int i = 0; i < rows; ++i) {
        const std::vector<std::string> values = LargeItems::row(i, true);
        table.append();
        for (size_t c = 0; c < values.size(); ++c) {
            // Empty strings are skipped, so those fields stay null rather than holding an empty
            // string.
            if (!values[c].empty())
                fields[c]->setAsString(QString::fromStdString(values[c]));
        }
        table.post();
    }
    table.saveToFile(path);
    return path;
}

void BM_SupplierExit(benchmark::State &state)
{
    OpenWindow w(QDir(QStringLiteral(DV_EXAMPLES_DIR)).filePath(u"grande.qmb"_s));
    // Focus goes back and forth between two supplier fields; each move is the
    // exit of the other one, holding a new value.
    TdvInplaceEdit *edits[] = {w.find<TdvInplaceEdit>("edtFornecedor"),
                               w.find<TdvInplaceEdit>("edtBairro")};
    // Focus starts on the first edit, so the first timed setFocus moves to the second edit and is
    // the exit of the first.
    edits[0]->setFocus();
    QCoreApplication::processEvents();
    int n = 0;
    QString last;
    for (auto _ : state) {
        state.PauseTiming();
        // Iteration n writes "VALOR n" into edits[n % 2] and moves focus to the other edit. For
        // example, n = 0 writes "VALOR 0" into edtFornecedor and focuses edtBairro. Only the focus
        // move is timed.
        TdvInplaceEdit *leaving = edits[n % 2];
        last = u"VALOR "_s + QString::number(n);
        leaving->setText(last);
        TdvInplaceEdit *next = edits[(n + 1) % 2];
        ++n;
        state.ResumeTiming();
        next->setFocus(Qt::TabFocusReason);
    }
    // After the loop, n is the number of iterations and the last value went into edits[(n - 1) %
    // 2]. With the 20 iterations set below, n = 20 is even, so the last write was "VALOR 19" into
    // edtBairro, checked in nome_bairr_forne.
    const QString column = n % 2 ? u"nome_fornecedor"_s : u"nome_bairr_forne"_s;
    // Passes only if the table still has 5,000 rows, no message was shown, and the file on disk
    // holds the last value.
    if (w.window->cdsPesquisa()->recordCount() != 5000 || !w.script->messageTexts().isEmpty() ||
        w.storedFirst(column) != last)
        state.SkipWithError("the exit did not write and store the value");
    state.counters["rows"] = 5000;
}
// A fixed iteration count keeps the parity of n, and so the column checked afterwards, known in
// advance.
BENCHMARK(BM_SupplierExit)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Set 0 or 1 picks one of two value sets, so alternating sets makes every control differ from what
// the previous save wrote. The combo boxes take index set, so each needs at least two entries.
// cboUF takes index 25 or 10.
void setSupplierControls(OpenWindow &w, int set)
{
    const QString mark = set ? u"B"_s : u"A"_s;
    w.find<TdvInplaceEdit>("edtFornecedor")->setText(u"FORNECEDOR "_s + mark);
    w.find<QComboBox>("cboCNP")->setCurrentIndex(set);
    w.find<QComboBox>("cboTP")->setCurrentIndex(set);
    w.find<TdvMaskEdit>("metCNP")->setValue(set ? u"52998224725"_s : u"33000167000101"_s);
    w.find<TdvMaskEdit>("metTelefone")->setValue(set ? u"3534712290"_s : u"1132104455"_s);
    w.find<TdvInplaceEdit>("edtEMail")->setText(u"vendas"_s + mark + u"@example.com.br"_s);
    w.find<QComboBox>("cboUF")->setCurrentIndex(set ? 10 : 25);
    w.find<TdvInplaceEdit>("edtMunicipio")->setText(u"Cidade "_s + mark);
    w.find<TdvInplaceEdit>("dbeLocalidade")->setText(u"Rua "_s + mark);
    w.find<TdvInplaceEdit>("edtBairro")->setText(u"Bairro "_s + mark);
    w.find<TdvMaskEdit>("metCEP")->setValue(set ? u"37550000"_s : u"01305100"_s);
}

void BM_SaveRewritingEveryRow(benchmark::State &state)
{
    const int rows = int(state.range(0));
    QTemporaryDir folder;
    // The file is built in this function's folder and then copied by OpenWindow into its own
    // folder, so the saves rewrite the copy.
    OpenWindow w(largeProposal(folder.path(), rows));
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Every control differs from every row, so the walk rewrites them all.
        setSupplierControls(w, n++ % 2);
        // Save is re-enabled before each click, outside the timed part, so only
        // btnSalvarArquivoClick is measured.
        w.window->setSaveEnabled(true);
        state.ResumeTiming();
        w.window->btnSalvarArquivoClick();
    }
    DataSet stored;
    stored.loadFromFile(w.path);
    // The last row is checked, so the walk must have reached the end of the table.
    stored.last();
    // The last iteration used set (n - 1) % 2. With 4 iterations, n = 4 and set 1, so "FORNECEDOR
    // B" is expected.
    const QString expected = u"FORNECEDOR "_s + ((n - 1) % 2 ? u"B"_s : u"A"_s);
    if (stored.recordCount() != rows || stored.fieldByName(u"nome_fornecedor"_s)->asString() !=
                                            expected)
        state.SkipWithError("the save did not rewrite every row");
    state.counters["rows"] = rows;
}
BENCHMARK(BM_SaveRewritingEveryRow)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return runWindowBenchmarks(argc, argv);
}
