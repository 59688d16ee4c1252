/*
 * Loads and saves a table stored as a SQLite database holding exactly one table. Loading checks
 * size and header, opens the bytes as a read-only in-memory database under defensive settings, and
 * runs an integrity check. It then accepts one ordinary table, maps each declared type to a
 * FieldDef, and converts every stored value to its column's type in storage order. Saving builds a
 * fresh in-memory database from column definitions and a row callback, inserts all rows in one
 * transaction, serializes it, and returns a copy or writes it through QSaveFile. Helpers throw
 * Failure with a bare reason, which each public function rewords as DataSetError.
 */
#include "table_file.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringEncoder>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// A failure inside this file before it is worded for the user: the reason only.
struct Failure
{
    // Worded to finish a sentence the public entry points build, such as the text after "não é um
    // arquivo de dados válido: ".
    QString reason;
};

[[noreturn]] void fail(const QString &reason)
{
    throw Failure{reason};
}

struct DbCloser
{
    // The connection is closed on every way out of a scope, including a throw.
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer
{
    void operator()(sqlite3_stmt *stmt) const { sqlite3_finalize(stmt); }
};
using StmtHandle = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

QString quoteIdentifier(const QString &name)
{
    // Doubles embedded quotes and wraps the name in quotes: a"b becomes "a""b", so any column or
    // table name fits into generated SQL.
    QString quoted = name;
    quoted.replace(u'"', u"\"\""_s);
    return u'"' + quoted + u'"';
}

QString sqliteMessage(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

enum class Stage { Reading, Building };

// Corruption and "not a database" are worded for the user; anything else keeps
// SQLite's own text in parentheses, which helps a support call.
[[noreturn]] void failSqlite(sqlite3 *db, int code, Stage stage = Stage::Reading)
{
    // The low byte of an extended result code is its primary code, so an extended corruption code
    // still counts as corrupt. Out of memory reads the same at both stages. While building, every
    // other failure keeps SQLite's text, since no damaged file can be the cause.
    const int primary = code & 0xff;
    if (primary == SQLITE_NOMEM)
        fail(u"não há memória suficiente"_s);
    if (stage == Stage::Building)
        fail(u"a biblioteca SQLite recusou a tabela (%1)"_s.arg(sqliteMessage(db)));
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT)
        fail(u"o conteúdo está danificado ou incompleto"_s);
    fail(u"o conteúdo não pôde ser lido (%1)"_s.arg(sqliteMessage(db)));
}

StmtHandle prepare(sqlite3 *db, const QString &sql, Stage stage = Stage::Reading)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        // Finalizing before the throw releases whatever the failed prepare left behind.
        sqlite3_finalize(stmt);
        failSqlite(db, rc, stage);
    }
    return StmtHandle(stmt);
}

void exec(sqlite3 *db, const char *sql, Stage stage = Stage::Reading)
{
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        failSqlite(db, rc, stage);
}

QString textOf(sqlite3_stmt *stmt, int column)
{
    // sqlite3_column_text is called before sqlite3_column_bytes so the count is that of the UTF-8
    // text just produced. A NULL column gives a null pointer and zero bytes, hence an empty
    // string.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
}

