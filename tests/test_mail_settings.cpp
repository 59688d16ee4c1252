// The settings table and its file, and the settings dialog. Runs inside a private
// D-Bus session with gnome-keyring (run_with_keyring.sh), so the password goes
// to a real credential store.

#include "cp_config_proposta.h"
#include "dataset.h"
#include "mail_settings.h"
#include "mail_test_window.h"
#include "password_store.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Default username written into a freshly built settings row. The tests compare fields and dialog
// texts against it to recognise that row, so it must match what LoadSettings writes when it finds
// no usable row.
const QString kUserPlaceholder = u"<informe um e-mail deste servidor>"_s;
// Default host of a freshly built row. Besides the first-start checks, cancelKeepsRowAndFile and
// enterIsOkEscIsCancel compare against it to prove that a rejected dialog left the host as it was.
const QString kHostPlaceholder = u"<informe o ip ou nome do servidor de e-mail>"_s;

// Finds a dialog control by object name and ends the whole run through qFatal when it is absent. A
// renamed control then gives one clear message naming it, instead of a null dereference inside a
// later comparison.
template <typename T> T *child(QDialog &dialog, const char *name)
{
    T *widget = dialog.findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

// Returns the file's bytes, or an empty array when the file cannot be opened. Tests take one read
// before an action and one after it, to prove the action left the file byte for byte the same.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file through the sqlite3 tool, so the check does not trust our own reader.
QString sqliteDump(const QString &path)
{
    QProcess sqlite;
    sqlite.start(u"sqlite3"_s, {path, u".dump"_s});
    // On a timeout of ten seconds or a nonzero exit, the result is a message holding sqlite3's
    // error output instead of the dump. The caller's contains check then fails, and QVERIFY2
    // prints that message.
    if (!sqlite.waitForFinished(10000) || sqlite.exitCode() != 0)
        return u"sqlite3 falhou: "_s + QString::fromUtf8(sqlite.readAllStandardError());
    return QString::fromUtf8(sqlite.readAllStandardOutput());
}

// Runs one SQL statement through sqlite3 and returns its standard output trimmed, so a one-value
// query compares directly with strings such as "1". The exit code is not checked, so a failure
// shows only as an empty or unexpected result.
QString sqliteQuery(const QString &path, const QString &sql)
{
    QProcess sqlite;
    sqlite.start(u"sqlite3"_s, {path, sql});
    sqlite.waitForFinished(10000);
    return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
}

// What the desktop's store holds, read with libsecret's own tool.
QString secretToolLookup(const QString &key)
{
    QProcess tool;
    // The lookup matches the attribute user set to the given key and the attribute server set to
    // PasswordStore::kService. The output is returned as printed, without trimming, and callers
    // compare it with the exact secret.
    tool.start(u"secret-tool"_s,
               {u"lookup"_s, u"user"_s, key, u"server"_s, QLatin1String(PasswordStore::kService)});
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// Moves the file's modification time one hour back. A write that comes right after, even within
// the same second, then gives a later time, and an unchanged time really shows that nothing wrote.
// A failing QVERIFY here returns only from this helper, not from the calling test.
void setPast(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                             QFileDevice::FileModificationTime));
}

} // namespace

// QtTest runs each private slot as one test case in declaration order. A slot ending in _data
// supplies the rows for the slot of the same name without the suffix.
class TestMailSettings : public QObject
{
    Q_OBJECT

private slots:
    void firstStartCreatesDefaults();
    void unreadableFileRebuiltSilently_data();
    void unreadableFileRebuiltSilently();
    void loadedRowUsedUnchanged();
    void dialogLayout();
    void okWithNothingChangedWritesNothing();
    void portSurvivesRestart();
    void portDisplayFormat_data();
    void portDisplayFormat();
    void negativePortInDialog();
    void cancelKeepsRowAndFile();
    void enterIsOkEscIsCancel();
    void passwordGoesToStoreNeverToFile();
    void passwordInFileMovesToStore();
    void folderChooser();
    void failedWriteReachesErrorBox();

private:
    // Builds the settings file's path inside a temporary folder from MailSettings::kFileName.
    // firstStartCreatesDefaults checks that LoadSettings reports this same path, in native
    // separators, for a window built on that folder.
    QString settingsPath(const QTemporaryDir &dir) const
    {
        return dir.filePath(QLatin1String(MailSettings::kFileName));
    }
};

