#pragma once

#include <QString>

class DataSet;
class DialogService;
class Field;
class QWidget;

// What saving the proposal reaches of the main window.
class SavingWindow
{
public:
    virtual ~SavingWindow() = default;

    virtual DialogService &dialogs() = 0;
    virtual QWidget *dialogParent() = 0;
    virtual QString caption() const = 0;

    virtual DataSet *cdsPesquisa() = 0;
    // The file name display; its caption is the save target.
    virtual QString fileNameCaption() const = 0;

    // DirtyFlag is the Save button's enabled state.
    virtual void setSaveEnabled(bool enabled) = 0;
    virtual void setPrintEnabled(bool enabled) = 0;
    virtual void setPropagationNoticeEnabled(bool enabled) = 0;
    virtual void focusCloseButton() = 0;

    // The supplier walk over the rows, run before the table is stored.
    virtual void ApplySupplierDataToRows() = 0;
    virtual void dtsPesquisaDataChange(Field *field) = 0;
};

// Saving the answer into the opened proposal file.
class ProposalSaving
{
public:
    explicit ProposalSaving(SavingWindow &window);

    // The Save button, and the Yes of the save questions. A failure is raised
    // for the window's error box and leaves the unsaved-changes state as it was,
    // with the identical-items notice off.
    void btnSalvarArquivoClick();

private:
    SavingWindow &m_window;
};
