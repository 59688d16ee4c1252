// Supplier data entry on the real main window, offscreen, moved through as a
// user does: leaving a supplier or terms control writes its value into the
// first row and replaces the proposal file at once, the controls are filled
// from the current row, the person type drives the document field, the
// document is checked on leaving it, and the save's walk writes the supplier
// into the rows. After every exit the file on disk is read back. Exits whose
// store fails are in test_saving.

#include "main_window_harness.h"

#include "dataset.h"
#include "dvedtcts.h"
#include "proposal_grid.h"
#include "sistema.h"
#include "supplier_entry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Kind = ScriptedDialogService::Record::Kind;
using Icon = DialogService::Icon;

namespace {

// The ten identity and address columns the save's walk compares.
const QStringList kSupplierColumns = {
    u"nome_fornecedor"_s,  u"nome_cpf_cnpj_forne"_s, u"cpf_cnpj_forne"_s, u"telefone_g_forne"_s,
    u"email_g_forne"_s,    u"sigla_estad_forne"_s,   u"nome_munic_forne"_s, u"nome_logra_forne"_s,
    u"nome_bairr_forne"_s, u"cep_logra_forne"_s};

// The proposal file as stored, read back with the table engine.
class Stored
{
public:
    explicit Stored(const QString &path) { m_table.loadFromFile(path); }
    int rows() const { return m_table.recordCount(); }
    QString at(int row, const QString &column)
    {
        m_table.moveTo(row);
        return m_table.fieldByName(column)->asString();
    }

private:
    DataSet m_table;
};

// A hard link keeps the file's current version: a store, which writes a new
// file and renames it over the old name, then shows as another inode, and the
// version before it stays readable, whole.
class FileVersion
{
public:
    explicit FileVersion(const QString &path)
        : m_path(path)
        , m_link(path + u".antes"_s)
    {
        QFile::remove(m_link);
        m_ok = ::link(QFile::encodeName(path).constData(), QFile::encodeName(m_link).constData()) ==
               0;
    }
    ~FileVersion() { QFile::remove(m_link); }
    bool isReady() const { return m_ok; }
    bool replaced() const { return inode(m_path) != inode(m_link); }
    QString previous() const { return m_link; }

private:
    static ino_t inode(const QString &path)
    {
        struct stat st = {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
    }

    QString m_path;
    QString m_link;
    bool m_ok = false;
};

void clickInto(QWidget *control)
{
    if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
        control = memo->viewport();
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(4, control->height() / 2));
}

// Tab from whatever has the focus, as the keyboard sends it.
void pressTab()
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
}

// The focus goes to a button before it is pressed, so the control left behind
// has its exit first.
void clickButton(Harness &h, const QString &name)
{
    QPushButton *button = h.button(name);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

void openWithMouse(Harness &h, const QString &path)
{
    h.dialogs->textAnswers << path;
    clickButton(h, u"btnAbrirArquivo"_s);
}

} // namespace

class TestSupplierEntry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void companyNameGoesToFirstRowOnly();
    void deactivationIsNoExit();
    void emptyFieldWritesNothing();
    void masksNeverStoreBlanks();
    void personType();
    void filledFromFile_data();
    void filledFromFile();
    void municipalityInBothColumns();
    void termsControls();
    void lockedIdentityOfSupplierCode();
    void documentField_data();
    void documentField();
    void walkEndsOnFirstEqualColumn();
    void walkRewritesEveryShownRow();

private:
    Harness openShown(const QString &path);
    // Copies into a folder of its own, which a failing store may remove.
    QString copyOf(const QString &source);
    // Chooses the person type with the keyboard, from the company name field,
    // and leaves the type for the document field.
    void chooseType(Harness &h, int type);

    QTemporaryDir fixtureDir;
    QDir exampleDir{QStringLiteral(DV_EXAMPLES_DIR)};
    std::unique_ptr<QTemporaryDir> workDir;
    std::unique_ptr<QTemporaryDir> settingsDir;
};