// A first start in an empty folder writes the file with one default row and shows no message. The
// dialog then opens on those defaults and is rejected.
void TestMailSettings::firstStartCreatesDefaults()
{
    QTemporaryDir dir;
    TestMailWindow window(dir.path());
    // window.scripted records every message box and chooser the window shows. An empty record list
    // therefore means the user saw nothing.
    window.settings.LoadSettings();

    const QString path = settingsPath(dir);
    QCOMPARE(window.settings.SettingsFilePath(), QDir::toNativeSeparators(path));
    QVERIFY(QFileInfo::exists(path));
    QVERIFY(window.scripted.records.isEmpty());

    DataSet &table = window.settingsTable;
    // Exactly one row is expected. The field names are compared in order, and two field properties
    // are pinned: diretorio sized 255 and port an integer.
    QCOMPARE(table.recordCount(), 1);
    QStringList names;
    for (const auto &field : table.fields())
        names << field->fieldName();
    QCOMPARE(names,
             QStringList({u"diretorio"_s, u"username"_s, u"password"_s, u"host"_s, u"port"_s}));
    QCOMPARE(table.fieldByName(u"diretorio"_s)->size(), 255);
    QCOMPARE(table.fieldByName(u"port"_s)->dataType(), FieldType::Integer);

    // The file as the sqlite3 tool reads it.
    QCOMPARE(sqliteQuery(
                 path, u"select count(*) from (select 1 from sqlite_master where type='table')"_s),
             u"1"_s);
    // The table name is read from sqlite_master rather than written here, so the next query
    // follows whatever name the save used. The count above has already shown that there is exactly
    // one table.
    const QString table0 =
        sqliteQuery(path, u"select name from sqlite_master where type='table'"_s);
    // Reads the row with the sqlite3 tool, whose default separator is '|'. "password is null"
    // yields 1, so the default row carries no password in the file, and the port reads back as 25.
    QCOMPARE(
        sqliteQuery(
            path,
            u"select diretorio, username, host, port, password is null from \"%1\""_s.arg(table0)),
        MailSettings::executableFolder() + u'|' + kUserPlaceholder + u'|' + kHostPlaceholder +
            u"|25|1"_s);

    // The dialog shows the defaults.
    bool shown = false;
    // The hook receives the built dialog, and the int it returns is taken as the dialog's result.
    // Here the hook rejects after the checks, so the caller sees Rejected.
    window.onSettingsDialog = [&](QDialog &dialog) {
        shown = true;
        dialog.show();
        // QCOMPARE returns from the enclosing function when it fails, so these checks run in a
        // lambda that is called at once. A failure leaves only the lambda, and the hook still
        // rejects the dialog and returns a result.
        [&] {
            QCOMPARE(child<QLineEdit>(dialog, "edtServidor")->text(), kHostPlaceholder);
            QCOMPARE(child<QLineEdit>(dialog, "edtPorta")->text(), u"25"_s);
            QCOMPARE(child<QLineEdit>(dialog, "edtUsuario")->text(), kUserPlaceholder);
            QCOMPARE(child<QLineEdit>(dialog, "edtSenha")->text(), QString());
            QCOMPARE(child<QComboBox>(dialog, "scbRelatorio")->currentText(),
                     MailSettings::executableFolder());
        }();
        dialog.reject();
        return dialog.result();
    };
    // Opens the dialog the same way the main window's settings button does. settingsDialogCount
    // then shows that the hook ran exactly once.
    btnConfiguracoesClick(window);
    QVERIFY(shown);
    QCOMPARE(window.settingsDialogCount, 1);
    QVERIFY(window.scripted.records.isEmpty());
}

