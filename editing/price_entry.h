#pragma once

#include <QString>

class DataSet;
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
    EditingWindow &m_window;
};
