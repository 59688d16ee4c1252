// Typing into the items grid: the brand and price editors, the keys that move
// between rows and cells, the row's edit state, editors during walks and resets,
// and the quiet reference-price warning.

#include "dataset.h"
#include "format_float.h"
#include "grid_editors.h"
#include "grid_tree_view.h"
#include "proposal_fields.h"
#include "proposal_grid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using Column = ProposalGrid::Column;

namespace {

// Marks an Item with no price; makeTable tests it with std::isnan, since NaN never compares equal
// to itself.
constexpr double kNoPrice = std::numeric_limits<double>::quiet_NaN();

// One record of the proposal table as the tests build it. Fields left at their defaults give
// quantity 1, no price, reference 10 and the kind "N", which referenceWarning's rows treat as a
// value rather than a percentage.
struct Item
{
    QString item;
    QString lot; // code; the lot's name is "Lote " + code
    QString name;
    double quantity = 1;
    double price = kNoPrice;
    double medio = 10;
    QString percentual = u"N"_s;
};

// Creates a dataset with the proposal fields and sets its index on lot code and item before any
// record is added. It then appends and posts one record per Item and leaves the cursor on the
// first record, so every test starts on record 0 in browse state.
std::unique_ptr<DataSet> makeTable(const std::vector<Item> &items)
{
    auto ds = std::make_unique<DataSet>();
    DefineProposalFields(ds.get());
    ds->createDataSet();
    ds->setIndexFieldNames(u"codigo_lote;item"_s);
    for (const Item &it : items) {
        ds->append();
        ds->fieldByName(u"item"_s)->setAsString(it.item);
        ds->fieldByName(u"codigo_lote"_s)->setAsString(it.lot);
        // An empty lot code leaves the lot name empty too, so items built without a lot carry no
        // lot at all.
        ds->fieldByName(u"nome_lote"_s)
            ->setAsString(it.lot.isEmpty() ? QString() : u"Lote "_s + it.lot);
        ds->fieldByName(u"nome_prod_serv"_s)->setAsString(it.name);
        ds->fieldByName(u"quantidade"_s)->setAsFloat(it.quantity);
        ds->fieldByName(u"vlr_medio"_s)->setAsFloat(it.medio);
        ds->fieldByName(u"licitacao_percentual"_s)->setAsString(it.percentual);
        // Only a real price is written; a NaN price leaves the field as created, which
        // editorShowsCell checks is null.
        if (!std::isnan(it.price))
            ds->fieldByName(u"vlr_unitario"_s)->setAsFloat(it.price);
        ds->post();
    }
    ds->first();
    return ds;
}

// Types text as the keyboard does; QTest::keyClicks takes only ASCII.
void typeText(QWidget *widget, const QString &text)
{
    // Non-ASCII characters go out as a press and release pair with Key_unknown and the character
    // as the event text, which a line edit inserts from the text alone.
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClick(widget, char(c.unicode()));
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Builds count items in one lot with four-digit item codes, no price and quantity i: for example,
// i = 7 gives "0007", "Item 7" and quantity 7. The zero padding keeps string order equal to
// numeric order up to 9999, so positions follow the item numbers.
std::vector<Item> numberedItems(int count, const QString &lot = {})
{
    std::vector<Item> items;
    for (int i = 1; i <= count; ++i)
        items.push_back({QString::number(i).rightJustified(4, u'0'), lot, u"Item %1"_s.arg(i),
                         double(i), kNoPrice});
    return items;
}

// The window around the grid: another control to take the focus, and the keys
// that the grid lets through.
class Host : public QWidget
{
public:
    // The line edit is what tests focus to take the focus away from the grid; stretch 1 gives the
    // grid all the spare height.
    Host()
    {
        auto *layout = new QVBoxLayout(this);
        grid = new ProposalGrid(this);
        other = new QLineEdit(this);
        other->setObjectName(u"outro"_s);
        layout->addWidget(grid, 1);
        layout->addWidget(other);
        resize(900, 420);
    }
    ProposalGrid *grid;
    QLineEdit *other;
    // Counts the Escape presses that reach the window, meaning neither the grid nor its editor
    // consumed them.
    int escapes = 0;

protected:
    // Counting before passing the event on leaves QWidget's default handling unchanged.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape)
            ++escapes;
        QWidget::keyPressEvent(event);
    }
};

// Members are destroyed in reverse order of declaration, so the Host and grid go first, then the
// source, then the table. The grid never outlives the source or the table it shows.
struct EditedGrid
{
    std::unique_ptr<DataSet> table;
    DataSource source;
    Host host;

