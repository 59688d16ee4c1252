// The main window driven for real on the offscreen platform: start-up, the
// designed controls, opening proposals in their variants, and the close guard.

#include "main_window_harness.h"

#include "dataset.h"
#include "dvcntedt.h"
#include "dvedtcts.h"
#include "proposal_grid.h"
#include "sistema.h"
#include "window_controls.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Kind = ScriptedDialogService::Record::Kind;
using Icon = DialogService::Icon;

namespace {

// The window caption. Messages raised by the window, such as the save question and the save
// confirmation, use it as their title.
const QString kCaption = u"Dorvane - Proposta Comercial [ Versão 2.9 - 17/08/2021 ]"_s;
// Asked before an open or a close whenever edits are unsaved. Tests compare it word for word.
const QString kSaveQuestion = u"O arquivo atual foi modificado e não foi salvo. "
                              "Deseja salvar as alterações efetuadas?"_s;
// Asked when a file comes from a newer version. The \r\n is part of the text being compared.
const QString kUpdateQuestion =
    u"Versão incompatível.\r\nDeseja atualizar a versão deste aplicativo?"_s;

// The active Base colour a control paints its background with. Tests compare it with
// editEnabledColor or editDisabledColor to tell the locked look from the open one.
QColor baseColor(QWidget *w)
{
    return w->palette().color(QPalette::Active, QPalette::Base);
}

} // namespace

// Each test builds its own window. init gives every test fresh work and settings folders, so no
// test sees files or settings that another one left behind.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests. It checks that the example files exist and builds the fixture
    // files that tests copy from.
    void initTestCase();
    void init();

    void identity();
    void versionNumber_data();
    void versionNumber();
    void startState_data();
    void startState();
    void designedTexts_data();
    void designedTexts();
    void accessibilityAndTabOrder();

    void commandLineFile();
    void commandLineFileNotOpened_data();
    void commandLineFileNotOpened();
    void openThroughDialogAndCancel();
    void newerFileAsksForUpdate();
    void openings_data();
    void openings();
    void laterOpeningResetsGrid();
    void failedLoadKeepsEdits();
    void memosFollowCurrentRow();
    void saveUpdatesButtons();
    void mailButtons();

    void closeGuard_data();
    void closeGuard();
    void escapePressesClose();
    void helpLink();

private:
    // Builds the window with the given arguments and this test's settings folder. script can queue
    // dialog answers before creation, which matters when a file on the command line raises a
    // question during creation.
    Harness makeWindow(const QStringList &arguments,
                       const std::function<void(ScriptedDialogService &)> &script = {})
    {
        return ::makeWindow(arguments, settingsDir->path(), script);
    }
    // Each test works on copies in its own folder.
    QString copyOf(const QString &source);
    // example and fixture return a fresh copy in workDir, so a test that saves never touches the
    // shared source files.
    QString example(const QString &name) { return copyOf(exampleDir.filePath(name)); }
    QString fixture(const QString &name) { return copyOf(fixtureDir.filePath(name)); }

    // fixtureDir lives for the whole run and holds the files built once in initTestCase. workDir
    // and settingsDir are replaced for each test by init.
    QTemporaryDir fixtureDir;
    QDir exampleDir{QStringLiteral(DV_EXAMPLES_DIR)};
    std::unique_ptr<QTemporaryDir> workDir;
    std::unique_ptr<QTemporaryDir> settingsDir;
};

void TestMainWindow::initTestCase()
{
    // Runs before any window is built. identity checks the application name and title as they
    // stand after it.
    SetProgramIdentity();
    QVERIFY(fixtureDir.isValid());
    // All five example files must be present, and the failure message names the missing one.
    for (const char *name :
         {"valor.qmb", "lotes.qmb", "percentual.qmb", "codigo_g.qmb", "versao30.qmb"})
        QVERIFY2(exampleDir.exists(QLatin1String(name)), name);

    const QString items = fixtureDir.filePath(u"itens.qmb"_s);
    // Creates itens.qmb from the CSV with four header values set. runQmbtool returns an empty
    // string on success and the failure text otherwise.
    const QString failure = runQmbtool(
        {u"create"_s, QStringLiteral(DV_FIXTURES_DIR "/janela_itens.csv"), u"-o"_s, items,
         u"--set"_s, u"licitacao_percentual=N"_s, u"--set"_s, u"str_ref_version=29"_s, u"--set"_s,
         u"nome_cliente=Câmara Municipal"_s, u"--set"_s, u"objeto_licit=Material de escritório"_s});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Each variant is derived from itens.qmb. openings expects coluna_extra to open with 3 rows
    // and no extra field, sem_colunas with 3 rows, and sem_itens with 0 rows.
    writeProposalVariant(items, fixtureDir.filePath(u"coluna_extra.qmb"_s), {}, true, true);
    writeProposalVariant(items, fixtureDir.filePath(u"sem_colunas.qmb"_s),
                         {u"licitacao_percentual"_s, u"str_ref_version"_s}, false, true);
    writeProposalVariant(items, fixtureDir.filePath(u"sem_itens.qmb"_s), {}, false, false);
    // quebrado.qmb holds one line of plain text, so any attempt to open it as a proposal table
    // must fail.
    QFile broken(fixtureDir.filePath(u"quebrado.qmb"_s));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("Isto não é uma tabela de proposta.\n");
}

void TestMainWindow::init()
{
    // Replacing the pointers destroys the previous test's folders, which removes them and
    // everything in them.
    workDir = std::make_unique<QTemporaryDir>();
    settingsDir = std::make_unique<QTemporaryDir>();
    QVERIFY(workDir->isValid() && settingsDir->isValid());
}

QString TestMainWindow::copyOf(const QString &source)
{
    // copyInto copies the source into this test's workDir and returns the copy's path.
    return copyInto(source, workDir->path());
}

// ---------------------------------------------------------------- identity and start

