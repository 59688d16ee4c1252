#pragma once

#include "field.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

// The file form of a table: an SQLite 3 database holding one table whose
// declared column types carry type and size (TEXT(n), INTEGER, FLOAT,
// CURRENCY, MEMO). Rows are stored in table order.

struct TableFileLimits
{
    qint64 maxFileBytes = qint64(512) * 1024 * 1024;
    qint64 maxRows = 1000000;
};

struct TableContents
{
    QString tableName;
    QList<FieldDef> columns;
    // One vector per row, one value per column; null values are invalid QVariants,
    // texts are QString, Integer int, Float and Currency double.
    std::vector<QVector<QVariant>> rows;
};

// Reads a table file; throws DataSetError naming the file when it is missing,
// unreadable or not such a table. Nothing half-loaded is returned.
TableContents readTableFile(const QString &path, const TableFileLimits &limits = {});
// The same from bytes already in memory; displayName names the file in errors.
TableContents readTableBytes(const QByteArray &bytes, const QString &displayName,
                             const TableFileLimits &limits = {});

// Gives the row at a position in table order, for writing.
using RowAccessor = std::function<const QVector<QVariant> &(qsizetype)>;

// Builds the database image of a table in memory.
QByteArray serializeTable(const QString &tableName, const QList<FieldDef> &columns,
                          qsizetype rowCount, const RowAccessor &rowAt);

// Writes a table file atomically: the old file stays whole until the new one is
// complete. Throws DataSetError with the file name and the reason.
void writeTableFile(const QString &path, const QString &tableName,
                    const QList<FieldDef> &columns, qsizetype rowCount,
                    const RowAccessor &rowAt);

// Writes bytes to a file through QSaveFile, checking every write.
void writeFileAtomically(const QString &path, const QByteArray &bytes);
