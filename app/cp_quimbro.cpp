/*
 * Builds and runs the main proposal window. It owns the generated form, the dialog service, the
 * three data sets with their data sources, and the helpers for opening, saving, price entry,
 * supplier entry and mail return; each helper receives the window itself as its interface. The
 * constructor wires these in a fixed order, connects every button to its handler through the event
 * guard, and then runs FormCreate, which loads the mail settings and may open the command-line
 * file. Changes on the working data source refresh the send button, the two memos and the supplier
 * controls. The grid update pair holds back the memos while a pass over the rows runs.
 */
#include "cp_quimbro.h"

#include "ui_cp_quimbro.h"

#include "cp_config_proposta.h"
#include "dataset.h"
#include "dialog_service.h"
#include "event_guard.h"
#include "grid_tree_view.h"
#include "mail_return.h"
#include "mail_settings.h"
#include "price_entry.h"
#include "proposal_fields.h"
#include "proposal_grid.h"
#include "proposal_opening.h"
#include "proposal_saving.h"
#include "self_update.h"
#include "sistema.h"
#include "supplier_entry.h"
#include "window_art.h"
#include "window_controls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QTabBar>

using namespace Qt::StringLiterals;

namespace {

// Settings folder for tests and portable set-ups that keep it elsewhere.
constexpr const char *kSettingsFolderVariable = "DV_SETTINGS_DIR";

// Reads a column of the source's current row as text. It gives an empty string when the source has
// no data set, the table is closed or empty, or the column does not exist, so the memos blank out
// in those cases instead of failing.
QString currentText(DataSource &source, const QString &column)
{
    DataSet *table = source.dataSet();
    if (!table || !table->isActive() || table->recordCount() == 0)
        return {};
    const Field *field = table->findField(column);
    return field ? field->asString() : QString();
}

void showText(QPlainTextEdit *memo, const QString &text)
{
    // Setting the same text again would reset the reader's scroll position.
    if (memo->toPlainText() != text)
        memo->setPlainText(text);
}

} // namespace

Tfm_cp_quimbro::Tfm_cp_quimbro(QWidget *parent)
    : Tfm_cp_quimbro(Options{}, parent)
{
}

// Tests can pass the arguments, the settings folder and the dialogs through Options. A null dialog
// service falls back to the real dialogs, the same rule that setDialogService keeps.
Tfm_cp_quimbro::Tfm_cp_quimbro(Options options, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::Tfm_cp_quimbro>())
    , m_dialogs(options.dialogs ? std::move(options.dialogs) : std::make_unique<QtDialogService>())
    , m_cdsProposta(std::make_unique<DataSet>())
    , m_cdsPesquisa(std::make_unique<DataSet>())
    , m_cdsConfiguracao(std::make_unique<DataSet>())
    , m_dtsPesquisa(std::make_unique<DataSource>())
    , m_dtsProposta(std::make_unique<DataSource>())
    , m_dtsConfiguracao(std::make_unique<DataSource>())
{
    // Arguments that are passed in are used as they are. The application's own list starts with
    // the program name, which is dropped so that index 0 is the file to open.
    if (options.arguments) {
        m_arguments = *options.arguments;
    } else {
        m_arguments = QCoreApplication::arguments();
        if (!m_arguments.isEmpty())
            m_arguments.removeFirst();
    }
    // An explicit folder wins. Otherwise the environment variable is used, and
    // qEnvironmentVariable returns an empty string when it is unset.
    m_settingsFolder = !options.settingsFolder.isEmpty()
                           ? options.settingsFolder
                           : qEnvironmentVariable(kSettingsFolderVariable);

    m_cdsProposta->setObjectName(u"cdsProposta"_s);
    m_cdsConfiguracao->setObjectName(u"cdsConfiguracao"_s);
    m_dtsPesquisa->setObjectName(u"dtsPesquisa"_s);
    m_dtsProposta->setObjectName(u"dtsProposta"_s);
    m_dtsConfiguracao->setObjectName(u"dtsConfiguracao"_s);
    // Only the proposal and configuration sources are bound here. The working source gets its
    // table in setUpWindow, once the form that shows it exists.
    m_dtsProposta->setDataSet(m_cdsProposta.get());
    m_dtsConfiguracao->setDataSet(m_cdsConfiguracao.get());
    // The helpers are built before the form and receive the window as their interface. MailReturn
    // gets the MailWindow base through an explicit cast, because the window has several bases.
    m_opening = std::make_unique<ProposalOpening>(*this);
    m_mailReturn = std::make_unique<MailReturn>(static_cast<MailWindow &>(*this));
    m_priceEntry = std::make_unique<PriceEntry>(*this);
    m_saving = std::make_unique<ProposalSaving>(*this);

    // SupplierEntry has to come after setUpWindow, because the control pointers it receives exist
    // only once setupUi has run.
    setUpWindow();
    m_supplierEntry = std::make_unique<SupplierEntry>(
        *this,
        SupplierControls{m_ui->edtFornecedor, m_ui->cboCNP,        m_ui->cboTP,
                         m_ui->metCNP,        m_ui->lblCNPNumero,  m_ui->dbeLocalidade,
                         m_ui->edtBairro,     m_ui->edtMunicipio,  m_ui->cboUF,
                         m_ui->metCEP,        m_ui->metTelefone,   m_ui->edtEMail,
                         m_ui->dbeValidade,   m_ui->dbeEntrega,    m_ui->dbePagamento,
                         m_ui->dbtObservacoes, m_ui->dbeBanco,     m_ui->dbeAgencia,
                         m_ui->dbeConta,      m_ui->btNomeArquivo});
    // Handlers are connected after the form is built, so the binding of the working table in
    // setUpWindow reaches no handler.
    connectHandlers();
    // Before the window shows: an error in one step leaves the window as that
    // step left it, and the window is shown all the same.
    guarded([this] { FormCreate(); });
}

