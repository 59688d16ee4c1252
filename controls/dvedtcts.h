#pragma once

#include "dvcntedt.h"

// The masked edit with its mask published. The value rule: with a mask the
// typed characters (without literals for a ";0" mask), unfilled positions at
// the end dropped (at the start for a "!" mask) and unfilled ones in between
// as spaces; without a mask the displayed text.
class TCustomdvMaskEdit : public TdvInplaceEdit
{
    Q_OBJECT
    Q_PROPERTY(QString editMask READ editMask WRITE setEditMask)
public:
    explicit TCustomdvMaskEdit(QWidget *parent = nullptr);

    // An empty mask means no mask. The current value is laid into the new one.
    using TdvInplaceEdit::editMask;
    using TdvInplaceEdit::setEditMask;
};

class TdvMaskEdit : public TCustomdvMaskEdit
{
    Q_OBJECT
public:
    explicit TdvMaskEdit(QWidget *parent = nullptr);

    // text() is the displayed text, blanks shown with the mask's blank.
    QString value() const { return maskedValue(); }
    // Lays a stored value into the mask's positions (from the last one for a
    // "!" mask); without a mask it becomes the text.
    void setValue(const QString &value) { setMaskedValue(value); }
};
