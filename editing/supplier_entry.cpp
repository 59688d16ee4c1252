#include "supplier_entry.h"

#include "dataset.h"
#include "dialog_service.h"
#include "dvcntedt.h"
#include "dvedtcts.h"
#include "editing_window.h"
#include "event_guard.h"
#include "person_document.h"
#include "proposal_fields.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSet>
#include <QTextDocument>

#include <array>
#include <memory>

using namespace Qt::StringLiterals;

const QString SupplierEntry::kCnpjMask = u">aa\\.aaa\\.aaa\\/aaaa-##;0;_"_s;
const QString SupplierEntry::kCpfMask = u"###\\.###\\.###-##;0;_"_s;
const QString SupplierEntry::kCepMask = u"!#####-###;0;_"_s;
const QString SupplierEntry::kTelefoneMask = u"\\(##\\) ####-####;0;_"_s;

namespace {

constexpr const char *kHint = "hint";

QString hintOf(const QWidget *control)
{
    return control->property(kHint).toString();
}

// Name, description and lot: rows that share them and differ in item are
// identical items.
QString identityAt(const DataSet &table, int position, int name, int description, int lot)
{
    return table.valueAt(position, name).toString() + QChar(0x1f) +
           table.valueAt(position, description).toString() + QChar(0x1f) +
           table.valueAt(position, lot).toString();
}

} // namespace

SupplierEntry::SupplierEntry(EditingWindow &window, const SupplierControls &controls,
                             QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_c(controls)
{
    connectControls();
}

SupplierEntry::~SupplierEntry() = default;

void SupplierEntry::connectControls()
{
    const auto onExit = [this](TdvInplaceEdit *control, void (SupplierEntry::*handler)()) {
        connect(control, &TdvInplaceEdit::exited, this, [this, control, handler] {
            if (!m_returningFocus && leftWithinWindow(control))
                guarded([this, handler] { (this->*handler)(); });
        });
    };
    for (TdvInplaceEdit *control :
         {m_c.edtFornecedor, static_cast<TdvInplaceEdit *>(m_c.metCEP),
          static_cast<TdvInplaceEdit *>(m_c.metTelefone), m_c.dbeLocalidade, m_c.edtBairro,
          m_c.edtEMail, m_c.dbeValidade, m_c.dbeEntrega, m_c.dbePagamento, m_c.dbeBanco,
          m_c.dbeAgencia, m_c.dbeConta}) {
        connect(control, &TdvInplaceEdit::exited, this, [this, control] {
            if (!m_returningFocus && leftWithinWindow(control))
                guarded([this, control] { procOnExitGrava(control); });
        });
    }
    onExit(m_c.edtMunicipio, &SupplierEntry::edtMunicipioExit);
    onExit(m_c.metCNP, &SupplierEntry::metCNPExit);

    // The combo boxes and the memo have no exit signal of their own, and the
    // telephone's mask is set when it or the CEP is entered.
    for (QWidget *control : {static_cast<QWidget *>(m_c.cboCNP), static_cast<QWidget *>(m_c.cboUF),
                             static_cast<QWidget *>(m_c.dbtObservacoes),
                             static_cast<QWidget *>(m_c.metTelefone),
                             static_cast<QWidget *>(m_c.metCEP)})
        control->installEventFilter(this);
    // Only the user's choice is a change: emptying the controls at an opening
    // leaves the document's label and mask alone.
    connect(m_c.cboCNP, &QComboBox::activated, this,
            [this] { guarded([this] { cboCNPChange(); }); });
}

bool SupplierEntry::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn &&
        (watched == m_c.metTelefone || watched == m_c.metCEP)) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            guarded([this] { metTelefoneEnter(); });
    } else if (event->type() == QEvent::FocusOut &&
               (watched == m_c.cboCNP || watched == m_c.cboUF || watched == m_c.dbtObservacoes)) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        auto *control = static_cast<QWidget *>(watched);
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            !m_returningFocus && leftWithinWindow(control)) {
            if (watched == m_c.cboCNP)
                guarded([this] { cboCNPExit(); });
            else
                guarded([this, control] { procOnExitGrava(control); });
        }
    }
    return QObject::eventFilter(watched, event);
}

