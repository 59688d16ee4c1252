/*
 * Tests the table file reader and writer from table_file.h by writing tables, reading them back,
 * and checking values, bytes, error messages and the state of the folder. Fixtures come from three
 * sources: writeTableFile itself, in-memory SQLite databases serialized by sqliteImage, and the
 * sqlite3 command-line program run through runSqliteCli. init gives each test function a fresh
 * QTemporaryDir, so files from one test never reach another. Save-failure tests record the folder
 * listing and the old file's bytes before the failing call and compare them afterwards. The memory
 * test measures heap growth around a single readTableFile call with mallinfo2.
 */
#include "table_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>

#include <limits>

using namespace Qt::StringLiterals;

// Registering TableFileLimits as a metatype lets limitsAreEnforced_data use it as a QTest data
// column and limitsAreEnforced fetch it with QFETCH.
Q_DECLARE_METATYPE(TableFileLimits)

namespace {

using Rows = std::vector<QVector<QVariant>>;

// The lambda captures rows by reference, so the vector must outlive every call of the accessor;
// each test keeps rows alive until the write call has returned.
RowAccessor accessorOf(const Rows &rows)
{
    // There is no bounds check, so the row count passed next to the accessor must not exceed
    // rows.size().
    return [&rows](qsizetype i) -> const QVector<QVariant> & { return rows[size_t(i)]; };
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // An unopenable file yields an empty array, so a comparison against expected bytes fails
    // instead of throwing.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// An SQLite image made by SQLite itself from a script, the way another
// program would write a table file.
QByteArray sqliteImage(const char *script)
{
    sqlite3 *db = nullptr;
    // The open result is not checked; an in-memory database is expected to open.
    sqlite3_open(":memory:", &db);
    char *error = nullptr;
    // A failing script is only warned about; the partly built database is still serialized, so a
    // broken fixture shows as a wrong test outcome next to the warning.
    if (sqlite3_exec(db, script, nullptr, nullptr, &error) != SQLITE_OK) {
        qWarning("fixture script failed: %s", error);
        sqlite3_free(error);
    }
    sqlite3_int64 size = 0;
    // With flags 0, sqlite3_serialize returns a fresh allocation, which is copied into the
    // QByteArray and then released with sqlite3_free.
    unsigned char *data = sqlite3_serialize(db, "main", &size, 0);
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    sqlite3_free(data);
    sqlite3_close(db);
    return bytes;
}

QString sqliteCli()
{
    // Empty when sqlite3 is not on the PATH; the tests that need it check this first with
    // QVERIFY2.
    return QStandardPaths::findExecutable(u"sqlite3"_s);
}

QString runSqliteCli(const QStringList &arguments)
{
    QProcess process;
    process.start(sqliteCli(), arguments);
    // On a timeout after 30 s or a nonzero exit code, the result is a marker text starting with
    // "<sqlite3 failed", which loadsFilesMadeElsewhere looks for and direct comparisons simply
    // fail on.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return u"<sqlite3 failed: %1>"_s.arg(QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList folderListing(const QString &path)
{
    // Hidden entries are included, so any hidden file left behind also counts as a change; sorting
    // by name makes two listings of the same contents compare equal.
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// The proposal's column shape: name and size of texts, F for float, C for currency.
constexpr char kProposalShape[] =
    "codigo_emp:3 codigo_fil:3 codigo_licit:8 codigo_prod_serv:8 codigo_g:7 "
    "nome_fornecedor:50 codigo_licititem:8 quantidade:F vlr_unitario:C vlr_medio:C "
    "nome_prod_serv:9999 descricao_prod_serv:49999 nome_tipo:15 nome_modalidade:25 "
    "data_processo:10 numero_ano_processo:11 unidade:10 item:5 valor_total:C "
    "email_cliente:50 observacao_item:9999 nome_cliente:50 marca_produto:50 "
    "nome_localidade_fornecedor:100 observacoes:8000 condicao_pagamento:50 "
    "validade_proposta:50 prazo_entrega:50 codigo_lote:5 nome_lote:100 cpf_cnpj_forne:14 "
    "nome_cpf_cnpj_forne:4 telefone_g_forne:20 email_g_forne:100 nome_tpl_forne:50 "
    "nome_logra_forne:50 numero_g_forne:10 nome_bairr_forne:50 nome_munic_forne:50 "
    "sigla_estad_forne:2 cep_logra_forne:10 forma_julgamento:50 cnpj_orgao:14 "
    "inscricao_estad_g:20 data_entrega_proposta:10 banco:50 agencia:50 Conta:50 "
    "str_ref_version:10 licitacao_percentual:5 objeto_licit:8000";

// Each space-separated part of kProposalShape is name:kind; "F" gives a Float and "C" a Currency,
// both of size 0, and any other kind is a String whose size is that number, so "codigo_emp:3"
// becomes a String of size 3.
QList<FieldDef> proposalColumns()
{
    QList<FieldDef> columns;
    const QStringList parts = QString::fromLatin1(kProposalShape).split(u' ');
    for (const QString &part : parts) {
        const QStringList nameAndKind = part.split(u':');
        // at(1) needs a colon in every part, a rule kProposalShape must keep.
        const QString &kind = nameAndKind.at(1);
        if (kind == u"F")
            columns.append({nameAndKind.at(0), FieldType::Float, 0});
        else if (kind == u"C")
            columns.append({nameAndKind.at(0), FieldType::Currency, 0});
        else
            columns.append({nameAndKind.at(0), FieldType::String, kind.toInt()});
    }
    return columns;
}

// Item columns differ from row to row; process columns are the same in every row.
Rows proposalRows(const QList<FieldDef> &columns, int count)
{
    // One text, the same in every row, which the memory test uses to check that equal texts share
    // one buffer.
    const QString object =
        u"Registro de preços para eventual aquisição de material de expediente destinado "
        u"às secretarias municipais, conforme especificações e quantidades do termo de "
        u"referência anexo ao edital. "_s.repeated(3);
    Rows rows;
    rows.reserve(size_t(count));
    for (int r = 0; r < count; ++r) {
        QVector<QVariant> values;
        for (const FieldDef &column : columns) {
            const QString &name = column.name;
            // Float and Currency columns get r * 1.25, so row 2 holds 2.5 in each of them.
            if (column.type != FieldType::String)
                values.append(r * 1.25);
            else if (name == u"nome_prod_serv")
                values.append(u"Caneta esferográfica azul, modelo %1"_s.arg(r));
            else if (name == u"descricao_prod_serv")
                values.append(u"Caneta esferográfica com tinta azul, corpo sextavado "
                              u"transparente e ponta média de 1,0 mm; referência %1. "_s.arg(r)
                                  .repeated(2));
            else if (name == u"item")
                values.append(QString::number(r + 1));
            else if (name == u"objeto_licit")
                values.append(object);
            else
                values.append(u"conteúdo de %1"_s.arg(name).left(column.size));
        }
        rows.push_back(std::move(values));
    }
    return rows;
}

qint64 heapInUse()
{
    // In glibc, uordblks counts bytes in use from the main arena and hblkhd bytes in separately
    // mapped blocks, so their sum follows live heap use, large allocations included.
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

} // namespace

// Each private slot is one QTest test function; the *_data slots supply table rows to the function
// of the same name.
class TestTableFile : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before every test function, so each one starts in an empty folder.
    void init();

    void roundTripKeepsEveryType();
    void sqliteCliReadsWrittenFile();
    void loadsFilesMadeElsewhere_data();
    void loadsFilesMadeElsewhere();
    void refusesMalformedFiles_data();
    void refusesMalformedFiles();
    void limitsAreEnforced_data();
    void limitsAreEnforced();
    void missingAndUnreadableFiles();
    void refusesValueThatIsNoNumberOnSave();

    void failedSaveLeavesFolderUntouched_data();
    void failedSaveLeavesFolderUntouched();
    void writeFailingHalfWayKeepsOldFile();

    void repeatedTextsAreSharedAndMemoryStaysBounded();

private:
    // Reassigning the pointer in init destroys the previous QTemporaryDir, which removes its
    // folder and contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestTableFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestTableFile::roundTripKeepsEveryType()
{
    // Quotes in the names must reach the file as names, never as SQL.
    const QString tableName = u"cdsProposta\"; DROP TABLE x; --"_s;
    // The columns cover all five field types, and one name holds quotes and non-ASCII letters.
    const QList<FieldDef> columns = {
        {u"codigo"_s, FieldType::String, 10},
        {u"descrição \"longa\""_s, FieldType::String, 49999},
        {u"quantidade_int"_s, FieldType::Integer, 0},
        {u"quantidade"_s, FieldType::Float, 0},
        {u"vlr_unitario"_s, FieldType::Currency, 0},
        {u"anotacao"_s, FieldType::Memo, 0},
    };
    QString longText;
    // Appending until at least 49999 characters and then truncating gives a text exactly as long
    // as the declared size, testing the boundary.
    for (int i = 0; longText.size() < 49999; ++i)
        longText += u"ação nº %1; "_s.arg(i);
    longText.truncate(49999);

    // QVariant() stands for a null value; the rows mix nulls, empty texts, the int extremes, very
    // small and very large doubles, and a character outside the Basic Multilingual Plane.
    const Rows rows = {
        {u"ação"_s, longText, 42, 12.5, 1234.56, u"memo com ação\nsegunda linha"_s},
        {u""_s, QVariant(), -7, 0.1, 0.0, u""_s},
        {QVariant(), u""_s, QVariant(), QVariant(), QVariant(), QVariant()},
        {u"x"_s, u"😀 fora do plano básico"_s, std::numeric_limits<int>::max(), 1e-300, -98765432.1,
         u"x"_s},
        {u"y"_s, u"z"_s, std::numeric_limits<int>::min(), -2.5e300, 0.01, u"y"_s},
        // Texts that look like numbers stay texts, in sized and memo columns alike.
        {u"007"_s, u"1.50"_s, 0, 0.0, 0.0, u"007"_s},
    };
    const QString path = m_dir->filePath(u"proposta.qmb"_s);
    writeTableFile(path, tableName, columns, qsizetype(rows.size()), accessorOf(rows));

    const TableContents loaded = readTableFile(path);
    QCOMPARE(loaded.tableName, tableName);
    QCOMPARE(loaded.columns.size(), columns.size());
    for (qsizetype c = 0; c < columns.size(); ++c) {
        QCOMPARE(loaded.columns.at(c).name, columns.at(c).name);
        QCOMPARE(loaded.columns.at(c).type, columns.at(c).type);
        QCOMPARE(loaded.columns.at(c).size, columns.at(c).size);
    }
    QCOMPARE(loaded.rows.size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const QVariant &expected = rows[r].at(c);
            const QVariant &actual = loaded.rows[r].at(c);
            // Nulls must stay nulls and values must stay values before the type and the contents
            // are compared.
            QVERIFY2(expected.isValid() == actual.isValid(),
                     qPrintable(u"row %1, column %2"_s.arg(r).arg(c)));
            if (!expected.isValid())
                continue;
            // Comparing metaType catches a text such as "007" coming back as a number, which
            // QCOMPARE of the values alone might not.
            QCOMPARE(actual.metaType(), expected.metaType());
            QCOMPARE(actual, expected);
        }
    }
    // The empty text is a text, not a null, also for the engine's conversions.
    QVERIFY(loaded.rows[1].at(0).isValid());
    QVERIFY(!loaded.rows[1].at(0).isNull());
    // Row 1's second cell was written as QVariant() and must come back invalid, unlike the empty
    // text beside it.
    QCOMPARE(loaded.rows[1].at(1).isValid(), false);

    // The image itself carries 16 KiB pages.
    const QByteArray bytes = readBytes(path);
    // Bytes 16 and 17 of an SQLite header hold the page size big-endian; 0x40 0x00 is 16384.
    QCOMPARE(bytes.mid(16, 2), QByteArray("\x40\x00", 2));
    // serializeTable must produce an image of the same size as the file written from the same
    // input.
    QCOMPARE(serializeTable(tableName, columns, qsizetype(rows.size()), accessorOf(rows)).size(),
             bytes.size());
}

void TestTableFile::sqliteCliReadsWrittenFile()
{
    QVERIFY2(!sqliteCli().isEmpty(), "the sqlite3 command-line program is needed");
    const QList<FieldDef> columns = {
        {u"codigo_lote"_s, FieldType::String, 5}, {u"item"_s, FieldType::Integer, 0},
        {u"quantidade"_s, FieldType::Float, 0},   {u"vlr_unitario"_s, FieldType::Currency, 0},
        {u"texto"_s, FieldType::Memo, 0},
    };
    const Rows rows = {
        {u"L1"_s, 1, 2.5, 10.0, u"ação"_s},
        {QVariant(), 2, 3.0, 7.25, QVariant()},
    };
    const QString path = m_dir->filePath(u"saida.qmb"_s);
    writeTableFile(path, u"cdsProposta"_s, columns, qsizetype(rows.size()), accessorOf(rows));

    // simplified folds line breaks and runs of spaces, so the schema check does not depend on how
    // the program lays out the statement.
    const QString schema = runSqliteCli({path, u".schema"_s}).simplified();
    QVERIFY2(
        schema.endsWith(u"\"cdsProposta\" (\"codigo_lote\" TEXT(5), \"item\" INTEGER, "
                        u"\"quantidade\" FLOAT, \"vlr_unitario\" CURRENCY, \"texto\" MEMO TEXT);"_s),
        qPrintable(schema));
    // quote() makes NULL and a text distinguishable in the output; the expected text also fixes
    // how sqlite3 prints each stored number, such as 3.0 in the float column and 10 in the
    // currency column.
    QCOMPARE(runSqliteCli({path, u"SELECT quote(codigo_lote), item, quantidade, vlr_unitario, "
                                 u"quote(texto) FROM cdsProposta ORDER BY rowid"_s}),
             u"'L1'|1|2.5|10|'ação'\nNULL|2|3.0|7.25|NULL\n"_s);
    // The program's own integrity check must pass on the written file.
    QCOMPARE(runSqliteCli({path, u"PRAGMA integrity_check"_s}).trimmed(), u"ok"_s);
}

void TestTableFile::loadsFilesMadeElsewhere_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("firstColumn"); // name and kind, e.g. "codigo:String:5"
    QTest::addColumn<QStringList>("firstValues");

    // Made by the sqlite3 program, as a requester's system would.
    QTest::newRow("types with spaces and lower case, numbers as texts")
        << u"CREATE TABLE proposta (codigo text ( 5 ), qtd Float, n INTEGER, v currency, "
           u"m memo); INSERT INTO proposta VALUES ('a', '12,5', '12', '1.234,56', 7), "
           u"('b', 3, 4.0, 5, NULL);"_s
        << u"codigo:String:5"_s << QStringList{u"a"_s, u"b"_s};
    // Rows are inserted with rowids 3, 1, 2 and must come back as a, b, c, so reading follows
    // rowid order and not insertion order.
    QTest::newRow("stored order, not key order")
        << u"CREATE TABLE t (codigo TEXT(5) PRIMARY KEY); "
           u"INSERT INTO t(rowid, codigo) VALUES (3, 'c'), (1, 'a'), (2, 'b');"_s
        << u"codigo:String:5"_s << QStringList{u"a"_s, u"b"_s, u"c"_s};
    // A column named rowid hides the hidden row number, so the insert uses _rowid_; rowids 1 and 2
    // give the order z, b.
    QTest::newRow("a column named rowid")
        << u"CREATE TABLE t (rowid TEXT(5)); "
           u"INSERT INTO t(_rowid_, rowid) VALUES (2, 'b'), (1, 'z');"_s
        << u"rowid:String:5"_s << QStringList{u"z"_s, u"b"_s};
    // A WITHOUT ROWID table is stored by its primary key, so inserting b then a reads back a, b.
    QTest::newRow("without rowid") << u"CREATE TABLE t (codigo TEXT(5) PRIMARY KEY) WITHOUT ROWID; "
                                      u"INSERT INTO t VALUES ('b'), ('a');"_s
                                   << u"codigo:String:5"_s << QStringList{u"a"_s, u"b"_s};
    // The index, the sqlite_sequence table from AUTOINCREMENT and the statistics table from
    // ANALYZE must not count as extra tables.
    QTest::newRow("an index and the internal tables")
        << u"CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, codigo TEXT(5)); "
           u"CREATE INDEX t_codigo ON t(codigo); INSERT INTO t(codigo) VALUES ('x'); "
           u"ANALYZE;"_s
        << u"id:Integer:0"_s << QStringList{u"1"_s};
    // 'abcdef' in a TEXT(3) column must be read back cut to "abc".
    QTest::newRow("longer text than declared is cut")
        << u"CREATE TABLE t (codigo TEXT(3)); INSERT INTO t VALUES ('abcdef');"_s
        << u"codigo:String:3"_s << QStringList{u"abc"_s};
    QTest::newRow("last written in WAL mode")
        << u"PRAGMA journal_mode=WAL; CREATE TABLE t (codigo TEXT(5)); "
           u"INSERT INTO t VALUES ('w');"_s
        << u"codigo:String:5"_s << QStringList{u"w"_s};
}

void TestTableFile::loadsFilesMadeElsewhere()
{
    QFETCH(QString, script);
    QFETCH(QString, firstColumn);
    QFETCH(QStringList, firstValues);
    QVERIFY2(!sqliteCli().isEmpty(), "the sqlite3 command-line program is needed");

    const QString path = m_dir->filePath(u"alheio.qmb"_s);
    // -bail makes sqlite3 stop at the first error, which gives a nonzero exit code and so the
    // failure marker.
    const QString output = runSqliteCli({u"-bail"_s, path, script});
    QVERIFY2(!output.startsWith(u"<sqlite3 failed"_s), qPrintable(output));
    const TableContents loaded = readTableFile(path);

    const QStringList expected = firstColumn.split(u':');
    const FieldDef &def = loaded.columns.first();
    // Indexing by int(def.type) assumes the FieldType values run String, Integer, Float, Currency,
    // Memo from 0.
    const QString kinds[] = {u"String"_s, u"Integer"_s, u"Float"_s, u"Currency"_s, u"Memo"_s};
    QCOMPARE(def.name, expected.at(0));
    QCOMPARE(kinds[int(def.type)], expected.at(1));
    QCOMPARE(def.size, expected.at(2).toInt());
    QStringList values;
    for (const auto &row : loaded.rows)
        values.append(row.first().toString());
    QCOMPARE(values, firstValues);

    // Only the first data row checks every column's type and the conversion of texts into numbers.
    if (qstrcmp(QTest::currentDataTag(), "types with spaces and lower case, numbers as texts") ==
        0) {
        const QList<FieldType> types = {FieldType::String, FieldType::Float, FieldType::Integer,
                                        FieldType::Currency, FieldType::Memo};
        for (qsizetype c = 0; c < types.size(); ++c)
            QCOMPARE(loaded.columns.at(c).type, types.at(c));
        const QVector<QVariant> &row = loaded.rows.front();
        // The text '12,5' in a Float column reads as 12.5, and '1.234,56' in a Currency column
        // reads as 1234.56.
        QCOMPARE(row.at(1), QVariant(12.5));
        QCOMPARE(row.at(2), QVariant(12));
        QCOMPARE(row.at(3), QVariant(1234.56));
        // The integer 7 in a memo column reads back as the text "7".
        QCOMPARE(row.at(4), QVariant(u"7"_s));
        QCOMPARE(loaded.rows.back().at(2), QVariant(4));
        QVERIFY(!loaded.rows.back().at(4).isValid());
    }
}

void TestTableFile::refusesMalformedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    // 8192 random bytes from a fixed seed, so this case is the same on every run.
    QByteArray random(8192, Qt::Uninitialized);
    QRandomGenerator generator(20210817);
    // fillRange counts 32-bit words, hence size / 4.
    generator.fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);