void TestMainWindow::identity()
{
    // No arguments, so nothing is opened and no question can appear.
    Harness h = makeWindow({});
    QCOMPARE(h.window->caption(), kCaption);
    QCOMPARE(h.window->windowTitle(), kCaption);
    QCOMPARE(DialogService::applicationTitle(),
             u"Dorvane Proposta de Preços Para Fornecedores"_s);
    // Not Qt's display name: the platform would append it to every title bar,
    // message boxes included.
    QVERIFY(QGuiApplication::applicationDisplayName() == QGuiApplication::applicationName());
    QCOMPARE(Sistema.VersionText, u"2.9"_s);
    QCOMPARE(Sistema.VersionDate, u"17/08/2021"_s);
    // The number is "2.9" with the dot removed, as versionNumber_data shows for other texts.
    QCOMPARE(h.window->ProgramVersionNumber(), 29);
    QVERIFY(!h.window->SupplierWriteActive());
    QVERIFY(h.window->PropagationNoticeEnabled());

    // The standard error box carries the application title.
    h.dialogs->showError(h.window.get(), u"x"_s);
    // The error box is titled with the application title, not with the window caption.
    QCOMPARE(h.dialogs->records.last().title, DialogService::applicationTitle());
    QCOMPARE(h.dialogs->records.last().icon, Icon::Stop);
}

// versionNumber joins the digit groups: "2.10" gives 210 and "1.2.3" gives 123, so 2.10 ranks
// above 2.9's 29. A group that is not a number, or empty text, throws std::runtime_error. Rows
// with -1 mark those throwing cases.
void TestMainWindow::versionNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    QTest::newRow("2.9") << u"2.9"_s << 29;
    QTest::newRow("2.10") << u"2.10"_s << 210;
    QTest::newRow("1.2.3") << u"1.2.3"_s << 123;
    QTest::newRow("not a number") << u"2.x"_s << -1;
    QTest::newRow("empty") << QString() << -1;
}

void TestMainWindow::versionNumber()
{
    QFETCH(QString, text);
    QFETCH(int, number);
    if (number < 0)
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, ::versionNumber(text));
    else
        QCOMPARE(::versionNumber(text), number);
}

// Both no argument and an empty argument must start with nothing opened.
void TestMainWindow::startState_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no argument") << QStringList();
    QTest::newRow("empty argument") << QStringList{QString()};
}

void TestMainWindow::startState()
{
    QFETCH(QStringList, arguments);
    Harness h = makeWindow(arguments);
    Tfm_cp_quimbro &w = *h.window;

    // Any box shown at start fails the test, and the failure message lists their texts joined by
    // '|'.
    QVERIFY2(h.dialogs->records.isEmpty(), qPrintable(h.dialogs->messageTexts().join(u'|')));
    QVERIFY(!w.HasCommandLineFile());
    // Creation writes the settings file into the settings folder even when no file is opened.
    QVERIFY(QFile::exists(QDir(settingsDir->path()).filePath(u"dv_resposta_fornecedor.ini"_s)));
    QVERIFY(w.fileNameCaption().isEmpty());
    QCOMPARE(h.rows(), 0);
    // Creation does not show the window. Tests that need it visible show it themselves.
    QVERIFY(!w.isVisible());

    // Minimize and maximize are allowed but close is not. CustomizeWindowHint is what lets the
    // close button be left out.
    const Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));

    // Each button is paired with its enabled state at start: only open, settings and close work
    // before a file is loaded. Each must also have an icon and a minimum size of 90 by 29.
    const std::pair<const char16_t *, bool> buttons[] = {
        {u"btnAbrirArquivo", true}, {u"btnSalvarArquivo", false}, {u"btnRelatorio", false},
        {u"btnEnviar", false},      {u"btnConfiguracoes", true},  {u"btnFechar", true}};
    for (const auto &[name, enabled] : buttons) {
        QPushButton *b = h.button(QString::fromUtf16(name));
        QVERIFY2(b, qPrintable(QString::fromUtf16(name)));
        QCOMPARE(b->isEnabled(), enabled);
        QVERIFY(!b->icon().isNull());
        QVERIFY(b->minimumWidth() >= 90 && b->minimumHeight() >= 29);
    }
    QVERIFY(!w.DirtyFlag());
    QVERIFY(h.find<QCheckBox>(u"chkConsolidado"_s)->isChecked());
    QVERIFY(!h.find<QCheckBox>(u"chkDescricao"_s)->isChecked());
    QVERIFY(!h.find<QCheckBox>(u"chkPropostaValida"_s)->isChecked());

    // Designed enabled, the supplier's identity is locked by the creation; the
    // terms are designed locked. All show the button face.
    const QList<QWidget *> locked =
        w.supplierEditGroup() + w.termsEditGroup() + QList<QWidget *>{h.find(u"cboTP"_s)};
    for (QWidget *c : locked) {
        QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
        QCOMPARE(baseColor(c), editDisabledColor());
    }
    // The two colours must differ, or the colour checks here and in openings could not tell a
    // locked control from an open one.
    QVERIFY(editDisabledColor() != editEnabledColor());
    QVERIFY(h.find(u"cboTP"_s)->isHidden());
    // cboCNP starts with no selection and cboUF with blank text.
    QCOMPARE(h.find<QComboBox>(u"cboCNP"_s)->currentIndex(), -1);
    QCOMPARE(h.find<QComboBox>(u"cboUF"_s)->currentText(), QString());

    // Controls whose font must be bold. A failure names the control.
    for (const char *bold : {"edtFornecedor",
                             "cboCNP",
                             "metCNP",
                             "dbeLocalidade",
                             "edtBairro",
                             "edtMunicipio",
                             "cboUF",
                             "metCEP",
                             "metTelefone",
                             "edtEMail",
                             "btNomeArquivo",
                             "dbtnome_cliente",
                             "dbtnome_modalidade",
                             "dbtnumero_ano_processo",
                             "dbtdata_processo",
                             "dbtObjeto_Licit",
                             "dbtdescricao_prod_serv",
                             "Label8",
                             "Label15",
                             "lblajudaClick"})
        QVERIFY2(h.find(QLatin1String(bold))->font().bold(), bold);
    QVERIFY(!h.find(u"Label7"_s)->font().bold());
    // The client's name is in a larger font than the modality.
    QVERIFY(h.find(u"dbtnome_cliente"_s)->font().pointSizeF() >
            h.find(u"dbtnome_modalidade"_s)->font().pointSizeF());
    QVERIFY(h.find<QLabel>(u"Label7"_s)->wordWrap());
    QVERIFY(h.find<QLabel>(u"lblajudaClick"_s)->font().underline());
    QCOMPARE(h.find(u"lblajudaClick"_s)->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(!h.find<QLabel>(u"Image1"_s)->pixmap().isNull());
    QVERIFY(!h.find<QLabel>(u"Image2"_s)->pixmap().isNull());
    QVERIFY(!h.find<QLabel>(u"Image3"_s)->pixmap().isNull());
    QVERIFY(h.find<QPlainTextEdit>(u"dbtdescricao_prod_serv"_s)->isReadOnly());
    QVERIFY(h.find<QPlainTextEdit>(u"dbtObjeto_Licit"_s)->isReadOnly());
    // The description memo is left out of the Tab chain.
    QCOMPARE(h.find(u"dbtdescricao_prod_serv"_s)->focusPolicy() & Qt::TabFocus, 0);

    // Minimum heights of the panels and the page control, checked exactly.
    QCOMPARE(h.find(u"Panel1"_s)->minimumHeight(), 81);
    QCOMPARE(h.find(u"Panel3"_s)->minimumHeight(), 208);
    QCOMPARE(h.find(u"cxPageControl1"_s)->minimumHeight(), 111);
    QCOMPARE(h.find(u"Panel2"_s)->minimumHeight(), 31);
    auto *tabs = h.find<QTabWidget>(u"cxPageControl1"_s);
    QCOMPARE(tabs->currentWidget()->objectName(), u"cts_descricao"_s);

    // Fits a 1366 x 768 screen.
    QVERIFY(w.minimumSizeHint().width() <= 1366);
    QVERIFY(w.minimumSizeHint().height() <= 700);

    // The window is shown at 1366 by 740 so that the grabs below paint at real sizes.
    w.resize(1366, 740);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Painted so, too: nothing styles the controls past their palettes.
    for (const char *name : {"dbtdescricao_prod_serv", "edtFornecedor", "metCEP"}) {
        QWidget *c = h.find(QLatin1String(name));
        // A memo paints its text on its viewport, so the viewport is grabbed instead of the memo
        // itself.
        if (auto *memo = qobject_cast<QPlainTextEdit *>(c))
            c = memo->viewport();
        const QImage image = c->grab().toImage();
        // With no file loaded these controls are empty. The pixel sampled near the right edge,
        // halfway down, must be the disabled colour.
        QCOMPARE(image.pixelColor(image.width() - 6, image.height() / 2), editDisabledColor());
    }
    // Focus starts on the grid or on a widget inside it, and the failure message gives the focused
    // widget's class.
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QVERIFY2(focus == w.grid() || w.grid()->isAncestorOf(focus), focus->metaObject()->className());
    QVERIFY(h.dialogs->records.isEmpty());
}

