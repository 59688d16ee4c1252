#pragma once

#include "editing_window.h"
#include "mail_window.h"
#include "proposal_saving.h"
#include "proposal_window.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DataSet;
class DataSource;
class DialogService;
class Field;
class MailReturn;
class MailSettings;
class PriceEntry;
class ProposalGrid;
class ProposalOpening;
class ProposalSaving;
class QCloseEvent;
class QKeyEvent;
class SupplierEntry;

namespace Ui {
class Tfm_cp_quimbro;
}

// The program's one window: the proposal's items and the supplier's data, the
// tables behind them, and the handlers that the subsystems provide.
class Tfm_cp_quimbro : public QWidget,
                       public ProposalWindow,
                       public EditingWindow,
                       public SavingWindow,
                       public MailWindow
{
    Q_OBJECT
public:
    struct Options
    {
        // The command-line arguments after the program's name; unset means the
        // application's own.
        std::optional<QStringList> arguments;
        // Folder of the settings file; empty means $DV_SETTINGS_DIR when set,
        // otherwise the program's folder.
        QString settingsFolder;
        // Null means the real dialogs.
        std::unique_ptr<DialogService> dialogs;
    };

    explicit Tfm_cp_quimbro(QWidget *parent = nullptr);
    // Runs FormCreate, which opens the command-line file before the window shows.
    explicit Tfm_cp_quimbro(Options options, QWidget *parent = nullptr);
    ~Tfm_cp_quimbro() override;

    void setDialogService(std::unique_ptr<DialogService> dialogs);

    // --- ProposalWindow
    DialogService &dialogs() override;
    QWidget *dialogParent() override { return this; }
    QString caption() const override;
    int ProgramVersionNumber() const override { return m_programVersionNumber; }
    bool HasCommandLineFile() const override;
    QString CommandLineFile() const override;
    void ConfirmSaveChanges() override;
    void setSaveEnabled(bool enabled) override;
    bool saveEnabled() const override;
    void setPrintEnabled(bool enabled) override;
    DataSet &cdsProposta() override;
    DataSource &dtsPesquisa() override;
    DataSet *cdsPesquisa() override;
    void replaceWorkingTable(std::unique_ptr<DataSet> table) override;
    void attachWorkingTableReactions(DataSet &table) override;
    void ClearSupplierControls() override;
    void setTermsEditGroupEnabled(bool enabled) override;
    void setSupplierEditGroupEnabled(bool enabled) override;
    void setFileNameCaption(const QString &path) override;
    QString fileNameCaption() const override;
    void focusGrid() override;
    void setGridGroupedByLot(bool grouped) override;
    void startBrandEditing() override;
    void setPercentageBid(bool percentage) override;
    void OfferSelfUpdate() override;

    // --- SavingWindow
    void focusCloseButton() override;
    void ApplySupplierDataToRows() override;

    // --- window state
    bool DirtyFlag() const { return saveEnabled(); }
    bool SupplierWriteActive() const override { return m_supplierWriteActive; }
    void setSupplierWriteActive(bool active) override { m_supplierWriteActive = active; }
    bool PropagationNoticeEnabled() const override { return m_propagationNoticeEnabled; }
    void setPropagationNoticeEnabled(bool enabled) override
    {
        m_propagationNoticeEnabled = enabled;
    }

    DataSet &cdsConfiguracao() override;
    DataSource &dtsProposta();
    DataSource &dtsConfiguracao() override;
    MailSettings &mailSettings() override;
    MailReturn &mailReturn() { return *m_mailReturn; }
    // Tests show the settings dialog without a modal loop.
    void setSettingsDialogRunner(std::function<int(QDialog &)> runner)
    {
        m_settingsDialogRunner = std::move(runner);
    }
    int execSettingsDialog(QDialog &dialog) override
    {
        return m_settingsDialogRunner ? m_settingsDialogRunner(dialog)
                                      : MailWindow::execSettingsDialog(dialog);
    }
    ProposalGrid *grid() const;

    // The two control groups whose enabling an opening decides, in their order.
    QList<QWidget *> termsEditGroup() const;
    QList<QWidget *> supplierEditGroup() const;

    // Suspends and resumes the grid's display around a pass over the rows.
    void beginGridUpdate() override;
    void endGridUpdate() override;

public slots:
    // Handlers; they raise errors, which the connections show in the standard
    // error box.
    void btnAbrirArquivoClick();
    void btnSalvarArquivoClick();
    void btnFecharClick();
    void lblajudaClickClick();
    // Runs at every move of the working table's current row, change of its data,
    // and opening of the table.
    void dtsPesquisaDataChange(Field *field) override;

signals:
    // The help link was clicked.
    void helpRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUpWindow();
    void connectHandlers();
    void FormCreate();
    // The close query: offers to save; an error raised by the save keeps the
    // window open.
    bool FormCloseQuery();
    void showCurrentRowMemos();
    // Runs a handler inside the event guard.
    void guarded(const std::function<void()> &handler);

    std::unique_ptr<Ui::Tfm_cp_quimbro> m_ui;
    std::unique_ptr<DialogService> m_dialogs;
    QStringList m_arguments;
    QString m_settingsFolder;

    std::unique_ptr<DataSet> m_cdsProposta;
    std::unique_ptr<DataSet> m_cdsPesquisa;
    std::unique_ptr<DataSet> m_cdsConfiguracao;
    std::unique_ptr<DataSource> m_dtsPesquisa;
    std::unique_ptr<DataSource> m_dtsProposta;
    std::unique_ptr<DataSource> m_dtsConfiguracao;
    std::unique_ptr<MailSettings> m_mailSettings;
    std::unique_ptr<ProposalOpening> m_opening;
    std::unique_ptr<PriceEntry> m_priceEntry;
    std::unique_ptr<SupplierEntry> m_supplierEntry;
    std::unique_ptr<MailReturn> m_mailReturn;
    std::function<int(QDialog &)> m_settingsDialogRunner;
    std::unique_ptr<ProposalSaving> m_saving;

    int m_programVersionNumber = 0;
    bool m_supplierWriteActive = false;
    bool m_propagationNoticeEnabled = true;
};
