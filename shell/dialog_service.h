#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// Every message box, question, input box and file dialog of the program goes
// through this service, so that tests can answer them without a modal loop.
class DialogService
{
public:
    enum class Icon { None, Information, Warning, Error, Question, Stop };

    virtual ~DialogService() = default;

    // A message box; returns the button pressed.
    virtual QMessageBox::StandardButton message(QWidget *parent, const QString &text,
                                                const QString &title, Icon icon,
                                                QMessageBox::StandardButtons buttons
                                                = QMessageBox::Ok,
                                                QMessageBox::StandardButton defaultButton
                                                = QMessageBox::NoButton) = 0;
    // An input box; empty optional when cancelled. A password box never shows its text.
    virtual std::optional<QString> input(QWidget *parent, const QString &title,
                                         const QString &label, const QString &value,
                                         bool password = false) = 0;
    // Open and save dialogs; filter in Qt form ("Quimbro (*.qmb)"); empty when cancelled.
    virtual QString openFile(QWidget *parent, const QString &title, const QString &fileName,
                             const QString &filter) = 0;
    virtual QString saveFile(QWidget *parent, const QString &title, const QString &fileName,
                             const QString &filter, QString *selectedFilter = nullptr) = 0;
    virtual QString folder(QWidget *parent, const QString &title, const QString &start) = 0;

    // The standard error box: the error's text, the application title, a stop icon.
    void showError(QWidget *parent, const QString &text);

    // The application title of the standard error box. It is not Qt's display
    // name, which the platform would append to every window's title.
    static void setApplicationTitle(const QString &title);
    static QString applicationTitle();
};

// The real dialogs.
class QtDialogService : public DialogService
{
public:
    QMessageBox::StandardButton message(QWidget *parent, const QString &text,
                                        const QString &title, Icon icon,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    std::optional<QString> input(QWidget *parent, const QString &title, const QString &label,
                                 const QString &value, bool password) override;
    QString openFile(QWidget *parent, const QString &title, const QString &fileName,
                     const QString &filter) override;
    QString saveFile(QWidget *parent, const QString &title, const QString &fileName,
                     const QString &filter, QString *selectedFilter) override;
    QString folder(QWidget *parent, const QString &title, const QString &start) override;
};

// Records every dialog and gives the answers queued by a test; a dialog with no
// queued answer gets the default (first of Ok, Yes; cancel for file dialogs).
class ScriptedDialogService : public DialogService
{
public:
    struct Record
    {
        enum class Kind { Message, Input, OpenFile, SaveFile, Folder } kind;
        QString text;  // message text, input label
        QString title;
        Icon icon = Icon::None;
        QMessageBox::StandardButtons buttons;
        QString fileName; // file dialogs: the name offered
        QString filter;
    };

    QList<Record> records;
    QList<QMessageBox::StandardButton> buttonAnswers;
    QList<std::optional<QString>> textAnswers; // inputs and file dialogs, in order
    // Runs when a dialog is shown, before it answers (a test may act "inside" it).
    std::function<void(const Record &)> onShown;

    QMessageBox::StandardButton message(QWidget *parent, const QString &text,
                                        const QString &title, Icon icon,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    std::optional<QString> input(QWidget *parent, const QString &title, const QString &label,
                                 const QString &value, bool password) override;
    QString openFile(QWidget *parent, const QString &title, const QString &fileName,
                     const QString &filter) override;
    QString saveFile(QWidget *parent, const QString &title, const QString &fileName,
                     const QString &filter, QString *selectedFilter) override;
    QString folder(QWidget *parent, const QString &title, const QString &start) override;

    QStringList messageTexts() const;

private:
    std::optional<QString> nextText();
};

// Converts a filter in the "Name|*.ext|Name2|*.x" form into Qt's "Name (*.ext);;...".
QString qtFileFilter(const QString &pipeFilter);
