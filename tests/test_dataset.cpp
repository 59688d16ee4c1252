/*
 * Exercises an in-memory DataSet table through Qt Test: columns, value conversion on write and
 * read, cursor moves, edit, insert, post and cancel states, index order, filter expressions,
 * bookmarks, hook callbacks and the notices a bound DataSource relays. makeItems builds a
 * seven-column table and posts one row per tuple. Because of that, most tests start in browse
 * state with the cursor on the last appended row. walkItems reads the rows back in visible order.
 * Each slot ending in _data fills the table of rows that the slot of the same name then fetches.
 */
#include "dataset.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A small item table: lot, item, name, price, quantity, count, memo.
std::unique_ptr<DataSet> makeItems(const QList<std::tuple<QString, QString, QVariant>> &rows)
{
    // Every addField must come before createDataSet. Only the lot, item and price columns are
    // written, so the other four stay null on every row.
    auto ds = std::make_unique<DataSet>();
    ds->addField({u"codigo_lote"_s, FieldType::String, 5});
    ds->addField({u"item"_s, FieldType::String, 5});
    ds->addField({u"nome"_s, FieldType::String, 4});
    ds->addField({u"vlr_unitario"_s, FieldType::Currency, 0});
    ds->addField({u"quantidade"_s, FieldType::Float, 0});
    ds->addField({u"contagem"_s, FieldType::Integer, 0});
    ds->addField({u"obs"_s, FieldType::Memo, 0});
    // Once the fields are cleared, createDataSet throws, as closeAndRecreate checks at its end.
    ds->createDataSet();
    for (const auto &[lot, item, price] : rows) {
        ds->append();
        ds->fieldByName(u"codigo_lote"_s)->setAsString(lot);
        ds->fieldByName(u"item"_s)->setAsString(item);
        // The price goes through setValue as a QVariant, so an invalid QVariant leaves that row's
        // price null; the filter test relies on this.
        ds->fieldByName(u"vlr_unitario"_s)->setValue(price);
        // Each row is stored before the next append, and the table is left in browse state.
        ds->post();
    }
    return ds;
}

// Moves the cursor to the first row as a side effect. Each row is read as lot + '/' + item, so an
// empty lot gives text such as "/9".
QStringList walkItems(DataSet &ds)
{
    QStringList items;
    ds.first();
    // eof turns true only after next() steps past the last visible row.
    while (!ds.eof()) {
        items << ds.fieldByName(u"codigo_lote"_s)->asString() + u'/'
                     + ds.fieldByName(u"item"_s)->asString();
        ds.next();
    }
    return items;
}

} // namespace