// Three files LoadSettings cannot use: a valid table with no row, a text file, and a file of zero
// bytes.
void TestMailSettings::unreadableFileRebuiltSilently_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("tabela vazia") << u"empty-table"_s;
    QTest::newRow("arquivo de texto") << u"text"_s;
    QTest::newRow("zero bytes") << u"zero"_s;
}

// Each unusable file must be replaced by the default row without any message. The rewritten file
// must then read back with that row.
void TestMailSettings::unreadableFileRebuiltSilently()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = settingsPath(dir);
    // The empty-table case uses the real field definitions but never appends. The result is a
    // well-formed table with zero rows.
    if (kind == u"empty-table") {
        DataSet empty;
        MailSettings::DefineSettingsFields(empty);
        empty.createDataSet();
        empty.saveToFile(path);
    } else {
        // The text case writes INI-like text. The zero-bytes case opens and closes the file
        // without writing, which leaves it empty.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == u"text")
            file.write("[smtp]\nhost=mail.exemplo.com.br\nport=587\n");
    }

    TestMailWindow window(dir.path());
    window.settings.LoadSettings();
    QVERIFY(window.scripted.records.isEmpty());
    QCOMPARE(window.settingsTable.recordCount(), 1);
    QCOMPARE(window.settingsTable.fieldByName(u"host"_s)->asString(), kHostPlaceholder);
    QCOMPARE(window.settingsTable.fieldByName(u"port"_s)->asInteger(), 25);

    // A separate DataSet reading the file proves that the default row reached the disk, not only
    // the window's table.
    DataSet reread;
    reread.loadFromFile(path);
    QCOMPARE(reread.recordCount(), 1);
    QCOMPARE(reread.fieldByName(u"username"_s)->asString(), kUserPlaceholder);
}

// A usable row is taken as it is. Its values are read, and the file keeps both its bytes and its
// modification time.
void TestMailSettings::loadedRowUsedUnchanged()
{
    QTemporaryDir dir;
    const QString path = settingsPath(dir);
    {
        DataSet table;
        MailSettings::DefineSettingsFields(table);
        table.createDataSet();
        table.append();
        table.fieldByName(u"diretorio"_s)->setAsString(u"/srv/modelos/"_s);
        table.fieldByName(u"username"_s)->setAsString(u"vendas@acme.com.br"_s);
        table.fieldByName(u"host"_s)->setAsString(u"smtp.acme.com.br"_s);
        table.fieldByName(u"port"_s)->setAsInteger(2525);
        table.post();
        table.saveToFile(path);
    }
    // The time is moved back before it is recorded. A rewrite by LoadSettings in the same second
    // would then still show as a changed time.
    setPast(path);
    const QByteArray before = readAll(path);
    const QDateTime stamp = QFileInfo(path).lastModified();

    TestMailWindow window(dir.path());
    window.settings.LoadSettings();
    QCOMPARE(window.settingsTable.fieldByName(u"port"_s)->asInteger(), 2525);
    // The field was defined as "username". Asking for "UserName" makes this check depend on field
    // lookup not caring about case.
    QCOMPARE(window.settingsTable.fieldByName(u"UserName"_s)->asString(), u"vendas@acme.com.br"_s);
    QCOMPARE(readAll(path), before);
    QCOMPARE(QFileInfo(path).lastModified(), stamp);
}