// Each row names a control, a property and its expected text. The row is named "control.property".
void TestMainWindow::designedTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("value");
    const auto row = [](const char *name, const char *property, const QString &value) {
        QTest::addRow("%s.%s", name, property)
            << QString::fromLatin1(name) << QByteArray(property) << value;
    };
    row("Label8", "text", u"Preenchimento da Proposta Comercial"_s);
    row("lblNomeArquivo", "text", u"Nome do Arquivo:"_s);
    row("lblRequisitante", "text", u"Requisitante:"_s);
    row("lblFornecedor", "text", u"Fornecedor:"_s);
    row("lblTipo", "text", u" Tipo:"_s);
    row("lblCNPNumero", "text", u"Documento:"_s);
    row("lblEndereco", "text", u"Endereço:"_s);
    row("lblBairro", "text", u"Bairro:"_s);
    row("lblMunicipio", "text", u"Município:"_s);
    row("lblEstado", "text", u"Estado:"_s);
    row("lblCEP", "text", u"CEP:"_s);
    row("lblTelefone", "text", u"Telefone:"_s);
    row("lblEMail", "text", u"EMail:"_s);
    row("lblModalidade", "text", u"Modalidade:"_s);
    row("lblNumeroAno", "text", u"Número/Ano:"_s);
    row("lblData", "text", u"Data:"_s);
    row("lblObjeto", "text", u"Objeto:"_s);
    row("lblValidade", "text", u"Validade da Proposta:"_s);
    row("lblEntrega", "text", u"Prazo de Entrega:"_s);
    row("lblPagamento", "text", u"Condições de Pagamento:"_s);
    row("lblBanco", "text", u"Banco:"_s);
    row("lblAgencia", "text", u"Agência:"_s);
    row("lblConta", "text", u"Conta:"_s);
    row("lblajudaClick", "text", u"Clique aqui para obter ajuda sobre o preenchimento"_s);
    row("Panel4", "text",
        u"Preencha abaixo os dados do responsável que irá assinar o contrato, caso seja o "
        "vencedor da licitação, contendo as seguintes informações: Nome completo, CPF, RG, "
        "Endereço, E-mail e Telefone de Contato."_s);
    row("chkConsolidado", "text", u"Relatório Consolidado."_s);
    row("chkDescricao", "text", u"Descrição Resumida."_s);
    row("chkPropostaValida", "text", u"Somente itens cotados."_s);
    row("btnAbrirArquivo", "text", u"&Abrir Arquivo..."_s);
    row("btnSalvarArquivo", "text", u"&Salvar"_s);
    row("btnRelatorio", "text", u"&Imprimir"_s);
    row("btnEnviar", "text", u"&Enviar"_s);
    row("btnConfiguracoes", "text", u"&Configurações..."_s);
    row("btnFechar", "text", u"F&echar"_s);
    row("btnAbrirArquivo", "toolTip", u"Abre o arquivo recebido"_s);
    row("btnSalvarArquivo", "toolTip", u"Salva alterações no arquivo atual."_s);
    row("btnRelatorio", "toolTip", u"Imprimie a proposta para o cliente"_s);
    row("btnEnviar", "toolTip", u"Retorna o preço anterior"_s);
    row("btnConfiguracoes", "toolTip", u"Configurações de envio por e-mail"_s);
    row("btnFechar", "toolTip", u"Fecha e sai do sistema."_s);
    row("cboCNP", "toolTip", u"Selecione o tipo de pessoa desejada"_s);
    // The hints name the columns and are never shown as tooltips.
    const std::pair<const char *, const char *> hints[] = {{"edtFornecedor", "nome_fornecedor"},
                                                           {"cboTP", "nome_cpf_cnpj_forne"},
                                                           {"metCNP", "cpf_cnpj_forne"},
                                                           {"dbeLocalidade", "nome_logra_forne"},
                                                           {"edtBairro", "nome_bairr_forne"},
                                                           {"edtMunicipio", "nome_munic_forne"},
                                                           {"cboUF", "sigla_estad_forne"},
                                                           {"metCEP", "cep_logra_forne"},
                                                           {"metTelefone", "telefone_g_forne"},
                                                           {"edtEMail", "email_g_forne"},
                                                           {"dbeValidade", "validade_proposta"},
                                                           {"dbeEntrega", "prazo_entrega"},
                                                           {"dbePagamento", "condicao_pagamento"},
                                                           {"dbtObservacoes", "observacoes"},
                                                           {"dbeBanco", "banco"},
                                                           {"dbeAgencia", "agencia"},
                                                           {"dbeConta", "conta"}};
    // Each hinted control gives two rows: its hint equals the column name, and its toolTip is
    // empty.
    for (const auto &[name, column] : hints) {
        row(name, "hint", QString::fromLatin1(column));
        row(name, "toolTip", QString());
    }
    // cboCNP has a toolTip but an empty hint, the reverse of the edits above.
    row("cboCNP", "hint", QString());
    // The bound displays carry the column they show in a dataField property.
    row("dbtnome_cliente", "dataField", u"nome_cliente"_s);
    row("dbtnome_modalidade", "dataField", u"nome_modalidade"_s);
    row("dbtnumero_ano_processo", "dataField", u"numero_ano_processo"_s);
    row("dbtdata_processo", "dataField", u"data_processo"_s);
}