    // grouped turns on lot groups. Waiting for activation makes the later key and mouse events
    // reach a window that has the focus.
    explicit EditedGrid(const std::vector<Item> &items, bool grouped = false)
        : table(makeTable(items))
    {
        source.setDataSet(table.get());
        grid()->setDataSource(&source);
        grid()->setGroupedByLot(grouped);
        host.show();
        QVERIFY(QTest::qWaitForWindowActive(&host));
    }
    ProposalGrid *grid() const { return host.grid; }
    GridTreeView *view() const { return host.grid->view(); }
    ProposalGridModel *model() const { return host.grid->model(); }
    // Null when no editor is open, or when the open editor is not a GridCellEdit.
    GridCellEdit *editor() const { return qobject_cast<GridCellEdit *>(grid()->currentEditor()); }
    // The table position of the view's current row, as the model maps it.
    int currentPosition() const { return model()->positionOf(view()->currentIndex()); }
    Column currentColumn() const { return Column(view()->currentIndex().column()); }
    // Reads by table position and field index rather than from the table's current record.
    QVariant value(int position, const char *column) const
    {
        return table->valueAt(position, table->fieldByName(QLatin1String(column))->index());
    }
    // Clicks a cell as the user does.
    void clickCell(int position, Column column) const
    {
        // Scrolling first puts the cell inside the viewport so the click lands on it. The
        // qualified QTreeView::visualRect call bypasses any override in GridTreeView.
        const QModelIndex index = model()->indexForPosition(position, int(column));
        view()->scrollTo(index);
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {},
                          view()->QTreeView::visualRect(index).center());
    }
    // Clicks a cell; true when its editor opened.
    bool editCell(int position, Column column) const
    {
        clickCell(position, column);
        // Waits until an editor exists on the clicked row; it returns false once qWaitFor's
        // default timeout passes.
        return QTest::qWaitFor([&] { return editor() && currentPosition() == position; });
    }
};

} // namespace

// QTest runs each private slot as a test. A slot ending in _data supplies the rows for the slot of
// the same name without that suffix.
class TestGridEditing : public QObject
{
    Q_OBJECT
private slots:
    void editorsPerColumn();
    void priceInput_data();
    void priceInput();
    void brandUpperCase();
    void editorShowsCell();
    void rowStaysInEdit();
    void keysMoveBetweenRows_data();
    void keysMoveBetweenRows();
    void tabInEditorMovesCells();
    void scrollFollowsCurrentRow();
    void typingStartsEditing();
    void tabOnGridCancelled();
    void arrowsPassFooterRows();
    void escapeUndoesRow();
    void walkOpensNoEditor();
    void resetKeepsFocus();
    void referenceWarning_data();
    void referenceWarning();
};

// Only the brand and price columns may have a delegate and open an editor. Trying every column
// must still leave the table in browse state, so opening an editor by itself never starts an edit.
void TestGridEditing::editorsPerColumn()
{
    EditedGrid g(numberedItems(3));
    for (int c = 0; c < kGridColumnCount; ++c) {
        auto *delegate = g.view()->itemDelegateForColumn(c);
        if (c == int(Column::Marca))
            QVERIFY(qobject_cast<TextEditorDelegate *>(delegate));
        else if (c == int(Column::Unitario))
            QVERIFY(qobject_cast<PriceEditorDelegate *>(delegate));
        else
            QVERIFY2(!delegate, qPrintable(g.grid()->column(Column(c))->objectName()));
        // No editor for a read-only cell, whatever the trigger.
        const QModelIndex index = g.model()->indexForPosition(1, c);
        g.view()->setCurrentIndex(index);
        const bool editable = c == int(Column::Marca) || c == int(Column::Unitario);
        QCOMPARE(g.view()->openEditor(index), editable);
    }
    QCOMPARE(g.table->state(), DataSetState::Browse);
}

