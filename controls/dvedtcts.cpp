/*
 * Constructors only; all mask handling is inherited from TdvInplaceEdit.
 */
#include "dvedtcts.h"

TCustomdvMaskEdit::TCustomdvMaskEdit(QWidget *parent)
    : TdvInplaceEdit(parent)
{
}

TdvMaskEdit::TdvMaskEdit(QWidget *parent)
    : TCustomdvMaskEdit(parent)
{
}