// Each row builds a fresh window and reads the property through QObject::property, which finds
// declared and dynamic properties alike.
void TestMainWindow::designedTexts()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, property);
    QFETCH(QString, value);
    Harness h = makeWindow({});
    QObject *control = h.find<QObject>(name);
    QVERIFY2(control, qPrintable(name));
    QCOMPARE(control->property(property.constData()).toString(), value);
}

// Checks page captions, combo lists, accessible names, label buddies and the full Tab chain.
void TestMainWindow::accessibilityAndTabOrder()
{
    Harness h = makeWindow({});
    Tfm_cp_quimbro &w = *h.window;

    auto *tabs = h.find<QTabWidget>(u"cxPageControl1"_s);
    const QStringList pages = {u"Descrição dos Itens da Proposta"_s,
                               u"Validade, Prazo e Condições de Pagamento"_s,
                               u"Dados Contratuais do Fornecedor/Observações"_s,
                               u"Dados Bancários"_s, u"Contatos/Dúvidas"_s};
    QCOMPARE(tabs->count(), pages.size());
    for (int i = 0; i < tabs->count(); ++i)
        QCOMPARE(tabs->tabText(i), pages.at(i));
    // 27 state codes, ending with "TO". The combo is editable.
    QCOMPARE(h.find<QComboBox>(u"cboUF"_s)->count(), 27);
    QCOMPARE(h.find<QComboBox>(u"cboUF"_s)->itemText(26), u"TO"_s);
    QVERIFY(h.find<QComboBox>(u"cboUF"_s)->isEditable());
    QCOMPARE(h.find<QComboBox>(u"cboCNP"_s)->itemText(0), u"Jurídica"_s);
    QCOMPARE(h.find<QComboBox>(u"cboCNP"_s)->itemText(1), u"Física"_s);
    QCOMPARE(h.find<QComboBox>(u"cboCNP"_s)->itemText(2), u"Outra"_s);
    QCOMPARE(h.find<QComboBox>(u"cboTP"_s)->itemText(1), u"CPF"_s);

    // Each label names its control.
    const std::pair<const char *, const char16_t *> named[] = {
        {"edtFornecedor", u"Fornecedor"},
        {"cboCNP", u"Tipo"},
        {"metCNP", u"Documento"},
        {"dbeLocalidade", u"Endereço"},
        {"edtMunicipio", u"Município"},
        {"metCEP", u"CEP"},
        {"edtEMail", u"EMail"},
        {"dbeConta", u"Conta"},
        {"btNomeArquivo", u"Nome do Arquivo"},
        {"dbtnumero_ano_processo", u"Número/Ano"},
        {"dbePagamento", u"Condições de Pagamento"},
        {"btnAbrirArquivo", u"Abrir Arquivo..."},
        {"btnFechar", u"Fechar"}};
    for (const auto &[name, accessible] : named) {
        QWidget *control = h.find(QLatin1String(name));
        QVERIFY2(control, name);
        QCOMPARE(control->accessibleName(), QString::fromUtf16(accessible));
    }
    // Every label whose name starts with lbl, except the help link, must be tied to a control as
    // its buddy.
    for (QLabel *label : w.findChildren<QLabel *>()) {
        if (label->objectName().startsWith(u"lbl"_s) && label->objectName() != u"lblajudaClick"_s)
            QVERIFY2(label->buddy(), qPrintable(label->objectName()));
    }

    // The tab chain: grid, tab sheets, bottom panel, top panel, header.
    const QStringList order = {u"grdProposta"_s,     u"cxPageControl1"_s,   u"dbeValidade"_s,
                               u"dbeEntrega"_s,      u"dbePagamento"_s,     u"dbtObservacoes"_s,
                               u"dbeBanco"_s,        u"dbeAgencia"_s,       u"dbeConta"_s,
                               u"btnAbrirArquivo"_s, u"btnSalvarArquivo"_s, u"btnRelatorio"_s,
                               u"btnEnviar"_s,       u"btnConfiguracoes"_s, u"btnFechar"_s,
                               u"chkConsolidado"_s,  u"chkDescricao"_s,     u"chkPropostaValida"_s,
                               u"edtFornecedor"_s,   u"cboCNP"_s,           u"metCNP"_s,
                               u"dbeLocalidade"_s,   u"edtBairro"_s,        u"edtMunicipio"_s,
                               u"cboUF"_s,           u"metCEP"_s,           u"metTelefone"_s,
                               u"edtEMail"_s,        u"dbtObjeto_Licit"_s};
    // Walks the focus chain once around from the grid. Only names in the expected list are kept,
    // each at its first appearance, so extra or repeated widgets in the chain do not disturb the
    // order.
    QStringList chain;
    QWidget *start = w.grid();
    for (QWidget *c = start->nextInFocusChain(); c != start; c = c->nextInFocusChain()) {
        if (order.contains(c->objectName()) && !chain.contains(c->objectName()))
            chain << c->objectName();
    }
    // The grid is where the walk starts, so it goes in front.
    chain.prepend(start->objectName());
    QCOMPARE(chain, order);

    // Every control a user reaches has a name for assistive technology.
    for (const QString &name : order + QStringList{u"dbtdescricao_prod_serv"_s, u"cboTP"_s,
                                                   u"dbtnome_cliente"_s, u"lblajudaClick"_s}) {
        // queryAccessibleInterface can return null, so the check needs both an interface and a
        // nonempty Name.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(h.find(name));
        QVERIFY2(iface && !iface->text(QAccessible::Name).isEmpty(), qPrintable(name));
    }
}

