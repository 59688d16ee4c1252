/*
 * Exercises the proposal grid against an in-memory table of items. The tests cover column
 * definitions, the flat and lot-grouped models, count and sum footers, write-back through setData,
 * how the current row and the table cursor follow each other, update locks, header painting and
 * column sizing. Each test builds a table with makeTable, wraps it in a DataSource and attaches a
 * ProposalGrid; widget tests use ShownGrid to show it on screen. Grouped, the model has one
 * top-level row per lot run, holding that lot's items and a footer row last, and positions name
 * table rows in index order.
 */
#include "dataset.h"
#include "format_float.h"
#include "grid_tree_view.h"
#include "proposal_fields.h"
#include "proposal_grid.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using Column = ProposalGrid::Column;
using RowKind = ProposalGridModel::RowKind;

namespace {

// One proposal row as plain data; setRow copies it into the table's fields.
struct Item
{
    const char *item;
    const char *lotCode;
    const char *lotName;
    const char *name;
    double quantity;
    double price; // NaN: not priced yet
};

// NaN marks an unpriced item, and setRow then leaves vlr_unitario and valor_total unset.
constexpr double kNoPrice = std::numeric_limits<double>::quiet_NaN();

// Two items without a lot, then three lots; in table order.
const std::vector<Item> kLotItems = {
    {"1", "", "", "Caneta azul", 10, 2.5},        {"2", "", "", "Lápis preto", 1234.5, kNoPrice},
    {"3", "1", "Alimentos", "Arroz", 100, 27.8},  {"4", "1", "Alimentos", "Feijão", 50, kNoPrice},
    {"5", "1", "Alimentos", "Açúcar", 20, 4.1},   {"6", "2", "Limpeza", "Detergente", 30, 1.99},
    {"7", "2", "Limpeza", "Sabão", 10, kNoPrice}, {"8", "3", "Informática", "Mouse", 5, 45},
};
// 10*2.5 + 100*27.8 + 20*4.1 + 30*1.99 + 5*45
constexpr double kLotTotal = 3171.7;

// Items without a lot only, for the tests that swap in a table forming a single group.
const std::vector<Item> kFlatItems = {
    {"1", "", "", "Grampeador", 3, 2.5},
    {"2", "", "", "Clipe", 7, kNoPrice},
    {"3", "", "", "Pasta", 2, 10},
};

// Called between append and post, so it fills the record being inserted. vlr_medio is 2.5 for
// every item, which means item 1, priced at 2.5, matches its reference price.
void setRow(DataSet &ds, const Item &it)
{
    ds.fieldByName(u"item"_s)->setAsString(QString::fromUtf8(it.item));
    ds.fieldByName(u"codigo_lote"_s)->setAsString(QString::fromUtf8(it.lotCode));
    ds.fieldByName(u"nome_lote"_s)->setAsString(QString::fromUtf8(it.lotName));
    ds.fieldByName(u"nome_prod_serv"_s)->setAsString(QString::fromUtf8(it.name));
    ds.fieldByName(u"unidade"_s)->setAsString(u"UN"_s);
    ds.fieldByName(u"quantidade"_s)->setAsFloat(it.quantity);
    ds.fieldByName(u"vlr_medio"_s)->setAsFloat(2.5);
    ds.fieldByName(u"licitacao_percentual"_s)->setAsString(u"N"_s);
    // Unpriced items keep an empty price and total, which the grid shows as blank cells and which
    // kLotTotal leaves out.
    if (!std::isnan(it.price)) {
        ds.fieldByName(u"vlr_unitario"_s)->setAsFloat(it.price);
        ds.fieldByName(u"valor_total"_s)->setAsFloat(it.price * it.quantity);
    }
}

// Builds a table with the proposal fields, indexed by lot code and then item, and leaves it on the
// first record. The empty lot code sorts first, so the two items without a lot take positions 0
// and 1.
std::unique_ptr<DataSet> makeTable(const std::vector<Item> &items)
{
    auto ds = std::make_unique<DataSet>();
    DefineProposalFields(ds.get());
    ds->createDataSet();
    ds->setIndexFieldNames(u"codigo_lote;item"_s);
    for (const Item &it : items) {
        ds->append();
        setRow(*ds, it);
        ds->post();
    }
    ds->first();
    return ds;
}

// Sets a row's price and total the way the price entry stores them.
void postPrice(DataSet &ds, int position, double price)
{
    // The total is stored as price times quantity, as in setRow, so sumOfTotals stays a valid
    // reference for the footer sums.
    ds.moveTo(position);
    ds.edit();
    ds.fieldByName(u"vlr_unitario"_s)->setAsFloat(price);
    ds.fieldByName(u"valor_total"_s)
        ->setAsFloat(price * ds.fieldByName(u"quantidade"_s)->asFloat());
    ds.post();
}

// Sums valor_total over positions 0 to recordCount by reading values directly, so the cursor does
// not move; an empty total reads as zero. This is the fresh recount that the grid's incremental
// footer must match.
double sumOfTotals(DataSet &ds)
{
    const int field = ds.fieldByName(u"valor_total"_s)->index();
    double sum = 0;
    for (int pos = 0; pos < ds.recordCount(); ++pos)
        sum += ds.valueAt(pos, field).toDouble();
    return sum;
}

// Owns a table, its source and a shown grid. Members are destroyed in reverse order, so the grid
// goes before the source and the source goes before the table it points to.
struct ShownGrid
{
    std::unique_ptr<DataSet> table;
    DataSource source;
    ProposalGrid grid;