QString formatSize(qint64 bytes)
{
    // pt-BR wording with one decimal, in 1024-based units, to match the other messages.
    return QLocale(QLocale::Portuguese, QLocale::Brazil)
        .formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QString invalidFile(const QString &displayName, const QString &reason)
{
    return u"O arquivo \"%1\" não é um arquivo de dados válido: %2."_s.arg(displayName, reason);
}

QString writeFailed(const QString &path, const QString &reason)
{
    return u"Não foi possível gravar o arquivo \"%1\": %2."_s.arg(path, reason);
}

// ---------------------------------------------------------------- loading

DbHandle openDefensive()
{
    // Only an empty memory connection is opened here; the caller attaches the file's bytes later
    // with sqlite3_deserialize. If opening fails, the handle still closes what SQLite allocated.
    sqlite3 *raw = nullptr;
    const int rc =
        sqlite3_open_v2(":memory:", &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK)
        failSqlite(raw, rc);
    // The file comes from outside: nothing stored in it may run code or change
    // what our statements do.
    const std::pair<int, int> settings[] = {
        {SQLITE_DBCONFIG_DEFENSIVE, 1},
        {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
        {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
        {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
        {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
    };
    for (const auto &[option, value] : settings) {
        // Each option is set and read back in one call. If the library rejects it or reports
        // another value, the load stops instead of reading under weaker settings.
        int applied = -1;
        if (sqlite3_db_config(db.get(), option, value, &applied) != SQLITE_OK || applied != value)
            fail(u"a biblioteca SQLite não aceitou as opções de segurança"_s);
    }
    return db;
}

struct SchemaTable
{
    QString name;
};

// Exactly one ordinary table; triggers and views are refused outright rather
// than silently ignored, so that a file never looks different elsewhere.
SchemaTable checkSchema(sqlite3 *db)
{
    // Indexes and SQLite's internal tables are skipped. A trigger, view or virtual table ends the
    // load. The remaining ordinary tables are collected so their count can be checked.
    StmtHandle stmt = prepare(db, u"SELECT type, name, sql FROM main.sqlite_schema"_s);
    QStringList tables;
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        const QString type = textOf(stmt.get(), 0);
        const QString name = textOf(stmt.get(), 1);
        if (type == u"trigger")
            fail(u"contém um gatilho (trigger), \"%1\", o que não é permitido"_s.arg(name));
        if (type == u"view")
            fail(u"contém uma visão (view), \"%1\", o que não é permitido"_s.arg(name));
        if (type != u"table" || name.startsWith(u"sqlite_", Qt::CaseInsensitive))
            continue;
        if (textOf(stmt.get(), 2).trimmed().startsWith(u"CREATE VIRTUAL", Qt::CaseInsensitive))
            fail(u"a tabela \"%1\" é virtual, o que não é permitido"_s.arg(name));
        tables.append(name);
    }
    // Leaving the loop with anything but SQLITE_DONE means the schema could not be read to its
    // end.
    if (rc != SQLITE_DONE)
        failSqlite(db, rc);
    if (tables.isEmpty())
        fail(u"não contém nenhuma tabela"_s);
    if (tables.size() > 1)
        fail(u"contém %1 tabelas (%2), mas deve conter uma só"_s.arg(tables.size())
                 .arg(tables.join(u", ")));
    return {tables.first()};
}

void quickCheck(sqlite3 *db)
{
    // Runs before any query over the table's rows. Its first row is "ok" exactly when no damage is
    // found; otherwise the rows describe the problems.
    StmtHandle stmt = prepare(db, u"PRAGMA main.quick_check"_s);
    const int rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW)
        failSqlite(db, rc);
    if (textOf(stmt.get(), 0) != u"ok")
        fail(u"o conteúdo está danificado ou incompleto"_s);
}

FieldDef columnDef(const QString &name, const char *declared)
{
    // sqlite3_column_decltype gives null for a column declared without a type.
    if (!declared)
        fail(u"a coluna \"%1\" não tem tipo declarado"_s.arg(name));
    const QString type = QString::fromUtf8(declared).trimmed();
    // At most nine digits keeps the size within int for toInt. "TEXT(0)" matches but is refused
    // below, and a bare "TEXT" is not among the known types.
    static const QRegularExpression sizedText(u"^TEXT\\s*\\(\\s*([0-9]{1,9})\\s*\\)$"_s,
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = sizedText.match(type);
    if (match.hasMatch()) {
        const int size = match.captured(1).toInt();
        if (size <= 0)
            fail(u"a coluna \"%1\" tem o tamanho inválido %2"_s.arg(name).arg(size));
        return {name, FieldType::String, size};
    }
    const struct
    {
        QLatin1StringView text;
        FieldType type;
    } plainTypes[] = {
        {"INTEGER"_L1, FieldType::Integer},
        {"FLOAT"_L1, FieldType::Float},
        {"CURRENCY"_L1, FieldType::Currency},
        {"MEMO"_L1, FieldType::Memo},
        {"MEMO TEXT"_L1, FieldType::Memo},
    };
    // Matched whole and case-insensitively: "float" is accepted, while "FLOAT(8)" and "REAL" fail.
    // "MEMO TEXT" is the form declaredType writes, so saved memo columns load again.
    for (const auto &plain : plainTypes) {
        if (type.compare(plain.text, Qt::CaseInsensitive) == 0)
            return {name, plain.type, 0};
    }
    fail(u"a coluna \"%1\" tem o tipo \"%2\", que não é conhecido"_s.arg(name, type));
}

bool isWithoutRowid(sqlite3 *db, const QString &table)
{
    // wr is 1 for a WITHOUT ROWID table. SQLITE_STATIC relies on name outliving the step, which it
    // does within this function.
    StmtHandle stmt =
        prepare(db, u"SELECT wr FROM pragma_table_list WHERE schema = 'main' AND name = ?1"_s);
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(stmt.get(), 1, name.constData(), int(name.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW)
        failSqlite(db, rc);
    return sqlite3_column_int(stmt.get(), 0) != 0;
}

// Texts repeated from the row above (the process columns are the same in every
// row) share the string already built instead of taking memory again.
struct ColumnReader
{
    FieldDef def;
    // The raw UTF-8 bytes of the last text read; previousText is the value that was returned for
    // them.
    std::string previousBytes;
    QVariant previousText;
    bool hasPrevious = false;
};

QString shortValue(const QString &text)
{
    constexpr int kShown = 40;
    // Cuts at 40 characters and adds an ellipsis, so a long stored text cannot swamp the message.
    return text.size() > kShown ? text.left(kShown) + u"…" : text;
}

[[noreturn]] void failValue(const ColumnReader &column, qint64 row, const QString &what)
{
    // row counts from zero; the message counts from 1.
    fail(u"o valor %1 da coluna \"%2\" na linha %3 não é %4"_s.arg(
        what, column.def.name, QString::number(row + 1),
        column.def.type == FieldType::Integer ? u"um número inteiro válido"_s
                                              : u"um número válido"_s));
}

QVariant numberFromText(const ColumnReader &column, const QString &text, qint64 row)
{
    try {
        // A number stored as text goes through the engine's own conversion: "12,5" in a Float
        // column loads as 12.5, while "abc" stops the load, naming the column and row.
        return column.def.type == FieldType::Integer ? FieldConvert::textToInteger(text)
                                                     : FieldConvert::textToFloat(text);
    } catch (const DataSetError &) {
        failValue(column, row, u"\"%1\""_s.arg(shortValue(text)));
    }
}

QVariant readValue(sqlite3_stmt *stmt, int index, ColumnReader &column, qint64 row)
{
    const int storage = sqlite3_column_type(stmt, index);
    // SQL NULL becomes an invalid QVariant, the engine's null, in every column type.
    if (storage == SQLITE_NULL)
        return {};
    if (storage == SQLITE_BLOB)
        fail(u"a coluna \"%1\" tem um valor binário na linha %2"_s.arg(column.def.name)
                 .arg(row + 1));

    switch (column.def.type) {
    case FieldType::String:
    case FieldType::Memo: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, index));
        if (!text)
            fail(u"não há memória suficiente"_s);
        const int bytes = sqlite3_column_bytes(stmt, index);
        // Bytes are compared before any decoding. A repeat returns the same QVariant, so its
        // string data is shared instead of being decoded again.
        if (column.hasPrevious && size_t(bytes) == column.previousBytes.size() &&
            std::memcmp(text, column.previousBytes.data(), size_t(bytes)) == 0) {
            return column.previousText;
        }
        QString value = QString::fromUtf8(text, bytes);
        // A String text longer than the column size is stored through toStored with that size;
        // shorter text is kept as decoded.
        if (column.def.type == FieldType::String && value.size() > column.def.size)
            column.previousText = FieldConvert::toStored(value, FieldType::String, column.def.size);
        else
            column.previousText = std::move(value);
        column.previousBytes.assign(text, size_t(bytes));
        column.hasPrevious = true;
        return column.previousText;
    }
    case FieldType::Integer:
        if (storage == SQLITE_INTEGER) {
            const sqlite3_int64 value = sqlite3_column_int64(stmt, index);
            // Values outside int stop the load, naming the value, column and row.
            if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
                failValue(column, row, QString::number(value));
            return int(value);
        }
        if (storage == SQLITE_FLOAT) {
            const double value = sqlite3_column_double(stmt, index);
            // A float loads into an Integer column only when it is whole and within int: 3.0 gives
            // 3, while 3.5 or 1e10 stop the load.
            if (value != std::trunc(value) || value < std::numeric_limits<int>::min() ||
                value > std::numeric_limits<int>::max()) {
                failValue(column, row, QString::number(value));
            }
            return int(value);
        }
        return numberFromText(column, textOf(stmt, index), row);
    case FieldType::Float:
    case FieldType::Currency:
        if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
            const double value = sqlite3_column_double(stmt, index);
            // Integers in Float and Currency columns are read as doubles; infinities and NaN stop
            // the load.
            if (!std::isfinite(value))
                failValue(column, row, QString::number(value));
            return value;
        }
        return numberFromText(column, textOf(stmt, index), row);
    }
    return {};
}

TableContents readDatabase(sqlite3 *db, const TableFileLimits &limits)
{
    // Set before any table page is read, so SQLite checks cell sizes as it reads pages and reports
    // some damage as an error.
    exec(db, "PRAGMA cell_size_check = ON");
    quickCheck(db);
    TableContents contents;
    contents.tableName = checkSchema(db).name;
    const QString from = u" FROM main."_s + quoteIdentifier(contents.tableName);

    // This first statement supplies column names and declared types; for a rowid table it is
    // replaced below by an ordered one.
    StmtHandle stmt = prepare(db, u"SELECT *"_s + from);
    const int columnCount = sqlite3_column_count(stmt.get());
    std::vector<ColumnReader> columns;
    columns.reserve(size_t(columnCount));
    for (int c = 0; c < columnCount; ++c) {
        const QString name = QString::fromUtf8(sqlite3_column_name(stmt.get(), c));
        columns.push_back({columnDef(name, sqlite3_column_decltype(stmt.get(), c)), {}, {}, false});
        contents.columns.append(columns.back().def);
    }

    // Rows come in the order they were stored. A table may shadow "rowid" with
    // a column of that name, so take the first alias it leaves free.
    if (!isWithoutRowid(db, contents.tableName)) {
        QString alias;
        // If the table has a column named "rowid", "_rowid_" is tried, then "oid". If all three
        // are taken, storage order cannot be asked for.
        for (const QString &candidate : {u"rowid"_s, u"_rowid_"_s, u"oid"_s}) {
            const bool taken = std::any_of(columns.begin(), columns.end(), [&](const auto &col) {
                return col.def.name.compare(candidate, Qt::CaseInsensitive) == 0;
            });
            if (!taken) {
                alias = candidate;
                break;
            }
        }
        if (alias.isEmpty())
            fail(u"as colunas da tabela escondem a ordem das linhas"_s);
        // Assigning to stmt finalizes the first statement through StmtHandle.
        stmt = prepare(db, u"SELECT *"_s + from + u" ORDER BY "_s + alias);
    }

    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        const auto row = qint64(contents.rows.size());
        // The limit is checked before the row is read: with maxRows 1000, exactly 1000 rows load,
        // and the 1001st row (index 1000) stops the load.
        if (row >= limits.maxRows)
            fail(u"tem mais linhas do que o limite de %1"_s.arg(
                QLocale(QLocale::Portuguese, QLocale::Brazil).toString(limits.maxRows)));
        QVector<QVariant> values;
        values.reserve(columnCount);
        for (int c = 0; c < columnCount; ++c)
            values.append(readValue(stmt.get(), c, columns[size_t(c)], row));
        contents.rows.push_back(std::move(values));
    }
    if (rc != SQLITE_DONE)
        failSqlite(db, rc);
    return contents;
}