    // 1024-byte pages and 60 rows of 800 characters spread the table over many pages, so the image
    // passes 40 KiB and cutting it in half loses pages.
    QByteArray valid = sqliteImage("PRAGMA page_size=1024; CREATE TABLE t(a TEXT(900));"
                                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n "
                                   "WHERE i < 60) INSERT INTO t SELECT printf('%.800c', 'x') "
                                   "FROM n;");
    QVERIFY(valid.size() > 40 * 1024);
    // A valid 16-byte SQLite magic string followed by noise gets past a check of the header alone.
    QByteArray headerThenNoise = QByteArray("SQLite format 3\0", 16) + random;

    QTest::newRow("empty") << QByteArray() << u"o arquivo está vazio"_s;
    QTest::newRow("random bytes") << random << u"o conteúdo não está no formato esperado"_s;
    QTest::newRow("header then noise") << headerThenNoise << u"danificado ou incompleto"_s;
    QTest::newRow("truncated") << valid.left(valid.size() / 2) << u"danificado ou incompleto"_s;
    QTest::newRow("truncated to the header") << valid.left(100) << u"danificado ou incompleto"_s;
    // Creating and then dropping the table leaves a valid database with an empty schema.
    QTest::newRow("no table") << sqliteImage("CREATE TABLE t(a TEXT(5)); DROP TABLE t;")
                              << u"não contém nenhuma tabela"_s;
    QTest::newRow("two tables") << sqliteImage(
                                       "CREATE TABLE a(x TEXT(5)); CREATE TABLE b(y TEXT(5));")
                                << u"contém 2 tabelas (a, b), mas deve conter uma só"_s;
    // Dropping log leaves the trigger on t, so the trigger is what remains to be refused.
    QTest::newRow("trigger") << sqliteImage(
                                    "CREATE TABLE t(a TEXT(5)); CREATE TABLE log(x TEXT(5)); "
                                    "CREATE TRIGGER tr AFTER INSERT ON t BEGIN "
                                    "INSERT INTO log VALUES (new.a); END; DROP TABLE log;")
                             << u"contém um gatilho (trigger), \"tr\""_s;
    QTest::newRow("view") << sqliteImage(
                                 "CREATE TABLE t(a TEXT(5)); CREATE VIEW v AS SELECT * FROM t;")
                          << u"contém uma visão (view), \"v\""_s;
    QTest::newRow("virtual table")
        << sqliteImage("CREATE VIRTUAL TABLE t USING fts5(a);") << u"a tabela \"t\" é virtual"_s;
    QTest::newRow("unknown column type")
        << sqliteImage("CREATE TABLE t(a TEXT(5), b VARCHAR(10));")
        << u"a coluna \"b\" tem o tipo \"VARCHAR(10)\", que não é conhecido"_s;
    QTest::newRow("text without size")
        << sqliteImage("CREATE TABLE t(a TEXT);")
        << u"a coluna \"a\" tem o tipo \"TEXT\", que não é conhecido"_s;
    QTest::newRow("column without type")
        << sqliteImage("CREATE TABLE t(a);") << u"a coluna \"a\" não tem tipo declarado"_s;
    QTest::newRow("text of size zero") << sqliteImage("CREATE TABLE t(a TEXT(0));")
                                       << u"a coluna \"a\" tem o tamanho inválido 0"_s;
    QTest::newRow("text that is no number")
        << sqliteImage("CREATE TABLE t(a TEXT(5), q FLOAT);"
                       "INSERT INTO t VALUES ('x', '1,5'), ('y', 'doze');")
        << u"o valor \"doze\" da coluna \"q\" na linha 2 não é um número válido"_s;
    // 3000000000 lies above the range of a 32-bit int.
    QTest::newRow("integer out of range")
        << sqliteImage("CREATE TABLE t(n INTEGER); INSERT INTO t VALUES (3000000000);")
        << u"o valor 3000000000 da coluna \"n\" na linha 1 não é um número inteiro"_s;
    QTest::newRow("fraction in an integer column")
        << sqliteImage("CREATE TABLE t(n INTEGER); INSERT INTO t VALUES (1), (2.5);")
        << u"o valor 2.5 da coluna \"n\" na linha 2"_s;
    QTest::newRow("binary value")
        << sqliteImage("CREATE TABLE t(a TEXT(5)); INSERT INTO t VALUES (x'0102');")
        << u"a coluna \"a\" tem um valor binário na linha 1"_s;
}

