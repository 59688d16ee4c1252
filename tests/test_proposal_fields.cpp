/*
 * Checks how DefineProposalFields and CreateTableField shape a DataSet: the fixed proposal columns
 * in kExpected with their types, text sizes and order, the numeric type codes CreateTableField
 * accepts or rejects, the object names it builds, and how the table behaves once opened.
 * checkProposalColumns is the shared yardstick. It is used both on freshly defined tables and on
 * ones read back with loadFromFile. The last two tests save a filled table and read it again,
 * first through DataSet and then through the sqlite3 command-line tool. That tool's .schema output
 * must show one table whose column declarations match kExpected in order.
 */
#include "dataset.h"
#include "proposal_fields.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One expected column. kExpected lists them in the order DefineProposalFields must create them, so
// an entry's position is also the column's expected index.
struct Expected
{
    const char *name;
    FieldType type;
    // Maximum text length. It is compared only for String columns, so the 0 given for Float and
    // Currency entries is never checked.
    int size;
};

// The proposal's columns as the requesters' systems write them.
const Expected kExpected[] = {
    {"codigo_emp", FieldType::String, 3},
    {"codigo_fil", FieldType::String, 3},
    {"codigo_licit", FieldType::String, 8},
    {"codigo_prod_serv", FieldType::String, 8},
    {"codigo_g", FieldType::String, 7},
    {"nome_fornecedor", FieldType::String, 50},
    {"codigo_licititem", FieldType::String, 8},
    {"quantidade", FieldType::Float, 0},
    {"vlr_unitario", FieldType::Currency, 0},
    {"vlr_medio", FieldType::Currency, 0},
    {"nome_prod_serv", FieldType::String, 9999},
    {"descricao_prod_serv", FieldType::String, 49999},
    {"nome_tipo", FieldType::String, 15},
    {"nome_modalidade", FieldType::String, 25},
    {"data_processo", FieldType::String, 10},
    {"numero_ano_processo", FieldType::String, 11},
    {"unidade", FieldType::String, 10},
    {"item", FieldType::String, 5},
    {"valor_total", FieldType::Currency, 0},
    {"email_cliente", FieldType::String, 50},
    {"observacao_item", FieldType::String, 9999},
    {"nome_cliente", FieldType::String, 50},
    {"marca_produto", FieldType::String, 50},
    {"nome_localidade_fornecedor", FieldType::String, 100},
    {"observacoes", FieldType::String, 8000},
    {"condicao_pagamento", FieldType::String, 50},
    {"validade_proposta", FieldType::String, 50},
    {"prazo_entrega", FieldType::String, 50},
    {"codigo_lote", FieldType::String, 5},
    {"nome_lote", FieldType::String, 100},
    {"cpf_cnpj_forne", FieldType::String, 14},
    {"nome_cpf_cnpj_forne", FieldType::String, 4},
    {"telefone_g_forne", FieldType::String, 20},
    {"email_g_forne", FieldType::String, 100},
    {"nome_tpl_forne", FieldType::String, 50},
    {"nome_logra_forne", FieldType::String, 50},
    {"numero_g_forne", FieldType::String, 10},
    {"nome_bairr_forne", FieldType::String, 50},
    {"nome_munic_forne", FieldType::String, 50},
    {"sigla_estad_forne", FieldType::String, 2},
    {"cep_logra_forne", FieldType::String, 10},
    {"forma_julgamento", FieldType::String, 50},
    {"cnpj_orgao", FieldType::String, 14},
    {"inscricao_estad_g", FieldType::String, 20},
    {"data_entrega_proposta", FieldType::String, 10},
    {"banco", FieldType::String, 50},
    {"agencia", FieldType::String, 50},
    {"Conta", FieldType::String, 50},
    {"str_ref_version", FieldType::String, 10},
    {"licitacao_percentual", FieldType::String, 5},
    {"objeto_licit", FieldType::String, 8000},
};

// Fails the current test unless the table has exactly the kExpected columns, each at its own
// position with the same name and type. A renamed, retyped, missing or reordered column stops the
// check at the first mismatch.
void checkProposalColumns(const DataSet &table)
{
    // The count is compared first because a failed QCOMPARE returns at once, so the loop below
    // never reads past the end of kExpected.
    QCOMPARE(table.fieldCount(), int(std::size(kExpected)));
    for (int i = 0; i < table.fieldCount(); ++i) {
        const Field *field = table.field(i);
        QCOMPARE(field->fieldName(), QLatin1String(kExpected[i].name));
        QCOMPARE(field->dataType(), kExpected[i].type);
        if (kExpected[i].type == FieldType::String)
            QCOMPARE(field->size(), kExpected[i].size);
        // index() must agree with the position at which field(i) reached the column.
        QCOMPARE(field->index(), i);
    }
}

} // namespace