// Each row gives the keys typed, the editor text after typing, the double stored in the table, and
// the cell text after Return.
void TestGridEditing::priceInput_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");   // in the editor after typing
    QTest::addColumn<QVariant>("stored"); // invalid: null
    QTest::addColumn<QString>("cell");
    // The editor keeps accepted text as typed, grouping dots included. The cell shows the stored
    // value with dot grouping and six decimals: for example, "1234,5" is stored as 1234.5 and
    // shown as "1.234,500000".
    QTest::newRow("grouped") << u"1.234,5"_s << u"1.234,5"_s << QVariant(1234.5)
                             << u"1.234,500000"_s;
    QTest::newRow("plain") << u"1234,5"_s << u"1234,5"_s << QVariant(1234.5) << u"1.234,500000"_s;
    QTest::newRow("six decimals") << u"0,000001"_s << u"0,000001"_s << QVariant(0.000001)
                                  << u"0,000001"_s;
    // Refused keys are dropped one at a time. In "0,0000019" the seventh decimal is ignored,
    // leaving 0.000001. In "3,5,1" the second comma is dropped and the 1 joins the decimals,
    // giving 3.51.
    QTest::newRow("seventh decimal refused")
        << u"0,0000019"_s << u"0,000001"_s << QVariant(0.000001) << u"0,000001"_s;
    QTest::newRow("letters refused")
        << u"12a,5x"_s << u"12,5"_s << QVariant(12.5) << u"12,500000"_s;
    QTest::newRow("second comma refused")
        << u"3,5,1"_s << u"3,51"_s << QVariant(3.51) << u"3,510000"_s;
    QTest::newRow("negative stored") << u"-3"_s << u"-3"_s << QVariant(-3.0) << u"-3,000000"_s;
    // With no comma, a single dot is taken as the decimal point, so "2.5" is stored as 2.5, while
    // in "1.234,5" the dot groups thousands.
    QTest::newRow("dot as decimal point") << u"2.5"_s << u"2.5"_s << QVariant(2.5) << u"2,500000"_s;
    QTest::newRow("large") << u"1.234.567,891"_s << u"1.234.567,891"_s << QVariant(1234567.891)
                           << u"1.234.567,891000"_s;
}

void TestGridEditing::priceInput()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QVariant, stored);
    QFETCH(QString, cell);

    EditedGrid g(numberedItems(3));
    QVERIFY(g.editCell(1, Column::Unitario));
    QTest::keyClicks(g.editor(), typed);
    QCOMPARE(g.editor()->text(), shown);
    // Written while typing: the row is in edit state with the value.
    QCOMPARE(g.table->state(), DataSetState::Edit);
    QCOMPARE(g.table->recNo(), 1);
    QCOMPARE(g.value(1, "vlr_unitario").toDouble(), stored.toDouble());

    // Return posts the row and moves the table on from record 1 to record 2.
    QTest::keyClick(g.editor(), Qt::Key_Return);
    QCOMPARE(g.table->state(), DataSetState::Browse);
    QCOMPARE(g.table->recNo(), 2);
    QCOMPARE(g.model()->indexForPosition(1, int(Column::Unitario)).data().toString(), cell);
}

void TestGridEditing::brandUpperCase()
{
    EditedGrid g(numberedItems(3));
    QVERIFY(g.editCell(0, Column::Marca));
    // Accented letters are included, so upper-casing must cover non-ASCII text and not only a to
    // z.
    typeText(g.editor(), u"tramontina ação"_s);
    QCOMPARE(g.editor()->text(), u"TRAMONTINA AÇÃO"_s);
    QCOMPARE(g.value(0, "marca_produto").toString(), u"TRAMONTINA AÇÃO"_s);
    // No longer than the table column holds.
    QCOMPARE(g.editor()->maxLength(), g.table->fieldByName(u"marca_produto"_s)->size());

    // Clearing the brand stores it empty.
    g.editor()->selectAll();
    // Clearing counts as a write: the row stays in edit state until another row is reached.
    QTest::keyClick(g.editor(), Qt::Key_Delete);
    QCOMPARE(g.value(0, "marca_produto").toString(), QString());
    QCOMPARE(g.table->state(), DataSetState::Edit);
}

