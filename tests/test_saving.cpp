// Writing the proposal file on the real main window, offscreen: the save's
// message, buttons and flag, rows hidden by the filter; saves that cannot write
// the file, from the Save button and from the close guard; and supplier exits
// whose store fails.

#include "main_window_harness.h"
#include "write_failure.h"

#include "dataset.h"
#include "dvcntedt.h"
#include "sistema.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Icon = DialogService::Icon;

namespace {

// Title the save's success message must carry; error dialogs are compared with
// DialogService::applicationTitle() instead.
const QString kCaption = u"Dorvane - Proposta Comercial [ Versão 2.9 - 17/08/2021 ]"_s;
// Exact text of the close guard's question, matched record by record in failedSave.
const QString kSaveQuestion = u"O arquivo atual foi modificado e não foi salvo. "
                              "Deseja salvar as alterações efetuadas?"_s;

// A column of a row of the proposal file as stored, read back with the engine.
QString stored(const QString &path, int row, const QString &column)
{
    // A fresh DataSet on each call, so the value read is what is on disk now, not the window's
    // working table; row counts from 0.
    DataSet table;
    table.loadFromFile(path);
    table.moveTo(row);
    return table.fieldByName(column)->asString();
}

QString storedBrand(const QString &path, int row)
{
    return stored(path, row, u"marca_produto"_s);
}

void clickInto(QWidget *control)
{
    // Clicks four pixels in from the left edge at mid-height, inside the field rather than at its
    // centre.
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(4, control->height() / 2));
}

void pressTab()
{
    // Sent to whatever holds focus, so the Tab takes the same path as real keyboard input and
    // triggers the focused control's exit.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
}

void clickButton(Harness &h, const QString &name)
{
    QPushButton *button = h.button(name);
    // A mouse click moves focus to the button before it fires, so the control left behind runs its
    // exit first.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

} // namespace

// Each test starts from a fresh copy of the fixture, and every check reads the file back from
// disk.
class TestSaving : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void saveMessagePathAndButtons();
    void failedSave_data();
    void failedSave();
    void failedExitStore_data();
    void failedExitStore();

private:
    Harness openShown(const QString &path);
    QString copyOf(const QString &source);

    // Built once in initTestCase and shared, read-only, by every test.
    QTemporaryDir fixtureDir;
    // Held by pointer so init can replace it for each test; the replaced directory is deleted
    // along with the previous test's files.
    std::unique_ptr<QTemporaryDir> workDir;
    std::unique_ptr<QTemporaryDir> settingsDir;
};

