/*
 * Implements the dialog service twice: QtDialogService shows real modal Qt dialogs, while
 * ScriptedDialogService records each request and answers from queues that a test fills beforehand.
 * Both share the base's showError. It goes through the virtual message with the stored application
 * title, so a test sees error boxes as ordinary Message records. File filters arrive in pipe form
 * and qtFileFilter converts them before they reach QFileDialog. The scripted service keeps the
 * filter unconverted in its record.
 */
#include "dialog_service.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {
// A function-local static is created on its first call, so the title can be set or read early
// without depending on the order in which files are initialized.
QString &storedApplicationTitle()
{
    static QString title;
    return title;
}
} // namespace

void DialogService::setApplicationTitle(const QString &title)
{
    storedApplicationTitle() = title;
}

QString DialogService::applicationTitle()
{
    const QString &title = storedApplicationTitle();
    // An empty stored title falls back to QApplication::applicationName(), so setting an empty
    // title brings the fallback back.
    return title.isEmpty() ? QApplication::applicationName() : title;
}

void DialogService::showError(QWidget *parent, const QString &text)
{
    // This goes through the virtual message, so the scripted service records error boxes like any
    // other Message, and its default answer applies.
    message(parent, text, applicationTitle(), Icon::Stop, QMessageBox::Ok);
}

QString qtFileFilter(const QString &pipeFilter)
{
    const QStringList parts = pipeFilter.split(u'|');
    // A string with no '|' is taken as already in Qt form and returned unchanged.
    if (parts.size() < 2)
        return pipeFilter;
    QStringList filters;
    // The loop steps over pairs, so an odd trailing name without patterns is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // A name that already holds its patterns in parentheses, such as "Texto (*.txt)" with
        // "*.txt", is kept as it is. A name with other parentheses still gets the pattern list
        // appended.
        QString name = parts.at(i);
        // Qt separates patterns with spaces, so each ';' becomes a space. The replace works on a
        // copy because parts is const.
        const QString patterns = QString(parts.at(i + 1)).replace(u';', u' ');
        // Qt takes the patterns from the parentheses; keep the name as written.
        if (!name.contains(u'('))
            name += u" ("_s + patterns + u')';
        else if (!name.contains(patterns))
            name += u" ("_s + patterns + u')';
        filters << name;
    }
    return filters.join(u";;"_s);
}

// ---------------------------------------------------------------- real dialogs

QMessageBox::StandardButton QtDialogService::message(QWidget *parent, const QString &text,
                                                     const QString &title, Icon icon,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton)
{
    // The box lives on the stack and runs through exec, so the call blocks in a local event loop
    // until the box closes.
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(text);
    // Icon::Error and Icon::Stop both map to Qt's Critical icon.
    switch (icon) {
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Error:
    case Icon::Stop: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    }
    box.setStandardButtons(buttons);
    // NoButton, the default argument, leaves the choice of default button to QMessageBox.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // Portuguese captions whatever translations are installed.
    const std::pair<QMessageBox::StandardButton, QString> captions[] = {
        {QMessageBox::Yes, u"&Sim"_s}, {QMessageBox::No, u"&Não"_s},
        {QMessageBox::Ok, u"OK"_s}, {QMessageBox::Cancel, u"Cancelar"_s}};
    // box.button returns null for a button that is not in the set, so only the captions of the
    // buttons shown are replaced.
    for (const auto &[button, caption] : captions) {
        if (QAbstractButton *b = box.button(button))
            b->setText(caption);
    }
    // exec returns the value of the standard button that closed the box, and the cast turns it
    // back into the enum.
    return QMessageBox::StandardButton(box.exec());
}

std::optional<QString> QtDialogService::input(QWidget *parent, const QString &title,
                                              const QString &label, const QString &value,
                                              bool password)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(value);
    dialog.setTextEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    dialog.setOkButtonText(u"OK"_s);
    dialog.setCancelButtonText(u"Cancelar"_s);
    // Any result other than Accepted counts as a cancel and gives an empty optional. An accepted
    // empty text comes back as an empty string, so callers can tell the two apart.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

QString QtDialogService::openFile(QWidget *parent, const QString &title, const QString &fileName,
                                  const QString &filter)
{
    // The result is an empty string when the user cancels, as QFileDialog returns.
    return QFileDialog::getOpenFileName(parent, title, fileName, qtFileFilter(filter));
}

QString QtDialogService::saveFile(QWidget *parent, const QString &title, const QString &fileName,
                                  const QString &filter, QString *selectedFilter)
{
    return QFileDialog::getSaveFileName(parent, title, fileName, qtFileFilter(filter),
                                        selectedFilter);
}

QString QtDialogService::folder(QWidget *parent, const QString &title, const QString &start)
{
    return QFileDialog::getExistingDirectory(parent, title, start);
}

// ---------------------------------------------------------------- scripted dialogs

QMessageBox::StandardButton ScriptedDialogService::message(QWidget *, const QString &text,
                                                           const QString &title, Icon icon,
                                                           QMessageBox::StandardButtons buttons,
                                                           QMessageBox::StandardButton)
{
    // The record is appended before onShown runs, so a hook already finds this dialog in records.
    // The default button is not recorded.
    Record r{Record::Kind::Message, text, title, icon, buttons, {}, {}};
    records.append(r);
    if (onShown)
        onShown(r);
    // Queued answers are taken in order, whatever buttons the box offers. With none queued, Ok
    // wins over Yes, and a box offering neither, such as No with Cancel, answers NoButton.
    if (!buttonAnswers.isEmpty())
        return buttonAnswers.takeFirst();
    for (auto b : {QMessageBox::Ok, QMessageBox::Yes}) {
        if (buttons.testFlag(b))
            return b;
    }
    return QMessageBox::NoButton;
}

std::optional<QString> ScriptedDialogService::nextText()
{
    // An empty queue answers as a cancel. A queued nullopt is also a cancel, for input boxes.
    if (textAnswers.isEmpty())
        return std::nullopt;
    return textAnswers.takeFirst();
}

std::optional<QString> ScriptedDialogService::input(QWidget *, const QString &title,
                                                    const QString &label, const QString &value,
                                                    bool)
{
    Record r{Record::Kind::Input, label, title, Icon::None, {}, value, {}};
    records.append(r);
    if (onShown)
        onShown(r);
    return nextText();
}

QString ScriptedDialogService::openFile(QWidget *, const QString &title, const QString &fileName,
                                        const QString &filter)
{
    Record r{Record::Kind::OpenFile, {}, title, Icon::None, {}, fileName, filter};
    records.append(r);
    if (onShown)
        onShown(r);
    // File and folder dialogs turn a cancel into an empty string, which matches the real dialogs.
    return nextText().value_or(QString());
}

QString ScriptedDialogService::saveFile(QWidget *, const QString &title, const QString &fileName,
                                        const QString &filter, QString *)
{
    Record r{Record::Kind::SaveFile, {}, title, Icon::None, {}, fileName, filter};
    records.append(r);
    if (onShown)
        onShown(r);
    return nextText().value_or(QString());
}

QString ScriptedDialogService::folder(QWidget *, const QString &title, const QString &start)
{
    Record r{Record::Kind::Folder, {}, title, Icon::None, {}, start, {}};
    records.append(r);
    if (onShown)
        onShown(r);
    return nextText().value_or(QString());
}

QStringList ScriptedDialogService::messageTexts() const
{
    // Only Message records are collected, in the order they were shown.
    QStringList texts;
    for (const Record &r : records) {
        if (r.kind == Record::Kind::Message)
            texts << r.text;
    }
    return texts;
}
