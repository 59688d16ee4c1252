/*
 * Holds the settings of each items-grid column and builds the designed set of columns. Setters
 * that affect what the grid shows go through assign, which stores the value and emits changed with
 * the kind of change only when the value really differs, so a listener reacts once per real
 * change. The editor settings (kind, upper case, decimals) are stored without any signal.
 * createProposalGridColumns builds one column per entry of a design table in id order, then
 * adjusts a few columns by id: the hidden lot column, the upper-case brand editor and the count
 * and sum footers.
 */
#include "grid_column.h"

using namespace Qt::StringLiterals;

GridColumn::GridColumn(GridColumnId id, const QString &objectName, QObject *parent)
    : QObject(parent)
    , m_id(id)
{
    setObjectName(objectName);
}

// Comparing first means setting the same value again emits nothing; T needs == and assignment.
template <typename T> void GridColumn::assign(T &member, const T &value, Change what)
{
    if (member == value)
        return;
    member = value;
    emit changed(what);
}

void GridColumn::setCaption(const QString &caption)
{
    assign(m_caption, caption, Change::Caption);
}

void GridColumn::setFieldName(const QString &name)
{
    assign(m_fieldName, name, Change::Field);
}

void GridColumn::setDisplayFormat(const QString &format)
{
    assign(m_displayFormat, format, Change::Display);
}

void GridColumn::setEditable(bool editable)
{
    assign(m_editable, editable, Change::Display);
}

void GridColumn::setVisible(bool visible)
{
    assign(m_visible, visible, Change::Visibility);
}

void GridColumn::setGroupIndex(int index)
{
    // Any negative index is stored as -1, so setting -5 after -1 changes nothing and emits no
    // signal.
    assign(m_groupIndex, index < 0 ? -1 : index, Change::Grouping);
}

void GridColumn::setSortOrder(SortOrder order)
{
    assign(m_sortOrder, order, Change::Grouping);
}

void GridColumn::setAlignment(Qt::Alignment alignment)
{
    assign(m_alignment, alignment, Change::Display);
}

void GridColumn::setDesignWidth(int width)
{
    // Widths below 1 are stored as 1, so a zero or negative width never reaches the proportional
    // sharing of the grid's width.
    assign(m_designWidth, qMax(1, width), Change::Width);
}

// The editor settings emit no signal; the delegates read them when they configure an editor or
// parse a typed value.
void GridColumn::setEditorKind(EditorKind kind)
{
    m_editorKind = kind;
}

void GridColumn::setEditorUpperCase(bool upper)
{
    m_editorUpperCase = upper;
}

void GridColumn::setEditorDecimals(int decimals)
{
    m_editorDecimals = decimals;
}

void GridColumn::setFooterKind(FooterKind kind)
{
    assign(m_footerKind, kind, Change::Footer);
}

void GridColumn::setFooterFormat(const QString &format)
{
    assign(m_footerFormat, format, Change::Footer);
}

void GridColumn::setFooterAlignment(Qt::Alignment alignment)
{
    assign(m_footerAlignment, alignment, Change::Footer);
}

QList<GridColumn *> createProposalGridColumns(QObject *parent)
{
    using E = GridColumn::EditorKind;
    struct Design
    {
        GridColumnId id;
        QString name;
        QString caption;
        QString field;
        E editor;
        int decimals;
        QString format;
        bool editable;
        int width;
        Qt::Alignment alignment;
    };
    const QString money = u"#,##0.00"_s;
    const QString price = u"#,##0.000000"_s;
    // Entries are listed in GridColumnId order, so an entry's position equals its column's id; the
    // lookups by int(GridColumnId) below depend on that.
    const Design designs[] = {
        {GridColumnId::Item,
         u"gdc_item"_s,
         u"Ítem"_s,
         u"item"_s,
         E::Label,
         0,
         {},
         false,
         46,
         Qt::AlignHCenter},
        {GridColumnId::Nome,
         u"gdc_nome"_s,
         u" Nome"_s,
         u"nome_prod_serv"_s,
         E::Memo,
         0,
         {},
         false,
         158,
         Qt::AlignLeft},
        {GridColumnId::NomeLote,
         u"gdc_nome_lote"_s,
         u"Lote"_s,
         u"nome_lote"_s,
         E::None,
         0,
         {},
         false,
         64,
         Qt::AlignLeft},
        {GridColumnId::Marca,
         u"gdc_marca"_s,
         u" Marca"_s,
         u"marca_produto"_s,
         E::Text,
         0,
         {},
         true,
         89,
         Qt::AlignLeft},
        {GridColumnId::Quantidade, u"gdc_quantidade"_s, u"Quantidade"_s, u"quantidade"_s,
         E::Currency, 2, money, false, 72, Qt::AlignRight},
        {GridColumnId::Unidade,
         u"gdc_unidade"_s,
         u"Unidade"_s,
         u"unidade"_s,
         E::Label,
         0,
         {},
         false,
         53,
         Qt::AlignHCenter},
        {GridColumnId::Medio, u"gdc_medio"_s, u"Preço Médio"_s, u"vlr_medio"_s, E::Currency, 6,
         price, false, 72, Qt::AlignRight},
        {GridColumnId::Unitario, u"gdc_unitario"_s, u"Preço Unitário"_s, u"vlr_unitario"_s,
         E::Currency, 6, price, true, 69, Qt::AlignRight},
        {GridColumnId::Total, u"gdc_total"_s, u"Valor Total"_s, u"valor_total"_s, E::Currency, 2,
         money, false, 72, Qt::AlignRight},
    };

    QList<GridColumn *> columns;
    for (const Design &d : designs) {
        // Each column is a child of parent, which owns and deletes it; the returned list holds
        // plain pointers.
        auto *c = new GridColumn(d.id, d.name, parent);
        c->setCaption(d.caption);
        c->setFieldName(d.field);
        c->setEditorKind(d.editor);
        c->setEditorDecimals(d.decimals);
        c->setDisplayFormat(d.format);
        c->setEditable(d.editable);
        c->setDesignWidth(d.width);
        c->setAlignment(d.alignment);
        columns.append(c);
    }
    // These lookups rely on the design order above; only these columns differ from the defaults
    // set by the loop.
    columns[int(GridColumnId::NomeLote)]->setVisible(false);
    columns[int(GridColumnId::Marca)]->setEditorUpperCase(true);

    // The item column's footer counts rows and the total column's footer sums them; the "0" format
    // prints the count without decimals.
    GridColumn *item = columns[int(GridColumnId::Item)];
    item->setFooterKind(GridColumn::FooterKind::Count);
    item->setFooterFormat(u"0"_s);
    item->setFooterAlignment(Qt::AlignHCenter);
    GridColumn *total = columns[int(GridColumnId::Total)];
    total->setFooterKind(GridColumn::FooterKind::Sum);
    total->setFooterFormat(money);
    total->setFooterAlignment(Qt::AlignRight);
    return columns;
}