// ---------------------------------------------------------------- saving

// Consecutive rows often hold the very same string (loading shares them); its
// UTF-8 form is then made once. The buffer keeps its capacity between rows.
struct ColumnWriter
{
    // previous also holds a reference to the last bound string, which keeps that buffer alive; its
    // address cannot then be taken by a different string while it serves for comparison.
    QString previous;
    QByteArray utf8;
    bool hasPrevious = false;
};

void bindText(sqlite3_stmt *stmt, int parameter, const QString &text, ColumnWriter &writer,
              QStringEncoder &encoder)
{
    // Compared by data address and length, not by content. A string shared from the row above is a
    // hit, while equal texts in separate buffers are simply encoded again.
    if (!writer.hasPrevious || text.constData() != writer.previous.constData() ||
        text.size() != writer.previous.size()) {
        // requiredSpace gives an upper bound; truncate then trims the buffer to the bytes actually
        // written.
        writer.utf8.resize(encoder.requiredSpace(text.size()));
        const char *end = encoder.appendToBuffer(writer.utf8.data(), text);
        writer.utf8.truncate(end - writer.utf8.constData());
        writer.previous = text;
        writer.hasPrevious = true;
    }
    // constData() is never null, so an empty text is bound as a text, not as NULL.
    // The buffer lives until the next row is bound, after the step.
    sqlite3_bind_text(stmt, parameter, writer.utf8.constData(), int(writer.utf8.size()),
                      SQLITE_STATIC);
}

