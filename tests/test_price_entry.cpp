// Entering prices in the real main window, offscreen: typing into the grid's
// editors, row totals, identical items and their notice, the quoted-items filter,
// the buttons an edit drives, and the reference-price warning.

#include "main_window_harness.h"

#include "dataset.h"
#include "format_float.h"
#include "grid_editors.h"
#include "grid_tree_view.h"
#include "proposal_grid.h"
#include "sistema.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Column = ProposalGrid::Column;
using Kind = ScriptedDialogService::Record::Kind;
using Icon = DialogService::Icon;

namespace {

// Exact text of the identical-items notice, including the CRLF between sentences; noticeCount
// matches records against it exactly, so any change of wording in the window must be made here
// too.
const QString kNotice = u"Existem itens com a mesma especificação e descrição.\r\n"
                        "O valor unitário e a marca serão atualizados automaticamente."_s;

ProposalGrid *gridOf(const Harness &h)
{
    return h.window->grid();
}

GridCellEdit *editorOf(const Harness &h)
{
    // Null when no editor is open or the open editor is not a GridCellEdit, which is how the
    // helpers below detect that editing ended.
    return qobject_cast<GridCellEdit *>(gridOf(h)->currentEditor());
}

// Table position of an item among the rows shown; -1 when hidden.
int positionOf(const Harness &h, const QString &item)
{
    // Scans only the rows the table currently shows, so a row hidden by the quoted-items filter is
    // not found; the first match wins.
    const DataSet *t = h.window->cdsPesquisa();
    const int field = t->fieldByName(u"item"_s)->index();
    for (int p = 0; p < t->recordCount(); ++p) {
        if (t->valueAt(p, field).toString() == item)
            return p;
    }
    return -1;
}

QVariant valueOf(const Harness &h, const QString &item, const QString &column)
{
    const DataSet *t = h.window->cdsPesquisa();
    // Callers must make sure the item is shown, because a hidden item passes position -1 straight
    // to valueAt.
    return t->valueAt(positionOf(h, item), t->fieldByName(column)->index());
}

QString currentItem(const Harness &h)
{
    const ProposalGrid *g = gridOf(h);
    // Maps the view's current index through the grid model to a table position, then reads that
    // row's item field.
    const int position = g->model()->positionOf(g->view()->currentIndex());
    const DataSet *t = h.window->cdsPesquisa();
    return t->valueAt(position, t->fieldByName(u"item"_s)->index()).toString();
}

void clickCell(const Harness &h, const QString &item, Column column)
{
    const ProposalGrid *g = gridOf(h);
    const QModelIndex index = g->model()->indexForPosition(positionOf(h, item), int(column));
    // Scrolling first keeps the target cell inside the viewport, so the click lands on it.
    g->view()->scrollTo(index);
    // The qualified call uses QTreeView's visualRect even if GridTreeView overrides it.
    QTest::mouseClick(g->view()->viewport(), Qt::LeftButton, {},
                      g->view()->QTreeView::visualRect(index).center());
}

// Clicks the cell as the user does; true once its editor is open.
bool editCell(const Harness &h, const QString &item, Column column)
{
    clickCell(h, item, column);
    // Polls until an editor is open on exactly that item and column, or QTest's default timeout
    // expires, returning false.
    return QTest::qWaitFor([&] {
        const ProposalGrid *g = gridOf(h);
        return editorOf(h) && currentItem(h) == item &&
               g->view()->currentIndex().column() == int(column);
    });
}

// Types into the open editor and leaves it with a key; waits for the next editor
// when the key moves to another cell.
bool typeAndLeave(const Harness &h, const QString &text, Qt::Key key)
{
    GridCellEdit *editor = editorOf(h);
    // Returns false with no editor so the caller's QVERIFY fails instead of typing into nothing.
    if (!editor)
        return false;
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, key);
    // Waits for any editor, not for a particular cell; callers check currentItem afterwards to see
    // where the key went.
    return QTest::qWaitFor([&] { return editorOf(h) != nullptr; });
}

int noticeCount(const Harness &h)
{
    int count = 0;
    // Messages with any other text are ignored, so errors do not count as notices.
    for (const auto &r : h.records(Kind::Message)) {
        if (r.text == kNotice)
            ++count;
    }
    return count;
}

} // namespace

