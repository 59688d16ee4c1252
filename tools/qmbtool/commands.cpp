/*
 * Implements the qmbtool commands that build a proposal file from a CSV items file plus --set
 * assignments, dump a table as CSV or JSON, and summarize a proposal. createProposal checks the
 * --set values first, then the CSV header, then each row, and saves only after every row was
 * appended and posted. Along the way it tallies, per column, texts longer than the column and
 * numbers with dots but no comma, and it returns these as warnings after the save. dumpTable and
 * proposalInfo both load through loadTable, which refuses a folder before the engine sees the
 * path. Every failure is reported by throwing ToolError with a pt-BR message.
 */
#include "commands.h"

#include "csv.h"
#include "dataset.h"
#include "format_float.h"
#include "proposal_fields.h"
#include "tool_error.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <limits>
#include <map>

using namespace Qt::StringLiterals;

namespace {

// 256 MiB, that is 268435456 bytes; checked against the size the file system reports and again
// against the bytes actually read.
constexpr qint64 kMaxItemsFileBytes = qint64(256) * 1024 * 1024;

QString quotedName(const QString &name)
{
    return u'"' + name + u'"';
}

QByteArray readItemsFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw ToolError(u"o arquivo %1 não existe."_s.arg(path));
    if (info.isDir())
        throw ToolError(u"%1 é uma pasta, não um arquivo de itens."_s.arg(path));
    if (info.size() > kMaxItemsFileBytes)
        throw ToolError(u"%1 é grande demais para um arquivo de itens."_s.arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ToolError(u"não foi possível abrir %1 (%2)."_s.arg(path, file.errorString()));
    // Reading one byte past the limit catches a file that grew after the size check or reported a
    // wrong size, since the later comparison then sees more than the limit.
    const QByteArray bytes = file.read(kMaxItemsFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw ToolError(u"não foi possível ler %1 (%2)."_s.arg(path, file.errorString()));
    if (bytes.size() > kMaxItemsFileBytes)
        throw ToolError(u"%1 é grande demais para um arquivo de itens."_s.arg(path));
    return bytes;
}

// Counts code points, not UTF-16 units: a high surrogate followed by a low one counts once, and a
// lone surrogate counts as one. For example, "a" plus an emoji has size 3 but count 2.
qsizetype characterCount(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

// Turns one input text into the value the column stores; an empty text is null.
// where names the place for errors ("linha 3 de itens.csv", "--set").
QVariant columnValue(const Field *field, const QString &text, const QString &where)
{
    // Only a truly empty text is null; a text of spaces in an Integer column is trimmed to
    // nothing, toInt fails and it throws.
    if (text.isEmpty())
        return {};
    switch (field->dataType()) {
    case FieldType::String:
    case FieldType::Memo:
        return text;
    case FieldType::Float:
    case FieldType::Currency: {
        double value = 0;
        if (!parseToolNumber(text, &value))
            throw ToolError(u"valor %1 não é um número na coluna %2, %3."_s.arg(
                quotedName(text), quotedName(field->fieldName()), where));
        return value;
    }
    case FieldType::Integer: {
        bool ok = false;
        // Trimming lets " 12 " read as 12; toInt also fails on values outside int range, so
        // overflow throws rather than wrapping.
        const int value = text.trimmed().toInt(&ok);
        if (!ok)
            throw ToolError(u"valor %1 não é um número inteiro na coluna %2, %3."_s.arg(
                quotedName(text), quotedName(field->fieldName()), where));
        return value;
    }
    }
    // Reached only for a data type the switch does not list; such a column gets null.
    return {};
}

// Tally of one kind of warning for one column: how many texts were noted, plus the place and text
// of the first one.
struct Report
{
    int count = 0;
    QString firstPlace;
    QString firstText;
};

// "1.200" without a comma reads as 1.2; a pt-BR writer probably meant 1200.
bool looksGroupedWithoutComma(const QString &text)
{
    // Matches one to three digits followed by one or more groups of a dot and three digits, so
    // "1.200" and "-12.345.678" match but "1.20" and "1200" do not.
    static const QRegularExpression kGrouped(u"^[+-]?\\d{1,3}(\\.\\d{3})+$"_s);
    return kGrouped.match(text.trimmed()).hasMatch();
}

QString jsonString(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out.append(u'"');
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'"': out.append(u"\\\""_s); break;
        case u'\\': out.append(u"\\\\"_s); break;
        case u'\n': out.append(u"\\n"_s); break;
        case u'\r': out.append(u"\\r"_s); break;
        case u'\t': out.append(u"\\t"_s); break;
        case u'\b': out.append(u"\\b"_s); break;
        case u'\f': out.append(u"\\f"_s); break;
        default:
            if (c.unicode() < 0x20)
                out.append(u"\\u"_s + QString::number(c.unicode(), 16).rightJustified(4, u'0'));
            else
                out.append(c);
        }
    }
    out.append(u'"');
    return out;
}

// Integers print without decimals; Float and Currency go through FieldConvert::floatToText.
QString numberText(const Field *field)
{
    if (field->dataType() == FieldType::Integer)
        return QString::number(field->asInteger());
    return FieldConvert::floatToText(field->asFloat());
}

void loadTable(DataSet &table, const QString &path)
{
    // The engine names the file in its errors; a folder is refused the same way.
    if (QFileInfo(path).isDir())
        throw ToolError(u"%1 é uma pasta, não um arquivo de proposta."_s.arg(path));
    table.loadFromFile(path);
}

} // namespace