void bindValue(sqlite3_stmt *stmt, int index, const QVariant &value, const FieldDef &def,
               ColumnWriter &writer, QStringEncoder &encoder, qsizetype row)
{
    // SQLite numbers parameters from 1.
    const int parameter = index + 1;
    // As in the engine's conversions, a null string is null; an empty one is a text.
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(stmt, parameter);
        return;
    }
    bool ok = true;
    switch (def.type) {
    case FieldType::String:
    case FieldType::Memo:
        // When the variant holds a QString, that string is passed by reference, so its data
        // address reaches bindText unchanged and a repeat can be spotted. Other types go through
        // toString.
        if (value.userType() == QMetaType::QString)
            bindText(stmt, parameter, *static_cast<const QString *>(value.constData()), writer,
                     encoder);
        else
            bindText(stmt, parameter, value.toString(), writer, encoder);
        return;
    case FieldType::Integer: {
        // A value that does not convert, such as the text "abc" in an Integer column, falls
        // through to the error after the switch, which quotes the value and the 1-based row.
        const int number = value.toInt(&ok);
        if (ok) {
            sqlite3_bind_int(stmt, parameter, number);
            return;
        }
        break;
    }
    case FieldType::Float:
    case FieldType::Currency: {
        const double number = value.toDouble(&ok);
        if (ok) {
            sqlite3_bind_double(stmt, parameter, number);
            return;
        }
        break;
    }
    }
    fail(u"o valor \"%1\" da coluna \"%2\" na linha %3 não é um número"_s.arg(
        shortValue(value.toString()), def.name, QString::number(row + 1)));
}