// ---------------------------------------------------------------- opening

void TestMainWindow::commandLineFile()
{
    // Opened from the command line, a file loads during creation, before the window shows, without
    // the file dialog.
    const QString path = example(u"valor.qmb"_s);
    Harness h = makeWindow({path});
    Tfm_cp_quimbro &w = *h.window;

    // Opened during the creation, before the window shows, without the dialog.
    QVERIFY(!w.isVisible());
    QVERIFY(w.HasCommandLineFile());
    QCOMPARE(w.CommandLineFile(), path);
    QVERIFY2(h.dialogs->records.isEmpty(), qPrintable(h.dialogs->messageTexts().join(u'|')));
    // valor.qmb has 21 rows.
    QCOMPARE(h.rows(), 21);
    QCOMPARE(w.fileNameCaption(), path);
    // After a clean load Save stays off, while print and send are on. The edit groups are all
    // enabled and painted in the open colour.
    QVERIFY(!h.button(u"btnSalvarArquivo"_s)->isEnabled());
    QVERIFY(h.button(u"btnRelatorio"_s)->isEnabled());
    QVERIFY(h.button(u"btnEnviar"_s)->isEnabled());
    for (QWidget *c : w.supplierEditGroup() + w.termsEditGroup()) {
        QVERIFY2(c->isEnabled(), qPrintable(c->objectName()));
        QCOMPARE(baseColor(c), editEnabledColor());
    }

    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // Open reopens the same file without the dialog; clean, nothing is asked.
    w.cdsPesquisa()->first();
    w.cdsPesquisa()->edit();
    w.cdsPesquisa()->fieldByName(u"marca_produto"_s)->setAsString(u"NÃO GRAVADA"_s);
    w.cdsPesquisa()->post();
    w.setSaveEnabled(false); // the edit turned Save on; clean again, nothing is asked
    h.button(u"btnAbrirArquivo"_s)->click();
    QVERIFY(h.dialogs->records.isEmpty());
    // The reopened row carries no brand, read fresh from the file.
    QCOMPARE(h.value(u"marca_produto"_s), QString());
    QCOMPARE(h.rows(), 21);

    // With unsaved changes the save question comes first.
    h.makeItemsDirty(u"OUTRA"_s);
    // No to the save question reopens without saving and without the file dialog, as the checks
    // below show.
    h.dialogs->buttonAnswers << QMessageBox::No;
    h.button(u"btnAbrirArquivo"_s)->click();
    QCOMPARE(h.dialogs->records.size(), 1);
    const auto question = h.dialogs->records.first();
    QCOMPARE(question.text, kSaveQuestion);
    QCOMPARE(question.title, kCaption);
    QCOMPARE(question.icon, Icon::Question);
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY(h.records(Kind::OpenFile).isEmpty());
    // The reopen drops the unsaved brand and clears DirtyFlag.
    QCOMPARE(h.value(u"marca_produto"_s), QString());
    QVERIFY(!w.DirtyFlag());
}

// Three command-line files that fail to open: one missing, one not a table, and one from a newer
// version. Each shows one box with the expected title and icon, and its text contains the expected
// part.
void TestMainWindow::commandLineFileNotOpened_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("text");
    // For a file that cannot be read, the box text must contain the file's name.
    QTest::newRow("missing") << u"nao_existe.qmb"_s << applicationTitle() << int(Icon::Stop)
                             << u"nao_existe.qmb"_s;
    QTest::newRow("not a table") << u"quebrado.qmb"_s << applicationTitle() << int(Icon::Stop)
                                 << u"quebrado.qmb"_s;
    QTest::newRow("newer") << u"versao30.qmb"_s << u"Atualização"_s << int(Icon::Question)
                           << kUpdateQuestion;
}

void TestMainWindow::commandLineFileNotOpened()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    QFETCH(int, icon);
    QFETCH(QString, text);
    // By default the path is a name in workDir that no file has. If the name is among the examples
    // or fixtures, a fresh copy is used instead.
    QString path = workDir->filePath(file);
    if (exampleDir.exists(file))
        path = example(file);
    else if (QFile::exists(fixtureDir.filePath(file)))
        path = fixture(file);
    Harness h =
        makeWindow({path}, [](ScriptedDialogService &d) { d.buttonAnswers << QMessageBox::No; });

    // Shown during the creation; the window is there all the same, in the state
    // that the failed step left.
    QCOMPARE(h.dialogs->records.size(), 1);
    const auto shown = h.dialogs->records.first();
    QCOMPARE(shown.title, title);
    QCOMPARE(int(shown.icon), icon);
    QVERIFY2(shown.text.contains(text), qPrintable(shown.text));
    // The window still exists, hidden, with the caption and controls of a start where nothing is
    // open.
    QVERIFY(!h.window->isVisible());
    QCOMPARE(h.window->caption(), kCaption);
    QVERIFY(h.window->fileNameCaption().isEmpty());
    QVERIFY(!h.button(u"btnRelatorio"_s)->isEnabled());
    QVERIFY(!h.button(u"btnEnviar"_s)->isEnabled());
    QVERIFY(!h.find(u"edtFornecedor"_s)->isEnabled());
    QCOMPARE(h.rows(), 0);
}