class TestProposalFields : public QObject
{
    Q_OBJECT

private slots:
    void definesTheProposalColumnsInOrder();
    void replacesWhateverColumnsTheTableHad();
    void proposalFieldNamesFollowTableOrder();
    void createTableField_data();
    void createTableField();
    void attachesAfterExistingColumns();
    void rejectsUnknownTypeCode_data();
    void rejectsUnknownTypeCode();
    void objectNames_data();
    void objectNames();
    void textsAreCutToColumnSize();
    void accountColumnFoundWithoutRegardToCase();
    void numbersShowWithDisplayFormat();
    void fileRoundTrip();
    void sqliteSeesOneTableOfProposalColumns();
};

// Defining columns only describes the table; it stays closed until createDataSet is called.
void TestProposalFields::definesTheProposalColumnsInOrder()
{
    DataSet table;
    DefineProposalFields(&table);
    checkProposalColumns(table);
    QVERIFY(!table.isActive());
    for (const auto &field : table.fields()) {
        const bool number = field->dataType() == FieldType::Float
                            || field->dataType() == FieldType::Currency;
        // Float and Currency columns get the grouped two-decimal format, and every other column
        // keeps an empty display format.
        QCOMPARE(field->displayFormat(), number ? u"#,##0.00"_s : QString());
    }
}

void TestProposalFields::replacesWhateverColumnsTheTableHad()
{
    // An open table with rows and columns of another shape, as a loaded file leaves it.
    DataSet table;
    table.addField({u"extra"_s, FieldType::String, 20});
    table.addField({u"item"_s, FieldType::Integer, 0});
    table.addField({u"codigo_emp"_s, FieldType::Memo, 0});
    table.createDataSet();
    table.append();
    table.fieldByName(u"extra"_s)->setAsString(u"x"_s);
    table.post();
    QVERIFY(table.isActive());

    // Redefinition must close the open table and drop all three old columns. This includes item
    // and codigo_emp, whose names clash with proposal columns but whose types differ.
    DefineProposalFields(&table);
    QVERIFY(!table.isActive());
    checkProposalColumns(table);
    QVERIFY(!table.findField(u"extra"_s));

    // Defining twice gives the same 51, not 102.
    DefineProposalFields(&table);
    checkProposalColumns(table);

    // Reopening the redefined table starts with no rows, so the row posted under the old layout is
    // not carried over.
    table.createDataSet();
    QCOMPARE(table.recordCount(), 0);
}

void TestProposalFields::proposalFieldNamesFollowTableOrder()
{
    DataSet table;
    DefineProposalFields(&table);
    // The names come back in the same order as the columns DefineProposalFields creates, so a
    // caller can pair them by position.
    const QStringList names = proposalFieldNames();
    QCOMPARE(names.size(), table.fieldCount());
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(names.at(i), table.field(i)->fieldName());
    QCOMPARE(kProposalTableName, u"proposta"_s);
}

// Each row pairs a CreateTableField type code with the type it yields, the size actually stored
// and the display format. Here codes 1, 3, 6, 7 and 16 give String, Integer, Float, Currency and
// Memo.
void TestProposalFields::createTableField_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("size");
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<int>("storedSize");
    QTest::addColumn<QString>("format");

    QTest::newRow("text") << 1 << 40 << FieldType::String << 40 << QString();
    // Only String keeps the requested size. Integer and Memo store 0 whatever size is passed, as
    // the rows turning 12 and 30 into 0 show.
    QTest::newRow("integer ignores size") << 3 << 12 << FieldType::Integer << 0 << QString();
    QTest::newRow("float") << 6 << 0 << FieldType::Float << 0 << u"#,##0.00"_s;
    QTest::newRow("currency") << 7 << 0 << FieldType::Currency << 0 << u"#,##0.00"_s;
    QTest::newRow("memo ignores size") << 16 << 30 << FieldType::Memo << 0 << QString();
}