class TestPriceEntry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void rowTotal_data();
    void rowTotal();
    void identicalItems_data();
    void identicalItems();
    void filterHidesAndProtects();
    void filterWalkPassesNoRow();
    void noticeSilentAfterSupplierValue();
    void clearingBrandClearsIdentical();
    void openingWhileFilterChecked();
    void tabOnGrid();
    void openingStartsInBrand();
    void editingDisablesPrintAndSend();
    void referenceWarning_data();
    void referenceWarning();
    void rowsNeverAdded();

private:
    // The window shown and active, with a copy of a fixture opened.
    Harness openWindow(const QString &fixture);

    // Holds the fixtures built once in initTestCase, for the whole run.
    QTemporaryDir m_fixtures;
    // Replaced in init before every test, so each test works on a fresh copy of its fixture.
    std::unique_ptr<QTemporaryDir> m_work;
};

void TestPriceEntry::initTestCase()
{
    // Must run before any window is made.
    SetProgramIdentity();
    QVERIFY(m_fixtures.isValid());
    // Builds one fixture from a CSV with the given licitacao_percentual; the returned text is
    // empty on success and holds the error otherwise.
    const auto create = [this](const char *csv, const char *target, const QString &percentual) {
        return runQmbtool({u"create"_s, QStringLiteral(DV_FIXTURES_DIR "/") + QLatin1String(csv),
                           u"-o"_s, m_fixtures.filePath(QLatin1String(target)), u"--set"_s,
                           u"licitacao_percentual="_s + percentual});
    };
    // All five builds run before the first check, since the list is built before the loop; the
    // three item fixtures share one CSV and differ only in the percentual.
    for (const QString &failure : {create("precos_itens.csv", "itens_n.qmb", u"N"_s),
                                   create("precos_itens.csv", "itens_s.qmb", u"S"_s),
                                   create("precos_itens.csv", "itens_vazio.qmb", QString()),
                                   create("precos_cotados.csv", "cotados_n.qmb", u"N"_s),
                                   create("precos_lotes.csv", "lotes_n.qmb", u"N"_s)})
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestPriceEntry::init()
{
    // The assignment destroys the previous QTemporaryDir, removing the last test's copies.
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
}

Harness TestPriceEntry::openWindow(const QString &fixture)
{
    const QString path = m_work->filePath(fixture);
    // QFile::copy does not overwrite an existing file, so any old copy is removed first.
    QFile::remove(path);
    if (!QFile::copy(m_fixtures.filePath(fixture), path))
        qWarning("could not copy %s", qPrintable(fixture));
    Harness h = ::makeWindow({}, m_work->path());
    h.window->show();
    // Mouse clicks and key presses need the window active; failing to activate is only reported.
    if (!QTest::qWaitForWindowActive(h.window.get()))
        qWarning("the window did not become active");
    h.open(path);
    return h;
}

// ---------------------------------------------------------------- totals

void TestPriceEntry::rowTotal_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("total");
    QTest::addColumn<QString>("footer");
    // Item 6 has quantity 3; the price typed is 2,5.
    QTest::newRow("N: quantity times price") << u"itens_n.qmb"_s << 7.5 << u"7,50"_s;
    QTest::newRow("S: the percentage") << u"itens_s.qmb"_s << 2.5 << u"2,50%"_s;
    QTest::newRow("empty: the price") << u"itens_vazio.qmb"_s << 2.5 << u"2,50"_s;
}

