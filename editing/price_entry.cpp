#include "price_entry.h"

#include "dialog_service.h"
#include "editing_window.h"

#include <QScopeGuard>

using namespace Qt::StringLiterals;

double rowTotal(const QString &licitacaoPercentual, double quantidade, double vlrUnitario)
{
    if (licitacaoPercentual == u"N"_s)
        return quantidade * vlrUnitario;
    return vlrUnitario;
}

PriceEntry::PriceEntry(EditingWindow &window)
    : m_window(window)
{
}

void PriceEntry::attach(DataSet &table)
{
    m_stored.reset();
    table.afterInsert = [this](DataSet &t) { cdsPesquisaAfterInsert(t); };
    table.beforePost = [this](DataSet &t) { cdsPesquisaBeforePost(t); };
    table.afterEdit = [this](DataSet &t) { cdsPesquisaAfterEdit(t); };
    table.afterPost = [this](DataSet &t) { cdsPesquisaAfterPost(t); };
}

void PriceEntry::cdsPesquisaAfterEdit(DataSet &)
{
    if (m_window.SupplierWriteActive())
        return;
    m_window.setSaveEnabled(true);
    m_window.setPrintEnabled(false);
    m_window.dtsPesquisaDataChange(nullptr);
}

void PriceEntry::cdsPesquisaAfterInsert(DataSet &table)
{
    // The working table never gains rows while it is edited.
    table.cancel();
}

void PriceEntry::cdsPesquisaBeforePost(DataSet &table)
{
    table.fieldByName(u"valor_total"_s)
        ->setAsFloat(rowTotal(table.fieldByName(u"licitacao_percentual"_s)->asString(),
                              table.fieldByName(u"quantidade"_s)->asFloat(),
                              table.fieldByName(u"vlr_unitario"_s)->asFloat()));
    m_stored = readRow(table);
}

void PriceEntry::cdsPesquisaAfterPost(DataSet &table)
{
    if (m_window.SupplierWriteActive()) {
        m_stored.reset();
        return;
    }
    IdenticalItemWalk(table);
}

PriceEntry::StoredRow PriceEntry::readRow(DataSet &table)
{
    StoredRow row;
    row.descricao = table.fieldByName(u"descricao_prod_serv"_s)->asString();
    row.nome = table.fieldByName(u"nome_prod_serv"_s)->asString();
    row.marca = table.fieldByName(u"marca_produto"_s)->asString();
    row.unitario = table.fieldByName(u"vlr_unitario"_s)->asFloat();
    row.lote = table.fieldByName(u"codigo_lote"_s)->asString();
    row.item = table.fieldByName(u"item"_s)->asString();
    return row;
}

void PriceEntry::IdenticalItemWalk(DataSet &table)
{
    if (m_window.SupplierWriteActive())
        return;
    const StoredRow stored = m_stored ? *m_stored : readRow(table);
    m_stored.reset();

    // The walk's own stores must not start the walk again.
    auto handler = std::move(table.afterPost);
    table.afterPost = nullptr;
    m_window.beginGridUpdate();
    // The views hear of the walk once, at its end: repainting the bound captions
    // and memos for every row visited would cost far more than the walk itself.
    // The window's data-change handler is called for each row below.
    // Inside another pass over the rows (the save's supplier walk), that pass
    // keeps the window's controls up to date itself.
    const bool outerPass = table.controlsDisabled();
    table.disableControls();
    const auto restore = qScopeGuard([&] {
        table.afterPost = std::move(handler);
        table.enableControls();
        m_window.endGridUpdate();
    });

    Field *descricao = table.fieldByName(u"descricao_prod_serv"_s);
    Field *nome = table.fieldByName(u"nome_prod_serv"_s);
    Field *marca = table.fieldByName(u"marca_produto"_s);
    Field *unitario = table.fieldByName(u"vlr_unitario"_s);
    Field *lote = table.fieldByName(u"codigo_lote"_s);
    Field *item = table.fieldByName(u"item"_s);

    const DataSet::Bookmark back = table.bookmark();
    const int backPosition = table.recNo();
    table.first();
    const int rows = table.recordCount();
    bool noticeShown = false;
    int position = 0;
    for (int visited = 0; visited < rows && position < table.recordCount(); ++visited) {
        if (table.recNo() != position)
            table.moveTo(position);
        const DataSet::Bookmark row = table.bookmark();
        // The window's controls still hear of every row visited: empty supplier
        // controls take that row's values, as on any move.
        if (!outerPass)
            m_window.dtsPesquisaDataChange(nullptr);
        if (nome->asString() == stored.nome && descricao->asString() == stored.descricao &&
            item->asString() != stored.item && lote->asString() == stored.lote) {
            if (!noticeShown && m_window.PropagationNoticeEnabled()) {
                noticeShown = true;
                m_window.dialogs().message(
                    m_window.dialogParent(),
                    u"Existem itens com a mesma especificação e descrição.\r\n"
                    "O valor unitário e a marca serão atualizados automaticamente."_s,
                    m_window.caption(), DialogService::Icon::Information, QMessageBox::Ok);
            }
            table.edit();
            unitario->setAsFloat(stored.unitario);
            marca->setAsString(stored.marca);
            // Stored here rather than by the move on, which is the same store: a
            // row that the quoted-items filter now hides gives its position to the
            // next row, which must not be passed over.
            table.post();
        }
        if (table.bookmarkAt(position) == row)
            ++position;
    }
    if (back != DataSet::kNoBookmark && table.bookmarkValid(back))
        table.gotoBookmark(back);
    else if (table.recordCount() > 0)
        table.moveTo(qBound(0, backPosition, table.recordCount() - 1));
}

void PriceEntry::chkPropostaValidaClick(bool checked)
{
    DataSet *table = m_window.cdsPesquisa();
    if (!table || !table->isActive())
        return;
    table->setFiltered(false);
    if (checked) {
        table->setFilter(u"vlr_unitario > 0"_s);
        table->setFiltered(true);
    } else {
        table->setFilter(QString());
    }
}