Tfm_cp_quimbro::~Tfm_cp_quimbro()
{
    // The views let go of the tables before the tables go.
    m_dtsPesquisa->setDataSet(nullptr);
}

void Tfm_cp_quimbro::setUpWindow()
{
    // Registers the resource file before decorateMainWindow and programIcon load pictures from it.
    Q_INIT_RESOURCE(cp_quimbro);
    m_ui->setupUi(this);
    // CustomizeWindowHint replaces the default decorations with exactly the hints listed: a title
    // bar with minimize and maximize buttons.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMinMaxButtonsHint);
    decorateMainWindow(*m_ui);
    setWindowIcon(programIcon());
    // The design's 90 x 29 buttons, wider where the caption and glyph need it.
    for (QPushButton *button : m_ui->Panel2->findChildren<QPushButton *>()) {
        // Example: a hint of 70 x 25 becomes a minimum of 90 x 29; a hint of 120 x 31 stays 120 x
        // 31.
        const QSize hint = button->sizeHint();
        button->setMinimumSize(qMax(90, hint.width()), qMax(29, hint.height()));
    }

    // The designed state: every edit starts with the button-face colour.
    const QList<QWidget *> edits = {m_ui->edtFornecedor,   m_ui->cboCNP,
                                    m_ui->cboTP,           m_ui->metCNP,
                                    m_ui->dbeLocalidade,   m_ui->edtBairro,
                                    m_ui->edtMunicipio,    m_ui->cboUF,
                                    m_ui->metCEP,          m_ui->metTelefone,
                                    m_ui->edtEMail,        m_ui->dbeValidade,
                                    m_ui->dbeEntrega,      m_ui->dbePagamento,
                                    m_ui->dbtObservacoes,  m_ui->dbeBanco,
                                    m_ui->dbeAgencia,      m_ui->dbeConta,
                                    m_ui->dbtObjeto_Licit, m_ui->dbtdescricao_prod_serv};
    for (QWidget *edit : edits)
        setEditControlColor(edit, editDisabledColor());
    // The supplier name is typed in upper case. The state combo gets the same behaviour through
    // the validator that setUpperCaseInput installs.
    m_ui->edtFornecedor->setCharCase(TdvInplaceEdit::CharCase::Upper);
    setUpperCaseInput(m_ui->cboUF);
    // Index -1 leaves the document-type and state combos with no selection.
    m_ui->cboCNP->setCurrentIndex(-1);
    m_ui->cboUF->setCurrentIndex(-1);
    // The help link is a label, not a button, so its clicks arrive through eventFilter.
    m_ui->lblajudaClick->installEventFilter(this);

    // Names for controls that no label names.
    m_ui->grdProposta->setAccessibleName(u"Itens da proposta"_s);
    m_ui->grdProposta->view()->setAccessibleName(u"Itens da proposta"_s);
    m_ui->dbtdescricao_prod_serv->setAccessibleName(u"Descrição dos Itens da Proposta"_s);
    m_ui->dbtObservacoes->setAccessibleName(u"Dados Contratuais do Fornecedor/Observações"_s);
    m_ui->dbtObservacoes->setAccessibleDescription(m_ui->Panel4->text());
    m_ui->cboTP->setAccessibleName(u"Tipo de documento"_s);
    m_ui->cxPageControl1->setAccessibleName(u"Dados da proposta"_s);
    m_ui->Image1->setAccessibleName(u"Logotipo"_s);
    // Runs after the explicit names above and leaves them untouched, because it only fills empty
    // names from buddy labels and button captions.
    nameControlsForAccessibility(this);

    // The grid and the data-aware controls show the working table.
    m_ui->grdProposta->setDataSource(m_dtsPesquisa.get());
    // Errors the grid raises from its own handlers go through the same guard and dialog service as
    // the buttons.
    m_ui->grdProposta->setEventGuard([this](const std::function<void()> &handler) {
        return runGuarded(dialogs(), this, handler);
    });
    for (TdvDBBevelText *text : {m_ui->dbtnome_cliente, m_ui->dbtnome_modalidade,
                                 m_ui->dbtnumero_ano_processo, m_ui->dbtdata_processo})
        text->setDataSource(m_dtsPesquisa.get());
    m_dtsPesquisa->setDataSet(m_cdsPesquisa.get());

    // Centred at its design size for when it is restored from maximized.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // Example: a 1200 x 800 design on an available area of 1024 x 728 is shrunk to 1024 x 728,
        // and then its centre is moved onto the centre of the area.
        const QRect available = screen->availableGeometry();
        resize(size().boundedTo(available.size()));
        move(available.center() - rect().center());
    }
    // Flat tabs of the design's width; only the tab bar is styled, so that the
    // pages' controls keep their palettes.
    m_ui->cxPageControl1->tabBar()->setStyleSheet(u"QTabBar::tab { min-width: 240px; }"_s);
    // A fresh window shows the first page, with the grid holding the focus.
    m_ui->cxPageControl1->setCurrentIndex(0);
    m_ui->grdProposta->setFocus();
}