void TestPriceEntry::rowTotal()
{
    QFETCH(QString, file);
    QFETCH(double, total);
    QFETCH(QString, footer);

    Harness h = openWindow(file);
    QVERIFY(editCell(h, u"6"_s, Column::Unitario));
    // Stored when the user moves to another row.
    QVERIFY(typeAndLeave(h, u"2,5"_s, Qt::Key_Up));
    QCOMPARE(currentItem(h), u"5"_s);
    QCOMPARE(valueOf(h, u"6"_s, u"vlr_unitario"_s).toDouble(), 2.5);
    QCOMPARE(valueOf(h, u"6"_s, u"valor_total"_s).toDouble(), total);
    QCOMPARE(gridOf(h)->footerText(Column::Total), footer);
    QCOMPARE(noticeCount(h), 0);

    // Another price adds to the footer sum.
    QVERIFY(typeAndLeave(h, u"1"_s, Qt::Key_Down));
    // The second price, 1, is typed into item 5; a total of 7 under N means item 5 has quantity 7,
    // and the footer becomes 7,5 + 7 = 14,5 under N, or 2,5 + 1 = 3,5 otherwise.
    QCOMPARE(valueOf(h, u"5"_s, u"valor_total"_s).toDouble(), file == u"itens_n.qmb"_s ? 7.0 : 1.0);
    QCOMPARE(gridOf(h)->model()->footerValue(Column::Total),
             total + (file == u"itens_n.qmb"_s ? 7.0 : 1.0));
}

// ---------------------------------------------------------------- identical items

void TestPriceEntry::identicalItems_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QStringList>("copied");
    QTest::addColumn<QStringList>("untouched");
    QTest::addColumn<QString>("footer");
    // Items 4 and 5 differ from 1 in one character and in letter case.
    QTest::newRow("three identical") << u"itens_n.qmb"_s << u"4,5"_s << QStringList{u"2"_s, u"3"_s}
                                     << QStringList{u"4"_s, u"5"_s, u"6"_s} << u"76,50"_s;
    // Item 3 is the same article in another lot.
    QTest::newRow("two identical, another lot")
        << u"lotes_n.qmb"_s << u"21,9"_s << QStringList{u"2"_s} << QStringList{u"3"_s}
        << u"153,30"_s;
}