void TestGridEditing::editorShowsCell()
{
    // Row 0 has price 1234.5 and row 1 has none, to compare a filled editor with an empty one.
    EditedGrid g({{u"1"_s, {}, u"Caneta"_s, 2, 1234.5}, {u"2"_s, {}, u"Lápis"_s, 1, kNoPrice}});
    QVERIFY(g.editCell(0, Column::Unitario));
    QCOMPARE(g.editor()->text(), u"1.234,500000"_s);
    // The whole text is selected when the editor opens, so the first key replaces it.
    QCOMPARE(g.editor()->selectedText(), g.editor()->text());
    // Typing replaces the selected text.
    QTest::keyClicks(g.editor(), u"7"_s);
    QCOMPARE(g.editor()->text(), u"7"_s);
    QCOMPARE(g.value(0, "vlr_unitario").toDouble(), 7.0);
    // The keypad's decimal key types the pt-BR comma.
    QTest::keyClick(g.editor(), Qt::Key_Period, Qt::KeypadModifier);
    QTest::keyClicks(g.editor(), u"25"_s);
    QCOMPARE(g.editor()->text(), u"7,25"_s);
    QCOMPARE(g.value(0, "vlr_unitario").toDouble(), 7.25);

    // An empty price shows an empty editor; nothing is written by opening it.
    QTest::keyClick(g.editor(), Qt::Key_Down);
    QTRY_VERIFY(g.editor() && g.currentPosition() == 1);
    QCOMPARE(g.editor()->text(), QString());
    // Browse state here also shows that leaving row 0 posted its 7.25.
    QCOMPARE(g.table->state(), DataSetState::Browse);
    QVERIFY(g.table->fieldByName(u"vlr_unitario"_s)->isNull());
}

void TestGridEditing::rowStaysInEdit()
{
    EditedGrid g(numberedItems(3));
    QVERIFY(g.editCell(1, Column::Unitario));
    QTest::keyClicks(g.editor(), u"4,5"_s);

    // Leaving the grid closes the editor but keeps the row in edit state.
    g.host.other->setFocus();
    // The editor closes when the focus moves away, yet the typed price stays unposted in the row.
    QTRY_VERIFY(!g.editor());
    QCOMPARE(g.table->state(), DataSetState::Edit);
    QCOMPARE(g.value(1, "vlr_unitario").toDouble(), 4.5);
    QCOMPARE(g.model()->indexForPosition(1, int(Column::Unitario)).data().toString(),
             u"4,500000"_s);

    // Back in the grid the editor shows what was typed; the brand goes into the same row.
    g.view()->setFocus();
    QTRY_VERIFY(g.editor());
    // The reopened editor shows the stored value formatted with six decimals, not the "4,5" as it
    // was typed.
    QCOMPARE(g.editor()->text(), u"4,500000"_s);
    QTest::keyClick(g.editor(), Qt::Key_Backtab);
    QTRY_VERIFY(g.editor() && g.currentColumn() == Column::Marca);
    QTest::keyClicks(g.editor(), u"acme"_s);
    QCOMPARE(g.table->state(), DataSetState::Edit);

    // Another row stores it.
    QTest::keyClick(g.editor(), Qt::Key_Up);
    // Up posts both of row 1's values at once and moves the table to record 0.
    QCOMPARE(g.table->state(), DataSetState::Browse);
    QCOMPARE(g.table->recNo(), 0);
    QCOMPARE(g.value(1, "marca_produto").toString(), u"ACME"_s);
    QCOMPARE(g.value(1, "vlr_unitario").toDouble(), 4.5);
}

void TestGridEditing::keysMoveBetweenRows_data()
{
    QTest::addColumn<bool>("grouped");
    QTest::newRow("flat") << false;
    QTest::newRow("grouped") << true;
}