void SupplierEntry::guarded(const std::function<void()> &handler)
{
    runGuarded(m_window.dialogs(), m_window.dialogParent(), handler);
}

bool SupplierEntry::leftWithinWindow(const QWidget *control) const
{
    const QWidget *now = QApplication::focusWidget();
    return now && now != control && now->window() == control->window();
}

QString SupplierEntry::controlValue(const QWidget *control)
{
    if (const auto *masked = qobject_cast<const TdvMaskEdit *>(control))
        return masked->value();
    if (const auto *edit = qobject_cast<const QLineEdit *>(control))
        return edit->text();
    if (const auto *combo = qobject_cast<const QComboBox *>(control))
        return combo->currentText();
    if (const auto *memo = qobject_cast<const QPlainTextEdit *>(control))
        return memo->toPlainText();
    return {};
}

// ---------------------------------------------------------------- exits

void SupplierEntry::procOnExitGrava(QWidget *sender)
{
    writeControl(sender);
    // Every exit stores the file, even when nothing was written.
    storeProposalFile();
}

void SupplierEntry::writeControl(QWidget *sender)
{
    // An empty control never clears a stored value.
    const QString value = controlValue(sender);
    if (!value.isEmpty())
        WriteSupplierColumn(hintOf(sender), value);
}

void SupplierEntry::storeProposalFile()
{
    DataSet *table = m_window.cdsPesquisa();
    if (!table)
        throw DataSetError(u"Nenhuma proposta está aberta."_s);
    table->setTableName(kProposalTableName);
    table->saveToFile(m_c.btNomeArquivo->caption());
}

void SupplierEntry::WriteSupplierColumn(const QString &column, const QString &text)
{
    DataSet *table = m_window.cdsPesquisa();
    if (!table)
        throw DataSetError(u"Nenhuma proposta está aberta."_s);
    // A proposal without rows has no first row to hold the value.
    if (table->isActive() && table->recordCount() == 0)
        return;
    m_window.setSupplierWriteActive(true);
    m_window.setPropagationNoticeEnabled(true);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([this] {
        m_window.setSupplierWriteActive(false);
        m_window.setPropagationNoticeEnabled(false);
        QGuiApplication::restoreOverrideCursor();
    });
    // Once, so that the hourglass is drawn; the user's input waits for the write.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    table->first();
    table->edit();
    try {
        table->fieldByName(column)->setAsString(text);
        table->post();
    } catch (...) {
        if (table->state() == DataSetState::Edit)
            table->cancel();
        throw;
    }
}

void SupplierEntry::cboCNPExit()
{
    procOnExitGrava(m_c.cboTP);
}

void SupplierEntry::edtMunicipioExit()
{
    TdvInplaceEdit temporary;
    temporary.setProperty(kHint, u"nome_localidade_fornecedor"_s);
    temporary.setText(m_c.edtMunicipio->text());
    writeControl(&temporary);
    try {
        storeProposalFile();
    } catch (const DataSetError &) {
        // The second store below tries again, so that a failure is shown once
        // and the municipality still reaches its own column.
    }
    procOnExitGrava(m_c.edtMunicipio);
}

void SupplierEntry::metTelefoneEnter()
{
    m_c.metTelefone->setEditMask(kTelefoneMask);
}

void SupplierEntry::metCNPExit()
{
    const QString value = m_c.metCNP->value();
    if (!value.isEmpty() && CheckPersonDocument(value) == u"F"_s) {
        m_window.dialogs().message(m_window.dialogParent(),
                                   u"O Documento da Pessoa "_s + m_c.cboCNP->currentText() +
                                       u" informado não é valido."_s,
                                   u"Fornecedor Documento"_s, DialogService::Icon::Warning,
                                   QMessageBox::Ok);
        // The control the user was going to never counts as entered or left.
        const QScopedValueRollback returning(m_returningFocus, true);
        m_c.metCNP->setFocus(Qt::OtherFocusReason);
        return;
    }
    procOnExitGrava(m_c.metCNP);
}

// ---------------------------------------------------------------- person type

void SupplierEntry::cboCNPChange()
{
    const int type = m_c.cboCNP->currentIndex();
    m_c.cboTP->setCurrentIndex(type);
    m_c.lblCNPNumero->setText(type == 0   ? u"CNPJ:"_s
                              : type == 1 ? u"CPF:"_s
                                          : u"Documento:"_s);
    // The document stays; it is laid into the new mask and not checked again.
    m_c.metCNP->setEditMask(type == 0 ? kCnpjMask : type == 1 ? kCpfMask : QString());
}

