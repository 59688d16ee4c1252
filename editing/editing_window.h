#pragma once

#include <QString>

class DataSet;
class DialogService;
class Field;
class QWidget;

// What price and supplier entry reach of the main window.
class EditingWindow
{
public:
    virtual ~EditingWindow() = default;

    virtual DialogService &dialogs() = 0;
    virtual QWidget *dialogParent() = 0;
    virtual QString caption() const = 0;

    virtual DataSet *cdsPesquisa() = 0;

    virtual bool SupplierWriteActive() const = 0;
    virtual void setSupplierWriteActive(bool active) = 0;
    virtual bool PropagationNoticeEnabled() const = 0;
    virtual void setPropagationNoticeEnabled(bool enabled) = 0;

    virtual void setSaveEnabled(bool enabled) = 0;
    virtual bool saveEnabled() const = 0;
    virtual void setPrintEnabled(bool enabled) = 0;
    virtual void dtsPesquisaDataChange(Field *field) = 0;

    // Suspends and resumes the grid's display updates around a pass over the rows.
    virtual void beginGridUpdate() = 0;
    virtual void endGridUpdate() = 0;
};