bool parseToolNumber(const QString &text, double *value)
{
    // With a comma the text must be pt-BR form: digits, optionally grouped by dots in threes, then
    // a comma and decimals. The dots are then dropped and the comma becomes the point, so
    // "1.234,5" reads as 1234.5. Without a comma only a plain number is accepted, so "1.200" reads
    // as 1.2 and ".5" as 0.5. A failed or infinite result returns false and leaves *value
    // unchanged.
    static const QRegularExpression kBrazilian(u"^[+-]?(\\d{1,3}(\\.\\d{3})+|\\d+)(,\\d+)?$"_s);
    static const QRegularExpression kPlain(u"^[+-]?(\\d+(\\.\\d+)?|\\.\\d+)$"_s);
    QString t = text.trimmed();
    if (t.contains(u',')) {
        if (!kBrazilian.match(t).hasMatch())
            return false;
        t.remove(u'.').replace(u',', u'.');
    } else if (!kPlain.match(t).hasMatch()) {
        return false;
    }
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    *value = d;
    return true;
}

QStringList createProposal(const CreateOptions &options)
{
    DataSet table;
    DefineProposalFields(&table);
    table.setTableName(kProposalTableName);

    // --set values first: a bad one is found before the items are read.
    std::map<int, QVariant> setValues; // by column index
    // setValues is keyed by column index, so a later --set for the same column replaces an earlier
    // one.
    for (const QString &assignment : options.sets) {
        const qsizetype eq = assignment.indexOf(u'=');
        if (eq < 0)
            throw ToolError(u"--set espera coluna=valor, veio %1."_s.arg(quotedName(assignment)));
        const QString name = assignment.left(eq).trimmed();
        const Field *field = table.findField(name);
        if (!field)
            throw ToolError(u"coluna desconhecida %1 em --set."_s.arg(quotedName(name)));
        // An empty text after '=' stores an invalid QVariant: the column is still taken from the
        // CSV, so it stays null in every row.
        setValues[field->index()] = columnValue(field, assignment.mid(eq + 1), u"--set"_s);
    }

    const CsvTable csv = parseCsv(readItemsFile(options.itemsPath), options.itemsPath);

    std::vector<int> columnOf; // CSV position -> table column, -1 when --set wins
    QSet<int> seen;
    for (const QString &rawName : csv.header.fields) {
        const QString name = rawName.trimmed();
        if (name.isEmpty())
            throw ToolError(u"coluna sem nome no cabeçalho de %1."_s.arg(options.itemsPath));
        const Field *field = table.findField(name);
        if (!field)
            throw ToolError(u"coluna desconhecida %1 no cabeçalho de %2."_s.arg(
                quotedName(name), options.itemsPath));
        // Repeats are found by column index, so two header names that findField resolves to one
        // column count as a repeat.
        if (seen.contains(field->index()))
            throw ToolError(u"coluna %1 repetida no cabeçalho de %2."_s.arg(
                quotedName(name), options.itemsPath));
        seen.insert(field->index());
        // A column also named by --set is marked -1, so its CSV cells are skipped without being
        // parsed and the --set value applies to every row.
        columnOf.push_back(setValues.count(field->index()) ? -1 : field->index());
    }
    // Checked only after the header is validated, so a bad header is reported before a missing
    // body.
    if (csv.rows.empty())
        throw ToolError(u"%1 não tem itens: só o cabeçalho."_s.arg(options.itemsPath));

    std::map<int, Report> cuts;
    std::map<int, Report> dotted;
    auto note = [](std::map<int, Report> &reports, int index, const QString &text,
                   const QString &where) {
        Report &report = reports[index];
        // The post-increment makes only the first occurrence record its place and text.
        if (report.count++ == 0) {
            report.firstPlace = where;
            report.firstText = text;
        }
    };
    auto check = [&](const Field *field, const QString &text, const QString &where) {
        // Truncation is warned only for String columns, not Memo; the dotted-number warning
        // applies to any numeric column.
        if (field->dataType() == FieldType::String && characterCount(text) > field->size())
            note(cuts, field->index(), text, where);
        if (field->isNumeric() && looksGroupedWithoutComma(text))
            note(dotted, field->index(), text, where);
    };
    // The first loop already threw on a missing '=' or unknown column, so eq and findField are
    // valid here; each --set text is noted once, not once per row.
    for (const QString &assignment : options.sets) {
        const qsizetype eq = assignment.indexOf(u'=');
        check(table.findField(assignment.left(eq).trimmed()), assignment.mid(eq + 1), u"--set"_s);
    }

    table.createDataSet();
    for (const CsvRecord &record : csv.rows) {
        const QString where = u"linha %1 de %2"_s.arg(QString::number(record.line),
                                                      options.itemsPath);
        // The row is rejected before append, and since saving happens after the loop, any thrown
        // error leaves no output file.
        if (record.fields.size() != csv.header.fields.size())
            throw ToolError(u"a linha %1 de %2 tem %3 campos, mas o cabeçalho tem %4."_s.arg(
                QString::number(record.line), options.itemsPath,
                QString::number(record.fields.size()),
                QString::number(csv.header.fields.size())));
        table.append();
        for (qsizetype i = 0; i < record.fields.size(); ++i) {
            const int index = columnOf[size_t(i)];
            if (index < 0)
                continue;
            Field *field = table.field(index);
            const QVariant value = columnValue(field, record.fields.at(i), where);
            // An empty cell yields null and is neither checked nor set, so the field stays null.
            if (value.isValid()) {
                check(field, record.fields.at(i), where);
                field->setValue(value);
            }
        }
        // --set values are written after the CSV cells, on every row.
        for (const auto &[index, value] : setValues) {
            if (value.isValid())
                table.field(index)->setValue(value);
        }
        table.post();
    }

    table.saveToFile(options.outputPath);

    // Warnings are built only after a successful save, so a failed run returns none.
    QStringList warnings;
    for (const auto &[index, report] : cuts) {
        const Field *field = table.field(index);
        warnings.append(u"aviso: %1 texto(s) da coluna %2 cortado(s) em %3 caracteres (o primeiro em %4)."_s.arg(
            QString::number(report.count), quotedName(field->fieldName()),
            QString::number(field->size()), report.firstPlace));
    }
    for (const auto &[index, report] : dotted) {
        warnings.append(u"aviso: %1 número(s) da coluna %2 com ponto e sem vírgula, lido(s) com ponto decimal (o primeiro, %3, em %4); para milhar escreva como \"1.200,00\"."_s.arg(
            QString::number(report.count), quotedName(table.field(index)->fieldName()),
            quotedName(report.firstText), report.firstPlace));
    }
    return warnings;
}

