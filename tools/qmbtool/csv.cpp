/*
 * Turns the bytes of a CSV file into a header record and data rows, and quotes single fields for
 * writing. parseCsv first decodes all the input as UTF-8. It then picks the delimiter from the
 * first line, outside quotes. Last, it walks the text once, character by character, building
 * records of fields and counting lines, so that each record and each error can point to a source
 * line. The first non-blank record becomes the header, and every failure is thrown as a ToolError
 * that names the file.
 */
#include "csv.h"

#include "tool_error.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

QString decodeUtf8(QByteArray bytes, const QString &displayName)
{
    // A leading UTF-8 byte order mark is dropped before decoding, so it never reaches the first
    // header name.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder(bytes);
    if (!decoder.hasError())
        return text;
    // Name the first line that does not decode, so the user can find it.
    const QList<QByteArray> lines = bytes.split('\n');
    // This runs only after the whole text failed to decode. Each piece split on '\n' is decoded
    // alone, and i + 1 gives its 1-based line number.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringDecoder lineDecoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString decoded = lineDecoder(lines.at(i));
        if (lineDecoder.hasError())
            throw ToolError(u"a linha %1 de %2 não está em UTF-8."_s.arg(QString::number(i + 1),
                                                                         displayName));
    }
    // Reached only when the text fails as a whole but no single line fails on its own.
    throw ToolError(u"%1 não está em UTF-8."_s.arg(displayName));
}

// Counts ';' and ',' on the first line, skipping any inside quotes; a quote flips the state, so a
// quoted line break does not end the line. Example: nome;"preço, total";qtd has 2 semicolons and 0
// commas, so the result is ';'. A tie, including a header with neither character, also gives ';'.
QChar detectDelimiter(const QString &text)
{
    qsizetype semicolons = 0;
    qsizetype commas = 0;
    bool quoted = false;
    for (QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && (c == u'\n' || c == u'\r'))
            break;
        else if (!quoted && c == u';')
            ++semicolons;
        else if (!quoted && c == u',')
            ++commas;
    }
    return commas > semicolons ? u',' : u';';
}

} // namespace

CsvTable parseCsv(const QByteArray &bytes, const QString &displayName)
{
    const QString text = decodeUtf8(bytes, displayName);
    CsvTable table;
    table.delimiter = detectDelimiter(text);
    const QChar delimiter = table.delimiter;

    std::vector<CsvRecord> records;
    const qsizetype n = text.size();
    qsizetype pos = 0;
    int line = 1;
    while (pos < n) {
        CsvRecord record;
        record.line = line;
        bool endOfRecord = false;
        while (!endOfRecord) {
            QString field;
            // A field is quoted only when its first character is a quote; a quote later in a field
            // stays plain text.
            if (pos < n && text.at(pos) == u'"') {
                const int quoteLine = line;
                ++pos;
                for (;;) {
                    if (pos >= n)
                        throw ToolError(u"aspas sem fechamento a partir da linha %1 de %2."_s.arg(
                            QString::number(quoteLine), displayName));
                    const QChar c = text.at(pos);
                    if (c == u'"') {
                        if (pos + 1 < n && text.at(pos + 1) == u'"') {
                            field.append(u'"');
                            pos += 2;
                            continue;
                        }
                        ++pos;
                        break;
                    }
                    // Line breaks inside quotes are counted, so later records and errors keep the
                    // right line numbers.
                    if (c == u'\n')
                        ++line;
                    field.append(c);
                    ++pos;
                }
                // After a closing quote only the delimiter, a line break or the end may follow, so
                // "ab"c throws.
                if (pos < n && text.at(pos) != delimiter && text.at(pos) != u'\n'
                    && text.at(pos) != u'\r')
                    throw ToolError(u"texto depois das aspas de fechamento na linha %1 de %2."_s.arg(
                        QString::number(line), displayName));
            } else {
                const qsizetype start = pos;
                while (pos < n && text.at(pos) != delimiter && text.at(pos) != u'\n'
                       && text.at(pos) != u'\r')
                    ++pos;
                field = text.mid(start, pos - start);
            }
            record.fields.append(field);

            // Text that ends without a line break still closes the last record. A delimiter just
            // before the end adds one more empty field, because the inner loop runs again and
            // reads nothing.
            if (pos >= n) {
                endOfRecord = true;
            } else if (text.at(pos) == delimiter) {
                ++pos;
            } else {
                // A line break: "\n", "\r\n" or a lone "\r".
                if (text.at(pos) == u'\r' && pos + 1 < n && text.at(pos + 1) == u'\n')
                    ++pos;
                ++pos;
                ++line;
                endOfRecord = true;
            }
        }
        // A blank line yields exactly one empty field, and so does a line holding only "". A line
        // with just a delimiter has two fields and is kept.
        const bool blank = record.fields.size() == 1 && record.fields.constFirst().isEmpty();
        if (!blank)
            records.push_back(std::move(record));
    }

    // Empty input, or input with only blank lines, has no header.
    if (records.empty())
        throw ToolError(u"%1 está vazio: falta o cabeçalho com os nomes das colunas."_s.arg(
            displayName));
    // The first kept record is the header even when blank lines come before it; its line field
    // still gives the real line.
    table.header = std::move(records.front());
    table.rows.assign(std::make_move_iterator(records.begin() + 1),
                      std::make_move_iterator(records.end()));
    return table;
}

// With ';' as the delimiter, a"b becomes "a""b", while a,b is returned unchanged.
QString csvField(const QString &value, QChar delimiter)
{
    if (!value.contains(delimiter) && !value.contains(u'"') && !value.contains(u'\n')
        && !value.contains(u'\r'))
        return value;
    QString quoted = value;
    quoted.replace(u'"', u"\"\""_s);
    return u'"' + quoted + u'"';
}