void TestSupplierEntry::initTestCase()
{
    SetProgramIdentity();
    QVERIFY(fixtureDir.isValid());
    QVERIFY(exampleDir.exists(u"codigo_g.qmb"_s));
    const auto make = [&](const char *csv, const QString &name, QStringList sets) {
        QStringList arguments = {u"create"_s, QStringLiteral(DV_FIXTURES_DIR "/") + QLatin1String(csv),
                                 u"-o"_s, fixtureDir.filePath(name), u"--set"_s,
                                 u"licitacao_percentual=N"_s, u"--set"_s, u"str_ref_version=29"_s};
        for (const QString &set : sets)
            arguments << u"--set"_s << set;
        return runQmbtool(arguments);
    };
    QString failure = make("janela_itens.csv", u"itens.qmb"_s, {});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = make("fornecedor_linhas.csv", u"linhas.qmb"_s, {});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = make("fornecedor_oculto.csv", u"oculto.qmb"_s, {});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = make("janela_itens.csv", u"estado_xx.qmb"_s,
                   {u"sigla_estad_forne=XX"_s, u"nome_cpf_cnpj_forne=cpf"_s,
                    u"cpf_cnpj_forne=52998224725"_s, u"telefone_g_forne=3534712290"_s,
                    u"cep_logra_forne=37550000"_s});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = make("janela_itens.csv", u"estado_sp.qmb"_s,
                   {u"sigla_estad_forne=sp"_s, u"nome_cpf_cnpj_forne=cnpj"_s,
                    u"cpf_cnpj_forne=33000167000101"_s});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestSupplierEntry::init()
{
    workDir = std::make_unique<QTemporaryDir>();
    settingsDir = std::make_unique<QTemporaryDir>();
    QVERIFY(workDir->isValid() && settingsDir->isValid());
}

QString TestSupplierEntry::copyOf(const QString &source)
{
    return copyInto(source, workDir->filePath(u"pasta"_s));
}

Harness TestSupplierEntry::openShown(const QString &path)
{
    Harness h = ::makeWindow({}, settingsDir->path());
    h.window->show();
    if (!QTest::qWaitForWindowActive(h.window.get()))
        qWarning("the window did not become active");
    h.open(path);
    return h;
}

void TestSupplierEntry::chooseType(Harness &h, int type)
{
    clickInto(h.find(u"edtFornecedor"_s));
    pressTab();
    auto *cboCNP = h.find<QComboBox>(u"cboCNP"_s);
    QTRY_VERIFY(cboCNP->hasFocus());
    while (cboCNP->currentIndex() < type)
        QTest::keyClick(cboCNP, Qt::Key_Down);
    while (cboCNP->currentIndex() > type)
        QTest::keyClick(cboCNP, Qt::Key_Up);
    pressTab();
    QTRY_VERIFY(h.find(u"metCNP"_s)->hasFocus());
}

// ---------------------------------------------------------------- exits

void TestSupplierEntry::companyNameGoesToFirstRowOnly()
{
    const QString path = copyOf(fixtureDir.filePath(u"itens.qmb"_s));
    Harness h = openShown(path);
    Tfm_cp_quimbro &w = *h.window;
    DataSet *table = w.cdsPesquisa();
    table->moveTo(2);
    const bool printBefore = h.button(u"btnRelatorio"_s)->isEnabled();
    FileVersion before(path);
    QVERIFY(before.isReady());

    auto *edtFornecedor = h.find<TdvInplaceEdit>(u"edtFornecedor"_s);
    clickInto(edtFornecedor);
    QTRY_VERIFY(edtFornecedor->hasFocus());
    QTest::keyClicks(edtFornecedor, u"papelaria boa vista"_s);
    QCOMPARE(edtFornecedor->text(), u"PAPELARIA BOA VISTA"_s);
    QVERIFY(!before.replaced()); // typing alone writes nothing
    pressTab();
    QTRY_VERIFY(h.find(u"cboCNP"_s)->hasFocus());

    QVERIFY(before.replaced());
    Stored stored(path);
    QCOMPARE(stored.rows(), 3);
    QCOMPARE(stored.at(0, u"nome_fornecedor"_s), u"PAPELARIA BOA VISTA"_s);
    QCOMPARE(stored.at(1, u"nome_fornecedor"_s), QString());
    QCOMPARE(stored.at(2, u"nome_fornecedor"_s), QString());
    // The version before the store is still whole: the file was replaced, not
    // rewritten in place.
    Stored previous(before.previous());
    QCOMPARE(previous.rows(), 3);
    QCOMPARE(previous.at(0, u"nome_fornecedor"_s), QString());

    QCOMPARE(table->recNo(), 0); // the grid moved to the first row
    QVERIFY(!w.DirtyFlag());
    QCOMPARE(h.button(u"btnRelatorio"_s)->isEnabled(), printBefore);
    QVERIFY(!w.SupplierWriteActive());
    QVERIFY(!w.PropagationNoticeEnabled());
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY2(h.dialogs->records.size() == 1, qPrintable(h.dialogs->messageTexts().join(u'|')));
}

void TestSupplierEntry::deactivationIsNoExit()
{
    const QString path = copyOf(fixtureDir.filePath(u"itens.qmb"_s));
    Harness h = openShown(path);
    auto *edtBairro = h.find<TdvInplaceEdit>(u"edtBairro"_s);
    clickInto(edtBairro);
    QTRY_VERIFY(edtBairro->hasFocus());
    QTest::keyClicks(edtBairro, u"Centro"_s);
    FileVersion before(path);
    QVERIFY(before.isReady());

    // Another window coming to the front is no exit, nor is coming back.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    h.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
    QTRY_VERIFY(edtBairro->hasFocus());
    QVERIFY(!before.replaced());

    pressTab();
    QTRY_VERIFY(!edtBairro->hasFocus());
    QVERIFY(before.replaced());
    QCOMPARE(Stored(path).at(0, u"nome_bairr_forne"_s), u"Centro"_s);
}

void TestSupplierEntry::emptyFieldWritesNothing()
{
    const QString path = copyOf(fixtureDir.filePath(u"itens.qmb"_s));
    Harness h = openShown(path);
    Tfm_cp_quimbro &w = *h.window;
    DataSet *table = w.cdsPesquisa();
    h.makeItemsDirty(u"PENDENTE"_s);
    auto *edtBairro = h.find<TdvInplaceEdit>(u"edtBairro"_s);
    QCOMPARE(edtBairro->text(), QString());

    // Leaving it empty stores the file, with the price changes made so far,
    // and writes nothing; Save stays as it was.
    {
        FileVersion before(path);
        clickInto(edtBairro);
        QTRY_VERIFY(edtBairro->hasFocus());
        pressTab();
        QTRY_VERIFY(!edtBairro->hasFocus());
        QVERIFY(before.replaced());
        Stored stored(path);
        QCOMPARE(stored.at(0, u"marca_produto"_s), u"PENDENTE"_s);
        QCOMPARE(stored.at(0, u"nome_bairr_forne"_s), QString());
        QVERIFY(w.DirtyFlag());
    }

    clickInto(edtBairro);
    QTRY_VERIFY(edtBairro->hasFocus());
    QTest::keyClicks(edtBairro, u"Centro"_s);
    pressTab();
    QTRY_VERIFY(!edtBairro->hasFocus());
    QCOMPARE(Stored(path).at(0, u"nome_bairr_forne"_s), u"Centro"_s);

    // Emptied and left: the old value stays, and comes back at the next row change.
    clickInto(edtBairro);
    QTRY_VERIFY(edtBairro->hasFocus());
    QTest::keyClick(edtBairro, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edtBairro, Qt::Key_Backspace);
    QCOMPARE(edtBairro->text(), QString());
    FileVersion before(path);
    pressTab();
    QTRY_VERIFY(!edtBairro->hasFocus());
    QVERIFY(before.replaced());
    QCOMPARE(Stored(path).at(0, u"nome_bairr_forne"_s), u"Centro"_s);
    QCOMPARE(h.value(u"nome_bairr_forne"_s), u"Centro"_s);
    table->moveTo(1);
    table->first();
    QCOMPARE(edtBairro->text(), u"Centro"_s);
}

void TestSupplierEntry::masksNeverStoreBlanks()
{
    const QString path = copyOf(fixtureDir.filePath(u"itens.qmb"_s));
    Harness h = openShown(path);
    auto *metCEP = h.find<TdvMaskEdit>(u"metCEP"_s);
    auto *metTelefone = h.find<TdvMaskEdit>(u"metTelefone"_s);
    auto *metCNP = h.find<TdvMaskEdit>(u"metCNP"_s);

    // Empty masked fields write nothing.
    for (TdvMaskEdit *edit : {metCNP, metCEP, metTelefone}) {
        clickInto(edit);
        QTRY_VERIFY(edit->hasFocus());
        FileVersion before(path);
        pressTab();
        QTRY_VERIFY(!edit->hasFocus());
        QVERIFY(before.replaced());
    }
    QCOMPARE(h.dialogs->records.size(), 1); // the empty document is not checked
    {
        Stored stored(path);
        for (const QString &column : {u"cpf_cnpj_forne"_s, u"cep_logra_forne"_s,
                                      u"telefone_g_forne"_s})
            QCOMPARE(stored.at(0, column), QString());
    }
    // Entering the CEP gave the telephone its mask.
    QCOMPARE(metTelefone->editMask(), SupplierEntry::kTelefoneMask);

    clickInto(metCEP);
    QTRY_VERIFY(metCEP->hasFocus());
    QTest::keyClicks(metCEP, u"013"_s);
    QCOMPARE(metCEP->text(), u"013__-___"_s);
    pressTab();
    QTRY_VERIFY(metTelefone->hasFocus());
    QTest::keyClicks(metTelefone, u"11"_s);
    pressTab();
    QTRY_VERIFY(!metTelefone->hasFocus());
    Stored partial(path);
    QCOMPARE(partial.at(0, u"telefone_g_forne"_s), u"11"_s);
    const QString cep = partial.at(0, u"cep_logra_forne"_s);
    QVERIFY2(cep.startsWith(u"013"_s) && !cep.contains(u'_'), qPrintable(cep));

    clickInto(metTelefone);
    QTRY_VERIFY(metTelefone->hasFocus());
    QTest::keyClick(metTelefone, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(metTelefone, u"1132104455"_s);
    QCOMPARE(metTelefone->text(), u"(11) 3210-4455"_s);
    pressTab();
    QTRY_VERIFY(!metTelefone->hasFocus());
    QCOMPARE(Stored(path).at(0, u"telefone_g_forne"_s), u"1132104455"_s);
}

void TestSupplierEntry::personType()
{
    const QString path = copyOf(fixtureDir.filePath(u"itens.qmb"_s));
    Harness h = openShown(path);
    auto *cboCNP = h.find<QComboBox>(u"cboCNP"_s);
    auto *cboTP = h.find<QComboBox>(u"cboTP"_s);
    auto *label = h.find<QLabel>(u"lblCNPNumero"_s);
    auto *metCNP = h.find<TdvMaskEdit>(u"metCNP"_s);

    // A first row without a type shows "Jurídica".
    QCOMPARE(cboCNP->currentText(), u"Jurídica"_s);
    QCOMPARE(label->text(), u"CNPJ:"_s);
    QCOMPARE(metCNP->editMask(), SupplierEntry::kCnpjMask);

    chooseType(h, 1);
    QCOMPARE(label->text(), u"CPF:"_s);
    QCOMPARE(cboTP->currentText(), u"CPF"_s);
    QCOMPARE(metCNP->editMask(), SupplierEntry::kCpfMask);
    QCOMPARE(Stored(path).at(0, u"nome_cpf_cnpj_forne"_s), u"CPF"_s);
    QTest::keyClicks(metCNP, u"52998224725"_s);
    QCOMPARE(metCNP->text(), u"529.982.247-25"_s);
    pressTab();
    QTRY_VERIFY(!metCNP->hasFocus());
    QCOMPARE(Stored(path).at(0, u"cpf_cnpj_forne"_s), u"52998224725"_s);

    // Changing the type lays the document into the new mask, unchecked.
    const int dialogs = h.dialogs->records.size();
    chooseType(h, 2);
    QCOMPARE(label->text(), u"Documento:"_s);
    QCOMPARE(cboTP->currentText(), u"Outro"_s);
    QVERIFY(metCNP->editMask().isEmpty());
    QCOMPARE(metCNP->text(), u"52998224725"_s);
    QCOMPARE(h.dialogs->records.size(), dialogs);
    // "Outro" is cut to the column's four characters.
    QCOMPARE(Stored(path).at(0, u"nome_cpf_cnpj_forne"_s), u"Outr"_s);

    // Reopened, the cut text is no type: "Jurídica" with the CNPJ mask.
    openWithMouse(h, path);
    QCOMPARE(cboCNP->currentText(), u"Jurídica"_s);
    QCOMPARE(cboTP->currentText(), u"CNPJ"_s);
    QCOMPARE(label->text(), u"CNPJ:"_s);
    QCOMPARE(metCNP->editMask(), SupplierEntry::kCnpjMask);
    QCOMPARE(metCNP->value(), u"52998224725"_s);
    QCOMPARE(metCNP->text(), u"52.998.224/725_-__"_s);
}

void TestSupplierEntry::filledFromFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("states");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("document");
    QTest::newRow("state not in the list, type in lower case")
        << u"estado_xx.qmb"_s << u"XX"_s << 28 << u"Física"_s << u"529.982.247-25"_s;
    QTest::newRow("state in lower case")
        << u"estado_sp.qmb"_s << u"SP"_s << 27 << u"Jurídica"_s << u"33.000.167/0001-01"_s;
}

void TestSupplierEntry::filledFromFile()
{
    QFETCH(QString, file);
    QFETCH(QString, state);
    QFETCH(int, states);
    QFETCH(QString, type);
    QFETCH(QString, document);
    const QString path = copyOf(fixtureDir.filePath(file));
    Harness h = openShown(path);
    auto *cboUF = h.find<QComboBox>(u"cboUF"_s);
    QCOMPARE(cboUF->currentText(), state);
    QCOMPARE(cboUF->count(), states);
    QCOMPARE(h.find<QComboBox>(u"cboCNP"_s)->currentText(), type);
    QCOMPARE(h.find<TdvMaskEdit>(u"metCNP"_s)->text(), document);

    // Opening again selects the appended state instead of appending it twice.
    h.open(path);
    QCOMPARE(cboUF->currentText(), state);
    QCOMPARE(cboUF->count(), states);

    if (file != u"estado_xx.qmb"_s)
        return;
    // The telephone shows its value as plain text until it is first entered.
    auto *metTelefone = h.find<TdvMaskEdit>(u"metTelefone"_s);
    QCOMPARE(metTelefone->text(), u"3534712290"_s);
    QCOMPARE(h.find<TdvMaskEdit>(u"metCEP"_s)->text(), u"37550-000"_s);
    clickInto(metTelefone);
    QTRY_VERIFY(metTelefone->hasFocus());
    QCOMPARE(metTelefone->text(), u"(35) 3471-2290"_s);
    QCOMPARE(metTelefone->value(), u"3534712290"_s);
}

void TestSupplierEntry::municipalityInBothColumns()
{
    const QString path = copyOf(fixtureDir.filePath(u"itens.qmb"_s));
    Harness h = openShown(path);
    auto *edtMunicipio = h.find<TdvInplaceEdit>(u"edtMunicipio"_s);
    clickInto(edtMunicipio);
    QTRY_VERIFY(edtMunicipio->hasFocus());
    QTest::keyClicks(edtMunicipio, u"Pouso Alegre"_s);
    FileVersion before(path);
    pressTab();
    QTRY_VERIFY(h.find(u"cboUF"_s)->hasFocus());
    QVERIFY(before.replaced());
    Stored stored(path);
    QCOMPARE(stored.at(0, u"nome_munic_forne"_s), u"Pouso Alegre"_s);
    QCOMPARE(stored.at(0, u"nome_localidade_fornecedor"_s), u"Pouso Alegre"_s);
    QCOMPARE(stored.at(1, u"nome_localidade_fornecedor"_s), QString());

    // A state typed into the list's edit is written as shown, in upper case.
    QTest::keyClicks(h.find(u"cboUF"_s), u"mg"_s);
    pressTab();
    QTRY_VERIFY(h.find(u"metCEP"_s)->hasFocus());
    QCOMPARE(Stored(path).at(0, u"sigla_estad_forne"_s), u"MG"_s);
}

void TestSupplierEntry::termsControls()
{
    const QString path = copyOf(fixtureDir.filePath(u"itens.qmb"_s));
    Harness h = openShown(path);
    auto *dbeValidade = h.find<TdvInplaceEdit>(u"dbeValidade"_s);
    h.find<QTabWidget>(u"cxPageControl1"_s)->setCurrentWidget(h.find(u"cts_informacao"_s));
    QTRY_VERIFY(dbeValidade->isVisible());
    clickInto(dbeValidade);
    QTRY_VERIFY(dbeValidade->hasFocus());
    QTest::keyClicks(dbeValidade, u"60 dias"_s);
    pressTab();
    QTest::keyClicks(QApplication::focusWidget(), u"10 dias"_s);
    pressTab();
    Stored stored(path);
    QCOMPARE(stored.at(0, u"validade_proposta"_s), u"60 dias"_s);
    QCOMPARE(stored.at(0, u"prazo_entrega"_s), u"10 dias"_s);

    h.find<QTabWidget>(u"cxPageControl1"_s)->setCurrentWidget(h.find(u"cts_observacao"_s));
    auto *memo = h.find<QPlainTextEdit>(u"dbtObservacoes"_s);
    QTRY_VERIFY(memo->isVisible());
    clickInto(memo);
    QTRY_VERIFY(memo->hasFocus());
    QTest::keyClicks(memo, u"Maria Souza, CPF 529.982.247-25"_s);
    clickInto(h.find(u"edtFornecedor"_s)); // leaving with the mouse
    QTRY_VERIFY(!memo->hasFocus());
    QCOMPARE(Stored(path).at(0, u"observacoes"_s), u"Maria Souza, CPF 529.982.247-25"_s);
}

void TestSupplierEntry::lockedIdentityOfSupplierCode()
{
    const QString path = copyOf(exampleDir.filePath(u"codigo_g.qmb"_s));
    Harness h = openShown(path);
    Tfm_cp_quimbro &w = *h.window;
    auto *edtFornecedor = h.find<TdvInplaceEdit>(u"edtFornecedor"_s);
    QVERIFY(!edtFornecedor->isEnabled());
    QCOMPARE(edtFornecedor->text(), u"Móveis Serra Azul Comércio de Mobiliário Ltda"_s);
    w.grid()->setFocus();
    QTRY_VERIFY(w.grid()->hasFocus() || w.grid()->isAncestorOf(QApplication::focusWidget()));
    clickInto(edtFornecedor);
    QVERIFY(!edtFornecedor->hasFocus());

    // The terms stay editable and are written.
    auto *dbeBanco = h.find<TdvInplaceEdit>(u"dbeBanco"_s);
    h.find<QTabWidget>(u"cxPageControl1"_s)->setCurrentWidget(h.find(u"cts_dados_bancarios"_s));
    QTRY_VERIFY(dbeBanco->isVisible());
    clickInto(dbeBanco);
    QTRY_VERIFY(dbeBanco->hasFocus());
    QTest::keyClicks(dbeBanco, u"001"_s);
    pressTab();
    QTRY_VERIFY(!dbeBanco->hasFocus());
    QCOMPARE(Stored(path).at(0, u"banco"_s), u"001"_s);

    // The save's walk leaves the locked identity alone.
    const int rows = w.cdsPesquisa()->recordCount();
    w.cdsPesquisa()->moveTo(1);
    w.cdsPesquisa()->edit();
    w.cdsPesquisa()->fieldByName(u"nome_fornecedor"_s)->setAsString(u"OUTRO"_s);
    w.cdsPesquisa()->post();
    QVERIFY(w.DirtyFlag());
    clickButton(h, u"btnSalvarArquivo"_s);
    QVERIFY(!w.DirtyFlag());
    Stored stored(path);
    QCOMPARE(stored.rows(), rows);
    QCOMPARE(stored.at(1, u"nome_fornecedor"_s), u"OUTRO"_s);
}

// ---------------------------------------------------------------- the document

void TestSupplierEntry::documentField_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("stored"); // empty: refused

    QTest::newRow("CNPJ") << 0 << u"33000167000101"_s << u"33.000.167/0001-01"_s
                          << u"33000167000101"_s;
    QTest::newRow("CNPJ last digit off") << 0 << u"33000167000102"_s << u"33.000.167/0001-02"_s
                                         << QString();
    QTest::newRow("CPF in the CNPJ mask") << 0 << u"52998224725"_s << u"52.998.224/725_-__"_s
                                          << u"52998224725"_s;
    QTest::newRow("12 digits") << 0 << u"330001670001"_s << u"33.000.167/0001-__"_s << QString();
    QTest::newRow("13 digits") << 0 << u"3300016700010"_s << u"33.000.167/0001-0_"_s << QString();
    QTest::newRow("fourteen zeros") << 0 << u"00000000000000"_s << u"00.000.000/0000-00"_s
                                    << u"00000000000000"_s;
    QTest::newRow("fourteen ones") << 0 << u"11111111111111"_s << u"11.111.111/1111-11"_s
                                   << QString();
    QTest::newRow("alphanumeric, typed in lower case")
        << 0 << u"12abc34501de35"_s << u"12.ABC.345/01DE-35"_s << u"12ABC34501DE35"_s;
    QTest::newRow("alphanumeric, wrong check digit")
        << 0 << u"12ABC34501DE36"_s << u"12.ABC.345/01DE-36"_s << QString();
    QTest::newRow("alphanumeric, letter refused in the check digits")
        << 0 << u"12ABC34501DEA5"_s << u"12.ABC.345/01DE-5_"_s << QString();
    QTest::newRow("CPF eleven ones") << 1 << u"11111111111"_s << u"111.111.111-11"_s
                                     << u"11111111111"_s;
    QTest::newRow("CPF wrong") << 1 << u"52998224726"_s << u"529.982.247-26"_s << QString();
    QTest::newRow("Outra with a CPF among other characters")
        << 2 << u"CPF: 529.982.247-25"_s << u"CPF: 529.982.247-25"_s << u"CPF: 529.982.2"_s;
    QTest::newRow("Outra with leading spaces")
        << 2 << u"  33000167000101"_s << u"  33000167000101"_s << u"  330001670001"_s;
    QTest::newRow("Outra spaces only") << 2 << u"   "_s << u"   "_s << QString();
    QTest::newRow("Outra 12 digits") << 2 << u"doc 330001670001"_s << u"doc 330001670001"_s
                                     << QString();
}

