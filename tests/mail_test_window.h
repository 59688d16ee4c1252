#pragma once

// The part of the main window that the mail settings and the e-mail return
// reach, for the mail tests: real tables and settings file, scripted dialogs.

#include "dataset.h"
#include "dialog_service.h"
#include "mail_settings.h"
#include "mail_window.h"

#include <QDialog>

#include <functional>
#include <memory>

class TestMailWindow : public MailWindow
{
public:
    explicit TestMailWindow(const QString &settingsFolder)
        : settings(settingsTable, settingsFolder)
    {
        settingsSource.setDataSet(&settingsTable);
    }

    DialogService &dialogs() override { return scripted; }
    QWidget *dialogParent() override { return nullptr; }
    QString caption() const override { return QStringLiteral("Proposta Comercial (teste)"); }
    DataSet &cdsConfiguracao() override { return settingsTable; }
    DataSource &dtsConfiguracao() override { return settingsSource; }
    MailSettings &mailSettings() override { return settings; }
    DataSet *cdsPesquisa() override { return proposal.get(); }
    QString fileNameCaption() const override { return fileName; }

    // Without a hook the dialog is cancelled at once.
    int execSettingsDialog(QDialog &dialog) override
    {
        ++settingsDialogCount;
        dialogsBeforeSettings = int(scripted.records.size());
        if (onSettingsDialog)
            return onSettingsDialog(dialog);
        dialog.reject();
        return dialog.result();
    }

    ScriptedDialogService scripted;
    DataSet settingsTable;
    DataSource settingsSource;
    MailSettings settings;
    std::unique_ptr<DataSet> proposal;
    QString fileName;

    std::function<int(QDialog &)> onSettingsDialog;
    int settingsDialogCount = 0;
    // How many dialogs the service had shown when the settings dialog opened.
    int dialogsBeforeSettings = -1;
};