QString declaredType(const FieldDef &def)
{
    switch (def.type) {
    case FieldType::String:
        // Written as TEXT(n) so columnDef reads the size back; on reading, columnDef accepts only
        // sizes above zero.
        return u"TEXT(%1)"_s.arg(def.size);
    case FieldType::Integer:
        return u"INTEGER"_s;
    case FieldType::Float:
        return u"FLOAT"_s;
    case FieldType::Currency:
        return u"CURRENCY"_s;
    case FieldType::Memo:
        // "TEXT" gives the column text affinity: under a bare "MEMO" SQLite would
        // turn a memo such as "007" into the number 7.
        return u"MEMO TEXT"_s;
    }
    return {};
}

// Hands the finished image to use() while SQLite still owns it, so that a
// save writes it out without a copy.
void buildImage(const QString &tableName, const QList<FieldDef> &columns, qsizetype rowCount,
                const RowAccessor &rowAt, const std::function<void(const QByteArray &)> &use)
{
    // A table needs at least one column, so this is refused before any SQLite work.
    if (columns.isEmpty())
        fail(u"a tabela não tem colunas"_s);
    sqlite3 *raw = nullptr;
    int rc =
        sqlite3_open_v2(":memory:", &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK)
        failSqlite(raw, rc, Stage::Building);
    // An empty in-memory image: pages live in one growing buffer that is then
    // handed out without a second copy.
    rc = sqlite3_deserialize(db.get(), "main", nullptr, 0, 0,
                             SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    // With FREEONCLOSE the growing buffer belongs to the connection and is freed when db closes.
    if (rc != SQLITE_OK)
        failSqlite(db.get(), rc, Stage::Building);
    // The page size is set while the database is still empty, before CREATE TABLE, so it applies
    // to every page. No journal or sync is kept: the image lives only in memory, and a failure
    // throws it away with the connection.
    exec(db.get(), "PRAGMA page_size = 16384", Stage::Building);
    exec(db.get(), "PRAGMA journal_mode = OFF", Stage::Building);
    exec(db.get(), "PRAGMA synchronous = OFF", Stage::Building);

    QStringList definitions;
    QStringList placeholders;
    for (const FieldDef &def : columns) {
        // Each column becomes its quoted name and declared type, with one placeholder per column
        // for the insert.
        definitions.append(quoteIdentifier(def.name) + u' ' + declaredType(def));
        placeholders.append(u"?"_s);
    }
    const QString table = quoteIdentifier(tableName);
    exec(db.get(),
         u"CREATE TABLE %1 (%2)"_s.arg(table, definitions.join(u", ")).toUtf8().constData(),
         Stage::Building);

    // Every insert runs inside this single transaction, which commits after the last row.
    exec(db.get(), "BEGIN", Stage::Building);
    StmtHandle insert =
        prepare(db.get(), u"INSERT INTO %1 VALUES (%2)"_s.arg(table, placeholders.join(u", ")),
                Stage::Building);
    const int columnCount = int(columns.size());
    std::vector<ColumnWriter> writers(static_cast<size_t>(columnCount));
    const QVariant null;
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    for (qsizetype row = 0; row < rowCount; ++row) {
        const QVector<QVariant> &values = rowAt(row);
        for (int c = 0; c < columnCount; ++c) {
            // A row shorter than the column list binds NULL for its missing trailing columns;
            // values past the last column are not read.
            bindValue(insert.get(), c, c < values.size() ? values.at(c) : null, columns.at(c),
                      writers[size_t(c)], encoder, row);
        }
        rc = sqlite3_step(insert.get());
        if (rc != SQLITE_DONE)
            failSqlite(db.get(), rc, Stage::Building);
        // reset readies the statement for the next row. Bindings survive it, but each parameter is
        // bound again for every row.
        sqlite3_reset(insert.get());
    }
    // The insert statement is finalized before COMMIT, so no prepared statement remains on the
    // connection while committing and serializing.
    insert.reset();
    exec(db.get(), "COMMIT", Stage::Building);

    sqlite3_int64 size = 0;
    // NOCOPY returns SQLite's own buffer, valid only while db is open. A null result is reported
    // as lack of memory.
    const unsigned char *image =
        sqlite3_serialize(db.get(), "main", &size, SQLITE_SERIALIZE_NOCOPY);
    if (!image)
        fail(u"não há memória suficiente"_s);
    // fromRawData wraps the buffer without copying, so use() must be done with the bytes before
    // this function returns and db closes.
    use(QByteArray::fromRawData(reinterpret_cast<const char *>(image), qsizetype(size)));
}

// errno right after a failed write says more than Qt's English text; the
// common causes get a Portuguese reason.
QString writeReason(int error, const QString &fallback)
{
    // Only errno picks the reason. Other codes keep Qt's text, or a generic reason if that is
    // empty.
    switch (error) {
    case ENOSPC:
        return u"não há espaço livre no disco"_s;
    case EFBIG:
        return u"o arquivo passaria do tamanho máximo permitido"_s;
    case EDQUOT:
        return u"a cota de disco foi excedida"_s;
    case EROFS:
        return u"o disco é somente para leitura"_s;
    case EACCES:
    case EPERM:
        return u"não há permissão para gravar"_s;
    case EIO:
        return u"erro de entrada e saída no disco"_s;
    default:
        return fallback.isEmpty() ? u"a gravação ficou incompleta"_s : fallback;
    }
}

QString openFailureReason(const QString &path, int error, const QString &fallback)
{
    const QFileInfo target(path);
    // Folder problems are checked first because they give a clearer reason than errno for the same
    // failed open.
    if (target.isDir())
        return u"o destino é uma pasta"_s;
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists())
        return u"a pasta \"%1\" não existe"_s.arg(folder.filePath());
    if (!folder.isDir())
        return u"\"%1\" não é uma pasta"_s.arg(folder.filePath());
    return writeReason(error, fallback);
}

} // namespace