void TestTableFile::refusesMalformedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    // The message starts by naming the file by the name given as the second argument of
    // readTableBytes.
    const QString expectedStart =
        u"O arquivo \"proposta.qmb\" não é um arquivo de dados válido: "_s;
    try {
        readTableBytes(bytes, u"proposta.qmb"_s);
        QFAIL("the file was accepted");
    } catch (const DataSetError &error) {
        QVERIFY2(error.message().startsWith(expectedStart), qPrintable(error.message()));
        QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
    }

    // From a file too, the error names the file's path.
    const QString path = m_dir->filePath(u"ruim.qmb"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    try {
        readTableFile(path);
        QFAIL("the file was accepted");
    } catch (const DataSetError &error) {
        QVERIFY2(error.message().contains(u"\"%1\""_s.arg(path)), qPrintable(error.message()));
        QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
    }
}

void TestTableFile::limitsAreEnforced_data()
{
    QTest::addColumn<TableFileLimits>("limits");
    QTest::addColumn<QString>("reason"); // empty: accepted

    // Three rows against a limit of three are accepted; judging by the reasons, the second value
    // caps rows and the first caps bytes.
    QTest::newRow("rows at the limit") << TableFileLimits{1 << 20, 3} << QString();
    QTest::newRow("one row too many")
        << TableFileLimits{1 << 20, 2} << u"tem mais linhas do que o limite de 2"_s;
    // The 8192-byte image against a 4096-byte limit is reported as 8,0 kB against 4,0 kB.
    QTest::newRow("file too big") << TableFileLimits{4096, 1000}
                                  << u"tem 8,0 kB, mais do que o limite de 4,0 kB"_s;
}