void Tfm_cp_quimbro::connectHandlers()
{
    // Each lambda wraps its handler in guarded. Because this window is the connection's context
    // object, the connection ends when the window is destroyed.
    connect(m_ui->btnAbrirArquivo, &QPushButton::clicked, this,
            [this] { guarded([this] { btnAbrirArquivoClick(); }); });
    connect(m_ui->btnSalvarArquivo, &QPushButton::clicked, this,
            [this] { guarded([this] { btnSalvarArquivoClick(); }); });
    connect(m_ui->btnFechar, &QPushButton::clicked, this,
            [this] { guarded([this] { btnFecharClick(); }); });
    connect(m_ui->btnEnviar, &QPushButton::clicked, this,
            [this] { guarded([this] { m_mailReturn->btnEnviarClick(); }); });
    connect(m_ui->btnConfiguracoes, &QPushButton::clicked, this,
            [this] { guarded([this] { btnConfiguracoesClick(*this); }); });
    // QCheckBox emits clicked for user clicks but not for setChecked, so changing the box from
    // code never reaches the price entry.
    connect(m_ui->chkPropostaValida, &QCheckBox::clicked, this, [this] {
        guarded([this] {
            m_priceEntry->chkPropostaValidaClick(m_ui->chkPropostaValida->isChecked());
        });
    });
    connect(m_dtsPesquisa.get(), &DataSource::dataChange, this,
            [this](Field *field) { guarded([this, field] { dtsPesquisaDataChange(field); }); });
}

// The boolean that runGuarded returns is dropped here; only closeEvent uses it.
void Tfm_cp_quimbro::guarded(const std::function<void()> &handler)
{
    runGuarded(dialogs(), this, handler);
}

void Tfm_cp_quimbro::setDialogService(std::unique_ptr<DialogService> dialogs)
{
    // A null argument restores the real dialogs, so m_dialogs always holds a service and dialogs()
    // may dereference it.
    m_dialogs = dialogs ? std::move(dialogs) : std::make_unique<QtDialogService>();
}

// ---------------------------------------------------------------- creation and closing