    explicit ShownGrid(const std::vector<Item> &items, bool grouped = false)
        : table(makeTable(items))
    {
        source.setDataSet(table.get());
        grid.setDataSource(&source);
        grid.setGroupedByLot(grouped);
        // A fixed size keeps the row and header geometry predictable for the tests that click or
        // grab pixels.
        grid.resize(900, 420);
        grid.show();
    }
    ProposalGridModel *model() const { return grid.model(); }
    GridTreeView *view() const { return grid.view(); }
    // The table position of the view's current index, found through the model's mapping.
    int currentPosition() const { return model()->positionOf(view()->currentIndex()); }
};

} // namespace

class TestGrid : public QObject
{
    Q_OBJECT
private slots:
    void columns_data();
    void columns();
    void modelTester_data();
    void modelTester();
    void cells();
    void groupRows();
    void mappingRoundTrip();
    void footerTotals();
    void percentageFooter();
    void wholeTableChangeKeepsRows();
    void emptyTableShowsNothing();
    void setDataWritesThrough();
    void currentFollowsTable_data();
    void currentFollowsTable();
    void clickMovesTable();
    void groupingAndFocus();
    void displayLock();
    void headerLook();
    void columnsShareWidth();
    void rowsGrowWithText();
    void tableDestroyed();
};

void TestGrid::columns_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<int>("width");
    // Adds one row per column: enum id, object name, caption, bound field, display mask,
    // editability, visibility and design width.
    const auto row = [](Column id, const char *name, const QString &caption, const char *field,
                        const QString &format, bool editable, bool visible, int width) {
        QTest::newRow(name) << int(id) << QString::fromLatin1(name) << caption
                            << QString::fromLatin1(field) << format << editable << visible << width;
    };
    // Money columns show two decimals and price columns show six.
    const QString money = u"#,##0.00"_s, price = u"#,##0.000000"_s;
    row(Column::Item, "gdc_item", u"Ítem"_s, "item", {}, false, true, 46);
    row(Column::Nome, "gdc_nome", u" Nome"_s, "nome_prod_serv", {}, false, true, 158);
    // The lot name column exists but starts hidden; grouping by lot uses it.
    row(Column::NomeLote, "gdc_nome_lote", u"Lote"_s, "nome_lote", {}, false, false, 64);
    row(Column::Marca, "gdc_marca", u" Marca"_s, "marca_produto", {}, true, true, 89);
    row(Column::Quantidade, "gdc_quantidade", u"Quantidade"_s, "quantidade", money, false, true,
        72);
    row(Column::Unidade, "gdc_unidade", u"Unidade"_s, "unidade", {}, false, true, 53);
    row(Column::Medio, "gdc_medio", u"Preço Médio"_s, "vlr_medio", price, false, true, 72);
    row(Column::Unitario, "gdc_unitario", u"Preço Unitário"_s, "vlr_unitario", price, true, true,
        69);
    row(Column::Total, "gdc_total", u"Valor Total"_s, "valor_total", money, false, true, 72);
}

void TestGrid::columns()
{
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, field);
    QFETCH(QString, format);
    QFETCH(bool, editable);
    QFETCH(bool, visible);
    QFETCH(int, width);

    ProposalGrid grid;
    // The column must be reachable four ways: as a named child, by its enum id, by object name
    // through findColumn, and by upper-cased field name through findColumn.
    auto *c = grid.findChild<GridColumn *>(name);
    QVERIFY(c);
    QCOMPARE(c, grid.column(Column(id)));
    QCOMPARE(grid.findColumn(name), c);
    QCOMPARE(grid.findColumn(field.toUpper()), c);
    QCOMPARE(c->caption(), caption);
    QCOMPARE(c->fieldName(), field);
    QCOMPARE(c->displayFormat(), format);
    QCOMPARE(c->isEditable(), editable);
    QCOMPARE(c->isVisible(), visible);
    // The enum value doubles as the view's section index.
    QCOMPARE(grid.view()->isColumnHidden(id), !visible);
    // Design width is checked only for visible columns.
    if (visible)
        QCOMPARE(c->designWidth(), width);
    QCOMPARE(grid.model()->headerData(id, Qt::Horizontal).toString(), caption);
    QCOMPARE(grid.objectName(), u"grdProposta"_s);
    QCOMPARE(grid.view()->objectName(), u"gtv_proposta"_s);
}

void TestGrid::modelTester_data()
{
    QTest::addColumn<bool>("grouped");
    QTest::newRow("flat") << false;
    QTest::newRow("grouped") << true;
}

