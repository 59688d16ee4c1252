// Saving the proposal on the real main window, offscreen: the message, the
// buttons and the flag afterwards, rows hidden by the filter, and saves that
// cannot write the file, from the Save button and from the close guard.

#include "main_window_harness.h"
#include "write_failure.h"

#include "dataset.h"
#include "sistema.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Icon = DialogService::Icon;

namespace {

const QString kCaption = u"Dorvane - Proposta Comercial [ Versão 2.9 - 17/08/2021 ]"_s;
const QString kSaveQuestion = u"O arquivo atual foi modificado e não foi salvo. "
                              "Deseja salvar as alterações efetuadas?"_s;

QString storedBrand(const QString &path, int row)
{
    DataSet stored;
    stored.loadFromFile(path);
    stored.moveTo(row);
    return stored.fieldByName(u"marca_produto"_s)->asString();
}

void clickButton(Harness &h, const QString &name)
{
    QPushButton *button = h.button(name);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

} // namespace

class TestSaving : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void saveMessagePathAndButtons();
    void failedSave_data();
    void failedSave();

private:
    Harness openShown(const QString &path);
    QString copyOf(const QString &source);

    QTemporaryDir fixtureDir;
    std::unique_ptr<QTemporaryDir> workDir;
    std::unique_ptr<QTemporaryDir> settingsDir;
};

void TestSaving::initTestCase()
{
    SetProgramIdentity();
    QVERIFY(fixtureDir.isValid());
    const QString failure = runQmbtool(
        {u"create"_s, QStringLiteral(DV_FIXTURES_DIR "/janela_itens.csv"), u"-o"_s,
         fixtureDir.filePath(u"itens.qmb"_s), u"--set"_s, u"licitacao_percentual=N"_s,
         u"--set"_s, u"str_ref_version=29"_s});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestSaving::init()
{
    workDir = std::make_unique<QTemporaryDir>();
    settingsDir = std::make_unique<QTemporaryDir>();
    QVERIFY(workDir->isValid() && settingsDir->isValid());
}

QString TestSaving::copyOf(const QString &source)
{
    // A folder of its own, which a failing save may remove.
    const QString folder = workDir->filePath(u"pasta"_s);
    QDir().mkpath(folder);
    const QString target = folder + u'/' + QFileInfo(source).fileName();
    if (!QFile::copy(source, target))
        qWarning("could not copy %s", qPrintable(source));
    return target;
}

Harness TestSaving::openShown(const QString &path)
{
    Harness h = ::makeWindow({}, settingsDir->path());
    h.window->show();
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
    table->edit();
    table->fieldByName(u"vlr_unitario"_s)->setAsFloat(12.5);
    table->post();
    table->moveTo(1);
    table->edit();
    table->fieldByName(u"marca_produto"_s)->setAsString(u"OCULTA"_s);
    table->post();
    QVERIFY(w.DirtyFlag());
    QVERIFY(!h.button(u"btnRelatorio"_s)->isEnabled());
    QVERIFY(!h.button(u"btnEnviar"_s)->isEnabled());
    auto *filter = h.find<QCheckBox>(u"chkPropostaValida"_s);
    QTest::mouseClick(filter, Qt::LeftButton, {}, QPoint(4, filter->height() / 2));
    QTRY_COMPARE(table->recordCount(), 1);

    const int before = h.dialogs->records.size();
    clickButton(h, u"btnSalvarArquivo"_s);
    QCOMPARE(h.dialogs->records.size(), before + 1);
    const auto message = h.dialogs->records.constLast();
    QCOMPARE(message.text, u"Arquivo \""_s + path + u"\" salvo com sucesso."_s);
    QCOMPARE(message.title, kCaption);
    QCOMPARE(message.icon, Icon::Information);
    QCOMPARE(message.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    QVERIFY(!w.DirtyFlag());
    QVERIFY(h.button(u"btnRelatorio"_s)->isEnabled());
    QVERIFY(h.button(u"btnEnviar"_s)->isEnabled());
    QVERIFY(w.PropagationNoticeEnabled());
    QTRY_COMPARE(QApplication::focusWidget(), h.button(u"btnFechar"_s));

    // Every row is in the file, the hidden one too.
    DataSet stored;
    stored.loadFromFile(path);
    QCOMPARE(stored.recordCount(), 3);
    QCOMPARE(storedBrand(path, 1), u"OCULTA"_s);
    stored.first();
    QCOMPARE(stored.fieldByName(u"valor_total"_s)->asFloat(), 12.5 * 30);

    // Closing now asks nothing.
    QVERIFY(w.close());
    QCOMPARE(h.dialogs->records.size(), before + 1);
}

void TestSaving::failedSave_data()
{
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
    w.setPrintEnabled(false);
    w.dtsPesquisaDataChange(nullptr);

    WriteFailure failure(WriteFailure::Kind(kind), path);
    QVERIFY(failure.isReady());
    const int before = h.dialogs->records.size();
    clickButton(h, u"btnSalvarArquivo"_s);

    QCOMPARE(h.dialogs->records.size(), before + 1);
    const auto error = h.dialogs->records.constLast();
    QCOMPARE(error.icon, Icon::Stop);
    QCOMPARE(error.title, QApplication::applicationDisplayName());
    QVERIFY2(error.text.contains(u"itens.qmb"_s), qPrintable(error.text));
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
    QCOMPARE(h.dialogs->records.size(), before + 3);
    QCOMPARE(h.dialogs->records.at(before + 1).text, kSaveQuestion);
    QCOMPARE(h.dialogs->records.at(before + 2).icon, Icon::Stop);
    QVERIFY(failure.oldFileUnchanged());

    // With the file writable again, Yes saves, with the save's message, and closes.
    failure.restore();
    h.dialogs->buttonAnswers << QMessageBox::Yes;
    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    QCOMPARE(h.dialogs->records.size(), before + 5);
    QCOMPARE(h.dialogs->records.at(before + 3).text, kSaveQuestion);
    QCOMPARE(h.dialogs->records.at(before + 4).text,
             u"Arquivo \""_s + path + u"\" salvo com sucesso."_s);
    QCOMPARE(storedBrand(path, 0), u"NAO SALVA"_s);
}

QTEST_MAIN(TestSaving)
#include "test_saving.moc"
