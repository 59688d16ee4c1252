/*
 * Entry point of the command-line tool. It parses the arguments, checks which options each of the
 * three commands accepts, and hands the work to createProposal, dumpTable or proposalInfo. run
 * does all its checks before it calls a command and reports each problem by throwing. main catches
 * the exceptions, prints one line on stderr and returns 1, while help, version and finished
 * commands return 0. Results go to stdout or, for dump with -o, to a file written through
 * writeFileAtomically.
 */
#include "commands.h"
#include "dataset.h"
#include "proposal_fields.h"
#include "table_file.h"
#include "tool_error.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Ends with the heading of the column list; helpText appends the names from proposalFieldNames at
// run time.
const QString kHelp = u"Uso: qmbtool COMANDO ARQUIVO [opções]\n"
    "\n"
    "Cria e examina arquivos de proposta (.qmb) do lado do órgão solicitante.\n"
    "\n"
    "Comandos:\n"
    "  create ITENS.csv -o ARQUIVO.qmb [--set coluna=valor ...]\n"
    "      Grava uma proposta com uma linha por item do CSV e as 51 colunas da\n"
    "      proposta, na tabela \"proposta\".\n"
    "      O CSV é texto UTF-8 (BOM aceito). O cabeçalho nomeia colunas da proposta,\n"
    "      quaisquer e em qualquer ordem, sem distinção de maiúsculas; o separador,\n"
    "      \";\" ou \",\", é o do cabeçalho. Campos entre aspas podem conter o\n"
    "      separador, quebras de linha e aspas dobradas (\"\").\n"
    "      Números: com vírgula na forma brasileira (\"1.234,56\"), sem vírgula na\n"
    "      forma simples (\"1234.56\"). Célula vazia grava valor nulo.\n"
    "      --set coluna=valor grava o valor em todas as linhas; vale mais que a\n"
    "      coluna de mesmo nome no CSV. Pode ser repetido; para a mesma coluna vale\n"
    "      o último. Valor vazio grava nulo.\n"
    "      Textos maiores que a coluna são cortados, com aviso.\n"
    "  dump ARQUIVO.qmb [--format csv|json] [-o SAIDA]\n"
    "      Mostra todas as colunas de todas as linhas, nas colunas do próprio\n"
    "      arquivo: CSV com \";\" e cabeçalho (padrão), ou JSON, uma lista de\n"
    "      objetos com null para valor nulo. Números na forma simples.\n"
    "  info ARQUIVO.qmb\n"
    "      Resumo: órgão, modalidade, processo, itens, lotes, itens cotados\n"
    "      (vlr_unitario > 0) e total (soma de valor_total).\n"
    "\n"
    "Opções:\n"
    "  -o, --output ARQUIVO     arquivo a gravar (create; dump, em vez da saída padrão)\n"
    "  --set COLUNA=VALOR       valor de processo para todas as linhas (create)\n"
    "  --format csv|json        formato do dump (padrão csv)\n"
    "  -h, --help               mostra esta ajuda\n"
    "  -v, --version            mostra a versão\n"
    "\n"
    "Em caso de erro nada é gravado e o código de saída é 1.\n"
    "\n"
    "Colunas da proposta:\n"_s;

// Line breaks become spaces, so each message stays on one stderr line after the "qmbtool: "
// prefix. Unlike writeOut, a failed write here is not reported.
void writeErr(const QString &line)
{
    QString oneLine = line;
    oneLine.replace(u'\r', u' ').replace(u'\n', u' ');
    const QByteArray bytes = (u"qmbtool: "_s + oneLine + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// A short write or a failed flush becomes a ToolError, so the exit code is 1 even when the output
// could not be written.
void writeOut(const QByteArray &bytes)
{
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())
        || std::fflush(stdout) != 0)
        throw ToolError(u"não foi possível escrever na saída padrão."_s);
}

// Wraps the column names into lines of at most 80 characters, each indented by two spaces. A name
// starts a new line when the current length plus the name plus one space passes 80. Example: at
// length 75, a 5-letter name gives 81, so the line is flushed first. trimmed drops the trailing
// space.
QString helpText()
{
    QString text = kHelp;
    QString line = u"  "_s;
    for (const QString &name : proposalFieldNames()) {
        if (line.size() + name.size() + 1 > 80) {
            text += line.trimmed().prepend(u"  "_s) + u'\n';
            line = u"  "_s;
        }
        line += name + u' ';
    }
    return text + line.trimmed().prepend(u"  "_s) + u'\n';
}

// QCommandLineParser's own texts are English; these are the ones a user reads.
QString parseFailure(const QCommandLineParser &parser, const QStringList &arguments,
                     const QStringList &valueOptions)
{
    // Unknown options are reported first, then a value option left as the last argument, then Qt's
    // own text. Example: dump x.qmb --format gives the missing-value message. Only the last
    // argument is checked for a missing value.
    if (!parser.unknownOptionNames().isEmpty()) {
        const QString name = parser.unknownOptionNames().constFirst();
        // One-letter names get a single dash, such as -x; longer names get two, such as --xyz.
        return u"opção desconhecida \"%1%2\". Use qmbtool --help."_s.arg(
            name.size() == 1 ? u"-"_s : u"--"_s, name);
    }
    if (!arguments.isEmpty() && valueOptions.contains(arguments.constLast()))
        return u"falta o valor da opção %1."_s.arg(arguments.constLast());
    return u"argumentos inválidos (%1). Use qmbtool --help."_s.arg(parser.errorText());
}

