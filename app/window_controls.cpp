/*
 * Colours and enables edit controls, forces upper-case input in editable combo boxes, and gives
 * controls accessible names. An edit's colour follows its state: the palette's Base colour when
 * enabled and its Button colour when disabled, written into all three palette groups. Accessible
 * names come from buddy labels and button captions with their mnemonics removed.
 */
#include "window_controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QValidator>

namespace {

class UpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString &input, int &) const override
    {
        // Every input is turned to upper case and accepted, so typing is never rejected.
        input = input.toUpper();
        return Acceptable;
    }
};

QString withoutMnemonic(QString text)
{
    // "&&" is a literal ampersand, any other '&' marks the mnemonic.
    text.replace(QLatin1String("&&"), QString(QChar(0x1)));
    text.remove(u'&');
    text.replace(QChar(0x1), u'&');
    return text;
}

QString labelName(const QString &labelText)
{
    QString name = withoutMnemonic(labelText).trimmed();
    // Example: "&Nome:" gives "Nome".
    if (name.endsWith(u':'))
        name.chop(1);
    return name.trimmed();
}

} // namespace

QColor editEnabledColor()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Base);
}

QColor editDisabledColor()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

void setEditControlColor(QWidget *control, const QColor &color)
{
    QPalette palette = control->palette();
    // All three groups are set, so a disabled control shows the chosen colour too.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, color);
        // A drop-down list paints its face with the button colour.
        if (qobject_cast<QComboBox *>(control))
            palette.setColor(group, QPalette::Button, color);
    }
    control->setPalette(palette);
}

void setEditControlEnabled(QWidget *control, bool enabled)
{
    control->setEnabled(enabled);
    setEditControlColor(control, enabled ? editEnabledColor() : editDisabledColor());
}

void setUpperCaseInput(QComboBox *combo)
{
    // A combo without a line edit, meaning one that is not editable, is left unchanged.
    if (combo->lineEdit())
        combo->lineEdit()->setValidator(new UpperCaseValidator(combo));
}

void nameControlsForAccessibility(QWidget *window)
{
    const QList<QLabel *> labels = window->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        QWidget *control = label->buddy();
        if (control && control->accessibleName().isEmpty())
            control->setAccessibleName(labelName(label->text()));
    }
    const QList<QAbstractButton *> buttons = window->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (button->accessibleName().isEmpty() && !button->text().isEmpty())
            button->setAccessibleName(withoutMnemonic(button->text()));
    }
}