// Each private slot is one test. QTest runs a slot ending in _data first and repeats its partner
// slot once for each row it adds.
class TestDataSet : public QObject
{
    Q_OBJECT
private slots:
    // findField returns nullptr for an unknown name, while fieldByName throws a DataSetError whose
    // message holds that name. Both match names without regard to case.
    void lookupIgnoresCase()
    {
        DataSet ds;
        Field *conta = ds.addField({u"Conta"_s, FieldType::String, 50});
        QCOMPARE(ds.findField(u"conta"_s), conta);
        QCOMPARE(ds.fieldByName(u"CONTA"_s), conta);
        QCOMPARE(ds.findField(u"agencia"_s), nullptr);
        try {
            ds.fieldByName(u"agencia"_s);
            QFAIL("no error for a missing column");
        } catch (const DataSetError &e) {
            QVERIFY(e.message().contains(u"agencia"_s));
        }
        // A name that differs from an existing one only by case counts as a duplicate, even with
        // another field type.
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.addField({u"CONTA"_s, FieldType::Memo, 0}));
    }

    void storedValues_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<QVariant>("stored"); // invalid = null
        QTest::addColumn<bool>("fails");
        // FieldType values travel as ints in the data table, and storedValues casts them back.
        const int s = int(FieldType::String), i = int(FieldType::Integer),
                  f = int(FieldType::Float), c = int(FieldType::Currency),
                  m = int(FieldType::Memo);
        // String size counts characters: "Outro" has 5, so size 4 keeps "Outr".
        QTest::newRow("cut to size") << s << 4 << QVariant(u"Outro"_s) << QVariant(u"Outr"_s) << false;
        QTest::newRow("accents count as one") << s << 4 << QVariant(u"ação"_s) << QVariant(u"ação"_s) << false;
        // "ação" is four characters, so size 4 keeps it whole and size 3 gives "açã"; an accented
        // letter never counts as two.
        QTest::newRow("accents cut") << s << 3 << QVariant(u"ação"_s) << QVariant(u"açã"_s) << false;
        // The emoji takes two UTF-16 units, so "a\U0001F600" is three units but two characters.
        // Size 2 therefore keeps the emoji whole instead of cutting the pair.
        QTest::newRow("no split pair") << s << 2 << QVariant(u"a\U0001F600b"_s) << QVariant(u"a\U0001F600"_s) << false;
        QTest::newRow("empty is not null") << s << 5 << QVariant(QString(u""_s)) << QVariant(QString(u""_s)) << false;
        QTest::newRow("null text") << s << 5 << QVariant() << QVariant() << false;
        // A memo with size 0 keeps all 60000 characters.
        QTest::newRow("memo unlimited") << m << 0 << QVariant(QString(60000, u'x')) << QVariant(QString(60000, u'x')) << false;
        QTest::newRow("float into text") << s << 10 << QVariant(12.5) << QVariant(u"12.5"_s) << false;
        QTest::newRow("int into text") << s << 10 << QVariant(7) << QVariant(u"7"_s) << false;
        // A comma is read as the decimal mark and a dot alone also works. In "1.234,56" the dot is
        // a group separator, which gives 1234.56.
        QTest::newRow("ptbr text to float") << f << 0 << QVariant(u"12,5"_s) << QVariant(12.5) << false;
        QTest::newRow("dot text to float") << c << 0 << QVariant(u"12.5"_s) << QVariant(12.5) << false;
        QTest::newRow("grouped text to float") << c << 0 << QVariant(u"1.234,56"_s) << QVariant(1234.56) << false;
        // Text that is only blank stores a null without an error, while a word that is not a
        // number throws.
        QTest::newRow("blank text to float") << f << 0 << QVariant(u" "_s) << QVariant() << false;
        QTest::newRow("word to float") << f << 0 << QVariant(u"doze"_s) << QVariant() << true;
        QTest::newRow("text to int") << i << 0 << QVariant(u" 42 "_s) << QVariant(42) << false;
        // An integer column rejects decimal text, yet a double 3.6 is rounded to 4, not cut to 3.
        // 3000000000 is above the 32-bit limit of 2147483647, so it throws.
        QTest::newRow("decimal text to int") << i << 0 << QVariant(u"4,2"_s) << QVariant() << true;
        QTest::newRow("float rounds to int") << i << 0 << QVariant(3.6) << QVariant(4) << false;
        QTest::newRow("int overflow") << i << 0 << QVariant(u"3000000000"_s) << QVariant() << true;
    }
    void storedValues()
    {
        QFETCH(int, type);
        QFETCH(int, size);
        QFETCH(QVariant, input);
        QFETCH(QVariant, stored);
        QFETCH(bool, fails);
        // A one-column table; append puts it in a writable state with a null row.
        DataSet ds;
        Field *f = ds.addField({u"c"_s, FieldType(type), size});
        ds.createDataSet();
        ds.append();
        if (fails) {
            // A rejected write throws and the field keeps its earlier value, which on a fresh row
            // is null.
            QVERIFY_THROWS_EXCEPTION(DataSetError, f->setValue(input));
            QVERIFY(f->isNull()); // the old value stays
            return;
        }
        f->setValue(input);
        // The value is checked after post, so it is read back from the stored row.
        ds.post();
        // An invalid stored QVariant in the data row means the field must read as null.
        QCOMPARE(f->isNull(), !stored.isValid());
        if (stored.isValid())
            QCOMPARE(f->value(), stored);
    }

    // Reads convert across types: the text "2,5" reads as 2.5, and 1e6 reads back as "1000000"
    // rather than in exponent form.
    void readingAcrossTypes()
    {
        DataSet ds;
        Field *text = ds.addField({u"t"_s, FieldType::String, 10});
        Field *num = ds.addField({u"n"_s, FieldType::Float, 0});
        ds.createDataSet();
        ds.append();
        text->setAsString(u"2,5"_s);
        num->setAsFloat(1e6);
        ds.post();
        QCOMPARE(text->asFloat(), 2.5);
        QCOMPARE(num->asString(), u"1000000"_s);
        QCOMPARE(num->asInteger(), 1000000);
        // Writing again after post needs edit, since post leaves the table in browse state.
        ds.edit();
        text->setAsString(u"abc"_s);
        // Reading non-numeric text as a float throws instead of giving 0.
        QVERIFY_THROWS_EXCEPTION(DataSetError, text->asFloat());
        // A cleared numeric field reads as 0.0 through asFloat but as a null QString through
        // asString.
        num->clear();
        QCOMPARE(num->asFloat(), 0.0);
        QCOMPARE(num->asString(), QString());
        // Writing empty text into a numeric field stores a null.
        num->setAsString(u""_s);
        QVERIFY(num->isNull());
    }

    // makeItems leaves the table in browse state, so a write throws. After close, both navigation
    // and field reads throw.
    void writingNeedsEditState()
    {
        auto ds = makeItems({{u""_s, u"1"_s, 1.0}});
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds->fieldByName(u"item"_s)->setAsString(u"2"_s));
        ds->close();
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds->first());
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds->fieldByName(u"item"_s)->value());
    }

    // An empty table is at eof from the start, reports recNo -1, and its fields read as null.
    void navigation()
    {
        DataSet empty;
        empty.addField({u"a"_s, FieldType::String, 3});
        empty.createDataSet();
        QVERIFY(empty.eof());
        QVERIFY(empty.isEmpty());
        QCOMPARE(empty.recNo(), -1);
        QVERIFY(empty.fieldByName(u"a"_s)->isNull());

        auto ds = makeItems({{u""_s, u"1"_s, 1.0}, {u""_s, u"2"_s, 2.0}, {u""_s, u"3"_s, 3.0}});
        QCOMPARE(ds->recordCount(), 3);
        // recNo counts from 0, so after first() and two next() calls the third row gives 2.
        ds->first();
        QVERIFY(!ds->eof());
        QVERIFY(ds->bof());
        ds->next();
        ds->next();
        QCOMPARE(ds->recNo(), 2);
        QVERIFY(!ds->eof());
        ds->next(); // past the last row: eof, the cursor stays on the last row
        QVERIFY(ds->eof());
        QCOMPARE(ds->fieldByName(u"item"_s)->asString(), u"3"_s);
        ds->prior();
        QCOMPARE(ds->fieldByName(u"item"_s)->asString(), u"2"_s);
        // last() reports eof as well, while the cursor still sits on item 3. walkItems restarts
        // from first(), so that eof does not stop it.
        ds->last();
        QVERIFY(ds->eof());
        QCOMPARE(ds->fieldByName(u"item"_s)->asString(), u"3"_s);
        QCOMPARE(walkItems(*ds), QStringList({u"/1"_s, u"/2"_s, u"/3"_s}));
    }

    // edit switches to Edit state, cancel returns to Browse and restores the stored value of 1.0.
    void editPostCancel()
    {
        auto ds = makeItems({{u""_s, u"1"_s, 1.0}, {u""_s, u"2"_s, 2.0}});
        Field *price = ds->fieldByName(u"vlr_unitario"_s);
        ds->first();
        ds->edit();
        QCOMPARE(ds->state(), DataSetState::Edit);
        price->setAsFloat(9);
        QCOMPARE(price->asFloat(), 9.0);
        // valueAt reads by row and column position, and it returns the unposted 9 while the edit
        // is open.
        QCOMPARE(ds->valueAt(0, price->index()).toDouble(), 9.0); // views see the edit
        ds->cancel();
        QCOMPARE(ds->state(), DataSetState::Browse);
        QCOMPARE(price->asFloat(), 1.0);

        // Moving the cursor stores a pending edit first.
        int posts = 0;
        // The hook captures posts by reference, and each later step checks how many posts really
        // ran.
        ds->beforePost = [&](DataSet &) { ++posts; };
        ds->edit();
        price->setAsFloat(5);
        // Moving the cursor posts the open edit, so beforePost fires once and the 5 is kept.
        ds->next();
        QCOMPARE(posts, 1);
        ds->first();
        QCOMPARE(price->asFloat(), 5.0);

        // An edit that changed nothing is cancelled by a move, not stored.
        ds->edit();
        // Nothing was written after edit, so the move drops the edit: the count stays 1 and the
        // state is Browse.
        ds->next();
        QCOMPARE(posts, 1);
        QCOMPARE(ds->state(), DataSetState::Browse);

        // Post outside edit state does nothing.
        ds->post();
        QCOMPARE(posts, 1);

        // An error before post keeps the row in edit.
        ds->beforePost = [](DataSet &) { throw DataSetError(u"recusado"_s); };
        ds->edit();
        price->setAsFloat(7);
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds->post());
        QCOMPARE(ds->state(), DataSetState::Edit);
        ds->cancel();

        // Edit on an empty table inserts.
        DataSet empty;
        empty.addField({u"a"_s, FieldType::String, 3});
        empty.createDataSet();
        // With no row to edit, edit opens an insert instead.
        empty.edit();
        QCOMPARE(empty.state(), DataSetState::Insert);
    }

    void insertAndAppend()
    {
        DataSet ds;
        Field *a = ds.addField({u"a"_s, FieldType::String, 3});
        ds.createDataSet();
        // append always adds at the end, so the table holds x then z.
        for (const char *v : {"x", "z"}) {
            ds.append();
            a->setAsString(QString::fromLatin1(v));
            ds.post();
        }
        ds.last();
        // With the cursor on z, the new row lands between x and z, and after post the cursor stays
        // on it.
        ds.insert(); // before the current row when there is no index
        a->setAsString(u"y"_s);
        ds.post();
        QCOMPARE(a->asString(), u"y"_s);
        QStringList seen;
        for (ds.first(); !ds.eof(); ds.next())
            seen << a->asString();
        QCOMPARE(seen, QStringList({u"x"_s, u"y"_s, u"z"_s}));

        // The working table's reaction: an insertion undone at once.
        ds.afterInsert = [](DataSet &d) { d.cancel(); };
        ds.append();
        QCOMPARE(ds.state(), DataSetState::Browse);
        ds.insert();
        QCOMPARE(ds.recordCount(), 3);
    }

    void indexOrder()
    {
        auto ds = makeItems({{u"2"_s, u"1"_s, 0.0},
                             {u"1"_s, u"2"_s, 0.0},
                             {u"1"_s, u"10"_s, 0.0},
                             {u""_s, u"9"_s, 0.0},
                             {u"1"_s, u"1"_s, 0.0}});
        // Without an index, rows keep the order they were added in.
        QCOMPARE(walkItems(*ds), QStringList({u"2/1"_s, u"1/2"_s, u"1/10"_s, u"/9"_s, u"1/1"_s}));
        // Key columns are separated by ';' and matched without case. The lot is the first key and
        // the item the second.
        ds->setIndexFieldNames(u"CODIGO_LOTE;item"_s);
        // Numbers inside texts go by value ("2" before "10"); an empty lot first.
        QCOMPARE(walkItems(*ds), QStringList({u"/9"_s, u"1/1"_s, u"1/2"_s, u"1/10"_s, u"2/1"_s}));

        // A post that changes a key re-sorts, and the cursor follows the row.
        ds->first();
        // The first row is "/9". Setting its lot to 3 moves it to the end, so recNo 4 shows that
        // the cursor went with it.
        ds->edit();
        ds->fieldByName(u"codigo_lote"_s)->setAsString(u"3"_s);
        ds->post();
        QCOMPARE(ds->recNo(), 4);
        QCOMPARE(ds->fieldByName(u"item"_s)->asString(), u"9"_s);
        QCOMPARE(walkItems(*ds), QStringList({u"1/1"_s, u"1/2"_s, u"1/10"_s, u"2/1"_s, u"3/9"_s}));

        // New rows land in order.
        ds->append();
        ds->fieldByName(u"codigo_lote"_s)->setAsString(u"1"_s);
        ds->fieldByName(u"item"_s)->setAsString(u"15"_s);
        ds->post();
        QCOMPARE(ds->recNo(), 3);

        // An index on an unknown column throws.
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds->setIndexFieldNames(u"lote;item"_s));
    }

    void textOrder_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::newRow("numbers") << QStringList{u"1"_s, u"2"_s, u"9"_s, u"10"_s, u"100"_s};
        // Runs of digits compare by value: 001 and 1 are both 1, and both come before 02 and 10.
        QTest::newRow("leading zeros") << QStringList{u"001"_s, u"1"_s, u"02"_s, u"10"_s};
        QTest::newRow("prefixed") << QStringList{u"A1"_s, u"A2"_s, u"A10"_s, u"B1"_s};
        // Each digit run is its own number, so 1.2 comes before 1.10 because 2 < 10.
        QTest::newRow("dotted") << QStringList{u"1.2"_s, u"1.10"_s, u"2.1"_s};
        // Letters compare with case: B sorts ahead of both a and b.
        QTest::newRow("case") << QStringList{u"B"_s, u"a"_s, u"b"_s};
    }
    void textOrder()
    {
        QFETCH(QStringList, items);
        QList<std::tuple<QString, QString, QVariant>> rows;
        // Rows are added in reverse, so the expected order can only come from the index and never
        // from insertion order.
        for (auto it = items.crbegin(); it != items.crend(); ++it)
            rows.append({u"L"_s, *it, 0.0});
        auto ds = makeItems(rows);
        ds->setIndexFieldNames(u"codigo_lote;item"_s);
        QStringList seen;
        for (ds->first(); !ds->eof(); ds->next())
            seen << ds->fieldByName(u"item"_s)->asString();
        QCOMPARE(seen, items);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QStringList>("items");
        // Prices are 0, 2, 3, null and 2.5 for items 1 to 5. "> 0" therefore drops item 1 as well
        // as the null item 4.
        QTest::newRow("greater") << u"vlr_unitario > 0"_s << QStringList{u"2"_s, u"3"_s, u"5"_s};
        QTest::newRow("greater or equal") << u"vlr_unitario >= 0"_s << QStringList{u"1"_s, u"2"_s, u"3"_s, u"5"_s};
        QTest::newRow("less") << u"vlr_unitario < 2.5"_s << QStringList{u"1"_s, u"2"_s};
        // Items 1, 2 and 5 have 0, 2 and 2.5; the null on item 4 never matches any comparison.
        QTest::newRow("less or equal") << u"vlr_unitario <= 2.5"_s << QStringList{u"1"_s, u"2"_s, u"5"_s};
        QTest::newRow("equal text") << u"item = '3'"_s << QStringList{u"3"_s};
        QTest::newRow("not equal text") << u"codigo_lote <> 'A'"_s << QStringList{u"4"_s, u"5"_s};
        QTest::newRow("and") << u"codigo_lote = 'A' AND vlr_unitario > 1"_s << QStringList{u"2"_s, u"3"_s};
        // Keywords match in any case, here a lower-case "or".
        QTest::newRow("or") << u"item = '1' or item = '5'"_s << QStringList{u"1"_s, u"5"_s};
        QTest::newRow("parentheses") << u"(item = '1' OR item = '4') AND codigo_lote = 'A'"_s << QStringList{u"1"_s};
        QTest::newRow("not") << u"NOT codigo_lote = 'A'"_s << QStringList{u"4"_s, u"5"_s};
        QTest::newRow("is null") << u"vlr_unitario IS NULL"_s << QStringList{u"4"_s};
        // A doubled quote inside a literal stands for one quote, which matches the lot B'C.
        QTest::newRow("quote in text") << u"codigo_lote = 'B''C'"_s << QStringList{u"4"_s};
        // Text literals compare with case, so 'a' does not match the lot A.
        QTest::newRow("case sensitive") << u"codigo_lote = 'a'"_s << QStringList{};
    }
    void filter()
    {
        QFETCH(QString, expression);
        QFETCH(QStringList, items);
        // Item 4 has no price: a null is never greater (nor anything else).
        auto ds = makeItems({{u"A"_s, u"1"_s, 0.0},
                             {u"A"_s, u"2"_s, 2.0},
                             {u"A"_s, u"3"_s, 3.0},
                             {u"B'C"_s, u"4"_s, QVariant()},
                             {u"D"_s, u"5"_s, 2.5}});
        // setFilter only stores the expression. The count stays 5 until setFiltered(true), and
        // then recordCount counts only the visible rows.
        ds->setFilter(expression);
        QCOMPARE(ds->recordCount(), 5); // not on until filtering is
        ds->setFiltered(true);
        QCOMPARE(ds->recordCount(), items.size());
        QStringList seen;
        for (ds->first(); !ds->eof(); ds->next())
            seen << ds->fieldByName(u"item"_s)->asString();
        QCOMPARE(seen, items);
        ds->setFiltered(false);
        QCOMPARE(ds->recordCount(), 5);
    }

    void badFilters_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::newRow("unknown column") << u"preco > 0"_s;
        QTest::newRow("no operator") << u"vlr_unitario 0"_s;
        QTest::newRow("dangling and") << u"vlr_unitario > 0 AND"_s;
        QTest::newRow("open quote") << u"item = 'x"_s;
        QTest::newRow("unknown operator") << u"item == '1'"_s;
        QTest::newRow("junk") << u"item = '1' ; drop"_s;
    }
    void badFilters()
    {
        QFETCH(QString, expression);
        auto ds = makeItems({{u"A"_s, u"1"_s, 1.0}});
        // Bad expressions throw when set, not when filtering starts. Afterwards, turning filtering
        // on still shows the one row, so no broken filter is left in place.
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds->setFilter(expression));
        ds->setFiltered(true);
        QCOMPARE(ds->recordCount(), 1);
    }

    void filterFollowsPosts()
    {
        auto ds = makeItems({{u""_s, u"1"_s, 0.0}, {u""_s, u"2"_s, 2.0}, {u""_s, u"3"_s, 3.0}});
        ds->setFilter(u"vlr_unitario > 0"_s);
        ds->setFiltered(true);
        QCOMPARE(ds->recordCount(), 2);
        ds->first();
        // Post checks the filter again. Item 2 drops to 0 and is hidden, and the cursor lands on
        // item 3, the only row left.
        ds->edit();
        ds->fieldByName(u"vlr_unitario"_s)->setAsFloat(0);
        ds->post(); // item 2 leaves the filter
        QCOMPARE(ds->recordCount(), 1);
        QCOMPARE(ds->fieldByName(u"item"_s)->asString(), u"3"_s);
        ds->setFiltered(false);
        QCOMPARE(ds->recordCount(), 3);
        // An empty expression with filtering on hides nothing.
        ds->setFilter(QString()); // a cleared filter shows everything
        ds->setFiltered(true);
        QCOMPARE(ds->recordCount(), 3);
    }

    void bookmarks()
    {
        auto ds = makeItems({{u""_s, u"1"_s, 1.0}, {u""_s, u"2"_s, 0.0}, {u""_s, u"3"_s, 3.0}});
        // moveTo takes a 0-based position in index order, so position 1 is item 2.
        ds->setIndexFieldNames(u"item"_s);
        ds->moveTo(1);
        const DataSet::Bookmark mark = ds->bookmark();
        ds->last();
        // The bookmark finds the row again after the cursor moved away.
        ds->gotoBookmark(mark);
        QCOMPARE(ds->fieldByName(u"item"_s)->asString(), u"2"_s);
        QCOMPARE(ds->recNo(), 1);
        ds->setFilter(u"vlr_unitario > 0"_s);
        // The filter hides item 2, whose price is 0. Its bookmark then reports invalid and
        // gotoBookmark throws. Only 2 rows remain visible, so moveTo(5) throws too.
        ds->setFiltered(true);
        QVERIFY(!ds->bookmarkValid(mark));
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds->gotoBookmark(mark));
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds->moveTo(5));
    }

    void events()
    {
        auto ds = makeItems({{u"A"_s, u"1"_s, 0.0}, {u"A"_s, u"2"_s, 0.0}, {u"A"_s, u"3"_s, 0.0}});
        QStringList log;
        ds->afterEdit = [&](DataSet &d) { log << u"edit "_s + d.fieldByName(u"item"_s)->asString(); };
        // beforePost derives quantidade as twice the price, so every posted row with price 4 ends
        // with 8.
        ds->beforePost = [&](DataSet &d) {
            d.fieldByName(u"quantidade"_s)->setAsFloat(d.fieldByName(u"vlr_unitario"_s)->asFloat() * 2);
            log << u"before "_s + d.fieldByName(u"item"_s)->asString();
        };
        // A walk of the kind the price entry runs: the handler detaches itself,
        // edits other rows, comes back and attaches again.
        std::function<void(DataSet &)> walk = [&](DataSet &d) {
            log << u"after "_s + d.fieldByName(u"item"_s)->asString();
            // The handler clears afterPost before editing other rows, so the posts those rows
            // trigger do not re-enter it. The log therefore has no "after 1" or "after 3".
            d.afterPost = nullptr;
            const double price = d.fieldByName(u"vlr_unitario"_s)->asFloat();
            const DataSet::Bookmark back = d.bookmark();
            d.first();
            // The loop counts rows instead of testing eof. Each next() posts the edit opened on
            // the previous row, and the next past row 3 posts that row too.
            for (int n = d.recordCount(); n > 0; --n) {
                if (d.bookmark() != back) {
                    d.edit();
                    d.fieldByName(u"vlr_unitario"_s)->setAsFloat(price);
                }
                d.next();
            }
            d.gotoBookmark(back);
            // Reattaching restores the hook for later posts, which the QVERIFY below checks.
            d.afterPost = walk;
        };
        ds->afterPost = walk;
        ds->moveTo(1);
        ds->edit();
        ds->fieldByName(u"vlr_unitario"_s)->setAsFloat(4);
        ds->post();
        QCOMPARE(log, QStringList({u"edit 2"_s, u"before 2"_s, u"after 2"_s, u"edit 1"_s,
                                   u"before 1"_s, u"edit 3"_s, u"before 3"_s}));
        QCOMPARE(ds->fieldByName(u"item"_s)->asString(), u"2"_s);
        QVERIFY(ds->afterPost);
        for (ds->first(); !ds->eof(); ds->next()) {
            QCOMPARE(ds->fieldByName(u"vlr_unitario"_s)->asFloat(), 4.0);
            QCOMPARE(ds->fieldByName(u"quantidade"_s)->asFloat(), 8.0);
        }

        bool cancelled = false;
        ds->onReconcileError = [&](DataSet &, const QString &message) {
            cancelled = message == u"falhou"_s;
            return true;
        };
        // reconcileError passes the message to onReconcileError and returns what the handler
        // returns.
        QVERIFY(ds->reconcileError(u"falhou"_s));
        QVERIFY(cancelled);
    }

    void notices()
    {
        auto ds = makeItems({{u""_s, u"1"_s, 1.0}, {u""_s, u"2"_s, 2.0}});
        DataSource source;
        QSignalSpy changes(&source, &DataSource::dataChange);
        QSignalSpy resets(&source, &DataSource::dataSetChanged);
        QSignalSpy rows(&source, &DataSource::rowChanged);
        // Binding takes effect at once, so the spy counts that first notice.
        source.setDataSet(ds.get());
        QCOMPARE(changes.size(), 1); // bound: a data change with no field
        ds->first(); // from the last appended row
        QCOMPARE(changes.size(), 2); // a row move
        // next, edit and the write together add two notices. The last one carries the written
        // field, and rowChanged reports row 1.
        ds->next();
        ds->edit();
        ds->fieldByName(u"item"_s)->setAsString(u"9"_s);
        QCOMPARE(changes.size(), 4);
        QCOMPARE(changes.last().at(0).value<Field *>(), ds->fieldByName(u"item"_s));
        QCOMPARE(rows.last().at(0).toInt(), 1);
        // Posting adds one more notice.
        ds->post();
        QCOMPARE(changes.size(), 5);

        // Suspended: nothing until enabled, then one notice.
        changes.clear();
        resets.clear();
        // Calls nest, so two disables need two enables. Nothing is sent in between, and the last
        // enable sends a single dataChange and a single dataSetChanged.
        ds->disableControls();
        ds->disableControls();
        for (ds->first(); !ds->eof(); ds->next()) {
            ds->edit();
            ds->fieldByName(u"vlr_unitario"_s)->setAsFloat(3);
        }
        ds->enableControls();
        QCOMPARE(changes.size(), 0);
        ds->enableControls();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(resets.size(), 1);

        // Unbinding the source stops all notices from this table.
        source.setDataSet(nullptr);
        changes.clear();
        ds->first();
        QCOMPARE(changes.size(), 0);
    }

    void closeAndRecreate()
    {
        auto ds = makeItems({{u""_s, u"1"_s, 1.0}});
        // close drops the rows and open builds the table again, empty, from its columns.
        ds->close();
        QVERIFY(!ds->isActive());
        QCOMPARE(ds->recordCount(), 0);
        ds->open(); // from its columns, empty
        QVERIFY(ds->isActive());
        QCOMPARE(ds->recordCount(), 0);
        ds->clearFields();
        QCOMPARE(ds->fieldCount(), 0);
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds->createDataSet());
    }
};

// Runs the tests without a GUI application. The moc include is needed because a class with
// Q_OBJECT is declared in this .cpp.
QTEST_GUILESS_MAIN(TestDataSet)
#include "test_dataset.moc"