void TestGridEditing::keysMoveBetweenRows()
{
    QFETCH(bool, grouped);
    // Two lots of two items: Enter goes on from a lot's last item to the next lot.
    std::vector<Item> items = {{u"1"_s, u"1"_s, u"A"_s, 3},
                               {u"2"_s, u"1"_s, u"B"_s, 2},
                               {u"3"_s, u"2"_s, u"C"_s, 5},
                               {u"4"_s, u"2"_s, u"D"_s, 1}};
    // The loop expects Enter to reach the next item in both modes, including across the lot
    // boundary between positions 1 and 2, where grouped mode puts other rows in between.
    EditedGrid g(items, grouped);
    QVERIFY(g.editCell(0, Column::Unitario));
    const double prices[] = {2.5, 1, 4, 8};
    const char *typed[] = {"2,5", "1", "4", "8"};
    // Each Return posts the typed price and opens the price editor on the next row; QTRY_VERIFY
    // waits for that editor.
    for (int row = 0; row < 4; ++row) {
        QTRY_VERIFY(g.editor() && g.currentPosition() == row);
        QCOMPARE(g.currentColumn(), Column::Unitario);
        QTest::keyClicks(g.editor(), QLatin1String(typed[row]));
        QTest::keyClick(g.editor(), Qt::Key_Return);
    }
    // Enter on the last row confirms and stays there, the row still in edit.
    QCOMPARE(g.currentPosition(), 3);
    QVERIFY(g.editor());
    QCOMPARE(g.table->state(), DataSetState::Edit);
    for (int row = 0; row < 4; ++row)
        QCOMPARE(g.value(row, "vlr_unitario").toDouble(), prices[row]);

    // Up from the last row posts it, and the table cursor follows the view to record 2.
    QTest::keyClick(g.editor(), Qt::Key_Up);
    QTRY_VERIFY(g.editor() && g.currentPosition() == 2);
    QCOMPARE(g.table->state(), DataSetState::Browse);
    QCOMPARE(g.table->recNo(), 2);
    QTest::keyClick(g.editor(), Qt::Key_Up);
    QTRY_VERIFY(g.editor() && g.currentPosition() == 1);
    QTest::keyClick(g.editor(), Qt::Key_Down);
    QTRY_VERIFY(g.editor() && g.currentPosition() == 2);
    QCOMPARE(g.table->recNo(), 2);

    // Enter in a collapsed lot's neighbour opens the lot.
    if (grouped) {
        // With group 1 collapsed, Enter from position 1 must still land on position 2 and leave
        // that group expanded.
        g.view()->collapse(g.model()->groupIndex(1));
        QVERIFY(g.editCell(1, Column::Unitario));
        QTest::keyClick(g.editor(), Qt::Key_Return);
        QTRY_VERIFY(g.editor() && g.currentPosition() == 2);
        QVERIFY(g.view()->isExpanded(g.model()->groupIndex(1)));
    }
}

// Tab goes from brand to price within a row, then to the next row's brand; Backtab retraces the
// path across the row boundary.
void TestGridEditing::tabInEditorMovesCells()
{
    EditedGrid g(numberedItems(3));
    QVERIFY(g.editCell(0, Column::Marca));
    QTest::keyClick(g.editor(), Qt::Key_Tab);
    QTRY_VERIFY(g.editor() && g.currentColumn() == Column::Unitario);
    QCOMPARE(g.currentPosition(), 0);
    // Past the row's last editable cell: the next row's brand.
    QTest::keyClick(g.editor(), Qt::Key_Tab);
    QTRY_VERIFY(g.editor() && g.currentColumn() == Column::Marca && g.currentPosition() == 1);
    QTest::keyClick(g.editor(), Qt::Key_Backtab);
    QTRY_VERIFY(g.editor() && g.currentColumn() == Column::Unitario && g.currentPosition() == 0);
    // The focus stays inside the view, on its editor.
    QVERIFY(g.view()->isAncestorOf(QApplication::focusWidget()));
}