TableContents readTableBytes(const QByteArray &bytes, const QString &displayName,
                             const TableFileLimits &limits)
{
    try {
        if (bytes.isEmpty())
            fail(u"o arquivo está vazio"_s);
        if (bytes.size() > limits.maxFileBytes) {
            fail(u"tem %1, mais do que o limite de %2"_s.arg(formatSize(bytes.size()),
                                                             formatSize(limits.maxFileBytes)));
        }
        // sizeof counts the terminating zero, so the comparison covers the whole header string,
        // zero included.
        static constexpr char kHeader[] = "SQLite format 3";
        if (bytes.size() < qsizetype(sizeof kHeader) ||
            std::memcmp(bytes.constData(), kHeader, sizeof kHeader) != 0) {
            fail(u"o conteúdo não está no formato esperado"_s);
        }
        // A file last written in WAL mode is whole once closed, but its header asks
        // for a WAL file that an in-memory image cannot have; read it as a rollback
        // file, on a copy, since the caller's bytes are not ours to change.
        QByteArray image = bytes;
        constexpr qsizetype kWriteVersion = 18;
        constexpr qsizetype kReadVersion = 19;
        // A value of 2 in either version byte asks for WAL; both bytes are set to 1. Writing
        // through image detaches it from the caller's bytes, which stay unchanged; otherwise no
        // copy is made.
        if (image.size() > kReadVersion &&
            (image.at(kWriteVersion) == 2 || image.at(kReadVersion) == 2)) {
            image[kWriteVersion] = 1;
            image[kReadVersion] = 1;
        }
        // db is declared after image, so it is destroyed first and the connection closes before
        // the buffer it reads is released.
        DbHandle db = openDefensive();
        // Read-only, without FREEONCLOSE: SQLite reads the buffer in place.
        const int rc = sqlite3_deserialize(
            db.get(), "main",
            reinterpret_cast<unsigned char *>(const_cast<char *>(image.constData())), image.size(),
            image.size(), SQLITE_DESERIALIZE_READONLY);
        if (rc != SQLITE_OK)
            failSqlite(db.get(), rc);
        return readDatabase(db.get(), limits);
    } catch (const Failure &failure) {
        throw DataSetError(invalidFile(displayName, failure.reason));
    } catch (const std::bad_alloc &) {
        throw DataSetError(invalidFile(displayName, u"não há memória suficiente para abri-lo"_s));
    }
}

