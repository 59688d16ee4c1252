/*
 * Runs the qmbtool executable, whose path comes from DV_QMBTOOL, as a child process and checks its
 * create, dump and info commands from outside: exit code, standard output, standard error and the
 * files left behind. runTool captures one run in a ToolRun. Created .qmb files are read back
 * through loadTable, readTableFile and columnValues, and info output is parsed by infoFields. init
 * gives each test function a fresh temporary folder reached through path(), while CSV inputs come
 * from DV_FIXTURES_DIR and ready-made tables from DV_EXAMPLES_DIR. badInput and
 * failedWriteLeavesOldFile also require a failing run to write one error line and leave no new or
 * changed file.
 */
#include "dataset.h"
#include "proposal_fields.h"
#include "table_file.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// Outcome of one qmbtool run. exitCode stays -1 when the process did not start or did not finish
// in time, and is -2 when it did not exit normally.
struct ToolRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// fileSizeLimit > 0 runs the tool under RLIMIT_FSIZE with SIGXFSZ ignored, so that
// writes fail even for root.
ToolRun runTool(const QStringList &arguments, rlim_t fileSizeLimit = 0)
{
    QProcess process;
    if (fileSizeLimit > 0) {
        // The modifier runs in the child after fork and before exec, so the limit and the ignored
        // signal apply only to qmbtool. With SIGXFSZ ignored, an oversized write returns an error
        // the tool must report itself, instead of the signal ending the process.
        process.setChildProcessModifier([fileSizeLimit] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    process.start(QStringLiteral(DV_QMBTOOL), arguments);
    ToolRun run;
    // A run lasting more than 120 seconds is treated like one that could not start: err carries
    // the note and exitCode stays -1.
    if (!process.waitForStarted() || !process.waitForFinished(120000)) {
        run.err = "qmbtool did not run";
        return run;
    }
    // exitCode() is meaningful only after a normal exit. A crash is mapped to -2, so it can never
    // pass as 0 or 1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QString fixture(const QString &name)
{
    return QStringLiteral(DV_FIXTURES_DIR) + u'/' + name;
}

// True only if the file opened and every byte was written. Opening WriteOnly truncates any
// existing file first.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as an empty array, so comparisons against it fail instead
    // of throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::unique_ptr<DataSet> loadTable(const QString &path)
{
    auto table = std::make_unique<DataSet>();
    table->loadFromFile(path);
    return table;
}

// A column's values over all rows; null shows as an invalid QVariant.
QVariantList columnValues(DataSet &table, const QString &name)
{
    QVariantList values;
    // Walks the table from first() to eof(), which leaves the cursor past the last row. Callers
    // that then need a row must call first() again.
    Field *field = table.fieldByName(name);
    for (table.first(); !table.eof(); table.next())
        values.append(field->isNull() ? QVariant() : field->value());
    return values;
}

QStringList lines(const QByteArray &bytes)
{
    // SkipEmptyParts drops the empty piece after a trailing newline and any blank line, so one
    // line of output yields one element.
    return QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts);
}

// Fields of the "Name: value" lines of qmbtool info.
QHash<QString, QString> infoFields(const QByteArray &out)
{
    QHash<QString, QString> fields;
    for (const QString &line : lines(out)) {
        // Splits at the first ": ", so a value that itself contains ": " is kept whole. colon > 0
        // skips lines with no name before it, and a repeated name keeps its last value.
        const qsizetype colon = line.indexOf(u": "_s);
        if (colon > 0)
            fields.insert(line.left(colon), line.mid(colon + 2));
    }
    return fields;
}

// True only for a string of exactly 14 digits whose last two equal the check digits computed from
// the digits before them.
bool validCnpj(const QString &cnpj)
{
    static const QRegularExpression kDigits(u"^\\d{14}$"_s);
    if (!kDigits.match(cnpj).hasMatch())
        return false;
    // Computes the digit that should follow the first count digits, weighting them from the right
    // end of kWeights. checkDigit(12) uses 5,4,3,2,9,8,7,6,5,4,3,2, and checkDigit(13) uses all
    // thirteen weights, starting with 6.
    auto checkDigit = [&](int count) {
        static const int kWeights[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += cnpj.at(i).digitValue() * kWeights[13 - count + i];
        // A remainder of 0 or 1 gives digit 0, and any other remainder r gives 11 - r. For
        // example, a sum leaving remainder 7 gives 4.
        return sum % 11 < 2 ? 0 : 11 - sum % 11;
    };
    // The second check digit is computed over the first 12 digits plus the first check digit.
    return checkDigit(12) == cnpj.at(12).digitValue() && checkDigit(13) == cnpj.at(13).digitValue();
}

} // namespace

class TestQmbtool : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void createsFromSemicolonCsv();
    void createsFromCommaCsv();
    void lineEndingsAndBomDoNotMatter();
    void setWritesEveryRowAndWins();
    void cutsLongTextsWithWarning();
    void dumpCsvRoundTrip();
    void dumpJson();
    void dumpKeepsTheFileColumns();
    void infoFigures();
    void infoToleratesMissingColumns();
    void badInput_data();
    void badInput();
    void failedWriteLeavesOldFile();
    void helpAndVersion();
    void examples_data();
    void examples();
    void largeExample();

private:
    // Replaced in init before each test function. The previous QTemporaryDir is destroyed and, by
    // its default, removes its folder and contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

void TestQmbtool::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestQmbtool::createsFromSemicolonCsv()
{
    const QString out = path(u"p.qmb"_s);
    const ToolRun run = runTool({u"create"_s, fixture(u"qmbtool_itens_ponto_e_virgula.csv"_s),
                                 u"-o"_s, out});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // A clean import writes nothing to standard error, where warnings would otherwise appear.
    QVERIFY(run.err.isEmpty());

    auto table = loadTable(out);
    // The output carries all 51 proposal columns, starting with codigo_emp, under the table name
    // proposta checked below.
    QCOMPARE(table->fieldCount(), 51);
    QCOMPARE(table->field(0)->fieldName(), u"codigo_emp"_s);
    QCOMPARE(readTableFile(out).tableName, kProposalTableName);
    QCOMPARE(table->recordCount(), 3);
    QCOMPARE(columnValues(*table, u"item"_s), (QVariantList{u"1"_s, u"2"_s, u"3"_s}));
    QCOMPARE(columnValues(*table, u"unidade"_s), (QVariantList{u"RESMA"_s, u"CX"_s, u"UN"_s}));
    QCOMPARE(columnValues(*table, u"nome_prod_serv"_s).at(1).toString(),
             u"Caneta esferográfica azul"_s);
    // The first description keeps its semicolon, quotes and line break, and the third row has
    // none, so it reads back as null.
    QCOMPARE(columnValues(*table, u"descricao_prod_serv"_s),
             (QVariantList{u"Papel branco; 75 g/m², \"alvura\" ≥ 90%\npacote com 500 folhas"_s,
                           u"Caneta com tinta azul"_s, QVariant()}));
    QCOMPARE(columnValues(*table, u"quantidade"_s), (QVariantList{1234.5, 12.0, 0.5}));
    QCOMPARE(columnValues(*table, u"vlr_medio"_s), (QVariantList{27.9, 1234567.89, QVariant()}));
    // codigo_lote and objeto_licit are null in every row.
    QCOMPARE(columnValues(*table, u"codigo_lote"_s), (QVariantList{QVariant(), QVariant(), QVariant()}));
    QCOMPARE(columnValues(*table, u"objeto_licit"_s), (QVariantList{QVariant(), QVariant(), QVariant()}));
}

void TestQmbtool::createsFromCommaCsv()
{
    const QString out = path(u"p.qmb"_s);
    const ToolRun run = runTool({u"create"_s, fixture(u"qmbtool_itens_virgula.csv"_s), u"-o"_s, out});
    QVERIFY2(run.exitCode == 0, run.err.constData());

    auto table = loadTable(out);
    QCOMPARE(table->fieldCount(), 51);
    QCOMPARE(table->recordCount(), 3);
    // The comma inside each lot name must not split the cell in this comma-separated input.
    QCOMPARE(columnValues(*table, u"nome_lote"_s),
             (QVariantList{u"Lote 1, expediente"_s, u"Lote 1, expediente"_s, u"Limpeza"_s}));
    QCOMPARE(columnValues(*table, u"nome_prod_serv"_s).at(0).toString(), u"Clipe 2/0, caixa"_s);
    // Lot codes keep their leading zeros because codigo_lote is a text column.
    QCOMPARE(columnValues(*table, u"codigo_lote"_s),
             (QVariantList{u"001"_s, u"001"_s, u"002"_s}));
    QCOMPARE(columnValues(*table, u"quantidade"_s), (QVariantList{100.0, 5000.0, 1800.0}));
    QCOMPARE(columnValues(*table, u"vlr_medio"_s), (QVariantList{3.85, 0.62, 2.79}));
}

void TestQmbtool::lineEndingsAndBomDoNotMatter()
{
    QByteArray csv = readBytes(fixture(u"qmbtool_itens_ponto_e_virgula.csv"_s));
    // The file must start with the UTF-8 byte order mark, or removing three bytes below would cut
    // real data.
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    const ToolRun reference = runTool({u"create"_s, fixture(u"qmbtool_itens_ponto_e_virgula.csv"_s),
                                       u"-o"_s, path(u"a.qmb"_s)});
    QCOMPARE(reference.exitCode, 0);

    // Without the BOM, with CRLF line ends (also inside the quoted field) and a blank last line.
    csv.remove(0, 3);
    // Every LF becomes CR LF, including the one inside the quoted description. The extra CR LF
    // adds a blank last line, which must not become a row.
    csv.replace("\n", "\r\n");
    csv.append("\r\n");
    QVERIFY(writeBytes(path(u"crlf.csv"_s), csv));
    const ToolRun run = runTool({u"create"_s, path(u"crlf.csv"_s), u"-o"_s, path(u"b.qmb"_s)});
    QVERIFY2(run.exitCode == 0, run.err.constData());

    auto a = loadTable(path(u"a.qmb"_s));
    auto b = loadTable(path(u"b.qmb"_s));
    QCOMPARE(b->recordCount(), a->recordCount());
    // Both imports must agree for every proposal column.
    for (const QString &name : proposalFieldNames()) {
        QVariantList expected = columnValues(*a, name);
        if (name == u"descricao_prod_serv"_s)
            expected[0] = expected[0].toString().replace(u"\n"_s, u"\r\n"_s);
        QCOMPARE(columnValues(*b, name), expected);
    }
}

void TestQmbtool::setWritesEveryRowAndWins()
{
    const QString out = path(u"p.qmb"_s);
    // --set matches column names without regard to case, as NOME_CLIENTE shows, and accepts a
    // decimal comma, so 2,5 is 2.5. An empty value sets null, and only the first = separates
    // column from value, so objeto_licit gets a=b.
    const ToolRun run = runTool({u"create"_s, fixture(u"qmbtool_itens_virgula.csv"_s), u"-o"_s, out,
                                 u"--set"_s, u"NOME_CLIENTE=Prefeitura Municipal de Santa Aurora"_s,
                                 u"--set"_s, u"nome_modalidade=Pregão Eletrônico"_s,
                                 u"--set"_s, u"quantidade=2,5"_s,
                                 u"--set"_s, u"str_ref_version=29"_s,
                                 u"--set"_s, u"str_ref_version=30"_s,
                                 u"--set"_s, u"nome_lote="_s,
                                 u"--set"_s, u"objeto_licit=a=b"_s});
    QVERIFY2(run.exitCode == 0, run.err.constData());

    auto table = loadTable(out);
    QCOMPARE(table->recordCount(), 3);
    const QVariantList client(3, u"Prefeitura Municipal de Santa Aurora"_s);
    QCOMPARE(columnValues(*table, u"nome_cliente"_s), client);
    QCOMPARE(columnValues(*table, u"nome_modalidade"_s), QVariantList(3, u"Pregão Eletrônico"_s));
    // --set wins over the CSV column of the same name; the last --set of a column wins.
    QCOMPARE(columnValues(*table, u"quantidade"_s), QVariantList(3, 2.5));
    QCOMPARE(columnValues(*table, u"str_ref_version"_s), QVariantList(3, u"30"_s));
    QCOMPARE(columnValues(*table, u"nome_lote"_s), QVariantList(3, QVariant()));
    QCOMPARE(columnValues(*table, u"objeto_licit"_s), QVariantList(3, u"a=b"_s));
    // Columns that no --set names keep their CSV values.
    QCOMPARE(columnValues(*table, u"codigo_lote"_s), (QVariantList{u"001"_s, u"001"_s, u"002"_s}));
}

void TestQmbtool::cutsLongTextsWithWarning()
{
    // Exactly 60 characters, so the size-50 column must cut it.
    const QString sixty = QString(u"Fornecedora de Materiais de Escritório e Informática Ltda ME"_s);
    QCOMPARE(sixty.size(), 60);
    QVERIFY(writeBytes(path(u"i.csv"_s),
                       (u"item;nome_cpf_cnpj_forne;nome_fornecedor;quantidade\n"
                        "1;Outro;"_s + sixty + u";1.200\n2;CPF;Curta;3\n"_s).toUtf8()));
    const ToolRun run = runTool({u"create"_s, path(u"i.csv"_s), u"-o"_s, path(u"p.qmb"_s)});
    QVERIFY2(run.exitCode == 0, run.err.constData());

    const QStringList warnings = lines(run.err);
    // One warning per event: each cut column and the dot-only number, each named in quotes in its
    // line.
    QCOMPARE(warnings.size(), 3);
    QVERIFY(warnings.filter(u"\"nome_cpf_cnpj_forne\""_s).size() == 1);
    QVERIFY(warnings.filter(u"\"nome_fornecedor\""_s).size() == 1);
    // "1.200" has no comma, so it is 1.2; the user is told.
    QVERIFY(warnings.filter(u"\"1.200\""_s).size() == 1);
    for (const QString &warning : warnings)
        QVERIFY2(warning.startsWith(u"qmbtool: aviso: "_s), qPrintable(warning));

    auto table = loadTable(path(u"p.qmb"_s));
    // Outro is cut to four letters while CPF, already short enough, is kept. Below, 1.200 becomes
    // 1.2 and 3 becomes 3.0.
    QCOMPARE(columnValues(*table, u"nome_cpf_cnpj_forne"_s), (QVariantList{u"Outr"_s, u"CPF"_s}));
    QCOMPARE(columnValues(*table, u"nome_fornecedor"_s),
             (QVariantList{sixty.left(50), u"Curta"_s}));
    QCOMPARE(columnValues(*table, u"quantidade"_s), (QVariantList{1.2, 3.0}));
}

void TestQmbtool::dumpCsvRoundTrip()
{
    const QString first = path(u"1.qmb"_s);
    // objeto_licit gets a value with a semicolon, quotes and a line break, all of which CSV
    // quoting must carry through dump and back.
    QCOMPARE(runTool({u"create"_s, fixture(u"qmbtool_itens_ponto_e_virgula.csv"_s), u"-o"_s, first,
                      u"--set"_s, u"objeto_licit=Objeto; com \"aspas\"\ne linha"_s})
                 .exitCode,
             0);
    const ToolRun dump = runTool({u"dump"_s, first});
    QVERIFY2(dump.exitCode == 0, dump.err.constData());
    QVERIFY(dump.err.isEmpty());
    // The dump starts with a header of every proposal column name joined by semicolons, which
    // create accepts back as input.
    QVERIFY(dump.out.startsWith(QByteArray(proposalFieldNames().join(u';').toUtf8() + '\n')));

    QVERIFY(writeBytes(path(u"dump.csv"_s), dump.out));
    const QString second = path(u"2.qmb"_s);
    const ToolRun again = runTool({u"create"_s, path(u"dump.csv"_s), u"-o"_s, second});
    QVERIFY2(again.exitCode == 0, again.err.constData());
    // Creating from the dump must rebuild the file so exactly that a second dump gives the same
    // bytes.
    QCOMPARE(runTool({u"dump"_s, second}).out, dump.out);

    auto a = loadTable(first);
    auto b = loadTable(second);
    for (const QString &name : proposalFieldNames())
        QCOMPARE(columnValues(*b, name), columnValues(*a, name));

    // -o writes the same dump to a file.
    const ToolRun toFile = runTool({u"dump"_s, first, u"-o"_s, path(u"out.csv"_s)});
    QCOMPARE(toFile.exitCode, 0);
    // With -o, nothing goes to standard output.
    QVERIFY(toFile.out.isEmpty());
    QCOMPARE(readBytes(path(u"out.csv"_s)), dump.out);
}

void TestQmbtool::dumpJson()
{
    const QString file = path(u"p.qmb"_s);
    QCOMPARE(runTool({u"create"_s, fixture(u"qmbtool_itens_ponto_e_virgula.csv"_s), u"-o"_s, file})
                 .exitCode,
             0);
    const ToolRun dump = runTool({u"dump"_s, file, u"--format"_s, u"json"_s});
    QVERIFY2(dump.exitCode == 0, dump.err.constData());

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(dump.out, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    const QJsonArray rows = doc.array();
    // One object per row, each carrying all 51 columns, null ones included.
    QCOMPARE(rows.size(), 3);
    for (const QJsonValue &row : rows)
        QCOMPARE(row.toObject().keys().size(), 51);

    const QJsonObject first = rows.at(0).toObject();
    // quantidade is a JSON number, while item, a text column, stays a string even though it holds
    // digits.
    QVERIFY(first.value(u"quantidade"_s).isDouble());
    QCOMPARE(first.value(u"quantidade"_s).toDouble(), 1234.5);
    QCOMPARE(first.value(u"vlr_medio"_s).toDouble(), 27.9);
    QCOMPARE(first.value(u"item"_s).toString(), u"1"_s);
    QCOMPARE(first.value(u"descricao_prod_serv"_s).toString(),
             u"Papel branco; 75 g/m², \"alvura\" ≥ 90%\npacote com 500 folhas"_s);
    // Nulls are written as JSON null, and the key is kept.
    QVERIFY(first.value(u"marca_produto"_s).isNull());
    QVERIFY(rows.at(2).toObject().value(u"vlr_medio"_s).isNull());
    QVERIFY(rows.at(2).toObject().value(u"descricao_prod_serv"_s).isNull());

    // Keys come in the file's column order.
    const QString text = QString::fromUtf8(dump.out);
    // The first closing brace ends the first row's object. Each key must appear after the previous
    // one and before that brace.
    const qsizetype firstEnd = text.indexOf(u'}');
    qsizetype previous = -1;
    for (const QString &name : proposalFieldNames()) {
        const qsizetype at = text.indexOf(u'"' + name + u"\":"_s);
        QVERIFY2(at > previous && at < firstEnd, qPrintable(name));
        previous = at;
    }
}

void TestQmbtool::dumpKeepsTheFileColumns()
{
    // Another system's table: its own columns, types and name.
    DataSet table;
    table.addField({u"extra"_s, FieldType::String, 10});
    table.addField({u"quantidade"_s, FieldType::Float, 0});
    table.addField({u"contagem"_s, FieldType::Integer, 0});
    table.setTableName(u"outra"_s);
    table.createDataSet();
    table.append();
    table.fieldByName(u"extra"_s)->setAsString(u"um;dois"_s);
    table.fieldByName(u"quantidade"_s)->setAsFloat(0.25);
    table.fieldByName(u"contagem"_s)->setAsInteger(7);
    table.post();
    table.append();
    table.post();
    // The second row is posted with no values, so every field in it is null.
    table.saveToFile(path(u"outra.qmb"_s));

    const ToolRun csv = runTool({u"dump"_s, path(u"outra.qmb"_s)});
    QVERIFY2(csv.exitCode == 0, csv.err.constData());
    // The header comes from the file's own columns. A value holding the delimiter is quoted, 0.25
    // keeps a decimal point, and the all-null row becomes just two semicolons.
    QCOMPARE(QString::fromUtf8(csv.out), u"extra;quantidade;contagem\n\"um;dois\";0.25;7\n;;\n"_s);

    const ToolRun json = runTool({u"dump"_s, path(u"outra.qmb"_s), u"--format"_s, u"json"_s});
    QCOMPARE(json.exitCode, 0);
    const QJsonArray rows = QJsonDocument::fromJson(json.out).array();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).toObject().value(u"contagem"_s).toInteger(), 7);
    // JSON has a single number type, so QJsonValue reports the integer 7 as a double.
    QVERIFY(rows.at(0).toObject().value(u"contagem"_s).isDouble());
    QCOMPARE(rows.at(0).toObject().value(u"extra"_s).toString(), u"um;dois"_s);
    QVERIFY(rows.at(1).toObject().value(u"quantidade"_s).isNull());
}

void TestQmbtool::infoFigures()
{
    const QString file = path(u"p.qmb"_s);
    // These --set values feed the info summary. Processo joins numero_ano_processo and
    // data_processo with de, and with licitacao_percentual N, Julgamento reads por valor.
    const ToolRun create = runTool({u"create"_s, fixture(u"qmbtool_precos.csv"_s), u"-o"_s, file,
                                    u"--set"_s, u"nome_cliente=Câmara Municipal de Vila Serena"_s,
                                    u"--set"_s, u"nome_modalidade=Dispensa de Licitação"_s,
                                    u"--set"_s, u"numero_ano_processo=007/2026"_s,
                                    u"--set"_s, u"data_processo=15/01/2026"_s,
                                    u"--set"_s, u"licitacao_percentual=N"_s});
    QVERIFY2(create.exitCode == 0, create.err.constData());

    const ToolRun run = runTool({u"info"_s, file});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const auto info = infoFields(run.out);
    QCOMPARE(info.value(u"Órgão"_s), u"Câmara Municipal de Vila Serena"_s);
    QCOMPARE(info.value(u"Modalidade"_s), u"Dispensa de Licitação"_s);
    QCOMPARE(info.value(u"Processo"_s), u"007/2026 de 15/01/2026"_s);
    QCOMPARE(info.value(u"Julgamento"_s), u"por valor"_s);
    QCOMPARE(info.value(u"Itens"_s), u"4"_s);
    QCOMPARE(info.value(u"Lotes"_s), u"2"_s);
    QCOMPARE(info.value(u"Itens cotados"_s), u"2"_s);
    // The total uses the same dot-grouped, comma-decimal form as the numeric display format.
    QCOMPARE(info.value(u"Total"_s), u"12.345,67"_s);
}

void TestQmbtool::infoToleratesMissingColumns()
{
    // A proposta table holding only two of the proposal columns.
    DataSet table;
    table.addField({u"nome_cliente"_s, FieldType::String, 50});
    table.addField({u"vlr_unitario"_s, FieldType::Currency, 0});
    table.setTableName(kProposalTableName);
    table.createDataSet();
    for (double price : {3.5, 0.0, 1.0}) {
        table.append();
        table.fieldByName(u"nome_cliente"_s)->setAsString(u"Consórcio Intermunicipal"_s);
        table.fieldByName(u"vlr_unitario"_s)->setAsFloat(price);
        table.post();
    }
    table.saveToFile(path(u"parcial.qmb"_s));

    const ToolRun run = runTool({u"info"_s, path(u"parcial.qmb"_s)});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const auto info = infoFields(run.out);
    QCOMPARE(info.value(u"Órgão"_s), u"Consórcio Intermunicipal"_s);
    // All three rows count as items, but the zero price is not counted as quoted, so the result is
    // 2.
    QCOMPARE(info.value(u"Itens"_s), u"3"_s);
    QCOMPARE(info.value(u"Itens cotados"_s), u"2"_s);
    // Each figure whose column is absent reads (sem coluna) instead of failing the command.
    QCOMPARE(info.value(u"Modalidade"_s), u"(sem coluna)"_s);
    QCOMPARE(info.value(u"Lotes"_s), u"(sem coluna)"_s);
    QCOMPARE(info.value(u"Total"_s), u"(sem coluna)"_s);
}

void TestQmbtool::badInput_data()
{
    // {csv} is written from the csv column when it is not null; {out} is the output
    // file; {dir} the work folder; {table} a table file without proposal columns.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("message");

    // The usual create command line; rows append options to it to reach option errors.
    const QStringList create{u"create"_s, u"{csv}"_s, u"-o"_s, u"{out}"_s};
    // A valid two-column file for rows whose error lies elsewhere.
    const QByteArray items = "item;quantidade\n1;2\n";

    QTest::newRow("unknown column") << create << QByteArray("item;xyz\n1;2\n")
        << u"coluna desconhecida \"xyz\" no cabeçalho de {csv}"_s;
    QTest::newRow("repeated column") << create << QByteArray("item;ITEM\n1;2\n")
        << u"coluna \"ITEM\" repetida no cabeçalho"_s;
    QTest::newRow("unnamed column") << create << QByteArray("item;;quantidade\n1;;2\n")
        << u"coluna sem nome"_s;
    QTest::newRow("word for a number") << create << QByteArray("item;quantidade\n1;2\n2;abc\n")
        << u"valor \"abc\" não é um número na coluna \"quantidade\", linha 3 de {csv}"_s;
    // Neither 1,234.56 nor 12.34,5 fits a single number form, so both are refused.
    QTest::newRow("mixed number forms") << create << QByteArray("item;vlr_medio\n1;1,234.56\n")
        << u"valor \"1,234.56\" não é um número"_s;
    QTest::newRow("bad grouping") << create << QByteArray("item;vlr_medio\n1;12.34,5\n")
        << u"valor \"12.34,5\" não é um número"_s;
    QTest::newRow("line count after a quoted break")
        << create << QByteArray("item;descricao_prod_serv;quantidade\n1;\"a\nb\";1\n2;x;1e3\n")
        << u"linha 4 de {csv}"_s;
    QTest::newRow("unclosed quote") << create << QByteArray("item;nome_prod_serv\n1;ok\n2;\"aberto\n")
        << u"aspas sem fechamento a partir da linha 3"_s;
    QTest::newRow("text after quote") << create << QByteArray("item;nome_prod_serv\n1;\"a\"b\n")
        << u"texto depois das aspas de fechamento na linha 2"_s;
    QTest::newRow("field count") << create << QByteArray("item;quantidade\n1;2;3\n")
        << u"a linha 2 de {csv} tem 3 campos, mas o cabeçalho tem 2"_s;
    QTest::newRow("header only") << create << QByteArray("item;quantidade\n")
        << u"{csv} não tem itens"_s;
    QTest::newRow("empty file") << create << QByteArray("") << u"{csv} está vazio"_s;
    QTest::newRow("not UTF-8") << create << QByteArray("item;nome_prod_serv\n1;ok\n2;Caf\xe9\n")
        << u"a linha 3 de {csv} não está em UTF-8"_s;
    // Rows with a null csv write no itens.csv, so these paths point at nothing.
    QTest::newRow("missing items file") << QStringList{u"create"_s, u"{dir}/nada.csv"_s, u"-o"_s, u"{out}"_s}
        << QByteArray() << u"o arquivo {dir}/nada.csv não existe"_s;
    QTest::newRow("items file is a folder") << QStringList{u"create"_s, u"{dir}"_s, u"-o"_s, u"{out}"_s}
        << QByteArray() << u"{dir} é uma pasta"_s;
    QTest::newRow("set unknown column") << create + QStringList{u"--set"_s, u"xyz=1"_s} << items
        << u"coluna desconhecida \"xyz\" em --set"_s;
    QTest::newRow("set without equals") << create + QStringList{u"--set"_s, u"nome_cliente"_s} << items
        << u"--set espera coluna=valor"_s;
    QTest::newRow("set bad number") << create + QStringList{u"--set"_s, u"vlr_medio=dez"_s} << items
        << u"valor \"dez\" não é um número na coluna \"vlr_medio\", --set"_s;
    QTest::newRow("no output") << QStringList{u"create"_s, u"{csv}"_s} << items
        << u"falta o arquivo de saída"_s;
    QTest::newRow("output without value") << QStringList{u"create"_s, u"{csv}"_s, u"-o"_s} << items
        << u"falta o valor da opção -o"_s;
    QTest::newRow("two outputs") << create + QStringList{u"-o"_s, u"{dir}/b.qmb"_s} << items
        << u"a opção -o foi dada mais de uma vez"_s;
    QTest::newRow("format on create") << create + QStringList{u"--format"_s, u"json"_s} << items
        << u"a opção --format não serve para o comando create"_s;
    QTest::newRow("extra argument") << create + QStringList{u"mais.csv"_s} << items
        << u"argumento a mais: \"mais.csv\""_s;
    // Problems with the output path only need to name that path.
    QTest::newRow("output folder missing")
        << QStringList{u"create"_s, u"{csv}"_s, u"-o"_s, u"{dir}/falta/p.qmb"_s} << items
        << u"{dir}/falta/p.qmb"_s;
    QTest::newRow("output parent is a file")
        << QStringList{u"create"_s, u"{csv}"_s, u"-o"_s, u"{csv}/p.qmb"_s} << items
        << u"{csv}/p.qmb"_s;
    QTest::newRow("output is a folder")
        << QStringList{u"create"_s, u"{csv}"_s, u"-o"_s, u"{dir}"_s} << items << u"{dir}"_s;
    QTest::newRow("no command") << QStringList{} << QByteArray() << u"falta o comando"_s;
    QTest::newRow("unknown command") << QStringList{u"criar"_s, u"{csv}"_s} << items
        << u"comando desconhecido \"criar\""_s;
    QTest::newRow("unknown option") << create + QStringList{u"--forca"_s} << items
        << u"opção desconhecida \"--forca\""_s;
    QTest::newRow("command without file") << QStringList{u"dump"_s} << QByteArray()
        << u"falta o arquivo do comando dump"_s;
    QTest::newRow("dump missing file") << QStringList{u"dump"_s, u"{dir}/nada.qmb"_s} << QByteArray()
        << u"nada.qmb"_s;
    // A text file given where a table is expected must be refused, and the message only has to
    // name it.
    QTest::newRow("dump of a text file") << QStringList{u"dump"_s, u"{csv}"_s} << items
        << u"itens.csv"_s;
    QTest::newRow("dump format") << QStringList{u"dump"_s, u"{table}"_s, u"--format"_s, u"xml"_s}
        << QByteArray() << u"formato desconhecido \"xml\""_s;
    QTest::newRow("dump with set") << QStringList{u"dump"_s, u"{table}"_s, u"--set"_s, u"a=b"_s}
        << QByteArray() << u"a opção --set não serve para o comando dump"_s;
    QTest::newRow("info of a text file") << QStringList{u"info"_s, u"{csv}"_s} << items
        << u"itens.csv"_s;
    QTest::newRow("info of another table") << QStringList{u"info"_s, u"{table}"_s} << QByteArray()
        << u"{table} não é uma proposta"_s;
    QTest::newRow("info of a folder") << QStringList{u"info"_s, u"{dir}"_s} << QByteArray()
        << u"{dir} é uma pasta"_s;
    QTest::newRow("info with output") << QStringList{u"info"_s, u"{table}"_s, u"-o"_s, u"{out}"_s}
        << QByteArray() << u"a opção -o não serve para o comando info"_s;
}

void TestQmbtool::badInput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, csv);
    QFETCH(QString, message);

    const QString csvPath = path(u"itens.csv"_s);
    const QString outPath = path(u"saida.qmb"_s);
    const QString tablePath = path(u"tabela.qmb"_s);
    if (!csv.isNull())
        QVERIFY(writeBytes(csvPath, csv));
    {
        // A valid table named config with one column, for the rows that pass {table}.
        DataSet other;
        other.addField({u"chave"_s, FieldType::String, 10});
        other.setTableName(u"config"_s);
        other.createDataSet();
        other.saveToFile(tablePath);
    }
    // Placeholders are replaced in the arguments and in the expected message alike, so messages
    // can quote real paths.
    auto expand = [&](QString text) {
        return text.replace(u"{csv}"_s, csvPath)
            .replace(u"{out}"_s, outPath)
            .replace(u"{table}"_s, tablePath)
            .replace(u"{dir}"_s, m_dir->path());
    };
    for (QString &argument : arguments)
        argument = expand(argument);
    message = expand(message);

    // Every failure must exit with 1, print nothing on standard output and write exactly one error
    // line that starts with qmbtool: and carries no warning.
    auto check = [&](const ToolRun &run) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.isEmpty());
        const QString err = QString::fromUtf8(run.err);
        QVERIFY2(err.endsWith(u'\n') && err.count(u'\n') == 1, qPrintable(err));
        QVERIFY2(err.startsWith(u"qmbtool: "_s), qPrintable(err));
        QVERIFY2(!err.contains(u"aviso"_s), qPrintable(err));
        QVERIFY2(err.contains(message), qPrintable(err + u" / expected: "_s + message));
    };

    check(runTool(arguments));
    // The failed run must create neither the output nor the second -o target. The listing includes
    // hidden files, so a leftover temporary file would also fail.
    QVERIFY(!QFile::exists(outPath));
    QVERIFY(!QFile::exists(path(u"b.qmb"_s)));
    const QStringList left = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : left)
        QVERIFY2(name == u"itens.csv"_s || name == u"tabela.qmb"_s, qPrintable(name));

    // An existing output file is left as it was.
    const QByteArray old("proposta anterior, que não pode ser perdida");
    QVERIFY(writeBytes(outPath, old));
    // A second run with an output file already present must leave its bytes untouched.
    check(runTool(arguments));
    QCOMPARE(readBytes(outPath), old);
}