// ---------------------------------------------------------------- filling

const std::vector<Field *> &SupplierEntry::fillFields(DataSet *table)
{
    // In the order of FillColumn.
    static const QStringList kColumns = {
        u"nome_cpf_cnpj_forne"_s, u"cpf_cnpj_forne"_s,     u"nome_fornecedor"_s,
        u"nome_logra_forne"_s,    u"nome_bairr_forne"_s,   u"nome_munic_forne"_s,
        u"sigla_estad_forne"_s,   u"cep_logra_forne"_s,    u"email_g_forne"_s,
        u"telefone_g_forne"_s,    u"validade_proposta"_s,  u"prazo_entrega"_s,
        u"condicao_pagamento"_s,  u"observacoes"_s,        u"banco"_s,
        u"agencia"_s,             u"conta"_s};
    // A working table replaced by an opening may come back at the same address;
    // the guarded pointer tells them apart.
    if (m_fillTable != table || m_fillFields.empty()) {
        m_fillTable = table;
        m_fillFields.clear();
        for (const QString &name : kColumns)
            m_fillFields.push_back(table->fieldByName(name));
    }
    return m_fillFields;
}

void SupplierEntry::dtsPesquisaDataChange(Field *)
{
    DataSet *table = m_window.cdsPesquisa();
    if (!table || !table->isActive() || !table->findField(u"nome_fornecedor"_s))
        return;
    enum FillColumn {
        Tipo, Documento, Nome, Logradouro, Bairro, Municipio, Estado, Cep, EMail, Telefone,
        Validade, Entrega, Pagamento, Observacoes, Banco, Agencia, Conta
    };
    const std::vector<Field *> &fields = fillFields(table);
    const auto column = [&](FillColumn c) { return fields[size_t(c)]->asString(); };
    // A control that holds a value is never overwritten; an empty column leaves
    // an empty control as it is.
    const auto fillText = [&](QLineEdit *edit, FillColumn c) {
        if (edit->text().isEmpty()) {
            if (const QString value = column(c); !value.isEmpty())
                edit->setText(value);
        }
    };
    const auto fillMasked = [&](TdvMaskEdit *edit, FillColumn c) {
        if (edit->value().isEmpty()) {
            if (const QString value = column(c); !value.isEmpty())
                edit->setValue(value);
        }
    };

    if (m_c.cboCNP->currentText().isEmpty()) {
        const int type = m_c.cboTP->findText(column(Tipo), Qt::MatchFixedString);
        m_c.cboCNP->setCurrentIndex(type >= 0 ? type : 0);
        cboCNPChange();
    }
    fillMasked(m_c.metCNP, Documento);
    fillText(m_c.edtFornecedor, Nome);
    fillText(m_c.dbeLocalidade, Logradouro);
    fillText(m_c.edtBairro, Bairro);
    fillText(m_c.edtMunicipio, Municipio);
    if (m_c.cboUF->currentText().isEmpty()) {
        if (const QString state = column(Estado); !state.isEmpty()) {
            const int index = m_c.cboUF->findText(state, Qt::MatchFixedString);
            if (index >= 0)
                m_c.cboUF->setCurrentIndex(index);
            if (m_c.cboUF->currentText().isEmpty()) {
                m_c.cboUF->addItem(state);
                m_c.cboUF->setCurrentIndex(m_c.cboUF->count() - 1);
            }
        }
    }
    fillMasked(m_c.metCEP, Cep);
    fillText(m_c.edtEMail, EMail);
    fillMasked(m_c.metTelefone, Telefone);
    fillText(m_c.dbeValidade, Validade);
    fillText(m_c.dbeEntrega, Entrega);
    fillText(m_c.dbePagamento, Pagamento);
    if (m_c.dbtObservacoes->document()->isEmpty()) {
        if (const QString value = column(Observacoes); !value.isEmpty())
            m_c.dbtObservacoes->setPlainText(value);
    }
    fillText(m_c.dbeBanco, Banco);
    fillText(m_c.dbeAgencia, Agencia);
    fillText(m_c.dbeConta, Conta);
}