void TestMainWindow::openThroughDialogAndCancel()
{
    Harness h = makeWindow({});
    Tfm_cp_quimbro &w = *h.window;
    const QString path = example(u"valor.qmb"_s);
    // h.open goes through the file dialog, so its single OpenFile record is the only record.
    h.open(path);

    const auto dialogs = h.records(Kind::OpenFile);
    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(dialogs.first().title, u"Selecione o Arquivo a Ser Lido"_s);
    QCOMPARE(dialogs.first().filter, u"Quimbro (*.qmb)|*.qmb"_s);
    QCOMPARE(h.dialogs->records.size(), 1);
    QCOMPARE(h.rows(), 21);
    QCOMPARE(w.fileNameCaption(), path);
    // The table has 51 fields.
    QCOMPARE(w.cdsPesquisa()->fieldCount(), 51);
    QCOMPARE(h.find<TdvBoundBevel>(u"dbtnome_cliente"_s)->caption(),
             u"Prefeitura Municipal de Santa Aurora do Norte"_s);
    QVERIFY(h.find<TdvBoundBevel>(u"btNomeArquivo"_s)->caption() == path);

    // Cancelled: nothing changes.
    h.dialogs->textAnswers << std::nullopt;
    // A nullopt answer stands for a cancelled file dialog. A second OpenFile record proves that
    // the dialog was shown.
    h.button(u"btnAbrirArquivo"_s)->click();
    QCOMPARE(h.records(Kind::OpenFile).size(), 2);
    QCOMPARE(w.fileNameCaption(), path);
    QCOMPARE(h.rows(), 21);

    // Yes to the save question saves even when the dialog is then cancelled.
    h.makeItemsDirty(u"MARCA GRAVADA"_s);
    // Answers are consumed in order: Yes for the save question, then nullopt for the file dialog.
    h.dialogs->buttonAnswers << QMessageBox::Yes;
    h.dialogs->textAnswers << std::nullopt;
    h.button(u"btnAbrirArquivo"_s)->click();
    // The last message is the save confirmation with the path in quotes, so the save happened
    // before the dialog was cancelled.
    QCOMPARE(h.dialogs->messageTexts().constLast(),
             u"Arquivo \""_s + path + u"\" salvo com sucesso."_s);
    QVERIFY(!w.DirtyFlag());
    DataSet saved;
    saved.loadFromFile(path);
    QCOMPARE(saved.fieldByName(u"marca_produto"_s)->asString(), u"MARCA GRAVADA"_s);
    QCOMPARE(saved.recordCount(), 21);
}

void TestMainWindow::newerFileAsksForUpdate()
{
    Harness h = makeWindow({});
    Tfm_cp_quimbro &w = *h.window;
    const QString current = example(u"valor.qmb"_s);
    h.open(current);
    h.makeItemsDirty(u"PENDENTE"_s);

    // Declined: the previous proposal stays with its unsaved edits, and so does
    // DirtyFlag, so that closing still asks to save them.
    h.dialogs->buttonAnswers << QMessageBox::No << QMessageBox::No;
    h.open(example(u"versao30.qmb"_s));
    auto last = h.dialogs->records.constLast();
    QCOMPARE(last.text, kUpdateQuestion);
    QCOMPARE(last.title, u"Atualização"_s);
    QCOMPARE(last.icon, Icon::Question);
    QCOMPARE(w.fileNameCaption(), current);
    QCOMPARE(h.rows(), 21);
    QVERIFY(w.DirtyFlag());

    // Accepted: the update cannot be done here and says so.
    h.dialogs->buttonAnswers << QMessageBox::No << QMessageBox::Yes;
    h.open(example(u"versao30.qmb"_s));
    last = h.dialogs->records.constLast();
    QCOMPARE(last.text, u"Não foi possível atualizar a versão."_s);
    QCOMPARE(last.title, u"Atualização"_s);
    QCOMPARE(w.fileNameCaption(), current);
}

// A rows value of -1 means the row count is not checked for that file.
void TestMainWindow::openings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("supplierEnabled");
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<bool>("percentage");
    const QString examples = QStringLiteral(DV_EXAMPLES_DIR "/");
    const QString fixtures = fixtureDir.path() + u'/';
    QTest::newRow("value bid") << examples + u"valor.qmb"_s << 21 << true << false << false;
    QTest::newRow("lots") << examples + u"lotes.qmb"_s << -1 << true << true << false;
    QTest::newRow("percentage") << examples + u"percentual.qmb"_s << -1 << true << false << true;
    QTest::newRow("supplier code") << examples + u"codigo_g.qmb"_s << -1 << false << false << false;
    QTest::newRow("same version") << fixtures + u"itens.qmb"_s << 3 << true << false << false;
    QTest::newRow("extra column") << fixtures + u"coluna_extra.qmb"_s << 3 << true << false
                                  << false;
    QTest::newRow("without percentage and version columns")
        << fixtures + u"sem_colunas.qmb"_s << 3 << true << false << false;
    QTest::newRow("without rows") << fixtures + u"sem_itens.qmb"_s << 0 << false << false << false;
}

void TestMainWindow::openings()
{
    QFETCH(QString, file);
    QFETCH(int, rows);
    QFETCH(bool, supplierEnabled);
    QFETCH(bool, grouped);
    QFETCH(bool, percentage);
    Harness h = makeWindow({});
    Tfm_cp_quimbro &w = *h.window;
    const QString path = copyOf(file);
    h.open(path);

    // The file dialog is the only record, so the opening raised no message.
    QCOMPARE(h.dialogs->records.size(), 1); // the file dialog only
    QCOMPARE(w.fileNameCaption(), path);
    DataSet *table = w.cdsPesquisa();
    QVERIFY(table);
    QCOMPARE(table->fieldCount(), 51);
    // The extra column of coluna_extra.qmb is not loaded, and the table keeps its 51 fields.
    QVERIFY(!table->findField(u"coluna_extra"_s));
    if (rows >= 0)
        QCOMPARE(table->recordCount(), rows);
    const bool hasRows = table->recordCount() > 0;
    // The grid catches up through the event loop, so its row count is waited for.
    QTRY_COMPARE(h.rows(), table->recordCount());

    QVERIFY(!w.DirtyFlag());
    QVERIFY(h.button(u"btnRelatorio"_s)->isEnabled());
    // Send and the terms edits follow whether rows exist. The supplier edits follow the
    // supplierEnabled column, which is off for the supplier-code and empty files.
    QCOMPARE(h.button(u"btnEnviar"_s)->isEnabled(), hasRows);
    for (QWidget *c : w.termsEditGroup()) {
        QCOMPARE(c->isEnabled(), hasRows);
        QCOMPARE(baseColor(c), hasRows ? editEnabledColor() : editDisabledColor());
    }
    for (QWidget *c : w.supplierEditGroup()) {
        QCOMPARE(c->isEnabled(), supplierEnabled);
        QCOMPARE(baseColor(c), supplierEnabled ? editEnabledColor() : editDisabledColor());
    }
    QVERIFY(!h.find(u"cboTP"_s)->isEnabled());
    QCOMPARE(h.find<TCustomdvMaskEdit>(u"metCEP"_s)->editMask(), u"!#####-###;0;_"_s);

    ProposalGrid *grid = w.grid();
    QCOMPARE(grid->isGroupedByLot(), grouped);
    // A percentage file changes two column captions and turns the total footer into a percent
    // format.
    QCOMPARE(grid->column(GridColumnId::Medio)->caption(),
             percentage ? u"% Mínimo"_s : u"Preço Médio"_s);
    QCOMPARE(grid->column(GridColumnId::Unitario)->caption(),
             percentage ? u"% Desconto"_s : u"Unitário"_s);
    QCOMPARE(grid->column(GridColumnId::Total)->footerFormat(),
             percentage ? u"0.00%"_s : u"#,##0.00"_s);
    QVERIFY(!grid->column(GridColumnId::NomeLote)->isVisible());
    // With rows present, focus is on the brand column.
    if (hasRows)
        QCOMPARE(grid->focusedColumn(), GridColumnId::Marca);
}