void TestGridEditing::scrollFollowsCurrentRow()
{
    // Enough rows that row 60 lies well below the first screen of the 420-pixel window.
    EditedGrid g(numberedItems(300));
    QVERIFY(g.editCell(0, Column::Unitario));
    // Enter typed faster than the editors open: the keys reach the view itself.
    for (int i = 0; i < 60; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(g.editor() && g.currentPosition() == 60);
    QCOMPARE(g.table->recNo(), 60);
    const QRect cell = g.view()->QTreeView::visualRect(g.view()->currentIndex());
    QVERIFY(g.view()->viewport()->rect().contains(cell.center()));

    // A move of the table, as another operation makes, scrolls too.
    g.table->moveTo(250);
    QTRY_VERIFY(g.currentPosition() == 250);
    QTRY_VERIFY(g.view()->viewport()->rect().contains(
        g.view()->QTreeView::visualRect(g.view()->currentIndex()).center()));
}

void TestGridEditing::typingStartsEditing()
{
    EditedGrid g(numberedItems(3));
    // The focus elsewhere: the grid has a current cell but no editor.
    g.host.other->setFocus();
    g.view()->setCurrentIndex(g.model()->indexForPosition(2, int(Column::Marca)));
    // A short wait gives any pending editor opening a chance to run before checking that none
    // appeared.
    QTest::qWait(10);
    QVERIFY(!g.editor());
    // A key typed into the grid opens the editor with that key.
    QTest::keyClick(g.view(), Qt::Key_X);
    QVERIFY(g.editor());
    QCOMPARE(g.editor()->text(), u"X"_s);
    QCOMPARE(g.value(2, "marca_produto").toString(), u"X"_s);

    // Focusing the grid shows the editor of its focused cell at once.
    g.host.other->setFocus();
    QTRY_VERIFY(!g.editor());
    // Focusing the grid widget, not its view, must also hand the focus on to the editor.
    g.grid()->setFocus();
    QTRY_VERIFY(g.editor());
    QCOMPARE(QApplication::focusWidget(), g.editor());
    // The editor opens with its text selected, so "yz" replaces the X.
    QTest::keyClicks(QApplication::focusWidget(), u"yz"_s);
    QCOMPARE(g.value(2, "marca_produto").toString(), u"YZ"_s);

    // startEditing, as an opening uses it, opens the brand of the current row.
    g.table->moveTo(0);
    g.grid()->startEditing(Column::Marca);
    QVERIFY(g.editor());
    QCOMPARE(g.currentPosition(), 0);
    QCOMPARE(g.currentColumn(), Column::Marca);
}

void TestGridEditing::tabOnGridCancelled()
{
    EditedGrid g(numberedItems(3));
    // A read-only cell: the view itself has the focus.
    g.clickCell(1, Column::Item);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(g.view()));
    QVERIFY(!g.editor());
    // For both Tab and Backtab the handler reports the key as consumed. The real key then leaves
    // the focus, row and column where they were.
    for (auto key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        QKeyEvent press(QEvent::KeyPress, key,
                        key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        // Calling the handler directly with a built event checks its return value apart from the
        // view's own key handling.
        QVERIFY(g.grid()->gtv_propostaKeyPress(&press));
        QTest::keyClick(g.view(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(g.view()));
        QCOMPARE(g.currentPosition(), 1);
        QCOMPARE(g.currentColumn(), Column::Item);
    }
    // Other keys pass.
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s);
    QVERIFY(!g.grid()->gtv_propostaKeyPress(&letter));

    // In a cell editor Tab is not the handler's: it moves on to the next cell.
    QVERIFY(g.editCell(1, Column::Marca));
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // With an editor open the handler does not take Tab, so the editor's own Tab moves on to the
    // price cell.
    QVERIFY(!g.grid()->gtv_propostaKeyPress(&tab));
    QTest::keyClick(g.editor(), Qt::Key_Tab);
    QTRY_VERIFY(g.editor() && g.currentColumn() == Column::Unitario);
}

void TestGridEditing::arrowsPassFooterRows()
{
    // Two lots of one item each, grouped, so each lot has its own group row and footer.
    EditedGrid g({{u"1"_s, u"1"_s, u"A"_s}, {u"2"_s, u"2"_s, u"B"_s}}, true);
    g.clickCell(0, Column::Item);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(g.view()));
    QTest::keyClick(g.view(), Qt::Key_Down);
    // From lot 1's item to lot 2's group row, past lot 1's footer.
    QCOMPARE(g.model()->rowKind(g.view()->currentIndex()), ProposalGridModel::RowKind::Group);
    QCOMPARE(g.view()->currentIndex().row(), 1);
    QTest::keyClick(g.view(), Qt::Key_Down);
    QCOMPARE(g.currentPosition(), 1);
    // Two Ups retrace the path: from lot 2's item to its group row, then past lot 1's footer to
    // position 0.
    QTest::keyClick(g.view(), Qt::Key_Up);
    QTest::keyClick(g.view(), Qt::Key_Up);
    QCOMPARE(g.currentPosition(), 0);
    QCOMPARE(g.table->recNo(), 0);
}