int run(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Makes -set read as --set instead of as the short options -s, -e and -t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption helpOption(QStringList{u"h"_s, u"help"_s});
    const QCommandLineOption versionOption(QStringList{u"v"_s, u"version"_s});
    const QCommandLineOption outputOption({u"o"_s, u"output"_s}, QString(), u"arquivo"_s);
    const QCommandLineOption setOption(u"set"_s, QString(), u"coluna=valor"_s);
    const QCommandLineOption formatOption(u"format"_s, QString(), u"formato"_s);
    parser.addOptions({helpOption, versionOption, outputOption, setOption, formatOption});

    // parse is used rather than process, so Qt neither prints its own English errors nor exits;
    // every failure goes through ToolError.
    if (!parser.parse(arguments))
        throw ToolError(parseFailure(parser, arguments,
                                   {u"-o"_s, u"--output"_s, u"--set"_s, u"--format"_s}));
    // Help and version are checked before the command, so any positional arguments are ignored
    // with them.
    if (parser.isSet(helpOption)) {
        writeOut(helpText().toUtf8());
        return 0;
    }
    if (parser.isSet(versionOption)) {
        writeOut(QByteArrayLiteral("qmbtool " DV_VERSION_TEXT "\n"));
        return 0;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        throw ToolError(u"falta o comando (create, dump ou info). Use qmbtool --help."_s);
    const QString command = positional.constFirst();
    if (command != u"create"_s && command != u"dump"_s && command != u"info"_s)
        throw ToolError(u"comando desconhecido \"%1\". Use qmbtool --help."_s.arg(command));
    if (positional.size() < 2)
        throw ToolError(u"falta o arquivo do comando %1. Use qmbtool --help."_s.arg(command));
    if (positional.size() > 2)
        throw ToolError(u"argumento a mais: \"%1\". Use qmbtool --help."_s.arg(positional.at(2)));
    const QString file = positional.at(1);

    // An option given to a command that does not use it is an error, not silently ignored.
    auto refuse = [&](const QCommandLineOption &option, const QString &shown) {
        if (parser.isSet(option))
            throw ToolError(u"a opção %1 não serve para o comando %2."_s.arg(shown, command));
    };
    // For options that may appear at most once; a repeated -o is an error. --set is read with
    // values instead, which keeps every value in the order given.
    auto single = [&](const QCommandLineOption &option, const QString &shown) {
        const QStringList values = parser.values(option);
        if (values.size() > 1)
            throw ToolError(u"a opção %1 foi dada mais de uma vez."_s.arg(shown));
        return values.isEmpty() ? QString() : values.constFirst();
    };

    if (command == u"create"_s) {
        refuse(formatOption, u"--format"_s);
        CreateOptions options;
        options.itemsPath = file;
        options.outputPath = single(outputOption, u"-o"_s);
        options.sets = parser.values(setOption);
        if (options.outputPath.isEmpty())
            throw ToolError(u"falta o arquivo de saída: use -o ARQUIVO.qmb."_s);
        // Warnings are printed only after createProposal returns, each on its own prefixed line.
        const QStringList warnings = createProposal(options);
        for (const QString &warning : warnings)
            writeErr(warning);
        return 0;
    }

    if (command == u"dump"_s) {
        refuse(setOption, u"--set"_s);
        // The default is csv. The names are compared exactly, so CSV is rejected.
        const QString formatName = parser.isSet(formatOption) ? single(formatOption, u"--format"_s)
                                                              : u"csv"_s;
        DumpFormat format;
        if (formatName == u"csv"_s)
            format = DumpFormat::Csv;
        else if (formatName == u"json"_s)
            format = DumpFormat::Json;
        else
            throw ToolError(u"formato desconhecido \"%1\": use csv ou json."_s.arg(formatName));
        const QString output = single(outputOption, u"-o"_s);
        // The table is read before any output is written, so if dumpTable throws, the -o file is
        // never touched.
        const QByteArray bytes = dumpTable(file, format);
        if (output.isEmpty())
            writeOut(bytes);
        else
            writeFileAtomically(output, bytes);
        return 0;
    }

    // Only info remains, and it takes no options.
    refuse(setOption, u"--set"_s);
    refuse(formatOption, u"--format"_s);
    refuse(outputOption, u"-o"_s);
    writeOut(proposalInfo(file));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Constructed first, so QCoreApplication::arguments() has the arguments when run reads them.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"qmbtool"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(DV_VERSION_TEXT));
    // ToolError derives from std::runtime_error, so its catch must come before the std::exception
    // one, or its message would be read through what() instead of message().
    try {
        return run(QCoreApplication::arguments());
    } catch (const ToolError &error) {
        writeErr(error.message());
    } catch (const DataSetError &error) {
        writeErr(error.message());
    } catch (const std::exception &error) {
        writeErr(QString::fromLocal8Bit(error.what()));
    }
    return 1;
}
