#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct CreateOptions
{
    QString itemsPath;
    QString outputPath;
    QStringList sets; // "column=value", in the order given
};

// Builds the proposal from the items CSV and the --set values and writes it.
// Nothing is written unless all input is read; returns the warnings to show.
QStringList createProposal(const CreateOptions &options);

enum class DumpFormat { Csv, Json };

// Every column of every row of a table file, in the file's own columns.
QByteArray dumpTable(const QString &path, DumpFormat format);

// A summary of a proposal file for the requester.
QByteArray proposalInfo(const QString &path);

// Reads a number as the tool accepts it: "1.234,56" (a comma makes it pt-BR) or
// "1234.56". Returns false when the text is no number.
bool parseToolNumber(const QString &text, double *value);