void TestPriceEntry::identicalItems()
{
    QFETCH(QString, file);
    QFETCH(QString, price);
    QFETCH(QStringList, copied);
    QFETCH(QStringList, untouched);
    QFETCH(QString, footer);

    Harness h = openWindow(file);
    // Checks the grid model's signals and indexes for consistency throughout the test, failing
    // through QtTest.
    QAbstractItemModelTester tester(gridOf(h)->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    bool lockedDuringNotice = false;
    // Records whether the grid is still in its updating state when the notice is shown.
    h.dialogs->onShown = [&](const Harness::Record &) {
        lockedDuringNotice = gridOf(h)->isUpdating();
    };
    double value = 0;
    // The typed text is parsed the same Brazilian way so the stored doubles can be compared
    // exactly.
    QVERIFY(parseBrazilianNumber(price, &value));

    QVERIFY(editCell(h, u"1"_s, Column::Marca));
    // Tab stays in row 1 and moves to the price, so the brand is not stored yet and no notice
    // appears.
    QVERIFY(typeAndLeave(h, u"tio joca"_s, Qt::Key_Tab));
    QCOMPARE(currentItem(h), u"1"_s);
    QCOMPARE(noticeCount(h), 0); // the row is not stored yet
    // Return stores the row; only then are identical items found and the notice raised.
    QVERIFY(typeAndLeave(h, price, Qt::Key_Return));

    QCOMPARE(noticeCount(h), 1);
    const auto notice = h.records(Kind::Message).constLast();
    QCOMPARE(notice.title, h.window->caption());
    QCOMPARE(notice.icon, Icon::Information);
    QCOMPARE(notice.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(lockedDuringNotice);

    for (const QString &item : QStringList{u"1"_s} + copied) {
        QCOMPARE(valueOf(h, item, u"vlr_unitario"_s).toDouble(), value);
        // The brand is stored upper case whatever was typed.
        QCOMPARE(valueOf(h, item, u"marca_produto"_s).toString(), u"TIO JOCA"_s);
        // Each with its own quantity.
        QCOMPARE(valueOf(h, item, u"valor_total"_s).toDouble(),
                 value * valueOf(h, item, u"quantidade"_s).toDouble());
    }
    for (const QString &item : untouched) {
        QVERIFY2(valueOf(h, item, u"vlr_unitario"_s).isNull(), qPrintable(item));
        QCOMPARE(valueOf(h, item, u"marca_produto"_s).toString(), QString());
    }
    QCOMPARE(gridOf(h)->footerText(Column::Total), footer);

    // The grid went on to item 2, whose editor shows the copied price; leaving it
    // unchanged writes nothing and walks nothing.
    QCOMPARE(currentItem(h), u"2"_s);
    QCOMPARE(h.window->cdsPesquisa()->recNo(), positionOf(h, u"2"_s));
    // The editor shows the copied price with six decimals, the format the grid's price editor
    // uses.
    QCOMPARE(editorOf(h)->text(), formatFloat(u"#,##0.000000"_s, value));
    // Leaving with the text unchanged must store nothing, so no second notice and no second walk.
    QTest::keyClick(editorOf(h), Qt::Key_Up);
    QTRY_VERIFY(editorOf(h) && currentItem(h) == u"1"_s);
    QCOMPARE(noticeCount(h), 1);
    QCOMPARE(valueOf(h, u"2"_s, u"vlr_unitario"_s).toDouble(), value);

    // A second price: the notice again, once.
    QVERIFY(typeAndLeave(h, u"3"_s, Qt::Key_Return));
    QCOMPARE(noticeCount(h), 2);
    for (const QString &item : copied)
        QCOMPARE(valueOf(h, item, u"vlr_unitario"_s).toDouble(), 3.0);
}

// ---------------------------------------------------------------- filter

void TestPriceEntry::filterHidesAndProtects()
{
    // Items 1, 3 and 4 are identical and priced; item 2 is identical too but unpriced.
    Harness h = openWindow(u"cotados_n.qmb"_s);
    auto *box = h.find<QCheckBox>(u"chkPropostaValida"_s);
    QCOMPARE(box->text(), u"Somente itens cotados."_s);
    QCOMPARE(h.rows(), 5);
    // Ticking the box hides item 2, the only unpriced row.
    box->click();
    QCOMPARE(h.rows(), 4);
    QCOMPARE(positionOf(h, u"2"_s), -1);

    QVERIFY(editCell(h, u"1"_s, Column::Unitario));
    // With the filter on, the walk copies only to the shown identical rows 3 and 4; item 4's total
    // of 25 means quantity 5.
    QVERIFY(typeAndLeave(h, u"5"_s, Qt::Key_Return));
    QCOMPARE(noticeCount(h), 1);
    QCOMPARE(currentItem(h), u"3"_s);
    QCOMPARE(valueOf(h, u"3"_s, u"vlr_unitario"_s).toDouble(), 5.0);
    QCOMPARE(valueOf(h, u"4"_s, u"valor_total"_s).toDouble(), 25.0);

    box->click();
    QVERIFY(!box->isChecked());
    QCOMPARE(h.rows(), 5);
    QVERIFY(valueOf(h, u"2"_s, u"vlr_unitario"_s).isNull());
    // After unticking, item 2 still has no price and keeps its brand: the hidden row was left
    // alone.
    QCOMPARE(valueOf(h, u"2"_s, u"marca_produto"_s).toString(), u"NENHUMA"_s);
}

void TestPriceEntry::filterWalkPassesNoRow()
{
    // A price of zero hides the stored row and, as the walk copies it, each
    // identical row in turn: every one of them still gets it.
    Harness h = openWindow(u"cotados_n.qmb"_s);
    auto *box = h.find<QCheckBox>(u"chkPropostaValida"_s);
    box->click();
    QVERIFY(editCell(h, u"1"_s, Column::Unitario));
    QTest::keyClicks(editorOf(h), u"0"_s);
    QTest::keyClick(editorOf(h), Qt::Key_Return);
    // A zero price makes each walked row unquoted, so rows vanish as the walk passes them until
    // only item 5 is shown.
    QTRY_COMPARE(h.rows(), 1);
    QTRY_COMPARE(currentItem(h), u"5"_s);
    // The cursor ends on the one remaining row, at position 0.
    QCOMPARE(h.window->cdsPesquisa()->recNo(), 0);
    for (const auto &r : h.records(Kind::Message))
        QCOMPARE(r.text, kNotice); // no error on the way

    box->click();
    for (const QString &item : {u"1"_s, u"3"_s, u"4"_s}) {
        QCOMPARE(valueOf(h, item, u"vlr_unitario"_s).toDouble(), 0.0);
        QCOMPARE(valueOf(h, item, u"valor_total"_s).toDouble(), 0.0);
    }
    // Item 2 was hidden before the walk and keeps its null price.
    QVERIFY(valueOf(h, u"2"_s, u"vlr_unitario"_s).isNull());
}

void TestPriceEntry::openingWhileFilterChecked()
{
    Harness h = openWindow(u"cotados_n.qmb"_s);
    auto *box = h.find<QCheckBox>(u"chkPropostaValida"_s);
    box->click();
    QCOMPARE(h.rows(), 4);
    // A new working table starts unfiltered; the box keeps its tick.
    h.open(h.window->fileNameCaption());
    QVERIFY(box->isChecked());
    QCOMPARE(h.rows(), 5);
    // The first click unticks the box, leaving five rows; the second ticks it and filters again.
    box->click();
    QCOMPARE(h.rows(), 5);
    box->click();
    QCOMPARE(h.rows(), 4);
}

// ---------------------------------------------------------------- supplier values and saves

void TestPriceEntry::noticeSilentAfterSupplierValue()
{
    Harness h = openWindow(u"itens_n.qmb"_s);
    Tfm_cp_quimbro &w = *h.window;
    DataSet *table = w.cdsPesquisa();

    // A supplier value, written as supplier entry writes it: the reactions stay
    // quiet, even for a price stored meanwhile.
    w.setSupplierWriteActive(true);
    w.setPropagationNoticeEnabled(true);
    table->first();
    table->edit();
    table->fieldByName(u"nome_fornecedor"_s)->setAsString(u"ACME LTDA"_s);
    table->fieldByName(u"vlr_unitario"_s)->setAsFloat(9);
    table->post();
    w.setSupplierWriteActive(false);
    w.setPropagationNoticeEnabled(false);
    QVERIFY(!w.DirtyFlag());
    // Item 1 has quantity 3, so 9 × 3 = 27.
    QCOMPARE(valueOf(h, u"1"_s, u"valor_total"_s).toDouble(), 27.0);
    QVERIFY(valueOf(h, u"2"_s, u"vlr_unitario"_s).isNull());

    // The copying goes on, silently.
    QVERIFY(editCell(h, u"1"_s, Column::Unitario));
    QVERIFY(typeAndLeave(h, u"4"_s, Qt::Key_Return));
    QCOMPARE(valueOf(h, u"2"_s, u"vlr_unitario"_s).toDouble(), 4.0);
    QCOMPARE(valueOf(h, u"3"_s, u"vlr_unitario"_s).toDouble(), 4.0);
    // Notices stay off after the supplier write, so the copy happens with no message.
    QCOMPARE(noticeCount(h), 0);

    // Until the next save.
    h.button(u"btnSalvarArquivo"_s)->click();
    QVERIFY(!w.DirtyFlag());
    // The save turns notices back on, so the next price raises one.
    QVERIFY(w.PropagationNoticeEnabled());
    QCOMPARE(noticeCount(h), 0);
    QVERIFY(editCell(h, u"1"_s, Column::Unitario));
    QVERIFY(typeAndLeave(h, u"6"_s, Qt::Key_Return));
    QCOMPARE(noticeCount(h), 1);
    QCOMPARE(valueOf(h, u"3"_s, u"vlr_unitario"_s).toDouble(), 6.0);
}

void TestPriceEntry::clearingBrandClearsIdentical()
{
    Harness h = openWindow(u"cotados_n.qmb"_s);
    QVERIFY(editCell(h, u"1"_s, Column::Marca));
    QCOMPARE(editorOf(h)->text(), u"VELHA"_s);
    // Delete empties the field because the editor opens with all of its text selected.
    QTest::keyClick(editorOf(h), Qt::Key_Delete); // the editor opens with its text selected
    QCOMPARE(editorOf(h)->text(), QString());
    // Down stores the empty brand, and the walk copies it and the row's price to items 2 to 4.
    QTest::keyClick(editorOf(h), Qt::Key_Down);
    QTRY_COMPARE(currentItem(h), u"2"_s);
    for (const QString &item : {u"1"_s, u"2"_s, u"3"_s, u"4"_s})
        QCOMPARE(valueOf(h, item, u"marca_produto"_s).toString(), QString());
    // The price is copied with it, so item 2 is priced now.
    QCOMPARE(valueOf(h, u"2"_s, u"vlr_unitario"_s).toDouble(), 3.0);
    // Item 2 has quantity 10, so 3 × 10 = 30.
    QCOMPARE(valueOf(h, u"2"_s, u"valor_total"_s).toDouble(), 30.0);
    // Item 5 is not identical and keeps its brand.
    QCOMPARE(valueOf(h, u"5"_s, u"marca_produto"_s).toString(), u"BIC"_s);
}

void TestPriceEntry::editingDisablesPrintAndSend()
{
    Harness h = openWindow(u"itens_n.qmb"_s);
    QPushButton *save = h.button(u"btnSalvarArquivo"_s);
    QPushButton *print = h.button(u"btnRelatorio"_s);
    QPushButton *send = h.button(u"btnEnviar"_s);
    // A freshly opened file is clean: save off, print and send on.
    QVERIFY(!save->isEnabled() && print->isEnabled() && send->isEnabled());

    // The first key puts the row into edit state.
    QVERIFY(editCell(h, u"6"_s, Column::Unitario));
    QTest::keyClicks(editorOf(h), u"1"_s);
    // The first key already puts the table in Edit state, before the row is stored.
    QCOMPARE(h.window->cdsPesquisa()->state(), DataSetState::Edit);
    QVERIFY(save->isEnabled());
    QVERIFY(!print->isEnabled());
    QVERIFY(!send->isEnabled());

    // Leaving the grid for the Save button keeps the row, and the save stores it.
    save->setFocus();
    // Moving focus away closes the editor but leaves the row in Edit state, and clicking Save
    // posts it.
    QTRY_VERIFY(!editorOf(h));
    QCOMPARE(h.window->cdsPesquisa()->state(), DataSetState::Edit);
    save->click();
    QVERIFY(!save->isEnabled());
    QVERIFY(print->isEnabled());
    QVERIFY(send->isEnabled());
    QCOMPARE(h.records(Kind::Message).constLast().text,
             u"Arquivo \""_s + h.window->fileNameCaption() + u"\" salvo com sucesso."_s);

    // Reloads the saved file from disk, so the check covers what was written rather than the table
    // in memory.
    DataSet saved;
    saved.loadFromFile(h.window->fileNameCaption());
    bool found = false;
    for (saved.first(); !saved.eof(); saved.next()) {
        if (saved.fieldByName(u"item"_s)->asString() == u"6"_s) {
            found = true;
            QCOMPARE(saved.fieldByName(u"vlr_unitario"_s)->asFloat(), 1.0);
            // Item 6 has quantity 3, so 1 × 3 = 3.
            QCOMPARE(saved.fieldByName(u"valor_total"_s)->asFloat(), 3.0);
        }
    }
    QVERIFY(found);

    // Editing again disables them again.
    QVERIFY(editCell(h, u"6"_s, Column::Marca));
    QTest::keyClicks(editorOf(h), u"x"_s);
    QVERIFY(save->isEnabled() && !print->isEnabled() && !send->isEnabled());
}

// ---------------------------------------------------------------- keys

void TestPriceEntry::tabOnGrid()
{
    Harness h = openWindow(u"itens_n.qmb"_s);
    GridTreeView *view = gridOf(h)->view();
    clickCell(h, u"2"_s, Column::Item);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(view));
    QVERIFY(!editorOf(h));
    // With no editor open, Tab and Backtab leave focus and row on the grid instead of moving to
    // another widget.
    QTest::keyClick(view, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(view));
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(view));
    QCOMPARE(currentItem(h), u"2"_s);

    // Inside a cell editor Tab goes on to the price.
    QVERIFY(editCell(h, u"2"_s, Column::Marca));
    // Inside an editor Tab moves from brand to price on the same row.
    QTest::keyClick(editorOf(h), Qt::Key_Tab);
    QTRY_VERIFY(editorOf(h) && view->currentIndex().column() == int(Column::Unitario));
    QCOMPARE(currentItem(h), u"2"_s);
}