// Each later opening must undo what the one before set: grouping, percentage captions, a locked
// supplier, and locked terms.
void TestMainWindow::laterOpeningResetsGrid()
{
    Harness h = makeWindow({});
    ProposalGrid *grid = h.window->grid();

    h.open(example(u"lotes.qmb"_s));
    QVERIFY(grid->isGroupedByLot());
    h.open(example(u"valor.qmb"_s));
    QVERIFY(!grid->isGroupedByLot());
    // A groupIndex of -1 means the lot column no longer groups.
    QCOMPARE(grid->column(GridColumnId::NomeLote)->groupIndex(), -1);

    h.open(example(u"percentual.qmb"_s));
    QCOMPARE(grid->column(GridColumnId::Unitario)->caption(), u"% Desconto"_s);
    h.open(example(u"valor.qmb"_s));
    QCOMPARE(grid->column(GridColumnId::Medio)->caption(), u"Preço Médio"_s);
    QCOMPARE(grid->column(GridColumnId::Unitario)->caption(), u"Unitário"_s);
    QCOMPARE(grid->column(GridColumnId::Total)->footerFormat(), u"#,##0.00"_s);

    h.open(example(u"codigo_g.qmb"_s));
    QVERIFY(!h.find(u"edtFornecedor"_s)->isEnabled());
    h.open(fixture(u"sem_itens.qmb"_s));
    QVERIFY(!h.button(u"btnEnviar"_s)->isEnabled());
    QVERIFY(!h.find(u"dbeBanco"_s)->isEnabled());
    QCOMPARE(h.rows(), 0);
    h.open(example(u"valor.qmb"_s));
    QVERIFY(h.find(u"edtFornecedor"_s)->isEnabled());
    QVERIFY(h.find(u"dbeBanco"_s)->isEnabled());
    // Through all these openings no message was shown, only file dialogs.
    QVERIFY(h.dialogs->messageTexts().isEmpty());
}

void TestMainWindow::failedLoadKeepsEdits()
{
    Harness h = makeWindow({});
    Tfm_cp_quimbro &w = *h.window;
    const QString current = example(u"valor.qmb"_s);
    h.open(current);
    h.makeItemsDirty(u"EDITADA"_s);
    const QString broken = fixture(u"quebrado.qmb"_s);

    h.dialogs->buttonAnswers << QMessageBox::No; // to the save question
    h.open(broken);
    // The last record is the error box for the broken file.
    const auto error = h.dialogs->records.constLast();
    QCOMPARE(error.icon, Icon::Stop);
    QCOMPARE(error.title, DialogService::applicationTitle());
    QVERIFY2(error.text.contains(u"quebrado.qmb"_s), qPrintable(error.text));

    // The previous file stays open, with its rows and its edit.
    QCOMPARE(w.fileNameCaption(), current);
    QCOMPARE(h.rows(), 21);
    w.cdsPesquisa()->first();
    QCOMPARE(h.value(u"marca_produto"_s), u"EDITADA"_s);
    // The edits are still unsaved, so the close guard must still ask.
    QVERIFY(w.DirtyFlag());
    QVERIFY(h.find(u"edtFornecedor"_s)->isEnabled());
}

void TestMainWindow::memosFollowCurrentRow()
{
    Harness h = makeWindow({});
    Tfm_cp_quimbro &w = *h.window;
    h.open(example(u"valor.qmb"_s));
    auto *descricao = h.find<QPlainTextEdit>(u"dbtdescricao_prod_serv"_s);
    auto *objeto = h.find<QPlainTextEdit>(u"dbtObjeto_Licit"_s);
    DataSet *table = w.cdsPesquisa();

    table->first();
    const QString first = descricao->toPlainText();
    QCOMPARE(first, h.value(u"descricao_prod_serv"_s));
    QVERIFY(first.startsWith(u"Papel sulfite"_s));
    QVERIFY(objeto->toPlainText().startsWith(u"Registro de preços"_s));
    // Moving to another row must refresh the description memo.
    table->moveTo(3);
    QCOMPARE(descricao->toPlainText(), h.value(u"descricao_prod_serv"_s));
    QVERIFY(descricao->toPlainText() != first);

    // A changed description shows at once.
    table->edit();
    table->fieldByName(u"descricao_prod_serv"_s)->setAsString(u"Outra descrição"_s);
    // The memo follows the field as soon as it is set, before any post.
    QCOMPARE(descricao->toPlainText(), u"Outra descrição"_s);
    // Cancel restores the row, so nothing is left in Edit.
    table->cancel();
}

