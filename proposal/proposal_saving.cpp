#include "proposal_saving.h"

#include "dataset.h"
#include "dialog_service.h"
#include "proposal_fields.h"

using namespace Qt::StringLiterals;

ProposalSaving::ProposalSaving(SavingWindow &window) : m_window(window) {}

void ProposalSaving::btnSalvarArquivoClick()
{
    SavingWindow &w = m_window;
    DataSet *table = w.cdsPesquisa();
    if (!table || !table->isActive())
        throw DataSetError(u"Nenhuma proposta está aberta."_s);

    // 1. No identical-items notice while the rows are written; a failed save
    // leaves it off until the next successful one.
    w.setPropagationNoticeEnabled(false);
    // 2.
    w.ApplySupplierDataToRows();
    // 3. Atomic: the file on disk stays whole if this fails.
    const QString path = w.fileNameCaption();
    table->setTableName(kProposalTableName);
    table->saveToFile(path);
    // 4.-7.
    w.setPrintEnabled(true);
    w.setSaveEnabled(false);
    w.focusCloseButton();
    w.dtsPesquisaDataChange(nullptr);
    // 8.
    w.dialogs().message(w.dialogParent(), u"Arquivo \""_s + path + u"\" salvo com sucesso."_s,
                        w.caption(), DialogService::Icon::Information, QMessageBox::Ok);
    // 9.
    w.setPropagationNoticeEnabled(true);
}