void TestPriceEntry::openingStartsInBrand()
{
    Harness h = openWindow(u"itens_n.qmb"_s);
    // Opening a file starts an editor on the brand of item 1, focused.
    QTRY_VERIFY(editorOf(h));
    QCOMPARE(currentItem(h), u"1"_s);
    QCOMPARE(gridOf(h)->view()->currentIndex().column(), int(Column::Marca));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(editorOf(h)));
    QTest::keyClicks(QApplication::focusWidget(), u"nadir"_s);
    // The brand is written to the table, in upper case, while typing, without leaving the cell.
    QCOMPARE(valueOf(h, u"1"_s, u"marca_produto"_s).toString(), u"NADIR"_s);
}

// ---------------------------------------------------------------- reference price

void TestPriceEntry::referenceWarning_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("tooltip");
    const QString above = u"Preço acima do preço médio de referência (R$ 2,00)."_s;
    const QString below = u"Desconto abaixo do mínimo exigido (5,20%)."_s;
    // Item 6 of the N file has a reference price of 2,00, so only a price above it warns; item 1
    // of the S file needs at least a 5,20% discount, so only a lower percentage warns.
    QTest::newRow("value, above") << u"itens_n.qmb"_s << u"6"_s << u"2,01"_s << above;
    QTest::newRow("value, below") << u"itens_n.qmb"_s << u"6"_s << u"1,99"_s << QString();
    QTest::newRow("percentage, below") << u"itens_s.qmb"_s << u"1"_s << u"4"_s << below;
    QTest::newRow("percentage, above") << u"itens_s.qmb"_s << u"1"_s << u"6"_s << QString();
}