QByteArray dumpTable(const QString &path, DumpFormat format)
{
    DataSet table;
    loadTable(table, path);

    QString out;
    // Semicolon-separated; null cells are empty, numbers are written unquoted and texts pass
    // through csvField.
    if (format == DumpFormat::Csv) {
        const QChar delimiter = u';';
        QStringList header;
        for (const auto &field : table.fields())
            header.append(csvField(field->fieldName(), delimiter));
        out.append(header.join(delimiter) + u'\n');
        for (table.first(); !table.eof(); table.next()) {
            QStringList cells;
            for (const auto &field : table.fields()) {
                if (field->isNull())
                    cells.append(QString());
                else if (field->isNumeric())
                    cells.append(numberText(field.get()));
                else
                    cells.append(csvField(field->asString(), delimiter));
            }
            out.append(cells.join(delimiter) + u'\n');
        }
    } else {
        // One object per row; an empty table gives "[]\n", and two rows give "[", each row on its
        // own indented line with a comma between them, then "]".
        out.append(u'[');
        bool firstRow = true;
        for (table.first(); !table.eof(); table.next()) {
            out.append(firstRow ? u"\n  {"_s : u",\n  {"_s);
            firstRow = false;
            bool firstField = true;
            for (const auto &field : table.fields()) {
                if (!firstField)
                    out.append(u", "_s);
                firstField = false;
                out.append(jsonString(field->fieldName()) + u": "_s);
                if (field->isNull())
                    out.append(u"null"_s);
                else if (field->isNumeric())
                    out.append(numberText(field.get()));
                else
                    out.append(jsonString(field->asString()));
            }
            out.append(u'}');
        }
        out.append(firstRow ? u"]\n"_s : u"\n]\n"_s);
    }
    return out.toUtf8();
}

