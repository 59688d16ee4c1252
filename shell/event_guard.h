#pragma once

#include <QString>

#include <exception>
#include <functional>

class DialogService;
class QWidget;

// Runs an event handler; an error that escapes it is shown in the standard error
// box and ends only that event. Qt never sees an exception. Returns false when
// the handler failed.
bool runGuarded(DialogService &dialogs, QWidget *parent, const std::function<void()> &handler);

// The text shown for an error.
QString errorText(const std::exception &error);
