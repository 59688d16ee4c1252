/*
 * Drives the real main window through its widgets, with a scripted dialog service. The harness
 * keeps a raw pointer to that service after the window takes ownership of it. Other helpers
 * prepare proposal files on disk for the tests.
 */
#include "main_window_harness.h"

#include "dataset.h"
#include "proposal_fields.h"
#include "proposal_grid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace Qt::StringLiterals;

int Harness::rows() const
{
    return window->grid()->model()->itemCount();
}

QString Harness::value(const QString &column) const
{
    return window->cdsPesquisa()->fieldByName(column)->asString();
}

void Harness::open(const QString &path) const
{
    // The path must be the next queued text answer, because a text answer queued earlier would be
    // taken first by the open dialog.
    dialogs->textAnswers << path;
    button(u"btnAbrirArquivo"_s)->click();
}

QList<Harness::Record> Harness::records(Record::Kind kind) const
{
    QList<Record> found;
    for (const Record &r : std::as_const(dialogs->records)) {
        if (r.kind == kind)
            found << r;
    }
    return found;
}

void Harness::makeItemsDirty(const QString &brand) const
{
    DataSet *table = window->cdsPesquisa();
    table->first();
    table->edit();
    table->fieldByName(u"marca_produto"_s)->setAsString(brand);
    table->post();
    // Save is turned on directly after the post, giving the dirty state that the tests expect from
    // an item edit.
    window->setSaveEnabled(true);
}

Harness makeWindow(const QStringList &arguments, const QString &settingsFolder,
                   const std::function<void(ScriptedDialogService &)> &script)
{
    auto dialogs = std::make_unique<ScriptedDialogService>();
    Harness h;
    h.dialogs = dialogs.get();
    // The script runs before the window exists, so answers are already queued for the dialogs its
    // constructor shows.
    if (script)
        script(*dialogs);
    Tfm_cp_quimbro::Options options;
    options.arguments = arguments;
    options.settingsFolder = settingsFolder;
    options.dialogs = std::move(dialogs);
    h.window = std::make_unique<Tfm_cp_quimbro>(std::move(options));
    return h;
}

QString copyInto(const QString &source, const QString &folder)
{
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(QFileInfo(source).fileName());
    // QFile::copy refuses to overwrite an existing file, hence the removal. A failed copy only
    // warns and still returns the target path.
    QFile::remove(target);
    if (!QFile::copy(source, target))
        qWarning("could not copy %s", qPrintable(source));
    return target;
}

QString runQmbtool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral(DV_QMBTOOL), arguments);
    // A tool that has not finished within 30 seconds yields a message. A crash or a nonzero exit
    // yields the tool's standard error text.
    if (!tool.waitForFinished(30000))
        return u"qmbtool did not finish: "_s + tool.errorString();
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return QString::fromUtf8(tool.readAllStandardError());
    return {};
}

void writeProposalVariant(const QString &source, const QString &target,
                          const QStringList &dropColumns, bool addExtraColumn, bool keepRows)
{
    DataSet from;
    from.loadFromFile(source);
    DataSet to;
    to.setTableName(kProposalTableName);
    for (const FieldDef &def : from.fieldDefs()) {
        if (!dropColumns.contains(def.name, Qt::CaseInsensitive))
            to.addField(def);
    }
    if (addExtraColumn)
        to.addField({u"coluna_extra"_s, FieldType::String, 20});
    to.createDataSet();
    // With keepRows false, the loop condition fails at once and only the structure is written.
    // Values are matched by column name, so dropped columns find no field and are skipped.
    for (from.first(); keepRows && !from.eof(); from.next()) {
        to.append();
        for (int c = 0; c < from.fieldCount(); ++c) {
            if (Field *f = to.findField(from.field(c)->fieldName()))
                f->setValue(from.field(c)->value());
        }
        if (addExtraColumn)
            to.fieldByName(u"coluna_extra"_s)->setAsString(u"a mais"_s);
        to.post();
    }
    to.saveToFile(target);
}