void TestSupplierEntry::documentField()
{
    QFETCH(int, type);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, stored);
    const QString path = copyOf(fixtureDir.filePath(u"itens.qmb"_s));
    Harness h = openShown(path);
    auto *metCNP = h.find<TdvMaskEdit>(u"metCNP"_s);
    auto *dbeLocalidade = h.find(u"dbeLocalidade"_s);
    chooseType(h, type);
    QTest::keyClicks(metCNP, typed);
    QCOMPARE(metCNP->text(), shown);

    const int dialogs = h.dialogs->records.size();
    FileVersion before(path);
    QVERIFY(before.isReady());
    pressTab();
    if (!stored.isEmpty()) {
        QTRY_VERIFY(dbeLocalidade->hasFocus());
        QCOMPARE(h.dialogs->records.size(), dialogs);
        QVERIFY(before.replaced());
        QCOMPARE(Stored(path).at(0, u"cpf_cnpj_forne"_s), stored);
        return;
    }

    // Refused: the warning, the focus back, nothing written and nothing stored,
    // not even by the control the focus was going to.
    const QString typeText = h.find<QComboBox>(u"cboCNP"_s)->currentText();
    QTRY_VERIFY(metCNP->hasFocus());
    QCOMPARE(h.dialogs->records.size(), dialogs + 1);
    const auto warning = h.dialogs->records.constLast();
    QCOMPARE(warning.text, u"O Documento da Pessoa "_s + typeText + u" informado não é valido."_s);
    QCOMPARE(warning.title, u"Fornecedor Documento"_s);
    QCOMPARE(warning.icon, Icon::Warning);
    QCOMPARE(warning.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(metCNP->text(), shown);
    QVERIFY(!before.replaced());
    QCOMPARE(h.value(u"cpf_cnpj_forne"_s), QString());

    // Each further attempt warns again; leaving with the mouse too.
    pressTab();
    QTRY_COMPARE(h.dialogs->records.size(), dialogs + 2);
    QTRY_VERIFY(metCNP->hasFocus());
    clickInto(dbeLocalidade);
    QTRY_COMPARE(h.dialogs->records.size(), dialogs + 3);
    QTRY_VERIFY(metCNP->hasFocus());
    QVERIFY(!before.replaced());

    // Emptied, it is left without a check, stored and nothing written.
    QTest::keyClick(metCNP, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(metCNP, Qt::Key_Delete);
    QCOMPARE(metCNP->value(), QString());
    pressTab();
    QTRY_VERIFY(dbeLocalidade->hasFocus());
    QCOMPARE(h.dialogs->records.size(), dialogs + 3);
    QVERIFY(before.replaced());
    QCOMPARE(Stored(path).at(0, u"cpf_cnpj_forne"_s), QString());
}

// ---------------------------------------------------------------- the save's walk

void TestSupplierEntry::walkEndsOnFirstEqualColumn()
{
    // Rows: 1 and 2 without supplier data, 3 with the e-mail only, 4 the same
    // item as 1 without price, 5 with the whole supplier, 6 without.
    const QString path = copyOf(fixtureDir.filePath(u"linhas.qmb"_s));
    Harness h = openShown(path);
    Tfm_cp_quimbro &w = *h.window;
    DataSet *table = w.cdsPesquisa();
    table->moveTo(1);
    table->edit();
    table->fieldByName(u"marca_produto"_s)->setAsString(u"FABER"_s);
    table->post();
    QVERIFY(w.DirtyFlag());

    // The fifth row becoming current fills the empty controls from it.
    table->moveTo(4);
    QCOMPARE(h.find<TdvInplaceEdit>(u"edtFornecedor"_s)->text(), u"PAPELARIA BOA VISTA LTDA"_s);
    QCOMPARE(h.find<QComboBox>(u"cboUF"_s)->currentText(), u"SP"_s);
    QCOMPARE(h.find<TdvMaskEdit>(u"metCEP"_s)->value(), u"01305100"_s);
    QCOMPARE(h.find<TdvInplaceEdit>(u"dbeValidade"_s)->text(), u"60 dias"_s);

    clickButton(h, u"btnSalvarArquivo"_s);
    const QStringList messages = h.dialogs->messageTexts();
    QCOMPARE(messages, QStringList{u"Arquivo \""_s + path + u"\" salvo com sucesso."_s});
    QVERIFY(!w.DirtyFlag());
    QCOMPARE(table->recNo(), 2); // the walk ended at the third row

    Stored stored(path);
    for (const QString &column : kSupplierColumns) {
        const QString supplier = stored.at(4, column);
        QVERIFY(!supplier.isEmpty());
        QCOMPARE(stored.at(0, column), supplier);
        QCOMPARE(stored.at(1, column), supplier);
        if (column != u"email_g_forne"_s) {
            QCOMPARE(stored.at(2, column), QString());
            QCOMPARE(stored.at(3, column), QString());
        }
    }
    QCOMPARE(stored.at(0, u"telefone_g_forne"_s), u"1132104455"_s);
    // The walk writes no terms.
    QCOMPARE(stored.at(1, u"validade_proposta"_s), QString());
    // The first row's store copied its price and brand to its identical item,
    // without the notice.
    QCOMPARE(stored.at(3, u"vlr_unitario"_s), u"2.5"_s);
    QCOMPARE(stored.at(3, u"marca_produto"_s), u"BIC"_s);
    QCOMPARE(stored.at(3, u"valor_total"_s), u"10"_s);
    QCOMPARE(stored.at(1, u"marca_produto"_s), u"FABER"_s);
}

void TestSupplierEntry::walkRewritesEveryShownRow()
{
    // Priced rows without supplier data, and an unpriced fourth row with it.
    const QString path = copyOf(fixtureDir.filePath(u"oculto.qmb"_s));
    Harness h = openShown(path);
    Tfm_cp_quimbro &w = *h.window;
    DataSet *table = w.cdsPesquisa();
    table->moveTo(3);
    // The type was filled from an empty row at the opening and is not filled again.
    QCOMPARE(h.find<QComboBox>(u"cboCNP"_s)->currentText(), u"Jurídica"_s);
    QCOMPARE(h.find<TdvInplaceEdit>(u"edtFornecedor"_s)->text(), u"COMERCIAL SERRA AZUL LTDA"_s);
    table->first();
    table->edit();
    table->fieldByName(u"marca_produto"_s)->setAsString(u"CIS NOVA"_s);
    table->post();

    auto *filter = h.find<QCheckBox>(u"chkPropostaValida"_s);
    QTest::mouseClick(filter, Qt::LeftButton, {}, QPoint(4, filter->height() / 2));
    QTRY_COMPARE(table->recordCount(), 4);
    clickButton(h, u"btnSalvarArquivo"_s);
    QVERIFY(!w.DirtyFlag());
    QCOMPARE(table->recNo(), 0); // back to the first row after the last

    Stored stored(path);
    QCOMPARE(stored.rows(), 5);
    const QStringList expected = {u"COMERCIAL SERRA AZUL LTDA"_s,
                                  u"CNPJ"_s,
                                  u"52998224725"_s,
                                  u"3534712290"_s,
                                  u"contato@serraazul.example.com.br"_s,
                                  u"MG"_s,
                                  u"Pouso Alegre"_s,
                                  u"Avenida Brasil, 80"_s,
                                  u"Centro"_s,
                                  u"37550000"_s};
    for (int row : {0, 1, 2, 4}) {
        for (int c = 0; c < kSupplierColumns.size(); ++c)
            QCOMPARE(stored.at(row, kSupplierColumns.at(c)), expected.at(c));
    }
    // The hidden row is saved too, unchanged.
    QCOMPARE(stored.at(3, u"nome_cpf_cnpj_forne"_s), u"CPF"_s);
    QCOMPARE(stored.at(0, u"marca_produto"_s), u"CIS NOVA"_s);
}

QTEST_MAIN(TestSupplierEntry)
#include "test_supplier_entry.moc"