// ---------------------------------------------------------------- the save's walk

void SupplierEntry::ApplySupplierDataToRows()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_window.beginGridUpdate();
    const auto restore = qScopeGuard([this] {
        m_window.endGridUpdate();
        QGuiApplication::restoreOverrideCursor();
    });

    DataSet *table = m_window.cdsPesquisa();
    if (!m_c.edtFornecedor->isEnabled() || m_c.edtFornecedor->text().isEmpty() || !table ||
        !table->isActive())
        return;

    struct Pair
    {
        Field *field;
        QWidget *control;
        const QWidget *enabledBy;
    };
    const auto pair = [table](const QString &name, QWidget *control,
                              const QWidget *enabledBy = nullptr) {
        return Pair{table->fieldByName(name), control, enabledBy ? enabledBy : control};
    };
    // The always disabled cboTP counts as enabled when the person type is.
    const std::array<Pair, 10> pairs = {
        pair(u"nome_fornecedor"_s, m_c.edtFornecedor),
        pair(u"nome_cpf_cnpj_forne"_s, m_c.cboTP, m_c.cboCNP),
        pair(u"cpf_cnpj_forne"_s, m_c.metCNP),
        pair(u"telefone_g_forne"_s, m_c.metTelefone),
        pair(u"email_g_forne"_s, m_c.edtEMail),
        pair(u"sigla_estad_forne"_s, m_c.cboUF),
        pair(u"nome_munic_forne"_s, m_c.edtMunicipio),
        pair(u"nome_logra_forne"_s, m_c.dbeLocalidade),
        pair(u"nome_bairr_forne"_s, m_c.edtBairro),
        pair(u"cep_logra_forne"_s, m_c.metCEP),
    };

    // The walk's stores change no item's name, description, lot or price, so
    // the identical-item walk that each store runs can only change something
    // for rows that have identical items; for the others it would just visit
    // every row again, which makes a long proposal's save quadratic.
    auto afterPost = table->afterPost;
    const auto restoreAfterPost = qScopeGuard([&] { table->afterPost = afterPost; });
    if (afterPost) {
        const int name = table->fieldByName(u"nome_prod_serv"_s)->index();
        const int description = table->fieldByName(u"descricao_prod_serv"_s)->index();
        const int lot = table->fieldByName(u"codigo_lote"_s)->index();
        const int item = table->fieldByName(u"item"_s)->index();
        auto shared = std::make_shared<QSet<QString>>();
        QHash<QString, QString> firstItem;
        for (int position = 0, n = table->recordCount(); position < n; ++position) {
            const QString identity = identityAt(*table, position, name, description, lot);
            const QString itemText = table->valueAt(position, item).toString();
            const auto found = firstItem.constFind(identity);
            if (found == firstItem.cend())
                firstItem.insert(identity, itemText);
            else if (*found != itemText)
                shared->insert(identity);
        }
        table->afterPost = [shared, afterPost, name, description, lot](DataSet &t) {
            // Copies: the walk detaches this handler while it runs.
            const auto identities = shared;
            const auto handler = afterPost;
            if (identities->contains(identityAt(t, t.recNo(), name, description, lot)))
                handler(t);
        };
    }

    // The views hear of the walk once, at its end; refreshing them for every row
    // would cost far more than the walk. The supplier controls are still refilled
    // from each row reached, as its data-change notice would do.
    table->disableControls();
    const auto enableControls = qScopeGuard([table] { table->enableControls(); });

    table->first();
    while (!table->eof()) {
        dtsPesquisaDataChange(nullptr);
        for (const Pair &p : pairs) {
            if (p.field->asString() == controlValue(p.control))
                return;
        }
        table->edit();
        pairs[0].field->setAsString(m_c.edtFornecedor->text());
        for (size_t i = 1; i < pairs.size(); ++i) {
            const QString value = controlValue(pairs[i].control);
            if (pairs[i].enabledBy->isEnabled() && !value.isEmpty())
                pairs[i].field->setAsString(value);
        }
        try {
            table->post();
        } catch (const std::exception &) {
            // A row that cannot be stored keeps what it had.
            if (table->state() == DataSetState::Edit)
                table->cancel();
        }
        table->next();
    }
    table->first();
}
