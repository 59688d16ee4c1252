#include "self_update.h"

#include "dialog_service.h"

using namespace Qt::StringLiterals;

void OfferSelfUpdate(DialogService &dialogs, QWidget *parent)
{
    const auto answer = dialogs.message(
        parent, u"Versão incompatível.\r\nDeseja atualizar a versão deste aplicativo?"_s,
        u"Atualização"_s, DialogService::Icon::Question, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // Downloading and checking a new version is not available in this build, so
    // the update ends as a failed download does.
    dialogs.message(parent, u"Não foi possível atualizar a versão."_s, u"Atualização"_s,
                    DialogService::Icon::Information, QMessageBox::Ok);
}
