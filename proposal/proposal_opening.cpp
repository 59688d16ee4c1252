#include "proposal_opening.h"

#include "dataset.h"
#include "dialog_service.h"
#include "event_guard.h"
#include "proposal_fields.h"
#include "proposal_window.h"

#include <QScopeGuard>


using namespace Qt::StringLiterals;

ProposalOpening::ProposalOpening(ProposalWindow &window) : m_window(window) {}

bool ProposalOpening::cdsErrorReconcileError(DataSet &, const QString &message)
{
    m_window.dialogs().message(m_window.dialogParent(),
                               message + u"\r\nNão foi possível retornar o arquivo, favor verificar."_s,
                               m_window.caption(), DialogService::Icon::Error, QMessageBox::Ok);
    return true;
}

void ProposalOpening::btnAbrirArquivoClick()
{
    ProposalWindow &w = m_window;

    // 1. Choosing the file.
    QString fileName;
    if (w.HasCommandLineFile()) {
        // Reopening the command-line file must not drop unsaved edits unasked.
        w.ConfirmSaveChanges();
        fileName = w.CommandLineFile();
    } else {
        w.ConfirmSaveChanges();
        fileName = w.dialogs().openFile(w.dialogParent(), u"Selecione o Arquivo a Ser Lido"_s,
                                        QString(), u"Quimbro (*.qmb)|*.qmb"_s);
        if (fileName.isEmpty())
            return;
    }

    // 2. DirtyFlag clear. When the opening stops before the working table is
    // replaced, the unsaved edits are still there and the flag comes back, so
    // that closing still asks to save them.
    const bool wasDirty = w.saveEnabled();
    w.setSaveEnabled(false);
    auto keepEdits = qScopeGuard([&] { w.setSaveEnabled(wasDirty); });

    // 3. Loading, with the file's own columns.
    DataSet &proposta = w.cdsProposta();
    proposta.close();
    proposta.clearFields();
    proposta.loadFromFile(fileName);
    proposta.first();

    // 4. Version check.
    if (Field *version = proposta.findField(u"str_ref_version"_s)) {
        const QString text = version->asString();
        if (!text.isEmpty() && version->asInteger() > w.ProgramVersionNumber()) {
            w.OfferSelfUpdate();
            return;
        }
    }
    keepEdits.dismiss();

    // 5. New working table.
    w.dtsPesquisa().setDataSet(nullptr);
    w.replaceWorkingTable(nullptr);
    auto table = std::make_unique<DataSet>();
    table->clearFields();
    DefineProposalFields(table.get());
    w.ClearSupplierControls();
    if (!table->isActive())
        table->createDataSet();
    table->setIndexFieldNames(u"codigo_lote;item"_s);
    table->open();

    // 6. Copy every row; a column that is missing or does not convert stays empty.
    std::vector<Field *> targets;
    targets.reserve(size_t(proposta.fieldCount()));
    for (int c = 0; c < proposta.fieldCount(); ++c)
        targets.push_back(table->findField(proposta.field(c)->fieldName()));
    proposta.first();
    for (int n = proposta.recordCount(); n > 0; --n) {
        table->insert();
        for (int c = 0; c < proposta.fieldCount(); ++c) {
            if (!targets[size_t(c)])
                continue;
            try {
                targets[size_t(c)]->setValue(proposta.field(c)->value());
            } catch (const DataSetError &) {
            }
        }
        table->post();
        proposta.next();
    }

    // 7. Reactions and binding. The first row is current when the controls are
    // first filled, so that they show the first row's values.
    table->first();
    DataSet *working = table.get();
    w.replaceWorkingTable(std::move(table));
    try {
        w.attachWorkingTableReactions(*working);
        w.dtsPesquisa().setDataSet(working);
    } catch (const std::exception &e) {
        const auto answer = w.dialogs().message(
            w.dialogParent(), errorText(e) + u"\r\nRetornar a abertura?"_s, w.caption(),
            DialogService::Icon::Question, QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes)
            return;
    }

    // 8.
    if (!w.HasCommandLineFile())
        w.focusGrid();

    // 9.
    working->first();

    // 10, 11. The two control groups.
    const bool hasRows = working->recordCount() > 0;
    w.setTermsEditGroupEnabled(hasRows);
    w.setSupplierEditGroupEnabled(hasRows
                                  && working->fieldByName(u"codigo_g"_s)->asString().isEmpty());

    // 12. Typing starts in the brand cell.
    w.startBrandEditing();

    // 13. The file name, which every later save writes to.
    w.setFileNameCaption(fileName);

    // 14.
    w.setPrintEnabled(true);

    // 15. Lots.
    if (!working->fieldByName(u"codigo_lote"_s)->asString().isEmpty()) {
        working->setIndexFieldNames(u"codigo_lote;item"_s);
        w.setGridGroupedByLot(true);
    } else {
        w.setGridGroupedByLot(false);
    }

    // 16. Percentage bid.
    w.setPercentageBid(working->fieldByName(u"licitacao_percentual"_s)->asString() == u"S"_s);
}