QByteArray proposalInfo(const QString &path)
{
    DataSet table;
    loadTable(table, path);

    // A table with none of the known proposal columns is refused rather than summarized.
    bool anyProposalColumn = false;
    for (const QString &name : proposalFieldNames())
        anyProposalColumn = anyProposalColumn || table.findField(name);
    if (!anyProposalColumn)
        throw ToolError(u"%1 não é uma proposta: nenhuma coluna de proposta."_s.arg(path));

    const QString absent = u"(sem coluna)"_s;
    table.first();
    // Returns "(sem coluna)" when the column does not exist, an empty text when the table has no
    // rows, and otherwise the first row's text, which is why table.first() comes before.
    auto firstRowText = [&](const char *name) -> QString {
        const Field *field = table.findField(QLatin1String(name));
        if (!field)
            return absent;
        return table.eof() ? QString() : field->asString();
    };

    QString process = firstRowText("numero_ano_processo");
    const QString date = firstRowText("data_processo");
    // For process P and date D this gives "P de D"; with no process column it gives "de D";
    // without a date the process text is left as it is.
    if (date != absent && !date.isEmpty())
        process = (process == absent ? QString() : process + u' ') + u"de "_s + date;

    QString kind = firstRowText("licitacao_percentual");
    // Only "S" and "N" are translated; any other value is shown as stored.
    if (kind == u"S"_s)
        kind = u"percentual (desconto)"_s;
    else if (kind == u"N"_s)
        kind = u"por valor"_s;

    const QString requester = firstRowText("nome_cliente");
    const QString modality = firstRowText("nome_modalidade");
    const QString version = firstRowText("str_ref_version");

    const Field *lot = table.findField(u"codigo_lote"_s);
    const Field *price = table.findField(u"vlr_unitario"_s);
    const Field *total = table.findField(u"valor_total"_s);
    // Another system may have declared them as texts; then they count as absent.
    if (price && !price->isNumeric())
        price = nullptr;
    if (total && !total->isNumeric())
        total = nullptr;
    QSet<QString> lots;
    int quoted = 0;
    double sum = 0;
    // Lots counts distinct trimmed, non-empty codes; quoted counts rows whose unit price is above
    // zero; the total sums every non-null valor_total.
    for (table.first(); !table.eof(); table.next()) {
        if (lot && !lot->asString().trimmed().isEmpty())
            lots.insert(lot->asString().trimmed());
        if (price && !price->isNull() && price->asFloat() > 0)
            ++quoted;
        if (total && !total->isNull())
            sum += total->asFloat();
    }

    QString out;
    out += u"Arquivo: "_s + path + u'\n';
    out += u"Órgão: "_s + requester + u'\n';
    out += u"Modalidade: "_s + modality + u'\n';
    out += u"Processo: "_s + process + u'\n';
    out += u"Julgamento: "_s + kind + u'\n';
    out += u"Versão mínima: "_s + version + u'\n';
    out += u"Itens: "_s + QString::number(table.totalRowCount()) + u'\n';
    out += u"Lotes: "_s + (lot ? QString::number(lots.size()) : absent) + u'\n';
    out += u"Itens cotados: "_s + (price ? QString::number(quoted) : absent) + u'\n';
    out += u"Total: "_s + (total ? formatFloat(u"#,##0.00"_s, sum) : absent) + u'\n';
    return out.toUtf8();
}