void Tfm_cp_quimbro::FormCreate()
{
    // 1. The version goes into the caption, the title of most message boxes.
    setWindowTitle(windowTitle().replace(u"@VersionData"_s,
                                         Sistema.VersionText + u" - "_s + Sistema.VersionDate,
                                         Qt::CaseInsensitive));
    // 2.
    m_programVersionNumber = versionNumber(Sistema.VersionText);
    // 3.
    m_supplierWriteActive = false;
    // Both flags are set again to their initial values false and true. The helpers read and change
    // them through the window's accessors.
    m_propagationNoticeEnabled = true;
    // 4. The mail settings.
    m_mailSettings = std::make_unique<MailSettings>(*m_cdsConfiguracao, m_settingsFolder);
    // MailSettings works on cdsConfiguracao and on the folder chosen in the constructor. It is
    // loaded before the command-line file is opened below.
    m_mailSettings->LoadSettings();
    // 5. Only an opening may enable the supplier's identity; the colour stays the
    // designed button face.
    for (QWidget *control :
         {static_cast<QWidget *>(m_ui->edtFornecedor), static_cast<QWidget *>(m_ui->cboCNP),
          static_cast<QWidget *>(m_ui->cboTP), static_cast<QWidget *>(m_ui->metCNP),
          static_cast<QWidget *>(m_ui->dbeLocalidade), static_cast<QWidget *>(m_ui->cboUF),
          static_cast<QWidget *>(m_ui->edtMunicipio), static_cast<QWidget *>(m_ui->edtBairro),
          static_cast<QWidget *>(m_ui->metCEP), static_cast<QWidget *>(m_ui->metTelefone),
          static_cast<QWidget *>(m_ui->edtEMail)})
        control->setEnabled(false);
    // 6. The command-line file opens before the window is first shown.
    if (HasCommandLineFile())
        btnAbrirArquivoClick();
}

// Always returns true, so the close is stopped only when the question or the save does not
// complete inside the guard in closeEvent.
bool Tfm_cp_quimbro::FormCloseQuery()
{
    ConfirmSaveChanges();
    return true;
}

void Tfm_cp_quimbro::closeEvent(QCloseEvent *event)
{
    bool canClose = false;
    // canClose is set only if the lambda runs to its end. If the query throws, canClose stays
    // false and the close is ignored; otherwise the close also needs runGuarded to return true.
    if (runGuarded(dialogs(), this, [&] { canClose = FormCloseQuery(); }) && canClose)
        event->accept();
    else
        event->ignore();
}