void TestTableFile::limitsAreEnforced()
{
    QFETCH(TableFileLimits, limits);
    QFETCH(QString, reason);
    const QByteArray bytes = sqliteImage("PRAGMA page_size=4096; CREATE TABLE t(a TEXT(5));"
                                         "INSERT INTO t VALUES ('a'), ('b'), ('c');");
    // With 4096-byte pages the image is two pages, so 8192 bytes is what the byte-limit case
    // depends on.
    QCOMPARE(bytes.size(), 8192);
    const QString path = m_dir->filePath(u"limite.qmb"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    // Both entry points must apply the limits alike; readTableBytes gets the path as its name, so
    // both messages contain it.
    for (const bool fromFile : {false, true}) {
        try {
            const TableContents loaded =
                fromFile ? readTableFile(path, limits) : readTableBytes(bytes, path, limits);
            QVERIFY2(reason.isEmpty(), "the file was accepted");
            QCOMPARE(loaded.rows.size(), size_t(3));
        } catch (const DataSetError &error) {
            QVERIFY2(!reason.isEmpty(), qPrintable(error.message()));
            QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
            QVERIFY2(error.message().contains(path), qPrintable(error.message()));
        }
    }
}

void TestTableFile::missingAndUnreadableFiles()
{
    const QString missing = m_dir->filePath(u"nao_existe.qmb"_s);
    // Reading the file a second time below checks the exact message, which
    // QVERIFY_THROWS_EXCEPTION cannot.
    QVERIFY_THROWS_EXCEPTION(DataSetError, readTableFile(missing));
    try {
        readTableFile(missing);
    } catch (const DataSetError &error) {
        QCOMPARE(error.message(), u"O arquivo \"%1\" não foi encontrado."_s.arg(missing));
    }
    try {
        // A folder path must be refused with its own message, not read.
        readTableFile(m_dir->path());
        QFAIL("a folder was read");
    } catch (const DataSetError &error) {
        QCOMPARE(error.message(),
                 u"Não foi possível ler o arquivo \"%1\": é uma pasta."_s.arg(m_dir->path()));
    }
}

void TestTableFile::refusesValueThatIsNoNumberOnSave()
{
    const QList<FieldDef> columns = {{u"n"_s, FieldType::Integer, 0}};
    // The second row's text in an Integer column must stop the save, and the message counts rows
    // from 1.
    const Rows rows = {{7}, {u"sete"_s}};
    const QString path = m_dir->filePath(u"n.qmb"_s);
    try {
        writeTableFile(path, u"t"_s, columns, qsizetype(rows.size()), accessorOf(rows));
        QFAIL("a text was written as a number");
    } catch (const DataSetError &error) {
        QCOMPARE(error.message(),
                 u"Não foi possível gravar o arquivo \"%1\": o valor \"sete\" da coluna \"n\" "
                 u"na linha 2 não é um número."_s.arg(path));
    }
    // A save refused during the value checks must not leave a file at the target.
    QVERIFY(!QFile::exists(path));
}

void TestTableFile::failedSaveLeavesFolderUntouched_data()
{
    QTest::addColumn<QString>("target"); // relative to the temporary folder
    QTest::addColumn<QString>("reason");

    // %1 in a reason stands for the temporary folder and is filled in at the comparison.
    QTest::newRow("folder does not exist")
        << u"falta/proposta.qmb"_s << u"a pasta \"%1/falta\" não existe"_s;
    QTest::newRow("target is a folder") << u"pasta"_s << u"o destino é uma pasta"_s;
    // antiga.qmb is the file written by the test, so it serves as a parent that is no folder.
    QTest::newRow("parent is a file")
        << u"antiga.qmb/proposta.qmb"_s << u"\"%1/antiga.qmb\" não é uma pasta"_s;
}

void TestTableFile::failedSaveLeavesFolderUntouched()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);
    const QString root = m_dir->path();
    // "pasta" exists so the target-is-a-folder case has a folder to hit, and it must stay empty.
    QVERIFY(QDir(root).mkdir(u"pasta"_s));
    const QList<FieldDef> columns = {{u"a"_s, FieldType::String, 5}};
    const Rows rows = {{u"x"_s}};
    const QString oldFile = m_dir->filePath(u"antiga.qmb"_s);
    // The old file gives the parent-is-a-file case its file and a content that must survive every
    // failure.
    writeTableFile(oldFile, u"t"_s, columns, 1, accessorOf(rows));
    const QByteArray oldBytes = readBytes(oldFile);
    const QStringList before = folderListing(root);

    const QString path = m_dir->filePath(target);
    try {
        writeTableFile(path, u"t"_s, columns, 1, accessorOf(rows));
        QFAIL("the save succeeded");
    } catch (const DataSetError &error) {
        QCOMPARE(error.message(), u"Não foi possível gravar o arquivo \"%1\": %2."_s.arg(
                                      path, reason.contains(u"%1"_s) ? reason.arg(root) : reason));
    }
    // Same listing before and after: the failed save added, removed and renamed nothing.
    QCOMPARE(folderListing(root), before);
    QVERIFY(folderListing(m_dir->filePath(u"pasta"_s)).isEmpty());
    QCOMPARE(readBytes(oldFile), oldBytes);
}