void TestGridEditing::escapeUndoesRow()
{
    // Row 0 starts at 3.0 so there is a stored value for Escape to restore.
    EditedGrid g({{u"1"_s, {}, u"A"_s, 1, 3.0}, {u"2"_s, {}, u"B"_s}});
    QVERIFY(g.editCell(0, Column::Unitario));
    QTest::keyClicks(g.editor(), u"9"_s);
    QCOMPARE(g.table->state(), DataSetState::Edit);
    // The first Escape cancels the row and restores 3.0 in both the table and the still-open
    // editor, and the window does not see the key.
    QTest::keyClick(g.editor(), Qt::Key_Escape);
    QCOMPARE(g.table->state(), DataSetState::Browse);
    QCOMPARE(g.value(0, "vlr_unitario").toDouble(), 3.0);
    QVERIFY(g.editor());
    QCOMPARE(g.editor()->text(), u"3,000000"_s);
    QCOMPARE(g.host.escapes, 0);
    // Typing that is no number yet goes back to the table's value.
    QTest::keyClicks(g.editor(), u"-"_s);
    QTest::keyClick(g.editor(), Qt::Key_Escape);
    QCOMPARE(g.editor()->text(), u"3,000000"_s);
    QCOMPARE(g.host.escapes, 0);
    // Nothing left to undo: the window gets the key.
    QTest::keyClick(g.editor(), Qt::Key_Escape);
    QCOMPARE(g.host.escapes, 1);
}

void TestGridEditing::walkOpensNoEditor()
{
    // Two thousand records make the walk long enough that any editor the grid made on a record
    // change would show up in the count.
    EditedGrid g(numberedItems(2000));
    QVERIFY(g.editCell(0, Column::Unitario));
    GridCellEdit *first = g.editor();

    int created = 0;
    // Counts every GridCellEdit added as a child of the viewport, meaning each editor created. It
    // returns false so the events still reach the viewport.
    struct Counter : QObject
    {
        int *count;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::ChildAdded &&
                qobject_cast<GridCellEdit *>(static_cast<QChildEvent *>(e)->child()))
                ++*count;
            return false;
        }
    } counter;
    counter.count = &created;
    g.view()->viewport()->installEventFilter(&counter);

    // A walk over every row, under the display lock, that changes the edited row too.
    g.grid()->beginUpdate();
    Field *price = g.table->fieldByName(u"vlr_unitario"_s);
    for (g.table->first(); !g.table->eof(); g.table->next()) {
        if (g.table->recNo() % 500 == 0) {
            g.table->edit();
            price->setAsFloat(7);
        }
    }
    g.table->first();
    QApplication::processEvents();
    // No editor is created or swapped while the lock is held, and none after endUpdate either.
    QCOMPARE(created, 0);
    QCOMPARE(g.editor(), first);
    g.grid()->endUpdate();
    QApplication::processEvents();
    QCOMPARE(created, 0);
    QCOMPARE(g.editor(), first);
    // The open editor shows the walk's value, and closing it writes nothing back.
    QCOMPARE(g.editor()->text(), u"7,000000"_s);
    g.host.other->setFocus();
    QTRY_VERIFY(!g.editor());
    // Browse state after closing shows the editor did not start an edit to write its text back.
    QCOMPARE(g.table->state(), DataSetState::Browse);
}

void TestGridEditing::resetKeepsFocus()
{
    // Row 0 is priced 3.0 and row 1 has no price, so the filter "vlr_unitario > 0" keeps only row
    // 0, the one being edited.
    EditedGrid g({{u"1"_s, u"1"_s, u"A"_s, 1, 3.0}, {u"2"_s, u"1"_s, u"B"_s, 1, kNoPrice}});
    QVERIFY(g.editCell(0, Column::Marca));
    QTest::keyClicks(g.editor(), u"ab"_s);
    // The filter rebuilds the rows, which closes the editor.
    g.table->setFilter(u"vlr_unitario > 0"_s);
    g.table->setFiltered(true);
    QCOMPARE(g.model()->itemCount(), 1);
    // During the rebuild the focus stays in the view or its editor rather than moving elsewhere in
    // the window.
    QVERIFY(g.view()->isAncestorOf(QApplication::focusWidget()) ||
            QApplication::focusWidget() == g.view());
    // The editor reopens on the same cell with the text typed before the reset.
    QTRY_VERIFY(g.editor());
    QCOMPARE(g.editor()->text(), u"AB"_s);
    // End moves the caret past the selected text, so "c" is appended instead of replacing it.
    QTest::keyClick(g.editor(), Qt::Key_End);
    QTest::keyClicks(g.editor(), u"c"_s);
    QCOMPARE(g.value(0, "marca_produto").toString(), u"ABC"_s);
}