void TestGrid::modelTester()
{
    QFETCH(bool, grouped);
    auto table = makeTable(kLotItems);
    DataSource source;
    source.setDataSet(table.get());
    ProposalGrid grid;
    // The tester is attached before any data arrives, so it checks every insert, remove, reset and
    // change signal that follows for consistency.
    QAbstractItemModelTester tester(grid.model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid.setDataSource(&source);
    grid.setGroupedByLot(grouped);
    QCOMPARE(grid.model()->isGrouped(), grouped);
    // Grouped gives one row per lot run, 4 here; flat gives one row per item, 8.
    QCOMPARE(grid.model()->rowCount(), grouped ? 4 : 8);

    // Row changes: a brand typed, a price posted.
    table->moveTo(3);
    table->edit();
    table->fieldByName(u"marca_produto"_s)->setAsString(u"TIO JOÃO"_s);
    table->post();
    postPrice(*table, 1, 3);

    // Filter on and off.
    table->setFilter(u"vlr_unitario > 0"_s);
    table->setFiltered(true);
    // Five items start priced and postPrice gave position 1 a price, so 6 pass the filter.
    QCOMPARE(grid.model()->itemCount(), 6);
    table->setFiltered(false);
    QCOMPARE(grid.model()->itemCount(), 8);

    // A post that moves an item into another lot re-sorts the table.
    table->moveTo(0);
    table->edit();
    table->fieldByName(u"codigo_lote"_s)->setAsString(u"2"_s);
    table->fieldByName(u"nome_lote"_s)->setAsString(u"Limpeza"_s);
    table->post();
    if (grouped) {
        // Item 1 moves from the no-lot run into lot 2. The group count stays at 4, and the third
        // group, Limpeza, now holds items 1, 6 and 7 plus its footer row.
        QCOMPARE(grid.model()->groupCount(), 4);
        QCOMPARE(grid.model()->rowCount(grid.model()->groupIndex(2)), 3 + 1);
    }
    // A lot's name changed in place splits its run.
    table->moveTo(3);
    table->edit();
    // After the re-sort, position 3 is item 5, the last item of lot 1. Renaming its lot gives it a
    // run of its own, making 5 groups.
    table->fieldByName(u"nome_lote"_s)->setAsString(u"Outros"_s);
    table->post();
    if (grouped)
        QCOMPARE(grid.model()->groupCount(), 5);

    // Toggling grouping off and back on rebuilds the model while the tester watches.
    grid.setGroupedByLot(!grouped);
    grid.setGroupedByLot(grouped);

    // Another table: one without lots, then an empty one, then none.
    auto flat = makeTable(kFlatItems);
    // Swapping tables through the source replaces the model's rows. kFlatItems has no lot, so the
    // grouped model shows a single group.
    source.setDataSet(flat.get());
    QCOMPARE(grid.model()->itemCount(), 3);
    if (grouped)
        QCOMPARE(grid.model()->groupCount(), 1);
    auto empty = makeTable({});
    source.setDataSet(empty.get());
    QCOMPARE(grid.model()->rowCount(), 0);
    // A null table leaves an empty model rather than stale rows.
    source.setDataSet(nullptr);
    QCOMPARE(grid.model()->rowCount(), 0);
}

void TestGrid::cells()
{
    auto table = makeTable(kLotItems);
    DataSource source;
    source.setDataSet(table.get());
    ProposalGrid grid;
    grid.setDataSource(&source);
    ProposalGridModel *m = grid.model();

    // Position 1 is item 2. Its quantity of 1234.5 shows through the money mask as 1.234,50, while
    // the edit role gives the raw double.
    const QModelIndex qty = m->indexForPosition(1, int(Column::Quantidade));
    QCOMPARE(qty.data().toString(), u"1.234,50"_s);
    QCOMPARE(qty.data(Qt::EditRole).toDouble(), 1234.5);
    // vlr_medio of 2.5 shown through the six-decimal price mask.
    QCOMPARE(m->indexForPosition(1, int(Column::Medio)).data().toString(), u"2,500000"_s);
    QCOMPARE(m->indexForPosition(0, int(Column::Unitario)).data().toString(), u"2,500000"_s);
    // Item 2 has no price, so it gets an empty display text and an invalid edit value rather than
    // zero.
    QCOMPARE(m->indexForPosition(1, int(Column::Unitario)).data().toString(), QString());
    QVERIFY(!m->indexForPosition(1, int(Column::Unitario)).data(Qt::EditRole).isValid());
    // Position 2 is Arroz: 100 times 27.8 is 2780, shown as 2.780,00.
    QCOMPARE(m->indexForPosition(2, int(Column::Total)).data().toString(), u"2.780,00"_s);
    QCOMPARE(m->indexForPosition(3, int(Column::Nome)).data().toString(), u"Feijão"_s);
    QCOMPARE(m->indexForPosition(3, int(Column::Item)).data().toString(), u"4"_s);
    // PositionRole maps a cell back to its table position.
    QCOMPARE(m->indexForPosition(3, int(Column::Item)).data(ProposalGridModel::PositionRole), 3);

    const QColor buttonFace = grid.palette().color(QPalette::Button);
    // Item 1's price equals its reference price, so no warning colours it.
    for (int c = 0; c < kGridColumnCount; ++c) {
        const QModelIndex i = m->indexForPosition(0, c);
        // Only the brand and unit price columns are editable. They paint white, and the other
        // columns use the palette's button colour.
        const bool editable = c == int(Column::Marca) || c == int(Column::Unitario);
        QCOMPARE(i.data(Qt::BackgroundRole).value<QColor>(),
                 editable ? QColor(Qt::white) : buttonFace);
        QCOMPARE(bool(i.flags() & Qt::ItemIsEditable), editable);
    }
    const auto align = [&](Column c) {
        // Only the horizontal part of the alignment is compared.
        return Qt::Alignment(m->indexForPosition(0, int(c)).data(Qt::TextAlignmentRole).toInt()) &
               Qt::AlignHorizontal_Mask;
    };
    QCOMPARE(align(Column::Item), Qt::AlignHCenter);
    QCOMPARE(align(Column::Unidade), Qt::AlignHCenter);
    QCOMPARE(align(Column::Total), Qt::AlignRight);
    QCOMPARE(align(Column::Nome), Qt::AlignLeft);

    // A caption set at opening shows in the header.
    QSignalSpy header(m, &QAbstractItemModel::headerDataChanged);
    // Changing a caption must emit headerDataChanged exactly once so that the header repaints.
    grid.setColumnCaption(Column::Unitario, u"% Desconto"_s);
    QCOMPARE(header.count(), 1);
    QCOMPARE(m->headerData(int(Column::Unitario), Qt::Horizontal).toString(), u"% Desconto"_s);
}

void TestGrid::groupRows()
{
    auto table = makeTable(kLotItems);
    DataSource source;
    source.setDataSet(table.get());
    ProposalGrid grid;
    grid.setDataSource(&source);
    grid.setGroupedByLot(true);
    ProposalGridModel *m = grid.model();

    struct Expected
    {
        QString caption;
        int items;
        QString count;
        QString sum;
    };
    // Group sums come from kLotItems: no lot gives 10×2.5=25, Alimentos 2780+82=2862, Limpeza
    // 30×1.99=59.7 and Informática 5×45=225. Unpriced items add nothing.
    const Expected expected[] = {
        {u"Lote: "_s, 2, u"2"_s, u"25,00"_s},
        {u"Lote: Alimentos"_s, 3, u"3"_s, u"2.862,00"_s},
        {u"Lote: Limpeza"_s, 2, u"2"_s, u"59,70"_s},
        {u"Lote: Informática"_s, 1, u"1"_s, u"225,00"_s},
    };
    QCOMPARE(m->rowCount(), 4);
    // Items are walked in group order, so their positions must count up from 0 to 7 across the
    // groups, matching the flat table order.
    int position = 0;
    for (int g = 0; g < 4; ++g) {
        const QModelIndex group = m->index(g, 0);
        QCOMPARE(group.data().toString(), expected[g].caption);
        QCOMPARE(m->rowKind(group), RowKind::Group);
        // Group rows map to no table position.
        QCOMPARE(group.data(ProposalGridModel::PositionRole), -1);
        QVERIFY(!(group.flags() & Qt::ItemIsEditable));
        QVERIFY(grid.view()->isExpanded(group));
        // Group rows span all columns so that the caption is not clipped to the first column.
        QVERIFY(grid.view()->isFirstColumnSpanned(g, {}));
        // Each group holds its items plus one footer row as its last child.
        QCOMPARE(m->rowCount(group), expected[g].items + 1);
        for (int r = 0; r < expected[g].items; ++r, ++position)
            QCOMPARE(m->index(r, 0, group).data(ProposalGridModel::PositionRole), position);
        const QModelIndex footer = m->index(expected[g].items, 0, group);
        QCOMPARE(m->rowKind(footer), RowKind::GroupFooter);
        // The footer's first column shows the item count.
        QCOMPARE(footer.data().toString(), expected[g].count);
        QCOMPARE(footer.siblingAtColumn(int(Column::Total)).data().toString(), expected[g].sum);
        QCOMPARE(footer.siblingAtColumn(int(Column::Marca)).data().toString(), QString());
        QVERIFY(!(footer.flags() & Qt::ItemIsSelectable));
    }

    // A price posted in a lot updates its group footer and the grid footer.
    QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
    postPrice(*table, 3, 2); // Feijão, 50 units
    // 50×2 adds 100, so the Alimentos footer goes from 2.862,00 to 2.962,00 and the grid total
    // from 3.171,70 to 3.271,70.
    const QModelIndex footer = m->index(3, int(Column::Total), m->index(1, 0));
    QCOMPARE(footer.data().toString(), u"2.962,00"_s);
    QCOMPARE(grid.footerText(Column::Total), u"3.271,70"_s);
    // True when any recorded dataChanged range covers the index's row under the same parent.
    const auto touched = [&](const QModelIndex &i) {
        for (const auto &args : std::as_const(changed)) {
            const auto tl = args.at(0).value<QModelIndex>(), br = args.at(1).value<QModelIndex>();
            if (tl.parent() == i.parent() && tl.row() <= i.row() && i.row() <= br.row())
                return true;
        }
        return false;
    };
    QVERIFY(touched(footer));
    QVERIFY(touched(m->indexForPosition(3)));
    // Position 6 lies in another lot and must not be refreshed: the change reaches only the edited
    // row and its own footer.
    QVERIFY(!touched(m->indexForPosition(6)));
}

void TestGrid::mappingRoundTrip()
{
    auto table = makeTable(kLotItems);
    DataSource source;
    source.setDataSet(table.get());
    ProposalGrid grid;
    grid.setDataSource(&source);
    for (bool grouped : {false, true}) {
        grid.setGroupedByLot(grouped);
        // In both modes, mapping a position to an index and back must give the same position and
        // show the same item number.
        for (int pos = 0; pos < table->recordCount(); ++pos) {
            const QModelIndex i = grid.model()->indexForPosition(pos, int(Column::Marca));
            QCOMPARE(grid.model()->positionOf(i), pos);
            QCOMPARE(i.siblingAtColumn(int(Column::Item)).data().toString(),
                     table->valueAt(pos, table->fieldByName(u"item"_s)->index()).toString());
        }
        // One past the last position maps to an invalid index.
        QVERIFY(!grid.model()->indexForPosition(table->recordCount()).isValid());
    }
}

void TestGrid::footerTotals()
{
    auto table = makeTable(kLotItems);
    DataSource source;
    source.setDataSet(table.get());
    ProposalGrid grid;
    grid.setDataSource(&source);

    // The item column's footer counts rows, and the total column sums them, here kLotTotal.
    QCOMPARE(grid.footerText(Column::Item), u"8"_s);
    QCOMPARE(grid.footerText(Column::Total), u"3.171,70"_s);
    QCOMPARE(grid.model()->footerValue(Column::Total), sumOfTotals(*table));
    // Columns without a footer show empty text.
    QCOMPARE(grid.footerText(Column::Marca), QString());

    // Incremental sums agree with a fresh count after posts, one changing a price to
    // a value with many decimals.
    QSignalSpy totals(grid.model(), &ProposalGridModel::totalsChanged);
    // 0.333333 times 1234.5 gives many decimals, yet the incrementally kept sum must still match a
    // fresh recount.
    postPrice(*table, 1, 0.333333);
    postPrice(*table, 7, 50);
    // One totalsChanged per post.
    QCOMPARE(totals.count(), 2);
    QCOMPARE(grid.model()->footerValue(Column::Total), sumOfTotals(*table));
    QCOMPARE(grid.footerText(Column::Total), formatFloat(u"#,##0.00"_s, sumOfTotals(*table)));
    // A pending edit shows in the sum; cancelling it takes it back.
    table->moveTo(0);
    table->edit();
    table->fieldByName(u"valor_total"_s)->setAsFloat(1000);
    QCOMPARE(grid.model()->footerValue(Column::Total), sumOfTotals(*table));
    table->cancel();
    QCOMPARE(grid.model()->footerValue(Column::Total), sumOfTotals(*table));

    // The footer counts and sums the rows the table shows under its filter.
    table->setFilter(u"vlr_unitario > 0"_s);
    table->setFiltered(true);
    QCOMPARE(grid.footerText(Column::Item), u"6"_s);
    QCOMPARE(grid.model()->footerValue(Column::Total), sumOfTotals(*table));
    table->setFilter(u"vlr_unitario > 1000"_s);
    // No row passes this filter.
    QCOMPARE(table->recordCount(), 0);
    // With no rows, the count footer is empty rather than showing 0.
    QCOMPARE(grid.footerText(Column::Item), QString());
    QCOMPARE(grid.footerText(Column::Total), QString());
}

void TestGrid::percentageFooter()
{
    // Two items priced 10 and 5.
    auto table = makeTable({{"1", "", "", "Pneu", 4, 10}, {"2", "", "", "Óleo", 9, 5}});
    for (int pos = 0; pos < 2; ++pos) {
        // In a percentage bid the total holds the discount itself.
        table->moveTo(pos);
        table->edit();
        table->fieldByName(u"valor_total"_s)
            ->setAsFloat(table->fieldByName(u"vlr_unitario"_s)->asFloat());
        table->post();
    }
    DataSource source;
    source.setDataSet(table.get());
    ProposalGrid grid;
    grid.setDataSource(&source);
    QSignalSpy totals(grid.model(), &ProposalGridModel::totalsChanged);
    // The total footer now reads as a percentage: totals of 10 and 5 sum to 15, shown as 15,00%
    // with the percent sign as a literal.
    grid.setTotalFooterFormat(u"0.00%"_s);
    QCOMPARE(grid.column(Column::Total)->footerFormat(), u"0.00%"_s);
    QCOMPARE(grid.footerText(Column::Total), u"15,00%"_s);
    // Changing the footer format must notify listeners even though no value changed.
    QVERIFY(totals.count() > 0);
    grid.setTotalFooterFormat(u"#,##0.00"_s);
    QCOMPARE(grid.footerText(Column::Total), u"15,00"_s);
}

void TestGrid::wholeTableChangeKeepsRows()
{
    auto table = makeTable(kLotItems);
    DataSource source;
    source.setDataSet(table.get());
    ProposalGrid grid;
    grid.setDataSource(&source);
    grid.setGroupedByLot(true);
    QSignalSpy reset(grid.model(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(grid.model(), &QAbstractItemModel::dataChanged);

    // A walk with the controls disabled sends one notice at the end.
    table->disableControls();
    postPrice(*table, 1, 2);
    postPrice(*table, 6, 4);
    table->first();
    table->enableControls();
    // The row count is unchanged, so the model updates cells instead of resetting, and expanded
    // groups stay expanded.
    QCOMPARE(reset.count(), 0);
    QVERIFY(changed.count() > 0);
    QCOMPARE(grid.model()->footerValue(Column::Total), sumOfTotals(*table));
    // Group 0 holds the items without a lot. Its row 1 is item 2, now priced at 2.
    QCOMPARE(
        grid.model()->index(1, int(Column::Unitario), grid.model()->index(0, 0)).data().toString(),
        u"2,000000"_s);
    // Group 2, Limpeza, holds position 6 and is still expanded.
    QVERIFY(grid.view()->isExpanded(grid.model()->index(2, 0)));

    // Fewer rows: the model is rebuilt.
    table->setFilter(u"vlr_unitario > 0"_s);
    table->setFiltered(true);
    // Rows disappeared, so exactly one reset rebuilds the model.
    QCOMPARE(reset.count(), 1);
}

void TestGrid::emptyTableShowsNothing()
{
    // The state before any file: a table without columns.
    DataSet blank;
    DataSource source;
    source.setDataSet(&blank);
    ProposalGrid grid;
    grid.setDataSource(&source);
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCOMPARE(grid.model()->rowCount(), 0);
    QCOMPARE(grid.footerText(Column::Item), QString());

    auto empty = makeTable({});
    source.setDataSet(empty.get());
    // Grouping an empty table must not create an empty group.
    grid.setGroupedByLot(true);
    QCOMPARE(grid.model()->rowCount(), 0);
    QCOMPARE(grid.footerText(Column::Total), QString());
    // Every viewport pixel must match the corner pixel, meaning no grid lines, group rows or
    // footers are painted for an empty table.
    const QImage image = grid.view()->viewport()->grab().toImage();
    const QRgb background = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background)
                QFAIL(qPrintable(u"an empty grid draws at %1,%2"_s.arg(x).arg(y)));
        }
    }
}

