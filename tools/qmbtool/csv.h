#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include <vector>

struct CsvRecord
{
    int line = 0; // where the record starts, 1-based
    QStringList fields;
};

struct CsvTable
{
    QChar delimiter;
    CsvRecord header;
    std::vector<CsvRecord> rows;
};

// Parses UTF-8 CSV text (a BOM is skipped). The delimiter, ';' or ',', is the one the
// header line uses. Fields may be quoted, with doubled quotes and line breaks inside.
// Blank lines are skipped. Throws ToolError naming displayName.
CsvTable parseCsv(const QByteArray &bytes, const QString &displayName);

// Quotes a field when it holds the delimiter, a quote or a line break.
QString csvField(const QString &value, QChar delimiter);