void TestQmbtool::failedWriteLeavesOldFile()
{
    const QString out = path(u"p.qmb"_s);
    const QByteArray old("proposta anterior");
    QVERIFY(writeBytes(out, old));
    const QStringList arguments{u"create"_s, fixture(u"qmbtool_itens_virgula.csv"_s), u"-o"_s, out};

    // An 8 KiB file size limit makes writing the three-row output fail partway.
    const ToolRun run = runTool(arguments, 8 * 1024);
    QCOMPARE(run.exitCode, 1);
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.startsWith(u"qmbtool: "_s) && err.count(u'\n') == 1, qPrintable(err));
    // The error names the output path.
    QVERIFY2(err.contains(out), qPrintable(err));
    QCOMPARE(readBytes(out), old);
    // Only the old file remains, with no temporary or partial file beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"p.qmb"_s});

    // The same command without the limit succeeds: the limit was the only fault.
    QCOMPARE(runTool(arguments).exitCode, 0);
    QCOMPARE(loadTable(out)->recordCount(), 3);
}

void TestQmbtool::helpAndVersion()
{
    const ToolRun help = runTool({u"--help"_s});
    QCOMPARE(help.exitCode, 0);
    const QString text = QString::fromUtf8(help.out);
    // The help text must mention every command and option and the objeto_licit column.
    for (const QString &word : {u"create"_s, u"dump"_s, u"info"_s, u"--set"_s, u"--format"_s,
                                u"objeto_licit"_s})
        QVERIFY2(text.contains(word), qPrintable(word));
    QVERIFY(text.contains(u"vale mais que a"_s));

    const ToolRun version = runTool({u"--version"_s});
    QCOMPARE(version.exitCode, 0);
    // The version output starts with the tool name and a space.
    QVERIFY(version.out.startsWith("qmbtool "));
}

