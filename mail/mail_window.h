#pragma once

#include <QDialog>
#include <QString>

class DataSet;
class DataSource;
class DialogService;
class MailSettings;
class QWidget;

// What the settings dialog and the e-mail return reach of the main window.
class MailWindow
{
public:
    virtual ~MailWindow() = default;

    virtual DialogService &dialogs() = 0;
    virtual QWidget *dialogParent() = 0;
    // The window caption, title of most message boxes.
    virtual QString caption() const = 0;

    virtual DataSet &cdsConfiguracao() = 0;
    virtual DataSource &dtsConfiguracao() = 0;
    virtual MailSettings &mailSettings() = 0;
    // The working table; its current row is the proposal being returned.
    virtual DataSet *cdsPesquisa() = 0;
    // The file name display's caption: the proposal file's full path.
    virtual QString fileNameCaption() const = 0;

    // Shows the settings dialog modally and returns its result. Tests replace it
    // so that nothing waits for a user.
    virtual int execSettingsDialog(QDialog &dialog) { return dialog.exec(); }
};