// Checks the dialog's designed look: title, size, header texts, button captions and defaults, the
// masked password, and the Tab order.
void TestMailSettings::dialogLayout()
{
    QTemporaryDir dir;
    TestMailWindow window(dir.path());
    window.settings.LoadSettings();
    Tfmcp_config_proposta dialog(window);
    QCOMPARE(dialog.windowTitle(), u"Configurações de Envio"_s);
    // 397 x 199, taller only when the face needs more lines for the header text.
    QCOMPARE(dialog.width(), 397);
    // The width is exact and the height only has a floor. The label check below is what lets the
    // height grow past 199.
    QVERIFY(dialog.height() >= 199);
    // Label6 must be at least as tall as its text needs when wrapped to a width of 310.
    QVERIFY(child<QLabel>(dialog, "Label6")->height() >=
            child<QLabel>(dialog, "Label6")->heightForWidth(310));
    // Each field label must be wide enough for its text and must end left of edtUsuario's left
    // edge, where the edits begin.
    for (const char *name : {"Label1", "Label2", "Label3", "Label7"}) {
        QLabel *label = child<QLabel>(dialog, name);
        QVERIFY(label->width() >= label->sizeHint().width());
        QVERIFY(label->geometry().right() < child<QLineEdit>(dialog, "edtUsuario")->x());
    }
    // The dialog has no close button in its title bar, so it is left only through its buttons or
    // keys.
    QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(child<QLabel>(dialog, "Label5")->text(), u"Configurações de Envio"_s);
    QVERIFY(child<QLabel>(dialog, "Label5")->font().bold());
    QCOMPARE(child<QLabel>(dialog, "Label6")->text(),
             u"Configure as opções abaixo para que o sistema possa enviar um e-mail resposta "
             "automático da proposta de preços respondida."_s);
    QVERIFY(!child<QLabel>(dialog, "Image1")->pixmap().isNull());
    QCOMPARE(child<QPushButton>(dialog, "btnOk")->text(), u"&Ok"_s);
    QVERIFY(child<QPushButton>(dialog, "btnOk")->isDefault());
    QCOMPARE(child<QPushButton>(dialog, "btnCancelar")->text(), u"&Cancelar"_s);
    QCOMPARE(child<QLineEdit>(dialog, "edtSenha")->echoMode(), QLineEdit::Password);
    // The two lists are paired by index. Label4 is checked here but was not in the width loop
    // above.
    const QStringList labels = {u"Label1"_s, u"Label4"_s, u"Label2"_s, u"Label3"_s, u"Label7"_s};
    const QStringList texts = {u"Servidor:"_s, u"Porta:"_s, u"Email:"_s, u"Senha:"_s,
                               u"Relatório:"_s};
    for (int i = 0; i < labels.size(); ++i)
        QCOMPARE(dialog.findChild<QLabel *>(labels.at(i))->text(), texts.at(i));

    // Tab order: server, port, user, password, folder.
    QStringList order;
    // Starts at edtServidor and follows the focus chain, skipping widgets without Tab focus, such
    // as labels. The first five stops are recorded. The do-while always advances at least once, so
    // the start itself is never recorded twice.
    QWidget *widget = child<QLineEdit>(dialog, "edtServidor");
    for (int i = 0; i < 5; ++i) {
        order << widget->objectName();
        do
            widget = widget->nextInFocusChain();
        while (!(widget->focusPolicy() & Qt::TabFocus));
    }
    QCOMPARE(order, QStringList({u"edtServidor"_s, u"edtPorta"_s, u"edtUsuario"_s, u"edtSenha"_s,
                                 u"scbRelatorio"_s}));
}