void TestGrid::setDataWritesThrough()
{
    auto table = makeTable(kLotItems);
    DataSource source;
    source.setDataSet(table.get());
    ProposalGrid grid;
    grid.setDataSource(&source);
    grid.setGroupedByLot(true);
    ProposalGridModel *m = grid.model();
    QStringList errors;
    // The guard runs each handler and turns a DataSetError into a false result while collecting
    // its message, so refused input shows up here instead of escaping.
    grid.setEventGuard([&errors](const std::function<void()> &handler) {
        try {
            handler();
            return true;
        } catch (const DataSetError &e) {
            errors << e.message();
            return false;
        }
    });

    // Writing a cell moves the table to that row and leaves the edit pending rather than posting
    // it.
    QVERIFY(m->setData(m->indexForPosition(4, int(Column::Marca)), u"UNIÃO"_s));
    QCOMPARE(table->recNo(), 4);
    QCOMPARE(table->state(), DataSetState::Edit);
    QCOMPARE(table->fieldByName(u"marca_produto"_s)->asString(), u"UNIÃO"_s);
    QCOMPARE(m->indexForPosition(4, int(Column::Marca)).data().toString(), u"UNIÃO"_s);

    // Writing another row posts the pending edit first.
    QVERIFY(m->setData(m->indexForPosition(5, int(Column::Unitario)), u"1.234,5"_s));
    // Item 6's price, typed in pt-BR form, reaches the field as 1234.5.
    QCOMPARE(table->recNo(), 5);
    QCOMPARE(table->valueAt(4, table->fieldByName(u"marca_produto"_s)->index()).toString(),
             u"UNIÃO"_s);
    QCOMPARE(table->fieldByName(u"vlr_unitario"_s)->asFloat(), 1234.5);

    // Refused: a read-only column, a group row, a text that is no number.
    QVERIFY(!m->setData(m->indexForPosition(5, int(Column::Quantidade)), 3));
    QVERIFY(!m->setData(m->index(0, int(Column::Marca)), u"X"_s));
    QVERIFY(errors.isEmpty());
    // A non-number reaches the conversion, which throws; the guard records the error and the field
    // keeps its value.
    QVERIFY(!m->setData(m->indexForPosition(5, int(Column::Unitario)), u"doze"_s));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(table->fieldByName(u"vlr_unitario"_s)->asFloat(), 1234.5);
}

