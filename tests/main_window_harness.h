#pragma once

// The real main window with scripted dialogs, and the proposal files its tests use.

#include "cp_quimbro.h"
#include "dialog_service.h"

#include <QList>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct Harness
{
    using Record = ScriptedDialogService::Record;

    std::unique_ptr<Tfm_cp_quimbro> window;
    ScriptedDialogService *dialogs = nullptr;

    template <typename T = QWidget> T *find(const QString &name) const
    {
        return window->findChild<T *>(name);
    }
    QPushButton *button(const QString &name) const { return find<QPushButton>(name); }
    // Item rows the grid shows.
    int rows() const;
    // A column of the working table's current row.
    QString value(const QString &column) const;
    // Opens a file through the Open button, the dialog answering with it.
    void open(const QString &path) const;
    QList<Record> records(Record::Kind kind) const;
    // As an item edit does: the first row's brand changes and Save turns on.
    void makeItemsDirty(const QString &brand) const;
};

// Creates the window (which runs its creation steps); script queues the answers
// of dialogs that the creation shows.
Harness makeWindow(const QStringList &arguments, const QString &settingsFolder,
                   const std::function<void(ScriptedDialogService &)> &script = {});

// Copies a file into a folder (made when missing), replacing a copy already
// there; tests work on copies, never on the fixtures themselves.
QString copyInto(const QString &source, const QString &folder);

// Runs qmbtool; an empty result means success, otherwise what went wrong.
QString runQmbtool(const QStringList &arguments);
// Writes a copy of a proposal without some columns, with one column more, or
// without its rows: shapes that qmbtool never writes.
void writeProposalVariant(const QString &source, const QString &target,
                          const QStringList &dropColumns, bool addExtraColumn, bool keepRows);
