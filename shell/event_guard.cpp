/*
 * Wraps event handlers so that any exception ends in the standard error box instead of reaching
 * Qt. errorText prefers a DataSetError's own message over what(), which it decodes as UTF-8.
 */
#include "event_guard.h"

#include "dialog_service.h"
#include "field.h"

using namespace Qt::StringLiterals;

QString errorText(const std::exception &error)
{
    if (const auto *d = dynamic_cast<const DataSetError *>(&error))
        return d->message();
    return QString::fromUtf8(error.what());
}

bool runGuarded(DialogService &dialogs, QWidget *parent, const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception &e) {
        dialogs.showError(parent, errorText(e));
    } catch (...) {
        dialogs.showError(parent, u"Erro inesperado."_s);
    }
    return false;
}