void TestProposalFields::createTableField()
{
    QFETCH(int, code);
    QFETCH(int, size);
    QFETCH(FieldType, type);
    QFETCH(int, storedSize);
    QFETCH(QString, format);

    DataSet table;
    // CreateTableField both builds the field and attaches it to the table, and it returns the same
    // pointer the table then holds at position 0.
    Field *field = CreateTableField(u"valor"_s, size, code, &table);
    QVERIFY(field);
    QCOMPARE(table.fieldCount(), 1);
    QCOMPARE(table.field(0), field);
    QCOMPARE(field->fieldName(), u"valor"_s);
    QCOMPARE(field->dataType(), type);
    QCOMPARE(field->size(), storedSize);
    QCOMPARE(field->displayFormat(), format);
}

// A new field goes after the ones already added. With two columns present it lands at index 2, and
// the earlier columns keep their places.
void TestProposalFields::attachesAfterExistingColumns()
{
    DataSet table;
    table.addField({u"primeira"_s, FieldType::String, 5});
    table.addField({u"segunda"_s, FieldType::Float, 0});
    Field *field = CreateTableField(u"terceira"_s, 9, 1, &table);
    QCOMPARE(field->index(), 2);
    QCOMPARE(table.field(0)->fieldName(), u"primeira"_s);
    QCOMPARE(table.field(1)->fieldName(), u"segunda"_s);
    QCOMPARE(table.field(2), field);
    // fieldByName matches without regard to case, so TERCEIRA finds the field named terceira.
    QCOMPARE(table.fieldByName(u"TERCEIRA"_s), field);
}

// Codes that fall between or outside the ones createTableField_data accepts, including zero and a
// negative value.
void TestProposalFields::rejectsUnknownTypeCode_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("0") << 0;
    QTest::newRow("2") << 2;
    QTest::newRow("5") << 5;
    QTest::newRow("8") << 8;
    QTest::newRow("17") << 17;
    QTest::newRow("-1") << -1;
}

void TestProposalFields::rejectsUnknownTypeCode()
{
    QFETCH(int, code);
    DataSet table;
    table.addField({u"antes"_s, FieldType::String, 5});
    try {
        CreateTableField(u"coluna"_s, 10, code, &table);
        // Reached only if CreateTableField returned instead of throwing DataSetError.
        QFAIL("an unknown type code was accepted");
    } catch (const DataSetError &error) {
        // The error text must name both the bad code and the column, so a user can tell which
        // definition failed. The full message is printed if this check fails.
        QVERIFY2(error.message().contains(QString::number(code)), qPrintable(error.message()));
        QVERIFY(error.message().contains(u"coluna"_s));
    }
    // A rejected code leaves the table as it was, with only the column added before the call.
    QCOMPARE(table.fieldCount(), 1);
    QVERIFY(!table.findField(u"coluna"_s));
}

// The expected object name is the table's object name followed by the column name, with á, é, ê,
// í, ó, õ, ú and ç replaced by their plain letters. An unnamed table adds nothing in front.
void TestProposalFields::objectNames_data()
{
    QTest::addColumn<QString>("tableName");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("objectName");

    QTest::newRow("report table") << u"cdsProposta"_s << u"valor_total"_s
                                  << u"cdsPropostavalor_total"_s;
    QTest::newRow("case kept") << u"cdsProposta"_s << u"Conta"_s << u"cdsPropostaConta"_s;
    QTest::newRow("unnamed table") << QString() << u"valor_total"_s << u"valor_total"_s;
    QTest::newRow("accents") << u"cdsConfig"_s << u"preço_médio"_s << u"cdsConfigpreco_medio"_s;
    QTest::newRow("every accented letter") << QString() << u"áéêíóõúç"_s << u"aeeioouc"_s;
    // ã is not in that set, so in ççãoó it stays while both ç and the ó change, giving tccãoo
    // after the table name t.
    QTest::newRow("repeated letters") << u"t"_s << u"ççãoó"_s << u"tccãoo"_s;
}

void TestProposalFields::objectNames()
{
    QFETCH(QString, tableName);
    QFETCH(QString, column);
    QFETCH(QString, objectName);

    DataSet table;
    table.setObjectName(tableName);
    Field *field = CreateTableField(column, 10, 1, &table);
    QCOMPARE(field->objectName(), objectName);
    // The column keeps its own name.
    QCOMPARE(field->fieldName(), column);
}