void TestGrid::currentFollowsTable_data()
{
    QTest::addColumn<bool>("grouped");
    QTest::newRow("flat") << false;
    QTest::newRow("grouped") << true;
}

void TestGrid::currentFollowsTable()
{
    QFETCH(bool, grouped);
    ShownGrid g(kLotItems, grouped);
    QVERIFY(QTest::qWaitForWindowExposed(&g.grid));
    // The focused column sets the view's current column as the row changes.
    g.grid.setFocusedColumn(Column::Marca);

    // Positions are visited out of order, crossing lots when the model is grouped.
    for (int pos : {5, 0, 7, 2}) {
        g.table->moveTo(pos);
        QCOMPARE(g.currentPosition(), pos);
        QCOMPARE(g.view()->currentIndex().column(), int(Column::Marca));
        QVERIFY(g.view()->selectionModel()->isRowSelected(g.view()->currentIndex().row(),
                                                          g.view()->currentIndex().parent()));
    }
    // A re-sorting post: the view follows the row to its new place.
    g.table->moveTo(0);
    g.table->edit();
    g.table->fieldByName(u"codigo_lote"_s)->setAsString(u"9"_s);
    g.table->fieldByName(u"nome_lote"_s)->setAsString(u"Outros"_s);
    g.table->post();
    // Lot code 9 sorts after every other lot, so item 1 moves from position 0 to the last
    // position, 7.
    QCOMPARE(g.table->recNo(), 7);
    QCOMPARE(g.currentPosition(), 7);
    // The filter keeps the current row; the view stays on it.
    g.table->moveTo(2);
    g.table->setFilter(u"vlr_unitario > 0"_s);
    g.table->setFiltered(true);
    // Position 2, Arroz, is priced, so it stays visible under the filter.
    QCOMPARE(g.currentPosition(), g.table->recNo());
}