// With kind "N" or empty, a price above the reference warns, while an equal or lower one does not:
// 1234,57 warns against 1234,56. With kind "S" the reference is a minimum percentage: against 10,
// both 9,5 and 0 warn, while 10, 25 and an empty entry do not.
void TestGridEditing::referenceWarning_data()
{
    QTest::addColumn<QString>("percentual");
    QTest::addColumn<double>("medio");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("tooltip");
    const QString above = u"Preço acima do preço médio de referência (R$ 1.234,56)."_s;
    const QString below = u"Desconto abaixo do mínimo exigido (10,00%)."_s;
    QTest::newRow("value above") << u"N"_s << 1234.56 << u"1234,57"_s << above;
    QTest::newRow("value equal") << u"N"_s << 1234.56 << u"1234,56"_s << QString();
    QTest::newRow("value below") << u"N"_s << 1234.56 << u"1000"_s << QString();
    QTest::newRow("empty kind is value") << QString() << 1234.56 << u"2000"_s << above;
    // A zero reference means there is no reference, so even 2000 raises no warning.
    QTest::newRow("no reference") << u"N"_s << 0.0 << u"2000"_s << QString();
    // The tooltip shows the 0.0045 reference with four decimals instead of rounding it to two.
    QTest::newRow("fine reference") << u"N"_s << 0.0045 << u"0,005"_s
                                    << u"Preço acima do preço médio de referência (R$ 0,0045)."_s;
    QTest::newRow("percentage below") << u"S"_s << 10.0 << u"9,5"_s << below;
    QTest::newRow("percentage zero") << u"S"_s << 10.0 << u"0"_s << below;
    QTest::newRow("percentage equal") << u"S"_s << 10.0 << u"10"_s << QString();
    QTest::newRow("percentage above") << u"S"_s << 10.0 << u"25"_s << QString();
    QTest::newRow("percentage cleared") << u"S"_s << 10.0 << QString() << QString();
}

void TestGridEditing::referenceWarning()
{
    QFETCH(QString, percentual);
    QFETCH(double, medio);
    QFETCH(QString, typed);
    QFETCH(QString, tooltip);

    // Row 0 has price 50 and quantity 2; row 1 exists so Return has a row to move on to.
    Item item{u"1"_s, {}, u"A"_s, 2, 50};
    item.medio = medio;
    item.percentual = percentual;
    EditedGrid g({item, {u"2"_s, {}, u"B"_s}});
    const QModelIndex cell = g.model()->indexForPosition(0, int(Column::Unitario));
    QVERIFY(g.editCell(0, Column::Unitario));
    // The spy starts after the editor opens, so only the typing counts as a change.
    QSignalSpy changed(g.model(), &QAbstractItemModel::dataChanged);
    g.editor()->selectAll();
    QTest::keyClick(g.editor(), Qt::Key_Delete);
    QTest::keyClicks(g.editor(), typed);
    QVERIFY(!changed.isEmpty()); // the cell is repainted while typing

    // The tooltip and background of the price cell follow the typed text before anything is
    // posted.
    QCOMPARE(cell.data(Qt::ToolTipRole).toString(), tooltip);
    QCOMPARE(cell.data(Qt::BackgroundRole).value<QColor>(),
             tooltip.isEmpty() ? QColor(Qt::white) : ProposalGridModel::warningColor());
    // Only the price cell: the brand and the reference keep their colours.
    QCOMPARE(
        g.model()->indexForPosition(0, int(Column::Marca)).data(Qt::BackgroundRole).value<QColor>(),
        QColor(Qt::white));
    QVERIFY(g.model()->indexForPosition(0, int(Column::Medio)).data(Qt::ToolTipRole).isNull());

    // Quiet: nothing refused, nothing else stored.
    QTest::keyClick(g.editor(), Qt::Key_Return);
    QCOMPARE(g.table->state(), DataSetState::Browse);
    QCOMPARE(g.value(0, "vlr_medio").toDouble(), medio);
    double expected = 0;
    if (!typed.isEmpty())
        QVERIFY(parseBrazilianNumber(typed, &expected));
    QCOMPARE(g.value(0, "vlr_unitario").toDouble(), expected);
    // The warning stays on the cell after the row is posted.
    QCOMPARE(cell.data(Qt::ToolTipRole).toString(), tooltip);
}

// QTEST_MAIN supplies main with a QApplication. The moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_MAIN(TestGridEditing)
#include "test_grid_editing.moc"