TableContents readTableFile(const QString &path, const TableFileLimits &limits)
{
    const QFileInfo info(path);
    // A missing path and a folder are reported apart, before any open.
    if (!info.exists())
        throw DataSetError(u"O arquivo \"%1\" não foi encontrado."_s.arg(path));
    const auto unreadable = [&](const QString &reason) {
        return DataSetError(u"Não foi possível ler o arquivo \"%1\": %2."_s.arg(path, reason));
    };
    if (info.isDir())
        throw unreadable(u"é uma pasta"_s);
    QFile file(path);
    // Cleared so a value left by earlier calls is not taken as the cause of this open's failure.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        throw unreadable(errno == EACCES ? u"não há permissão para lê-lo"_s : file.errorString());
    // Refused before reading; reading one byte past the limit catches a file
    // that grows in between.
    if (file.size() > limits.maxFileBytes) {
        throw DataSetError(
            invalidFile(path, u"tem %1, mais do que o limite de %2"_s.arg(
                                  formatSize(file.size()), formatSize(limits.maxFileBytes))));
    }
    QByteArray bytes;
    try {
        // Sized from the file's current size; an allocation failure becomes a read error with its
        // own reason.
        bytes.resize(qsizetype(file.size()));
    } catch (const std::bad_alloc &) {
        throw unreadable(u"não há memória suficiente"_s);
    }
    qint64 total = 0;
    // Reads until the buffer is full or the file ends. A file that shrank leaves fewer bytes, and
    // the truncate below hands only those to the content checks.
    while (total < bytes.size()) {
        const qint64 got = file.read(bytes.data() + total, bytes.size() - total);
        if (got < 0)
            throw unreadable(file.errorString());
        if (got == 0)
            break;
        total += got;
    }
    bytes.truncate(qsizetype(total));
    char extra;
    // Another byte after the expected size means the file grew while it was being read.
    if (file.read(&extra, 1) > 0) {
        throw DataSetError(invalidFile(path, u"mudou de tamanho durante a leitura"_s));
    }
    // The path also serves as the name shown in messages.
    return readTableBytes(bytes, path, limits);
}