void TestGrid::clickMovesTable()
{
    ShownGrid g(kLotItems, true);
    QVERIFY(QTest::qWaitForWindowExposed(&g.grid));
    g.table->moveTo(0);
    g.table->edit();
    // A pending edit on row 0 is left open before the click.
    g.table->fieldByName(u"marca_produto"_s)->setAsString(u"BIC"_s);

    // Position 6, Sabão, lies in the Limpeza group.
    const QModelIndex target = g.model()->indexForPosition(6, int(Column::Nome));
    const QRect rect = g.view()->visualRect(target);
    QVERIFY(rect.isValid());
    QTest::mouseClick(g.view()->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(g.table->recNo(), 6);
    QCOMPARE(g.table->state(), DataSetState::Browse); // leaving the row posted it
    QCOMPARE(g.table->valueAt(0, g.table->fieldByName(u"marca_produto"_s)->index()).toString(),
             u"BIC"_s);
    QCOMPARE(g.currentPosition(), 6);

    // A group row or a footer row moves nothing.
    const QModelIndex lot = g.model()->index(1, 0);
    QTest::mouseClick(g.view()->viewport(), Qt::LeftButton, {}, g.view()->visualRect(lot).center());
    // The group row becomes current in the view, but the table stays on position 6.
    QCOMPARE(g.view()->currentIndex().row(), 1);
    QCOMPARE(g.model()->rowKind(g.view()->currentIndex()), RowKind::Group);
    QCOMPARE(g.table->recNo(), 6);

    // Keyboard: down from the group row to its first item.
    QTest::keyClick(g.view(), Qt::Key_Down);
    // Group row 1 is Alimentos, whose first item sits at position 2.
    QCOMPARE(g.table->recNo(), 2);
}

void TestGrid::groupingAndFocus()
{
    ShownGrid g(kLotItems);
    QVERIFY(QTest::qWaitForWindowExposed(&g.grid));
    QVERIFY(!g.view()->rootIsDecorated());
    g.table->moveTo(3);
    // Starting an editor on two columns and then focusing the brand column must leave the view on
    // position 3 in that column.
    g.grid.startEditing(Column::Unitario);
    g.grid.startEditing(Column::Marca);
    g.grid.setFocusedColumn(Column::Marca);
    QCOMPARE(g.currentPosition(), 3);
    QCOMPARE(g.view()->currentIndex().column(), int(Column::Marca));
    QCOMPARE(g.grid.focusedColumn(), Column::Marca);

    g.grid.setGroupedByLot(true);
    QVERIFY(g.grid.isGroupedByLot());
    // Grouping makes the lot name column the first group key, in ascending order, while keeping it
    // hidden.
    QCOMPARE(g.grid.column(Column::NomeLote)->groupIndex(), 0);
    QCOMPARE(g.grid.column(Column::NomeLote)->sortOrder(), GridColumn::SortOrder::Ascending);
    QVERIFY(g.view()->isColumnHidden(int(Column::NomeLote)));
    // Tree decorations appear only while grouped.
    QVERIFY(g.view()->rootIsDecorated());
    for (int group = 0; group < g.model()->rowCount(); ++group)
        QVERIFY(g.view()->isExpanded(g.model()->index(group, 0)));
    // The first lot's group row is focused; the table stays where it was.
    QCOMPARE(g.view()->currentIndex().row(), 0);
    QCOMPARE(g.model()->rowKind(g.view()->currentIndex()), RowKind::Group);
    QCOMPARE(g.table->recNo(), 3);

    // A collapsed lot stays collapsed when the rows are rebuilt.
    g.view()->collapse(g.model()->groupIndex(2));
    g.table->setFilter(u"vlr_unitario > 0"_s);
    g.table->setFiltered(true);
    // Group 2 is still Limpeza after the filter, because every lot keeps at least one priced item.
    // Only the collapsed group stays collapsed.
    QVERIFY(!g.view()->isExpanded(g.model()->groupIndex(2)));
    QVERIFY(g.view()->isExpanded(g.model()->groupIndex(1)));

    g.grid.setGroupedByLot(false);
    QCOMPARE(g.grid.column(Column::NomeLote)->groupIndex(), -1);
    QVERIFY(g.view()->isColumnHidden(int(Column::NomeLote)));
    QVERIFY(!g.model()->isGrouped());
    // Flat, each table row is one model row.
    QCOMPARE(g.model()->rowCount(), g.table->recordCount());
    QVERIFY(!g.view()->rootIsDecorated());
    QCOMPARE(g.currentPosition(), g.table->recNo());

    // Flat, the first row is the first item and the table goes there.
    g.grid.focusFirstRow();
    QCOMPARE(g.table->recNo(), 0);
    QCOMPARE(g.currentPosition(), 0);
}

void TestGrid::displayLock()
{
    ShownGrid g(kLotItems, true);
    QVERIFY(QTest::qWaitForWindowExposed(&g.grid));
    g.table->moveTo(2);
    QCOMPARE(g.currentPosition(), 2);

    // Locks nest: two begins need two ends before the view repaints and follows the table again.
    g.grid.beginUpdate();
    g.grid.beginUpdate();
    QVERIFY(g.grid.isUpdating());
    QVERIFY(!g.view()->updatesEnabled());
    const int scroll = g.view()->verticalScrollBar()->value();
    for (int pos = 0; pos < g.table->recordCount(); ++pos)
        postPrice(*g.table, pos, pos + 1);
    g.table->moveTo(5);
    QCOMPARE(g.currentPosition(), 2); // the view keeps its row while locked
    QCOMPARE(g.view()->verticalScrollBar()->value(), scroll);
    g.grid.endUpdate();
    QVERIFY(g.grid.isUpdating());
    QCOMPARE(g.currentPosition(), 2);
    g.grid.endUpdate();
    QVERIFY(!g.grid.isUpdating());
    QVERIFY(g.view()->updatesEnabled());
    // Releasing the last lock applies the deferred move to position 5, and the footer matches the
    // posted prices.
    QCOMPARE(g.currentPosition(), 5);
    QCOMPARE(g.grid.model()->footerValue(Column::Total), sumOfTotals(*g.table));
    g.grid.endUpdate(); // unbalanced: ignored
    QVERIFY(g.view()->updatesEnabled());
}

void TestGrid::headerLook()
{
    ShownGrid g(kLotItems);
    QVERIFY(QTest::qWaitForWindowExposed(&g.grid));
    auto *header = qobject_cast<GridHeaderView *>(g.view()->header());
    QVERIFY(header);
    QCOMPARE(header->height(), 35);
    QCOMPARE(g.model()->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignCenter));

    // The header is grabbed and sampled inside each section, 2 pixels in from every edge so that
    // borders are skipped.
    const QImage image = header->grab().toImage();
    const auto sectionPixels = [&](Column c) {
        QList<QRgb> pixels;
        const int x0 = header->sectionViewportPosition(int(c));
        for (int x = x0 + 2; x < x0 + header->sectionSize(int(c)) - 2; ++x) {
            for (int y = 2; y < image.height() - 2; ++y)
                pixels << image.pixel(x, y);
        }
        return pixels;
    };
    const QRgb red = QColor(Qt::red).rgb();
    const QRgb caption = header->editableCaptionColor().rgb();
    for (Column c : {Column::Marca, Column::Unitario}) {
        const auto pixels = sectionPixels(c);
        QCOMPARE(QColor(pixels.first()), QColor(Qt::red));
        // Editable columns are filled red, as shown by the first sampled pixel and most of the
        // rest, with the caption drawn in its own colour.
        QVERIFY(pixels.count(red) > pixels.size() / 2);
        QVERIFY2(pixels.contains(caption), "the caption is drawn in the caption-text colour");
    }
    // Read-only columns contain no red at all.
    for (Column c : {Column::Item, Column::Quantidade, Column::Total})
        QVERIFY(!sectionPixels(c).contains(red));
}