// nome_cpf_cnpj_forne has size 4 and nome_fornecedor has size 50, so longer texts are cut when
// stored rather than refused.
void TestProposalFields::textsAreCutToColumnSize()
{
    DataSet table;
    DefineProposalFields(&table);
    table.createDataSet();
    table.append();
    table.fieldByName(u"nome_cpf_cnpj_forne"_s)->setAsString(u"Outro"_s);
    const QString sixty = u"Comércio de Materiais Hospitalares e Odontológicos Ltda ME 60"_s.left(60);
    QCOMPARE(sixty.size(), 60);
    table.fieldByName(u"nome_fornecedor"_s)->setAsString(sixty);
    table.post();

    table.first();
    // Outro has five letters, so only Outr is kept, and the 60-character name keeps its first 50.
    QCOMPARE(table.fieldByName(u"nome_cpf_cnpj_forne"_s)->asString(), u"Outr"_s);
    QCOMPARE(table.fieldByName(u"nome_fornecedor"_s)->asString(), sixty.left(50));
}

// Conta is the only proposal column declared with a capital letter. Lookups in any case must still
// find it, while fieldName keeps the declared spelling.
void TestProposalFields::accountColumnFoundWithoutRegardToCase()
{
    DataSet table;
    DefineProposalFields(&table);
    Field *account = table.fieldByName(u"Conta"_s);
    QVERIFY(account);
    QCOMPARE(table.fieldByName(u"conta"_s), account);
    QCOMPARE(table.findField(u"CONTA"_s), account);
    QCOMPARE(account->fieldName(), u"Conta"_s);
}

void TestProposalFields::numbersShowWithDisplayFormat()
{
    DataSet table;
    DefineProposalFields(&table);
    table.createDataSet();
    table.append();
    table.fieldByName(u"quantidade"_s)->setAsFloat(1234.5);
    table.fieldByName(u"vlr_unitario"_s)->setAsFloat(1234567.891);
    table.post();
    // #,##0.00 renders here with a dot for thousands and a comma for decimals. 1234.5 shows as
    // 1.234,50, and 1234567.891 is rounded to two places as 1.234.567,89.
    QCOMPARE(table.fieldByName(u"quantidade"_s)->displayText(), u"1.234,50"_s);
    QCOMPARE(table.fieldByName(u"vlr_unitario"_s)->displayText(), u"1.234.567,89"_s);
}

// Saves three rows to a file and loads them into a fresh DataSet, which must rebuild the same 51
// columns and every value.
void TestProposalFields::fileRoundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"proposta.qmb"_s);

    // A text with quotes, a line break, symbols and accented letters, repeated 40 times, so the
    // round trip also covers values far longer than one line.
    const QString description = u"Papel sulfite A4, 75 g/m², alvura ≥ 90%; caixa com 10 resmas.\n"
                                u"Linha 2 \"entre aspas\"."_s.repeated(40);
    DataSet table;
    DefineProposalFields(&table);
    table.setTableName(kProposalTableName);
    table.createDataSet();
    for (int i = 1; i <= 3; ++i) {
        table.append();
        table.fieldByName(u"item"_s)->setAsString(QString::number(i));
        table.fieldByName(u"nome_prod_serv"_s)->setAsString(u"Papel sulfite nº %1"_s.arg(i));
        table.fieldByName(u"descricao_prod_serv"_s)->setAsString(description);
        table.fieldByName(u"quantidade"_s)->setAsFloat(i * 12.5);
        // Row 2 never gets a unit price, so that a null value can be told apart from a stored
        // number after loading.
        if (i != 2)
            table.fieldByName(u"vlr_unitario"_s)->setAsFloat(i * 0.1);
        table.fieldByName(u"Conta"_s)->setAsString(u"12345-6"_s);
        table.fieldByName(u"nome_modalidade"_s)->setAsString(u"Pregão Eletrônico"_s);
        table.post();
    }
    table.saveToFile(path);

    DataSet loaded;
    loaded.loadFromFile(path);
    checkProposalColumns(loaded);
    QCOMPARE(loaded.recordCount(), 3);
    int i = 0;
    for (loaded.first(); !loaded.eof(); loaded.next()) {
        ++i;
        QCOMPARE(loaded.fieldByName(u"item"_s)->asString(), QString::number(i));
        QCOMPARE(loaded.fieldByName(u"nome_prod_serv"_s)->asString(), u"Papel sulfite nº %1"_s.arg(i));
        QCOMPARE(loaded.fieldByName(u"descricao_prod_serv"_s)->asString(), description);
        // QCOMPARE on doubles compares fuzzily, so i * 12.5 and i * 0.1 match the floats read
        // back.
        QCOMPARE(loaded.fieldByName(u"quantidade"_s)->asFloat(), i * 12.5);
        QCOMPARE(loaded.fieldByName(u"vlr_unitario"_s)->isNull(), i == 2);
        if (i != 2)
            QCOMPARE(loaded.fieldByName(u"vlr_unitario"_s)->asFloat(), i * 0.1);
        // The lookup is in lower case on purpose, because the loaded table must keep
        // case-insensitive lookup of Conta.
        QCOMPARE(loaded.fieldByName(u"conta"_s)->asString(), u"12345-6"_s);
        QCOMPARE(loaded.fieldByName(u"nome_modalidade"_s)->asString(), u"Pregão Eletrônico"_s);
        // A column never set in any row must load as null.
        QVERIFY(loaded.fieldByName(u"marca_produto"_s)->isNull());
    }
    QCOMPARE(i, 3);
}

