#include "price_entry.h"

#include "dataset.h"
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

PriceEntry::PriceEntry(EditingWindow &window) : m_window(window) {}

void PriceEntry::attach(DataSet &table)
{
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
}

void PriceEntry::cdsPesquisaAfterPost(DataSet &table)
{
    if (m_window.SupplierWriteActive())
        return;
    IdenticalItemWalk(table);
}

void PriceEntry::IdenticalItemWalk(DataSet &table)
{
    if (m_window.SupplierWriteActive())
        return;
    // The walk's own stores must not start the walk again.
    auto handler = std::move(table.afterPost);
    table.afterPost = nullptr;
    m_window.beginGridUpdate();
    const auto restore = qScopeGuard([&] {
        table.afterPost = std::move(handler);
        m_window.endGridUpdate();
    });

    Field *descricao = table.fieldByName(u"descricao_prod_serv"_s);
    Field *nome = table.fieldByName(u"nome_prod_serv"_s);
    Field *marca = table.fieldByName(u"marca_produto"_s);
    Field *unitario = table.fieldByName(u"vlr_unitario"_s);
    Field *lote = table.fieldByName(u"codigo_lote"_s);
    Field *item = table.fieldByName(u"item"_s);

    const QString storedDescricao = descricao->asString();
    const QString storedNome = nome->asString();
    const QString storedMarca = marca->asString();
    const double storedUnitario = unitario->asFloat();
    const QString storedLote = lote->asString();
    const QString storedItem = item->asString();

    const DataSet::Bookmark back = table.bookmark();
    table.first();
    bool noticeShown = false;
    for (int n = table.recordCount(); n > 0; --n) {
        if (nome->asString() == storedNome && descricao->asString() == storedDescricao
            && item->asString() != storedItem && lote->asString() == storedLote) {
            if (!noticeShown && m_window.PropagationNoticeEnabled()) {
                noticeShown = true;
                m_window.dialogs().message(
                    m_window.dialogParent(),
                    u"Existem itens com a mesma especificação e descrição.\r\n"
                    "O valor unitário e a marca serão atualizados automaticamente."_s,
                    m_window.caption(), DialogService::Icon::Information, QMessageBox::Ok);
            }
            table.edit();
            unitario->setAsFloat(storedUnitario);
            marca->setAsString(storedMarca);
        }
        table.next();
    }
    if (back != DataSet::kNoBookmark && table.bookmarkValid(back))
        table.gotoBookmark(back);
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
