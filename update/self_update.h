#pragma once

#include <QString>

class DialogService;
class QWidget;

// The self-update a newer proposal file asks for. Asks first; returns when the
// program goes on running (declined, or the update failed).
void OfferSelfUpdate(DialogService &dialogs, QWidget *parent);
