#pragma once

#include <QColor>

class QComboBox;
class QWidget;

// The window colour of an enabled editable control and the button-face colour of
// a disabled one.
QColor editEnabledColor();
QColor editDisabledColor();

// Paints the control's editing area (and a combo box's face) with the colour.
void setEditControlColor(QWidget *control, const QColor &color);
// Enables the control with the window colour, or disables it with the
// button-face colour.
void setEditControlEnabled(QWidget *control, bool enabled);

// Forces the text typed into an editable combo box to upper case.
void setUpperCaseInput(QComboBox *combo);

// Gives every control of the window an accessible name: the text of the label
// that names it (its buddy), without the colon, or its own caption.
void nameControlsForAccessibility(QWidget *window);
