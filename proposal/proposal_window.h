#pragma once

#include <QString>

#include <memory>

class DataSet;
class DataSource;
class DialogService;
class QWidget;

// What opening and saving a proposal reach of the main window.
class ProposalWindow
{
public:
    virtual ~ProposalWindow() = default;

    virtual DialogService &dialogs() = 0;
    virtual QWidget *dialogParent() = 0;
    // The window caption, title of most message boxes.
    virtual QString caption() const = 0;

    virtual int ProgramVersionNumber() const = 0;
    virtual bool HasCommandLineFile() const = 0;
    virtual QString CommandLineFile() const = 0;
    virtual void ConfirmSaveChanges() = 0;

    // DirtyFlag is the Save button's enabled state.
    virtual void setSaveEnabled(bool enabled) = 0;
    virtual bool saveEnabled() const = 0;
    virtual void setPrintEnabled(bool enabled) = 0;

    virtual DataSet &cdsProposta() = 0;
    virtual DataSource &dtsPesquisa() = 0;
    virtual DataSet *cdsPesquisa() = 0;
    // Discards the working table object and keeps the new one.
    virtual void replaceWorkingTable(std::unique_ptr<DataSet> table) = 0;
    // Attaches the working table's reactions (reconcile error, after insert,
    // before post, after edit, after post).
    virtual void attachWorkingTableReactions(DataSet &table) = 0;

    virtual void ClearSupplierControls() = 0;
    // Enables each control with the window colour, or disables it with the
    // button-face colour; terms controls also need a hint.
    virtual void setTermsEditGroupEnabled(bool enabled) = 0;
    virtual void setSupplierEditGroupEnabled(bool enabled) = 0;

    // The file name display; its caption is the save target.
    virtual void setFileNameCaption(const QString &path) = 0;
    virtual QString fileNameCaption() const = 0;

    // Grid operations.
    virtual void focusGrid() = 0;
    virtual void setGridGroupedByLot(bool grouped) = 0; // also expands all and focuses the first row
    virtual void startBrandEditing() = 0;                // unit price then brand into editing
    virtual void setPercentageBid(bool percentage) = 0;  // captions and footer format

    // Asks the self-update; returns when the process goes on.
    virtual void OfferSelfUpdate() = 0;
};