// Saves a one-row proposal and reads the file's schema with the sqlite3 command-line tool. It must
// find exactly one table, named proposta, and no index.
void TestProposalFields::sqliteSeesOneTableOfProposalColumns()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"proposta.qmb"_s);
    DataSet table;
    DefineProposalFields(&table);
    table.setTableName(kProposalTableName);
    table.createDataSet();
    table.append();
    table.fieldByName(u"item"_s)->setAsString(u"1"_s);
    table.post();
    table.saveToFile(path);

    QProcess sqlite;
    sqlite.start(u"sqlite3"_s, {path, u".schema"_s});
    // waitForStarted fails when sqlite3 cannot be run, and the message then names the missing tool
    // instead of failing bare.
    QVERIFY2(sqlite.waitForStarted(), "the sqlite3 command-line tool is needed by this test");
    QVERIFY(sqlite.waitForFinished());
    QCOMPARE(sqlite.exitCode(), 0);
    const QString schema = QString::fromUtf8(sqlite.readAllStandardOutput());

    // Group 1 takes the table name, with or without quotes. Group 2 takes everything between the
    // first opening parenthesis after it and the last closing one, across lines because of
    // DotMatchesEverythingOption.
    const QRegularExpression create(u"CREATE TABLE\\s+(?:IF NOT EXISTS\\s+)?\"?(\\w+)\"?\\s*\\((.*)\\)"_s,
                                    QRegularExpression::CaseInsensitiveOption
                                        | QRegularExpression::DotMatchesEverythingOption);
    QCOMPARE(schema.count(u"CREATE TABLE"_s, Qt::CaseInsensitive), 1);
    QVERIFY2(!schema.contains(u"CREATE INDEX"_s, Qt::CaseInsensitive), qPrintable(schema));
    const QRegularExpressionMatch match = create.match(schema);
    QVERIFY2(match.hasMatch(), qPrintable(schema));
    QCOMPARE(match.captured(1), u"proposta"_s);

    // Column declarations are separated by commas outside the size parentheses.
    QStringList columns;
    QString current;
    // Parenthesis depth. A comma counts as a separator only at depth 0, so a comma inside a type's
    // parentheses stays in its column.
    int depth = 0;
    for (QChar c : match.captured(2)) {
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        if (c == u',' && depth == 0) {
            columns.append(current.trimmed());
            current.clear();
        } else {
            current.append(c);
        }
    }
    // The last declaration has no comma after it, so it is added once the loop ends.
    columns.append(current.trimmed());
    QCOMPARE(columns.size(), int(std::size(kExpected)));

    for (int i = 0; i < columns.size(); ++i) {
        const Expected &e = kExpected[i];
        QString declared;
        // The expected ending depends on the type. A String of size 50 must end in TEXT(50), a
        // Float in FLOAT and a Currency in CURRENCY, compared without regard to case.
        switch (e.type) {
        case FieldType::String:
            declared = u"TEXT(%1)"_s.arg(e.size);
            break;
        case FieldType::Float:
            declared = u"FLOAT"_s;
            break;
        case FieldType::Currency:
            declared = u"CURRENCY"_s;
            break;
        // kExpected holds only String, Float and Currency entries, so this branch is not reached
        // with the current list.
        default:
            QFAIL("no proposal column has this type");
        }
        const QString column = columns.at(i);
        // The column name may be written bare or in double quotes.
        QVERIFY2(column.startsWith(QLatin1String(e.name)) || column.startsWith(u'"' + QLatin1String(e.name) + u'"'),
                 qPrintable(column));
        QVERIFY2(column.endsWith(declared, Qt::CaseInsensitive), qPrintable(column));
    }
}

// Runs the test class without a GUI application object.
QTEST_GUILESS_MAIN(TestProposalFields)
#include "test_proposal_fields.moc"