void TestTableFile::writeFailingHalfWayKeepsOldFile()
{
    const QList<FieldDef> columns = proposalColumns();
    const QString path = m_dir->filePath(u"proposta.qmb"_s);
    const Rows oldRows = proposalRows(columns, 2);
    writeTableFile(path, u"cdsProposta"_s, columns, qsizetype(oldRows.size()), accessorOf(oldRows));
    const QByteArray oldBytes = readBytes(path);
    const QStringList before = folderListing(m_dir->path());

    // Root may write anywhere, but not past the file size limit: the write
    // fails with EFBIG once the new file passes 64 KiB.
    const Rows newRows = proposalRows(columns, 300);
    struct rlimit saved;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    QVERIFY(oldBytes.size() < qsizetype(small.rlim_cur));
    // By default the kernel sends SIGXFSZ and ends the process when a write passes RLIMIT_FSIZE;
    // ignoring it makes the write fail with EFBIG instead.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString message;
    try {
        writeTableFile(path, u"cdsProposta"_s, columns, qsizetype(newRows.size()),
                       accessorOf(newRows));
    } catch (const DataSetError &error) {
        message = error.message();
    }
    // The limit and handler are restored before any QCOMPARE, since a failing QCOMPARE returns
    // from the function and would leave later tests under the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    QCOMPARE(message, u"Não foi possível gravar o arquivo \"%1\": o arquivo passaria do "
                      u"tamanho máximo permitido."_s.arg(path));
    // The old file must keep its bytes and the folder its listing after a write that failed
    // partway.
    QCOMPARE(readBytes(path), oldBytes);
    QCOMPARE(folderListing(m_dir->path()), before);

    // With the limit lifted the same save goes through.
    writeTableFile(path, u"cdsProposta"_s, columns, qsizetype(newRows.size()), accessorOf(newRows));
    QCOMPARE(readTableFile(path).rows.size(), newRows.size());
}