void Tfm_cp_quimbro::keyPressEvent(QKeyEvent *event)
{
    // Esc that no control wanted presses the window's cancel button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // click() emits clicked, so Esc takes the same guarded path as the button: close(), then
        // closeEvent and its save question.
        m_ui->btnFechar->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool Tfm_cp_quimbro::eventFilter(QObject *watched, QEvent *event)
{
    // The label counts a click only when the left button is released inside it. A release dragged
    // outside the label does nothing.
    if (watched == m_ui->lblajudaClick && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton &&
            m_ui->lblajudaClick->rect().contains(mouse->position().toPoint())) {
            guarded([this] { lblajudaClickClick(); });
            // Returning true keeps the release from reaching the label itself.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Tfm_cp_quimbro::btnFecharClick()
{
    close();
}

void Tfm_cp_quimbro::lblajudaClickClick()
{
    // The window does not show help itself; whatever is connected to helpRequested does.
    emit helpRequested();
}

bool Tfm_cp_quimbro::HasCommandLineFile() const
{
    return !CommandLineFile().isEmpty();
}

QString Tfm_cp_quimbro::CommandLineFile() const
{
    // value(0) gives an empty string when there are no arguments, and HasCommandLineFile reads
    // that as no file.
    return m_arguments.value(0);
}

void Tfm_cp_quimbro::ConfirmSaveChanges()
{
    // DirtyFlag is the save button's enabled state, so a file with no pending changes asks
    // nothing.
    if (!DirtyFlag())
        return;
    const auto answer = dialogs().message(
        this,
        u"O arquivo atual foi modificado e não foi salvo. Deseja salvar as alterações efetuadas?"_s,
        caption(), DialogService::Icon::Question, QMessageBox::Yes | QMessageBox::No);
    // Only Yes saves. No, or any other answer, returns without saving.
    if (answer == QMessageBox::Yes)
        btnSalvarArquivoClick();
}

// ---------------------------------------------------------------- handlers

void Tfm_cp_quimbro::btnAbrirArquivoClick()
{
    // These handlers only forward. The opening and saving helpers do the work and call back into
    // the window through its ProposalWindow and SavingWindow methods.
    m_opening->btnAbrirArquivoClick();
}

void Tfm_cp_quimbro::btnSalvarArquivoClick()
{
    m_saving->btnSalvarArquivoClick();
}

void Tfm_cp_quimbro::dtsPesquisaDataChange(Field *field)
{
    // Only a saved file can be sent.
    const DataSet *table = cdsPesquisa();
    // Example: an open table with 3 rows and the save button disabled enables sending. An unsaved
    // change, or a closed or empty table, disables it.
    const bool hasRows = table && table->isActive() && table->recordCount() > 0;
    m_ui->btnEnviar->setEnabled(hasRows && !DirtyFlag());
    // During a pass over the rows the memos wait for its end, like the grid.
    if (!m_ui->grdProposta->isUpdating())
        showCurrentRowMemos();
    // The supplier controls follow the current row through the supplier entry.
    if (m_supplierEntry)
        m_supplierEntry->dtsPesquisaDataChange(field);
}

void Tfm_cp_quimbro::showCurrentRowMemos()
{
    // The memos are plain text edits, not data-aware controls, so they are filled by hand from the
    // current row.
    showText(m_ui->dbtdescricao_prod_serv, currentText(*m_dtsPesquisa, u"descricao_prod_serv"_s));
    showText(m_ui->dbtObjeto_Licit, currentText(*m_dtsPesquisa, u"objeto_licit"_s));
}

// ---------------------------------------------------------------- ProposalWindow

DialogService &Tfm_cp_quimbro::dialogs()
{
    return *m_dialogs;
}

QString Tfm_cp_quimbro::caption() const
{
    // The caption carries the version text that FormCreate put into the title, so every message
    // box that uses it shows the version.
    return windowTitle();
}

void Tfm_cp_quimbro::setSaveEnabled(bool enabled)
{
    m_ui->btnSalvarArquivo->setEnabled(enabled);
}

bool Tfm_cp_quimbro::saveEnabled() const
{
    // DirtyFlag reads this value, so enabling save also marks the file as changed.
    return m_ui->btnSalvarArquivo->isEnabled();
}

void Tfm_cp_quimbro::setPrintEnabled(bool enabled)
{
    m_ui->btnRelatorio->setEnabled(enabled);
}

DataSet &Tfm_cp_quimbro::cdsProposta()
{
    return *m_cdsProposta;
}

DataSource &Tfm_cp_quimbro::dtsPesquisa()
{
    return *m_dtsPesquisa;
}

DataSet *Tfm_cp_quimbro::cdsPesquisa()
{
    return m_cdsPesquisa.get();
}

// The window takes ownership of the new table, and this assignment destroys the previous one.
void Tfm_cp_quimbro::replaceWorkingTable(std::unique_ptr<DataSet> table)
{
    m_cdsPesquisa = std::move(table);
}

void Tfm_cp_quimbro::attachWorkingTableReactions(DataSet &table)
{
    // Reconcile errors on the table go to the opening helper, and its answer is returned to the
    // table.
    table.onReconcileError = [this](DataSet &t, const QString &message) {
        return m_opening->cdsErrorReconcileError(t, message);
    };
    m_priceEntry->attach(table);
}

void Tfm_cp_quimbro::ClearSupplierControls()
{
    m_ui->cboCNP->setCurrentIndex(-1);
    m_ui->cboUF->setCurrentIndex(-1);
    m_ui->cboUF->clearEditText();
    for (QLineEdit *edit :
         {static_cast<QLineEdit *>(m_ui->dbeLocalidade),
          static_cast<QLineEdit *>(m_ui->edtFornecedor),
          static_cast<QLineEdit *>(m_ui->edtMunicipio), static_cast<QLineEdit *>(m_ui->edtBairro),
          static_cast<QLineEdit *>(m_ui->edtEMail)})
        edit->clear();
    for (TdvMaskEdit *edit : {m_ui->metTelefone, m_ui->metCNP, m_ui->metCEP})
        edit->setValue(QString());
    for (QLineEdit *edit : {m_ui->dbeValidade, m_ui->dbeEntrega, m_ui->dbePagamento})
        edit->clear();
    m_ui->dbtObservacoes->clear();
    for (QLineEdit *edit : {m_ui->dbeBanco, m_ui->dbeAgencia, m_ui->dbeConta})
        edit->clear();
    // The CEP mask is applied again after clearing: five and three places around a dash.
    m_ui->metCEP->setEditMask(u"!#####-###;0;_"_s);
}

QList<QWidget *> Tfm_cp_quimbro::termsEditGroup() const
{
    return {m_ui->dbtObservacoes, m_ui->dbePagamento, m_ui->dbeValidade, m_ui->dbeEntrega,
            m_ui->dbeBanco,       m_ui->dbeAgencia,   m_ui->dbeConta};
}

QList<QWidget *> Tfm_cp_quimbro::supplierEditGroup() const
{
    return {m_ui->edtFornecedor, m_ui->dbeLocalidade, m_ui->edtBairro, m_ui->edtMunicipio,
            m_ui->cboUF,         m_ui->cboCNP,        m_ui->metCNP,    m_ui->metCEP,
            m_ui->edtEMail,      m_ui->metTelefone};
}

// Example: with enabled true, a control whose hint property is empty stays disabled and keeps the
// button-face colour. With enabled false, every control of the group is disabled.
void Tfm_cp_quimbro::setTermsEditGroupEnabled(bool enabled)
{
    // A control without a column in its hint would have nothing to write to.
    for (QWidget *control : termsEditGroup())
        setEditControlEnabled(control, enabled && !control->property("hint").toString().isEmpty());
}

void Tfm_cp_quimbro::setSupplierEditGroupEnabled(bool enabled)
{
    // Unlike the terms group, every supplier control follows enabled directly, with no hint check.
    for (QWidget *control : supplierEditGroup())
        setEditControlEnabled(control, enabled);
}

void Tfm_cp_quimbro::setFileNameCaption(const QString &path)
{
    m_ui->btNomeArquivo->setCaption(path);
}

QString Tfm_cp_quimbro::fileNameCaption() const
{
    return m_ui->btNomeArquivo->caption();
}

void Tfm_cp_quimbro::focusGrid()
{
    m_ui->grdProposta->setFocus();
}

void Tfm_cp_quimbro::setGridGroupedByLot(bool grouped)
{
    m_ui->grdProposta->setGroupedByLot(grouped);
}

void Tfm_cp_quimbro::startBrandEditing()
{
    ProposalGrid *grid = m_ui->grdProposta;
    // Editing starts on the unit-price column and then on the brand column, which leaves the brand
    // column focused.
    grid->startEditing(GridColumnId::Unitario);
    grid->startEditing(GridColumnId::Marca);
    grid->setFocusedColumn(GridColumnId::Marca);
}

void Tfm_cp_quimbro::setPercentageBid(bool percentage)
{
    ProposalGrid *grid = m_ui->grdProposta;
    // Example: percentage true shows the captions % Mínimo and % Desconto and footer format 0.00%;
    // false shows Preço Médio and Unitário and format #,##0.00.
    grid->setColumnCaption(GridColumnId::Medio, percentage ? u"% Mínimo"_s : u"Preço Médio"_s);
    grid->setColumnCaption(GridColumnId::Unitario, percentage ? u"% Desconto"_s : u"Unitário"_s);
    grid->setTotalFooterFormat(percentage ? u"0.00%"_s : u"#,##0.00"_s);
}

// The leading :: in the body calls the free function of the same name rather than this member,
// which would call itself.
void Tfm_cp_quimbro::OfferSelfUpdate()
{
    ::OfferSelfUpdate(dialogs(), this);
}

// ---------------------------------------------------------------- SavingWindow

void Tfm_cp_quimbro::focusCloseButton()
{
    m_ui->btnFechar->setFocus();
}

void Tfm_cp_quimbro::ApplySupplierDataToRows()
{
    m_supplierEntry->ApplySupplierDataToRows();
}

// ---------------------------------------------------------------- the rest of the window

DataSet &Tfm_cp_quimbro::cdsConfiguracao()
{
    return *m_cdsConfiguracao;
}

DataSource &Tfm_cp_quimbro::dtsProposta()
{
    return *m_dtsProposta;
}

DataSource &Tfm_cp_quimbro::dtsConfiguracao()
{
    return *m_dtsConfiguracao;
}

MailSettings &Tfm_cp_quimbro::mailSettings()
{
    return *m_mailSettings;
}

ProposalGrid *Tfm_cp_quimbro::grid() const
{
    return m_ui->grdProposta;
}

void Tfm_cp_quimbro::beginGridUpdate()
{
    m_ui->grdProposta->beginUpdate();
}

void Tfm_cp_quimbro::endGridUpdate()
{
    m_ui->grdProposta->endUpdate();
    // The memos are refreshed once the grid is no longer updating. This makes up for the row
    // changes that dtsPesquisaDataChange skipped during the pass.
    if (!m_ui->grdProposta->isUpdating())
        showCurrentRowMemos();
}
