#pragma once

#include "dataset.h"

#include <QString>

#include <optional>

class EditingWindow;

// The row total of a proposal row: quantity times price in a bid by value ("N"),
// the price itself otherwise; nulls count as 0.
double rowTotal(const QString &licitacaoPercentual, double quantidade, double vlrUnitario);

// Item price entry: the working table's reactions and the quoted-items filter.
class PriceEntry
{
public:
    explicit PriceEntry(EditingWindow &window);

    // Attaches the reactions to a new working table (after its rows are copied in).
    void attach(DataSet &table);

    void cdsPesquisaAfterEdit(DataSet &table);
    void cdsPesquisaAfterInsert(DataSet &table);
    void cdsPesquisaBeforePost(DataSet &table);
    void cdsPesquisaAfterPost(DataSet &table);
    // Copies the stored row's price and brand into its identical items.
    void IdenticalItemWalk(DataSet &table);

    // The "Somente itens cotados." box: the filter "vlr_unitario > 0" on or off.
    void chkPropostaValidaClick(bool checked);

private:
    // What the walk needs of the row being stored.
    struct StoredRow
    {
        QString descricao;
        QString nome;
        QString marca;
        double unitario = 0;
        QString lote;
        QString item;
    };
    static StoredRow readRow(DataSet &table);

    EditingWindow &m_window;
    // Taken as the row is stored: under the quoted-items filter a row whose price
    // drops to zero is no longer the current row once it is stored.
    std::optional<StoredRow> m_stored;
};