void TestTableFile::repeatedTextsAreSharedAndMemoryStaysBounded()
{
    const QList<FieldDef> columns = proposalColumns();
    const QString path = m_dir->filePath(u"grande.qmb"_s);
    {
        // The rows live in their own block, so they are freed before the heap baseline is taken
        // and do not count toward the loaded table.
        const Rows rows = proposalRows(columns, 10000);
        writeTableFile(path, u"cdsProposta"_s, columns, qsizetype(rows.size()), accessorOf(rows));
    }
    const qint64 fileSize = QFileInfo(path).size();

    const qint64 heapBefore = heapInUse();
    const TableContents loaded = readTableFile(path);
    const qint64 heapAfter = heapInUse();
    QCOMPARE(loaded.rows.size(), size_t(10000));
    qInfo("file %lld bytes, loaded table %lld bytes (%.2fx)", fileSize, heapAfter - heapBefore,
          double(heapAfter - heapBefore) / double(fileSize));
    // The loaded table may take at most three times the file's size on the heap.
    QVERIFY(heapAfter - heapBefore <= 3 * fileSize);

    // objeto_licit is the last column in kProposalShape; index 17 is the item column.
    const qsizetype object = columns.size() - 1;
    const qsizetype item = 17;
    // Reads the address of the QString's character buffer; it assumes the variant holds a QString.
    const auto dataOf = [](const QVariant &value) {
        return static_cast<const QString *>(value.constData())->constData();
    };
    // Rows 0 and 9999 hold the same object text, so the same buffer address shows the reader
    // shares one copy.
    QCOMPARE(dataOf(loaded.rows[0].at(object)), dataOf(loaded.rows[9999].at(object)));
    QCOMPARE(loaded.rows[9999].at(item), QVariant(u"10000"_s));
    // Different item texts must keep separate buffers, so sharing applies only to equal values.
    QVERIFY(dataOf(loaded.rows[0].at(item)) != dataOf(loaded.rows[1].at(item)));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestTableFile)
#include "test_table_file.moc"