void TestGrid::columnsShareWidth()
{
    ShownGrid g(kLotItems);
    QVERIFY(QTest::qWaitForWindowExposed(&g.grid));
    // The grid is widened, narrowed and widened again to check that the sharing holds in both
    // directions.
    for (int width : {1400, 700, 1900}) {
        g.grid.resize(width, 420);
        QCoreApplication::processEvents();
        const int viewport = g.view()->viewport()->width();
        QHeaderView *header = g.view()->header();
        int sum = 0;
        int designTotal = 0;
        for (int c = 0; c < kGridColumnCount; ++c) {
            if (!header->isSectionHidden(c)) {
                sum += header->sectionSize(c);
                designTotal += g.grid.column(Column(c))->designWidth();
            }
        }
        // Visible sections exactly fill the viewport, leaving nothing to scroll horizontally.
        QCOMPARE(sum, viewport);
        QCOMPARE(g.view()->horizontalScrollBar()->maximum(), 0);
        for (Column c : {Column::Item, Column::Marca, Column::Total}) {
            // Each visible column gets its share of the design widths. The visible widths add up
            // to 631, so Item's 46 takes 46/631 of the viewport, within one pixel.
            const double expected =
                double(viewport) * g.grid.column(c)->designWidth() / designTotal;
            QVERIFY(std::abs(header->sectionSize(int(c)) - expected) < 1.0);
        }
    }
}