void TestMainWindow::saveUpdatesButtons()
{
    Harness h = makeWindow({});
    Tfm_cp_quimbro &w = *h.window;
    const QString path = example(u"valor.qmb"_s);
    h.open(path);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));

    h.makeItemsDirty(u"SALVA"_s);
    // Print is turned off and the data-change handler is called directly. Send then stays off
    // while the edits are unsaved.
    w.setPrintEnabled(false);
    w.dtsPesquisaDataChange(nullptr);
    QVERIFY(!h.button(u"btnEnviar"_s)->isEnabled()); // only a saved file is sent

    // Saving shows a success box titled with the caption, clears DirtyFlag, turns print and send
    // on, and moves focus to the close button.
    h.button(u"btnSalvarArquivo"_s)->click();
    const auto message = h.dialogs->records.constLast();
    QCOMPARE(message.text, u"Arquivo \""_s + path + u"\" salvo com sucesso."_s);
    QCOMPARE(message.title, kCaption);
    QCOMPARE(message.icon, Icon::Information);
    QVERIFY(!w.DirtyFlag());
    QVERIFY(h.button(u"btnRelatorio"_s)->isEnabled());
    QVERIFY(h.button(u"btnEnviar"_s)->isEnabled());
    QVERIFY(w.PropagationNoticeEnabled());
    // Focus moves through events, so the new focus widget is waited for.
    QTRY_COMPARE(QApplication::focusWidget(), h.button(u"btnFechar"_s));
    DataSet saved;
    saved.loadFromFile(path);
    QCOMPARE(saved.fieldByName(u"marca_produto"_s)->asString(), u"SALVA"_s);
}

// ---------------------------------------------------------------- closing

void TestMainWindow::closeGuard_data()
{
    // Columns: whether edits are pending, the queued answer (NoButton queues none), whether the
    // save fails, whether close succeeds, and the brand the file holds afterwards.
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("savedBrand");
    QTest::newRow("clean") << false << int(QMessageBox::NoButton) << false << true << QString();
    QTest::newRow("No") << true << int(QMessageBox::No) << false << true << QString();
    QTest::newRow("Yes") << true << int(QMessageBox::Yes) << false << true << u"FECHANDO"_s;
    // Yes with a failing save keeps the window open and the edits pending.
    QTest::newRow("Yes, save fails") << true << int(QMessageBox::Yes) << true << false << QString();
}

void TestMainWindow::closeGuard()
{
    QFETCH(bool, dirty);
    QFETCH(int, answer);
    QFETCH(bool, saveFails);
    QFETCH(bool, closes);
    QFETCH(QString, savedBrand);

    const QString path = example(u"valor.qmb"_s);
    Harness h = makeWindow({path});
    Tfm_cp_quimbro &w = *h.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (dirty)
        h.makeItemsDirty(u"FECHANDO"_s);
    if (saveFails) {
        // The save target's folder is a file, which no one can write under.
        w.setFileNameCaption(fixture(u"quebrado.qmb"_s) + u"/proposta.qmb"_s);
    }
    // With NoButton nothing is queued. A clean close must ask nothing at all.
    if (answer != QMessageBox::NoButton)
        h.dialogs->buttonAnswers << QMessageBox::StandardButton(answer);

    // close() returns false when the guard refuses to close.
    QCOMPARE(w.close(), closes);
    QCOMPARE(w.isVisible(), !closes);
    if (!dirty) {
        QVERIFY(h.dialogs->records.isEmpty());
    } else {
        QCOMPARE(h.dialogs->records.first().text, kSaveQuestion);
        QCOMPARE(h.dialogs->records.first().title, kCaption);
    }
    if (saveFails) {
        QCOMPARE(h.dialogs->records.size(), 2);
        QCOMPARE(h.dialogs->records.last().icon, Icon::Stop);
        QVERIFY(w.DirtyFlag());
    }
    // The file holds the brand only when Yes saved it. A failed save targets another path, so the
    // original file keeps no brand.
    DataSet saved;
    saved.loadFromFile(path);
    QCOMPARE(saved.fieldByName(u"marca_produto"_s)->asString(), savedBrand);
}

// Escape on a button closes the window. With nothing pending, no question is asked.
void TestMainWindow::escapePressesClose()
{
    Harness h = makeWindow({});
    Tfm_cp_quimbro &w = *h.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QPushButton *open = h.button(u"btnAbrirArquivo"_s);
    open->setFocus();
    QTest::keyClick(open, Qt::Key_Escape);
    QTRY_VERIFY(!w.isVisible());
    QVERIFY(h.dialogs->records.isEmpty());
}

void TestMainWindow::helpLink()
{
    Harness h = makeWindow({});
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    QSignalSpy help(h.window.get(), &Tfm_cp_quimbro::helpRequested);
    auto *tabs = h.find<QTabWidget>(u"cxPageControl1"_s);
    // The link sits on the contact page, which must be the current page before the link is visible
    // and can be clicked.
    tabs->setCurrentWidget(h.find(u"cts_contato"_s));
    auto *link = h.find<QLabel>(u"lblajudaClick"_s);
    QTRY_VERIFY(link->isVisible());
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(help.count(), 1);
    QVERIFY(h.dialogs->records.isEmpty());
}

// Slots are registered from the class declaration, so mailButtons, defined below, runs like the
// others.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"

void TestMainWindow::mailButtons()
{
    Harness h = makeWindow({});
    Tfm_cp_quimbro &w = *h.window;
    QStringList shown;
    // The runner stands in for running the settings dialog: it records each dialog's object name
    // and rejects.
    w.setSettingsDialogRunner([&](QDialog &dialog) {
        shown << dialog.objectName();
        return int(QDialog::Rejected);
    });
    QTest::mouseClick(h.button(u"btnConfiguracoes"_s), Qt::LeftButton);
    QCOMPARE(shown, QStringList{u"fmcp_config_proposta"_s});

    // With the settings' placeholder host the connection fails, says so under its
    // own title, and the settings dialog opens.
    h.open(example(u"valor.qmb"_s));
    QVERIFY(h.button(u"btnEnviar"_s)->isEnabled());
    // Records are cleared so that only boxes raised by Send are counted.
    h.dialogs->records.clear();
    QTest::mouseClick(h.button(u"btnEnviar"_s), Qt::LeftButton);
    const auto boxes = h.records(Harness::Record::Kind::Message);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().title, u"Erro ao Retornar"_s);
    QVERIFY(boxes.first().text.endsWith(
        u"Não foi possível retornar o arquivo, favor verificar as configurações."_s));
    // The failed send opened the settings dialog a second time.
    QCOMPARE(shown.size(), 2);
}
