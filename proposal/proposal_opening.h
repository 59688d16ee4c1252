#pragma once

class DataSet;
class ProposalWindow;
class QString;

// Opening a proposal file into a fresh working table.
class ProposalOpening
{
public:
    explicit ProposalOpening(ProposalWindow &window);

    // The Open button: choose, load, check the version, copy into a new working
    // table, bind it and set the window up for the file.
    void btnAbrirArquivoClick();

    // The reconcile-error reaction shared by every table; answers "cancel".
    bool cdsErrorReconcileError(DataSet &table, const QString &message);

private:
    ProposalWindow &m_window;
};