void TestGrid::rowsGrowWithText()
{
    QByteArray longName = "Papel sulfite A4 branco, 75 g/m², resma com 500 folhas";
    // Four repeats make the name long enough to wrap over several lines at a width of 900.
    for (int i = 0; i < 4; ++i)
        longName += ", alcalino, próprio para impressoras laser e jato de tinta";
    const std::vector<Item> items = {
        {"1", "", "", "Caneta", 1, 1},
        {"2", "", "", longName.constData(), 1, 1},
    };
    ShownGrid g(items);
    QVERIFY(QTest::qWaitForWindowExposed(&g.grid));
    const int shortRow = g.view()->visualRect(g.model()->indexForPosition(0, 0)).height();
    const int tallRow = g.view()->visualRect(g.model()->indexForPosition(1, 0)).height();
    // The long name wraps, making its row more than twice the height of a one-line row.
    QVERIFY2(tallRow > 2 * shortRow, qPrintable(u"%1 vs %2"_s.arg(tallRow).arg(shortRow)));

    // Wider columns need fewer lines.
    g.grid.resize(1800, 420);
    QCoreApplication::processEvents();
    // Row heights may be recomputed some time after the resize, so the check retries.
    QTRY_VERIFY(g.view()->visualRect(g.model()->indexForPosition(1, 0)).height() < tallRow);
}

void TestGrid::tableDestroyed()
{
    auto table = makeTable(kLotItems);
    DataSource source;
    source.setDataSet(table.get());
    ProposalGrid grid;
    QAbstractItemModelTester tester(grid.model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid.setDataSource(&source);
    grid.setGroupedByLot(true);
    // Deleting the table while it is attached must empty the model, and the tester checks that the
    // signals stay consistent.
    table.reset();
    QCOMPARE(grid.model()->rowCount(), 0);
    QCOMPARE(grid.footerText(Column::Item), QString());
    {
        auto other = std::make_unique<DataSource>();
        // The source gets a table released from its unique_ptr, which is deleted by hand before
        // the source goes out of scope.
        other->setDataSet(makeTable(kFlatItems).release());
        grid.setDataSource(other.get());
        QCOMPARE(grid.model()->itemCount(), 3);
        delete other->dataSet();
    }
    // The source itself is gone.
    QCOMPARE(grid.model()->rowCount(), 0);
    // Destroying the source detaches it from the grid.
    QVERIFY(!grid.dataSource());
}

// QTEST_MAIN is used rather than the GUI-less variant because these tests show widgets.
QTEST_MAIN(TestGrid)
#include "test_grid.moc"