void TestPriceEntry::referenceWarning()
{
    QFETCH(QString, file);
    QFETCH(QString, item);
    QFETCH(QString, typed);
    QFETCH(QString, tooltip);

    Harness h = openWindow(file);
    // Recomputes the index on each call, since a move or update can change positions.
    const auto cell = [&] {
        return gridOf(h)->model()->indexForPosition(positionOf(h, item), int(Column::Unitario));
    };
    QVERIFY(cell().data(Qt::ToolTipRole).isNull());
    QVERIFY(editCell(h, item, Column::Unitario));
    QTest::keyClicks(editorOf(h), typed);
    // While typing, before the row is stored.
    QCOMPARE(cell().data(Qt::ToolTipRole).toString(), tooltip);
    // A warning turns the cell's background to the model's warning colour; with no warning it
    // stays white.
    QCOMPARE(cell().data(Qt::BackgroundRole).value<QColor>(),
             tooltip.isEmpty() ? QColor(Qt::white) : ProposalGridModel::warningColor());
    // Stored by the move to a neighbour.
    QTest::keyClick(editorOf(h), item == u"1"_s ? Qt::Key_Down : Qt::Key_Up);
    QTRY_VERIFY(currentItem(h) != item);
    // Nothing refused, nothing said.
    double price = 0;
    QVERIFY(parseBrazilianNumber(typed, &price));
    // The warning does not refuse the price: it is stored as typed and the tooltip stays.
    QCOMPARE(valueOf(h, item, u"vlr_unitario"_s).toDouble(), price);
    QCOMPARE(cell().data(Qt::ToolTipRole).toString(), tooltip);
    for (const auto &r : h.records(Kind::Message))
        QCOMPARE(r.text, kNotice);
}

void TestPriceEntry::rowsNeverAdded()
{
    Harness h = openWindow(u"itens_n.qmb"_s);
    DataSet *table = h.window->cdsPesquisa();
    // The table refuses new rows: append and insert leave it in Browse state.
    table->append();
    QCOMPARE(table->state(), DataSetState::Browse);
    table->insert();
    QCOMPARE(table->state(), DataSetState::Browse);
    // Posting with nothing pending adds no row and does not mark the file dirty.
    table->post();
    QCOMPARE(table->recordCount(), 6);
    QCOMPARE(h.rows(), 6);
    QVERIFY(!h.window->DirtyFlag());
}

// QTEST_MAIN creates a full QApplication, which the widgets need.
QTEST_MAIN(TestPriceEntry)
#include "test_price_entry.moc"