void TestSaving::initTestCase()
{
    SetProgramIdentity();
    QVERIFY(fixtureDir.isValid());
    // runQmbtool returns an empty string on success, otherwise the failure text that QVERIFY2
    // prints.
    const QString failure = runQmbtool(
        {u"create"_s, QStringLiteral(DV_FIXTURES_DIR "/janela_itens.csv"), u"-o"_s,
         fixtureDir.filePath(u"itens.qmb"_s), u"--set"_s, u"licitacao_percentual=N"_s,
         u"--set"_s, u"str_ref_version=29"_s});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestSaving::init()
{
    // Assigning here destroys the previous test's directory before the new one is made.
    workDir = std::make_unique<QTemporaryDir>();
    settingsDir = std::make_unique<QTemporaryDir>();
    QVERIFY(workDir->isValid() && settingsDir->isValid());
}

QString TestSaving::copyOf(const QString &source)
{
    // A folder of its own, which a failing save may remove.
    return copyInto(source, workDir->filePath(u"pasta"_s));
}

Harness TestSaving::openShown(const QString &path)
{
    // Each test's window gets its own settings folder, so no state carries over between tests.
    Harness h = ::makeWindow({}, settingsDir->path());
    h.window->show();
    // Only a warning; if focus never arrives, the focus checks that follow fail on their own.
    if (!QTest::qWaitForWindowActive(h.window.get()))
        qWarning("the window did not become active");
    h.open(path);
    return h;
}

void TestSaving::saveMessagePathAndButtons()
{
    const QString path = copyOf(fixtureDir.filePath(u"itens.qmb"_s));
    Harness h = openShown(path);
    Tfm_cp_quimbro &w = *h.window;
    DataSet *table = w.cdsPesquisa();

    // A priced first row, and an unpriced second one that the filter hides.
    table->first();
    // Row 0 gets a price and row 1 only a brand, which marks the table dirty while leaving row 1
    // unpriced.
    table->edit();
    table->fieldByName(u"vlr_unitario"_s)->setAsFloat(12.5);
    table->post();
    table->moveTo(1);
    table->edit();
    table->fieldByName(u"marca_produto"_s)->setAsString(u"OCULTA"_s);
    table->post();
    QVERIFY(w.DirtyFlag());
    // While the table is dirty, Print and Send are off; the save must turn them on.
    QVERIFY(!h.button(u"btnRelatorio"_s)->isEnabled());
    QVERIFY(!h.button(u"btnEnviar"_s)->isEnabled());
    auto *filter = h.find<QCheckBox>(u"chkPropostaValida"_s);
    QTest::mouseClick(filter, Qt::LeftButton, {}, QPoint(4, filter->height() / 2));
    // The filter leaves only the priced row out of the fixture's three; QTRY waits for the
    // filtered count to settle.
    QTRY_COMPARE(table->recordCount(), 1);

    // Counted after opening, because opening can already leave a dialog record.
    const int before = h.dialogs->records.size();
    clickButton(h, u"btnSalvarArquivo"_s);
    QCOMPARE(h.dialogs->records.size(), before + 1);
    const auto message = h.dialogs->records.constLast();
    QCOMPARE(message.text, u"Arquivo \""_s + path + u"\" salvo com sucesso."_s);
    QCOMPARE(message.title, kCaption);
    QCOMPARE(message.icon, Icon::Information);
    QCOMPARE(message.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    // A successful save clears the flag, enables Print and Send and turns on the propagation
    // notice.
    QVERIFY(!w.DirtyFlag());
    QVERIFY(h.button(u"btnRelatorio"_s)->isEnabled());
    QVERIFY(h.button(u"btnEnviar"_s)->isEnabled());
    QVERIFY(w.PropagationNoticeEnabled());
    // After the message, focus goes to the Close button.
    QTRY_COMPARE(QApplication::focusWidget(), h.button(u"btnFechar"_s));

    // Every row is in the file, the hidden one too.
    DataSet stored;
    stored.loadFromFile(path);
    // All three rows are stored even though the filter shows one.
    QCOMPARE(stored.recordCount(), 3);
    QCOMPARE(storedBrand(path, 1), u"OCULTA"_s);
    stored.first();
    // The stored total follows the new price: 12.5 × 30 = 375.
    QCOMPARE(stored.fieldByName(u"valor_total"_s)->asFloat(), 12.5 * 30);

    // Closing now asks nothing.
    QVERIFY(w.close());
    // With the flag cleared, close() returns true and records no further dialog.
    QCOMPARE(h.dialogs->records.size(), before + 1);
}

void TestSaving::failedSave_data()
{
    // Kept as an int column and cast back to WriteFailure::Kind in the test.
    QTest::addColumn<int>("kind");
    QTest::newRow("folder removed") << int(WriteFailure::FolderRemoved);
    QTest::newRow("parent path is a file") << int(WriteFailure::ParentIsFile);
    QTest::newRow("target is a folder") << int(WriteFailure::TargetIsFolder);
    QTest::newRow("file size limit") << int(WriteFailure::FileSizeLimit);
}

void TestSaving::failedSave()
{
    QFETCH(int, kind);
    const QString path = copyOf(fixtureDir.filePath(u"itens.qmb"_s));
    Harness h = openShown(path);
    Tfm_cp_quimbro &w = *h.window;
    h.makeItemsDirty(u"NAO SALVA"_s);
    // Print is switched off and the data-change handler is called directly, so the buttons are in
    // their dirty state before the failing save.
    w.setPrintEnabled(false);
    w.dtsPesquisaDataChange(nullptr);

    // Set up only after opening, so the open itself succeeds and only the save meets the failure.
    WriteFailure failure(WriteFailure::Kind(kind), path);
    QVERIFY(failure.isReady());
    const int before = h.dialogs->records.size();
    clickButton(h, u"btnSalvarArquivo"_s);

    QCOMPARE(h.dialogs->records.size(), before + 1);
    const auto error = h.dialogs->records.constLast();
    QCOMPARE(error.icon, Icon::Stop);
    QCOMPARE(error.title, DialogService::applicationTitle());
    QVERIFY2(error.text.contains(u"itens.qmb"_s), qPrintable(error.text));
    // The failed save left the previous file as it was.
    QVERIFY(failure.oldFileUnchanged());
    if (kind == WriteFailure::FileSizeLimit)
        QCOMPARE(failure.folderEntries(), QStringList{u"itens.qmb"_s});

    // The edits and DirtyFlag stay; Print and Send stay off; so does the notice.
    QVERIFY(w.DirtyFlag());
    QVERIFY(!h.button(u"btnRelatorio"_s)->isEnabled());
    QVERIFY(!h.button(u"btnEnviar"_s)->isEnabled());
    QVERIFY(!w.PropagationNoticeEnabled());
    w.cdsPesquisa()->first();
    QCOMPARE(h.value(u"marca_produto"_s), u"NAO SALVA"_s);

    // Closing asks again; Yes with a save that fails keeps the window open.
    h.dialogs->buttonAnswers << QMessageBox::Yes;
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    // Two records: the question at before + 1 and the Stop error at before + 2.
    QCOMPARE(h.dialogs->records.size(), before + 3);
    QCOMPARE(h.dialogs->records.at(before + 1).text, kSaveQuestion);
    QCOMPARE(h.dialogs->records.at(before + 2).icon, Icon::Stop);
    QVERIFY(failure.oldFileUnchanged());

    // With the file writable again, Yes saves, with the save's message, and closes.
    failure.restore();
    h.dialogs->buttonAnswers << QMessageBox::Yes;
    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    // Question at before + 3 and success message at before + 4; the window then closes.
    QCOMPARE(h.dialogs->records.size(), before + 5);
    QCOMPARE(h.dialogs->records.at(before + 3).text, kSaveQuestion);
    QCOMPARE(h.dialogs->records.at(before + 4).text,
             u"Arquivo \""_s + path + u"\" salvo com sucesso."_s);
    QCOMPARE(storedBrand(path, 0), u"NAO SALVA"_s);
}

// ---------------------------------------------------------------- supplier exits

void TestSaving::failedExitStore_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("folder removed") << int(WriteFailure::FolderRemoved);
    QTest::newRow("parent path is a file") << int(WriteFailure::ParentIsFile);
    QTest::newRow("file size limit") << int(WriteFailure::FileSizeLimit);
}

void TestSaving::failedExitStore()
{
    QFETCH(int, kind);
    const QString path = copyOf(fixtureDir.filePath(u"itens.qmb"_s));
    Harness h = openShown(path);
    Tfm_cp_quimbro &w = *h.window;
    auto *edtFornecedor = h.find<TdvInplaceEdit>(u"edtFornecedor"_s);
    clickInto(edtFornecedor);
    QTRY_VERIFY(edtFornecedor->hasFocus());
    QTest::keyClicks(edtFornecedor, u"SEM DISCO"_s);

    // Created after typing, so only the exit store triggered by Tab meets the failure; restored
    // right away so the file can be read back.
    WriteFailure failure(WriteFailure::Kind(kind), path);
    QVERIFY(failure.isReady());
    pressTab();
    QTRY_VERIFY(!edtFornecedor->hasFocus());
    QVERIFY(failure.oldFileUnchanged());
    failure.restore();

    // One record from before the exit, plus the exit's error.
    QCOMPARE(h.dialogs->records.size(), 2);
    const auto error = h.dialogs->records.constLast();
    QCOMPARE(error.icon, Icon::Stop);
    QCOMPARE(error.title, DialogService::applicationTitle());
    QVERIFY2(error.text.contains(u"itens.qmb"_s), qPrintable(error.text));
    // Read after the restore: the failed store wrote nothing to disk.
    QCOMPARE(stored(path, 0, u"nome_fornecedor"_s), QString());
    // The value stays in the working table, and the write is over.
    QCOMPARE(h.value(u"nome_fornecedor"_s), u"SEM DISCO"_s);
    // The write ends even after a failure, and no override cursor is left behind.
    QVERIFY(!w.SupplierWriteActive());
    QVERIFY(!QGuiApplication::overrideCursor());

    // The municipality's two stores show one error, and both columns hold it.
    auto *edtMunicipio = h.find<TdvInplaceEdit>(u"edtMunicipio"_s);
    clickInto(edtMunicipio);
    QTRY_VERIFY(edtMunicipio->hasFocus());
    QTest::keyClicks(edtMunicipio, u"Lavras"_s);
    WriteFailure again(WriteFailure::Kind(kind), path);
    QVERIFY(again.isReady());
    pressTab();
    QTRY_VERIFY(!edtMunicipio->hasFocus());
    QVERIFY(again.oldFileUnchanged());
    again.restore();
    // One error for both columns (3 records in all), and the working table holds the value in
    // each.
    QCOMPARE(h.dialogs->records.size(), 3);
    QCOMPARE(h.value(u"nome_munic_forne"_s), u"Lavras"_s);
    QCOMPARE(h.value(u"nome_localidade_fornecedor"_s), u"Lavras"_s);

    // With the folder back, the next exit stores everything.
    pressTab();
    QTRY_VERIFY(h.find(u"metCEP"_s)->hasFocus());
    QCOMPARE(stored(path, 0, u"nome_fornecedor"_s), u"SEM DISCO"_s);
    QCOMPARE(stored(path, 0, u"nome_localidade_fornecedor"_s), u"Lavras"_s);
}

// QTEST_MAIN creates the QApplication and runs the private slots; the moc include is needed
// because Q_OBJECT is declared in this .cpp.
QTEST_MAIN(TestSaving)
#include "test_saving.moc"