QByteArray serializeTable(const QString &tableName, const QList<FieldDef> &columns,
                          qsizetype rowCount, const RowAccessor &rowAt)
{
    QByteArray bytes;
    try {
        buildImage(tableName, columns, rowCount, rowAt, [&](const QByteArray &image) {
            // The image belongs to SQLite and is freed when buildImage closes its connection, so
            // this constructor makes an owned copy.
            bytes = QByteArray(image.constData(), image.size());
        });
        return bytes;
    } catch (const Failure &failure) {
        throw DataSetError(u"Não foi possível preparar a tabela \"%1\" para gravação: %2."_s.arg(
            tableName, failure.reason));
    } catch (const std::bad_alloc &) {
        throw DataSetError(u"Não foi possível preparar a tabela \"%1\" para gravação: %2."_s.arg(
            tableName, u"não há memória suficiente"_s));
    }
}

void writeTableFile(const QString &path, const QString &tableName, const QList<FieldDef> &columns,
                    qsizetype rowCount, const RowAccessor &rowAt)
{
    try {
        // The file is written straight from SQLite's buffer, with no copy.
        buildImage(tableName, columns, rowCount, rowAt,
                   [&](const QByteArray &image) { writeFileAtomically(path, image); });
    } catch (const Failure &failure) {
        throw DataSetError(writeFailed(path, failure.reason));
    } catch (const std::bad_alloc &) {
        throw DataSetError(writeFailed(path, u"não há memória suficiente"_s));
    }
}

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so on every
    // failure below the existing file stays as it was.
    QSaveFile file(path);
    // Unbuffered, so that errno still names the cause right after a failed write.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw DataSetError(writeFailed(path, openFailureReason(path, errno, file.errorString())));

    // Written in 1 MiB chunks, with errno cleared before each write so it names that write's
    // failure.
    constexpr qsizetype kChunk = 1 << 20;
    for (qsizetype offset = 0; offset < bytes.size(); offset += kChunk) {
        const qsizetype length = std::min(kChunk, bytes.size() - offset);
        errno = 0;
        if (file.write(bytes.constData() + offset, length) != length) {
            const QString reason = writeReason(errno, file.errorString());
            // The reason is taken before cancelWriting, so it describes the write and not the
            // cancel; the temporary file is then discarded.
            file.cancelWriting();
            throw DataSetError(writeFailed(path, reason));
        }
    }
    errno = 0;
    // commit finishes the write and replaces the target. With empty bytes the loop is skipped and
    // an empty file is committed.
    if (!file.commit())
        throw DataSetError(writeFailed(path, writeReason(errno, file.errorString())));
}