// OK with nothing changed leaves the row in Browse, writes nothing to the file and shows nothing.
void TestMailSettings::okWithNothingChangedWritesNothing()
{
    QTemporaryDir dir;
    TestMailWindow window(dir.path());
    window.settings.LoadSettings();
    const QString path = settingsPath(dir);
    // The time is moved back only after LoadSettings, since that call is what creates the file.
    setPast(path);
    const QDateTime stamp = QFileInfo(path).lastModified();
    const QByteArray before = readAll(path);

    window.onSettingsDialog = [](QDialog &dialog) {
        dialog.show();
        QTest::mouseClick(child<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
        return dialog.result();
    };
    btnConfiguracoesClick(window);
    QCOMPARE(window.settingsTable.state(), DataSetState::Browse);
    QCOMPARE(QFileInfo(path).lastModified(), stamp);
    QCOMPARE(readAll(path), before);
    QVERIFY(window.scripted.records.isEmpty());
}

// A port typed in the dialog is posted on OK and written to the file. A new window on the same
// folder then reads it back and shows it in the dialog.
void TestMailSettings::portSurvivesRestart()
{
    QTemporaryDir dir;
    const QString path = settingsPath(dir);
    {
        // The inner scope destroys the first window before the second is built, so the second
        // window's value can only come from the file.
        TestMailWindow window(dir.path());
        window.settings.LoadSettings();
        setPast(path);
        const QDateTime stamp = QFileInfo(path).lastModified();
        int result = -1;
        window.onSettingsDialog = [&](QDialog &dialog) {
            dialog.show();
            QLineEdit *port = child<QLineEdit>(dialog, "edtPorta");
            port->setFocus();
            // Selecting all before typing makes keyClicks replace "25" with "587" instead of
            // appending to it.
            port->selectAll();
            QTest::keyClicks(port, u"587"_s);
            // Typing puts the row into edit; the value goes in with the post.
            [&] {
                QCOMPARE(window.settingsTable.state(), DataSetState::Edit);
                QCOMPARE(window.settingsTable.fieldByName(u"port"_s)->asInteger(), 25);
            }();
            QTest::mouseClick(child<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
            result = dialog.result();
            return result;
        };
        btnConfiguracoesClick(window);
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(window.settingsTable.state(), DataSetState::Browse);
        QCOMPARE(window.settingsTable.fieldByName(u"port"_s)->asInteger(), 587);
        // A later modification time than the one set in the past proves that OK wrote the file.
        QVERIFY(QFileInfo(path).lastModified() > stamp);
        QVERIFY(window.scripted.records.isEmpty());
    }
    TestMailWindow restarted(dir.path());
    restarted.settings.LoadSettings();
    QCOMPARE(restarted.settingsTable.fieldByName(u"port"_s)->asInteger(), 587);
    QString shown;
    // This hook never shows or runs the dialog. It only reads the text the dialog was filled with
    // when it was built, then rejects.
    restarted.onSettingsDialog = [&](QDialog &dialog) {
        shown = child<QLineEdit>(dialog, "edtPorta")->text();
        return int(QDialog::Rejected);
    };
    btnConfiguracoesClick(restarted);
    QCOMPARE(shown, u"587"_s);
}

// portText shows a port as plain digits and a negative one in parentheses without its sign; an
// empty optional gives an empty string. For example, 25 gives "25", 0 gives "0" and -5 gives
// "(5)".
void TestMailSettings::portDisplayFormat_data()
{
    QTest::addColumn<std::optional<int>>("port");
    QTest::addColumn<QString>("text");
    QTest::newRow("25") << std::optional<int>(25) << u"25"_s;
    QTest::newRow("587") << std::optional<int>(587) << u"587"_s;
    QTest::newRow("0") << std::optional<int>(0) << u"0"_s;
    QTest::newRow("-5") << std::optional<int>(-5) << u"(5)"_s;
    QTest::newRow("vazio") << std::optional<int>() << QString();
}

void TestMailSettings::portDisplayFormat()
{
    QFETCH(std::optional<int>, port);
    QFETCH(QString, text);
    QCOMPARE(Tfmcp_config_proposta::portText(port), text);
}

// A negative port shows in parentheses while its field lacks focus and as a signed number while it
// has focus. Moving focus in and out must not put the row into Edit.
void TestMailSettings::negativePortInDialog()
{
    QTemporaryDir dir;
    TestMailWindow window(dir.path());
    window.settings.LoadSettings();
    DataSet &table = window.settingsTable;
    // The value is posted before the dialog is built, so the dialog reads -5 when it is created.
    table.edit();
    table.fieldByName(u"port"_s)->setAsInteger(-5);
    table.post();

    Tfmcp_config_proposta dialog(window);
    dialog.show();
    // Focus events reach widgets only in the active window, so the dialog must be active before
    // setFocus can change the text.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QLineEdit *port = child<QLineEdit>(dialog, "edtPorta");
    QCOMPARE(port->text(), u"(5)"_s);
    port->setFocus();
    // QTRY_COMPARE keeps processing events until the focus change has been handled, up to its
    // timeout.
    QTRY_COMPARE(port->text(), u"-5"_s);
    child<QLineEdit>(dialog, "edtUsuario")->setFocus();
    QTRY_COMPARE(port->text(), u"(5)"_s);
    // Only moving through it leaves the row alone.
    QCOMPARE(table.state(), DataSetState::Browse);
    dialog.reject();
}

// Typing followed by Cancel returns the row to Browse with its old host, and the file keeps its
// bytes and time.
void TestMailSettings::cancelKeepsRowAndFile()
{
    QTemporaryDir dir;
    TestMailWindow window(dir.path());
    window.settings.LoadSettings();
    const QString path = settingsPath(dir);
    setPast(path);
    const QByteArray before = readAll(path);
    const QDateTime stamp = QFileInfo(path).lastModified();

    int result = -1;
    window.onSettingsDialog = [&](QDialog &dialog) {
        dialog.show();
        // Without selectAll the "x" is added to the placeholder text, which is enough to start an
        // edit that Cancel must then undo.
        QTest::keyClicks(child<QLineEdit>(dialog, "edtServidor"), u"x"_s);
        QTest::mouseClick(child<QPushButton>(dialog, "btnCancelar"), Qt::LeftButton);
        result = dialog.result();
        return result;
    };
    btnConfiguracoesClick(window);
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(window.settingsTable.state(), DataSetState::Browse);
    QCOMPARE(window.settingsTable.fieldByName(u"host"_s)->asString(), kHostPlaceholder);
    QCOMPARE(readAll(path), before);
    QCOMPARE(QFileInfo(path).lastModified(), stamp);
}

// Escape must reject and keep the host. Return must accept, post and save, even while focus is in
// a line edit rather than on btnOk.
void TestMailSettings::enterIsOkEscIsCancel()
{
    QTemporaryDir dir;
    TestMailWindow window(dir.path());
    window.settings.LoadSettings();

    // Installs a hook that types the host and ends with the given key, then opens the dialog. It
    // returns the result the hook saw, or -1 if the hook never ran.
    auto typeThen = [&](Qt::Key key, const QString &host) {
        int result = -1;
        window.onSettingsDialog = [&](QDialog &dialog) {
            dialog.show();
            QLineEdit *server = child<QLineEdit>(dialog, "edtServidor");
            server->setFocus();
            server->selectAll();
            QTest::keyClicks(server, host);
            QTest::keyClick(server, key);
            result = dialog.result();
            return result;
        };
        btnConfiguracoesClick(window);
        return result;
    };
    // Escape runs first, so the Return case starts from the placeholder host.
    QCOMPARE(typeThen(Qt::Key_Escape, u"ignorado.exemplo"_s), int(QDialog::Rejected));
    QCOMPARE(window.settingsTable.fieldByName(u"host"_s)->asString(), kHostPlaceholder);
    QCOMPARE(typeThen(Qt::Key_Return, u"smtp.exemplo.com.br"_s), int(QDialog::Accepted));
    QCOMPARE(window.settingsTable.fieldByName(u"host"_s)->asString(), u"smtp.exemplo.com.br"_s);
    // Reading the file again shows that Return saved to disk, not only posted in memory.
    DataSet reread;
    reread.loadFromFile(settingsPath(dir));
    QCOMPARE(reread.fieldByName(u"host"_s)->asString(), u"smtp.exemplo.com.br"_s);
}

// A password typed in the dialog goes to the desktop's secret store under the account's key. It
// appears neither in the file's dump nor in its raw bytes, and the next run shows it masked.
void TestMailSettings::passwordGoesToStoreNeverToFile()
{
    // The current time in milliseconds makes the secret unique to this run. A value left in the
    // store by an earlier run therefore cannot satisfy the lookup.
    const QString secret = u"S3nh@-Sigilosa-%1"_s.arg(QDateTime::currentMSecsSinceEpoch());
    QTemporaryDir dir;
    const QString path = settingsPath(dir);
    {
        TestMailWindow window(dir.path());
        window.settings.LoadSettings();
        window.onSettingsDialog = [&](QDialog &dialog) {
            dialog.show();
            QLineEdit *server = child<QLineEdit>(dialog, "edtServidor");
            server->selectAll();
            QTest::keyClicks(server, u"smtp.acme.com.br"_s);
            QLineEdit *user = child<QLineEdit>(dialog, "edtUsuario");
            user->selectAll();
            QTest::keyClicks(user, u"vendas@acme.com.br"_s);
            QLineEdit *password = child<QLineEdit>(dialog, "edtSenha");
            QTest::keyClicks(password, secret);
            // Masking is checked by making sure the shown text does not hold the secret's first
            // four characters.
            [&] { QVERIFY(!password->displayText().contains(secret.left(4))); }();
            QTest::mouseClick(child<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
            return dialog.result();
        };
        btnConfiguracoesClick(window);
        // A real store answered: nothing to tell.
        QVERIFY(!window.settings.passwords().sessionOnly());
        QVERIFY(window.scripted.records.isEmpty());
    }

    const QString dump = sqliteDump(path);
    QVERIFY2(dump.contains(u"smtp.acme.com.br"_s), qPrintable(dump));
    QVERIFY(!dump.contains(secret));
    // The raw bytes are searched as well as the dump, so the secret counts as leaked wherever it
    // sits in the file.
    QVERIFY(!readAll(path).contains(secret.toUtf8()));
    const QString table = sqliteQuery(path, u"select name from sqlite_master where type='table'"_s);
    // The saved row's password column is null.
    QCOMPARE(sqliteQuery(path, u"select password is null from \"%1\""_s.arg(table)), u"1"_s);

    // The desktop's store has it, under the account's key.
    QCOMPARE(secretToolLookup(PasswordStore::key(u"vendas@acme.com.br"_s, u"smtp.acme.com.br"_s)),
             secret);

    // The next run shows it masked.
    TestMailWindow next(dir.path());
    // A new window on the same folder must fetch the password from the store and put it into
    // edtSenha while keeping it masked.
    next.settings.LoadSettings();
    next.onSettingsDialog = [&](QDialog &dialog) {
        QLineEdit *password = child<QLineEdit>(dialog, "edtSenha");
        [&] {
            QCOMPARE(password->text(), secret);
            QCOMPARE(password->echoMode(), QLineEdit::Password);
            QVERIFY(!password->displayText().contains(secret.left(4)));
        }();
        return int(QDialog::Rejected);
    };
    btnConfiguracoesClick(next);
    QCOMPARE(next.settingsDialogCount, 1);
}

// The file is written by hand with the password in plain text. LoadSettings must move it into the
// store under the user and host key and leave the column null, and the other values must survive.
void TestMailSettings::passwordInFileMovesToStore()
{
    QTemporaryDir dir;
    const QString path = settingsPath(dir);
    const QString secret = u"antiga-%1"_s.arg(QDateTime::currentMSecsSinceEpoch());
    {
        DataSet table;
        MailSettings::DefineSettingsFields(table);
        table.createDataSet();
        table.append();
        table.fieldByName(u"diretorio"_s)->setAsString(u"/srv/modelos/"_s);
        table.fieldByName(u"username"_s)->setAsString(u"compras@acme.com.br"_s);
        table.fieldByName(u"password"_s)->setAsString(secret);
        table.fieldByName(u"host"_s)->setAsString(u"mail.acme.com.br"_s);
        table.fieldByName(u"port"_s)->setAsInteger(587);
        table.post();
        table.saveToFile(path);
    }
    TestMailWindow window(dir.path());
    window.settings.LoadSettings();
    // The secret's bytes must be gone from the file after loading, so LoadSettings rewrote it.
    QVERIFY(!readAll(path).contains(secret.toUtf8()));
    QVERIFY(window.settingsTable.fieldByName(u"password"_s)->isNull());
    QCOMPARE(window.settingsTable.fieldByName(u"port"_s)->asInteger(), 587);
    QCOMPARE(secretToolLookup(PasswordStore::key(u"compras@acme.com.br"_s, u"mail.acme.com.br"_s)),
             secret);
}

// The folder button opens a chooser. Its answer fills the combo and the diretorio field, and OK
// keeps the choice.
void TestMailSettings::folderChooser()
{
    QTemporaryDir dir;
    TestMailWindow window(dir.path());
    window.settings.LoadSettings();
    const QString chosen = dir.filePath(u"modelos"_s);
    QVERIFY(QDir().mkpath(chosen));
    // The queued answer is what the chooser returns. The record it leaves shows that the chooser
    // started at executableFolder.
    window.scripted.textAnswers << chosen;
    QStringList items;
    window.onSettingsDialog = [&](QDialog &dialog) {
        dialog.show();
        QTest::mouseClick(child<QToolButton>(dialog, "btnPastaRelatorio"), Qt::LeftButton);
        QComboBox *combo = child<QComboBox>(dialog, "scbRelatorio");
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        [&] {
            // The choice appears with native separators and a trailing separator. Picking a folder
            // alone puts the row into Edit.
            QCOMPARE(combo->currentText(), QDir::toNativeSeparators(chosen) + QDir::separator());
            QCOMPARE(window.settingsTable.state(), DataSetState::Edit);
        }();
        QTest::mouseClick(child<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
        return dialog.result();
    };
    btnConfiguracoesClick(window);
    QCOMPARE(window.scripted.records.size(), 1);
    QCOMPARE(window.scripted.records.first().kind, ScriptedDialogService::Record::Kind::Folder);
    QCOMPARE(window.scripted.records.first().fileName, MailSettings::executableFolder());
    QCOMPARE(window.settingsTable.fieldByName(u"diretorio"_s)->asString(),
             QDir::toNativeSeparators(chosen) + QDir::separator());
    // The combo lists the folder and every folder above it, root first.
    QVERIFY(items.size() >= 2);
    QCOMPARE(items.last(), QDir::toNativeSeparators(chosen) + QDir::separator());
    // The root comes first, so the list is ordered from the top of the tree down to the chosen
    // folder.
    QCOMPARE(items.first(), QDir::toNativeSeparators(u"/"_s));
}

// A failed save on OK reaches the user as one stop box that names the file, while the typed port
// stays in the row.
void TestMailSettings::failedWriteReachesErrorBox()
{
    QTemporaryDir dir;
    TestMailWindow window(dir.path());
    window.settings.LoadSettings();
    // A folder where the file should be: a write that even root cannot make.
    const QString path = settingsPath(dir);
    QVERIFY(QFile::remove(path));
    // Creating a directory at the file's own path leaves a directory exactly where the save has to
    // write.
    QVERIFY(QDir().mkpath(path));

    window.onSettingsDialog = [&](QDialog &dialog) {
        dialog.show();
        QLineEdit *port = child<QLineEdit>(dialog, "edtPorta");
        port->setFocus();
        port->selectAll();
        QTest::keyClicks(port, u"465"_s);
        QTest::mouseClick(child<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
        return dialog.result();
    };
    btnConfiguracoesClick(window);
    QCOMPARE(window.scripted.records.size(), 1);
    QCOMPARE(window.scripted.records.first().icon, DialogService::Icon::Stop);
    // The box text must contain the settings file's name, and QVERIFY2 prints the text when it
    // does not.
    QVERIFY2(window.scripted.records.first().text.contains(QFileInfo(path).fileName()),
             qPrintable(window.scripted.records.first().text));
    // The row keeps the value in memory.
    QCOMPARE(window.settingsTable.fieldByName(u"port"_s)->asInteger(), 465);
}

// QTEST_MAIN builds the QApplication these widget tests need and runs every slot. The moc include
// supplies the Q_OBJECT code for a class defined in a .cpp file.
QTEST_MAIN(TestMailSettings)
#include "test_mail_settings.moc"