void TestQmbtool::examples_data()
{
    // Each row describes one shipped example table: its row count, the licitacao_percentual and
    // str_ref_version held in every row, and its number of distinct lot codes.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("percentual");
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("lots");

    QTest::newRow("valor") << u"valor"_s << 21 << u"N"_s << u"29"_s << 0;
    QTest::newRow("lotes") << u"lotes"_s << 12 << u"N"_s << u"29"_s << 3;
    QTest::newRow("percentual") << u"percentual"_s << 5 << u"S"_s << u"29"_s << 0;
    QTest::newRow("codigo_g") << u"codigo_g"_s << 4 << u"N"_s << u"29"_s << 0;
    QTest::newRow("versao30") << u"versao30"_s << 21 << u"N"_s << u"30"_s << 0;
    QTest::newRow("grande") << u"grande"_s << 5000 << u"N"_s << u"29"_s << 10;
}

void TestQmbtool::examples()
{
    QFETCH(QString, name);
    QFETCH(int, rows);
    QFETCH(QString, percentual);
    QFETCH(QString, version);
    QFETCH(int, lots);

    auto table = loadTable(QStringLiteral(DV_EXAMPLES_DIR) + u'/' + name + u".qmb"_s);
    QCOMPARE(table->fieldCount(), 51);
    QCOMPARE(table->recordCount(), rows);
    QCOMPARE(columnValues(*table, u"licitacao_percentual"_s), QVariantList(rows, percentual));
    QCOMPARE(columnValues(*table, u"str_ref_version"_s), QVariantList(rows, version));

    const QStringList processColumns{
        u"codigo_emp"_s, u"codigo_fil"_s, u"codigo_licit"_s, u"nome_tipo"_s, u"data_processo"_s,
        u"numero_ano_processo"_s, u"email_cliente"_s, u"nome_cliente"_s, u"forma_julgamento"_s,
        u"cnpj_orgao"_s, u"inscricao_estad_g"_s, u"data_entrega_proposta"_s, u"objeto_licit"_s,
        u"nome_modalidade"_s};
    // Process-level columns must hold one nonempty value repeated in every row.
    for (const QString &column : processColumns) {
        const QVariantList values = columnValues(*table, column);
        QVERIFY2(!values.first().toString().isEmpty(), qPrintable(column));
        QVERIFY2(values == QVariantList(rows, values.first()), qPrintable(column));
    }
    // cnpj_orgao must pass validCnpj.
    QVERIFY(validCnpj(columnValues(*table, u"cnpj_orgao"_s).first().toString()));

    QSet<QString> lotCodes;
    QSet<QString> items;
    Field *lot = table->fieldByName(u"codigo_lote"_s);
    for (table->first(); !table->eof(); table->next()) {
        // Rows without a lot code belong to no lot, and a lot code requires a lot name.
        if (!lot->asString().isEmpty()) {
            lotCodes.insert(lot->asString());
            QVERIFY(!table->fieldByName(u"nome_lote"_s)->asString().isEmpty());
        }
        items.insert(table->fieldByName(u"item"_s)->asString());
        QVERIFY(!table->fieldByName(u"nome_prod_serv"_s)->asString().isEmpty());
        QVERIFY(table->fieldByName(u"quantidade"_s)->asFloat() > 0);
        QVERIFY(table->fieldByName(u"vlr_medio"_s)->asFloat() > 0);
    }
    QCOMPARE(lotCodes.size(), lots);
    // Item numbers are unique across rows.
    QCOMPARE(items.size(), rows);

    // Only the codigo_g example has a codigo_g, and there cpf_cnpj_forne must also pass validCnpj.
    const bool supplierKnown = name == u"codigo_g"_s;
    const QString code = columnValues(*table, u"codigo_g"_s).first().toString();
    QCOMPARE(!code.isEmpty(), supplierKnown);
    if (supplierKnown)
        QVERIFY(validCnpj(columnValues(*table, u"cpf_cnpj_forne"_s).first().toString()));

    if (name == u"valor"_s) {
        // Two identical items: same name, description and lot, other item numbers.
        QHash<QString, QStringList> itemsByContent;
        for (table->first(); !table->eof(); table->next()) {
            // Rows with the same name, description and lot code share a key, joined with | between
            // the parts.
            const QString key = table->fieldByName(u"nome_prod_serv"_s)->asString() + u'|'
                                + table->fieldByName(u"descricao_prod_serv"_s)->asString() + u'|'
                                + lot->asString();
            itemsByContent[key].append(table->fieldByName(u"item"_s)->asString());
        }
        int identicalPairs = 0;
        for (const QStringList &numbers : std::as_const(itemsByContent))
            identicalPairs += numbers.size() == 2;
        QCOMPARE(identicalPairs, 1);
        // With 21 rows and one identical pair there are 20 keys, so every other item is distinct.
        QCOMPARE(itemsByContent.size(), rows - 1);
    }
}

void TestQmbtool::largeExample()
{
    // The 5000-row example must carry long, varied descriptions.
    auto table = loadTable(QStringLiteral(DV_EXAMPLES_DIR) + u"/grande.qmb"_s);
    Field *description = table->fieldByName(u"descricao_prod_serv"_s);
    qint64 total = 0;
    QSet<QString> distinct;
    for (table->first(); !table->eof(); table->next()) {
        const qsizetype length = description->asString().size();
        QVERIFY2(length >= 550 && length <= 800, qPrintable(QString::number(length)));
        total += length;
        distinct.insert(description->asString());
    }
    QCOMPARE(table->recordCount(), 5000);
    // total / 5000 is integer division, so the truncated average length must lie between 561 and
    // 679.
    QVERIFY(qAbs(total / 5000 - 620) < 60);
    // Composed, not one text repeated.
    QVERIFY(distinct.size() > 4000);
}

// Runs the test class without a GUI application object.
QTEST_GUILESS_MAIN(TestQmbtool)
#include "test_qmbtool.moc"
