// The SMTP password's store. Run twice: "realStore" inside a private D-Bus session
// with gnome-keyring (run_with_keyring.sh), "noStore" without any D-Bus session.

#include "cp_config_proposta.h"
#include "mail_test_window.h"
#include "password_store.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString secretToolLookup(const QString &key)
{
    QProcess tool;
    tool.start(u"secret-tool"_s,
               {u"lookup"_s, u"user"_s, key, u"server"_s, QLatin1String(PasswordStore::kService)});
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// Every file under a folder holding the text.
QStringList filesHolding(const QString &folder, const QByteArray &text)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found << file.fileName();
    }
    return found;
}

} // namespace

class TestPasswordStore : public QObject
{
    Q_OBJECT

private slots:
    void realStore();
    void noStore();
};

void TestPasswordStore::realStore()
{
    const QString user = u"vendas@acme.com.br"_s;
    const QString host = u"smtp.acme.com.br"_s;
    const QString secret = u"Senha com espaço e ç %1"_s.arg(QDateTime::currentMSecsSinceEpoch());
    ScriptedDialogService dialogs;

    PasswordStore store;
    QCOMPARE(store.read(user, host), QString());
    QVERIFY2(!store.sessionOnly(), "gnome-keyring não respondeu");
    store.write(user, host, secret);
    QVERIFY(!store.sessionOnly());
    QCOMPARE(secretToolLookup(PasswordStore::key(user, host)), secret);

    // A later run reads it back; other accounts are apart.
    PasswordStore later;
    QCOMPARE(later.read(user, host), secret);
    QCOMPARE(later.read(user, u"outro.servidor"_s), QString());
    later.write(user, host, u"trocada"_s);
    QCOMPARE(secretToolLookup(PasswordStore::key(user, host)), u"trocada"_s);
    // An empty password removes the entry.
    later.write(user, host, QString());
    QCOMPARE(secretToolLookup(PasswordStore::key(user, host)), QString());
    QCOMPARE(PasswordStore().read(user, host), QString());

    later.tellIfSessionOnly(dialogs, nullptr, u"t"_s);
    QVERIFY(dialogs.records.isEmpty());
    // The store keeps it under the home the test made, never in the settings.
    QVERIFY(filesHolding(QDir::homePath(), secret.toUtf8()).isEmpty());
}

void TestPasswordStore::noStore()
{
    QVERIFY2(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
             "este caso roda sem sessão D-Bus (test_password_store_nostore)");
    const QString user = u"vendas@acme.com.br"_s;
    const QString host = u"smtp.acme.com.br"_s;

    QTemporaryDir dir;
    TestMailWindow window(dir.path());
    window.settings.LoadSettings();
    DataSet &table = window.settingsTable;
    table.edit();
    table.fieldByName(u"username"_s)->setAsString(user);
    table.fieldByName(u"host"_s)->setAsString(host);
    table.post();

    // The dialog finds no store when it opens and says so, once.
    QElapsedTimer clock;
    clock.start();
    window.onSettingsDialog = [&](QDialog &dialog) {
        dialog.show();
        QTest::keyClicks(dialog.findChild<QLineEdit *>(u"edtSenha"_s), u"s3nha-da-sessao"_s);
        QTest::mouseClick(dialog.findChild<QPushButton *>(u"btnOk"_s), Qt::LeftButton);
        return dialog.result();
    };
    btnConfiguracoesClick(window);
    QVERIFY(clock.elapsed() < 20000);
    QVERIFY(window.settings.passwords().sessionOnly());
    QCOMPARE(
        window.scripted.messageTexts(),
        QStringList(
            {u"Não há um cofre de senhas disponível; a senha será usada apenas nesta sessão."_s}));
    QCOMPARE(window.scripted.records.first().title, window.caption());
    QCOMPARE(window.dialogsBeforeSettings, 1);

    // The password lives for this run: the next opening shows it, and says nothing more.
    QString shown;
    window.onSettingsDialog = [&](QDialog &dialog) {
        shown = dialog.findChild<QLineEdit *>(u"edtSenha"_s)->text();
        return int(QDialog::Rejected);
    };
    btnConfiguracoesClick(window);
    QCOMPARE(shown, u"s3nha-da-sessao"_s);
    QCOMPARE(window.scripted.records.size(), 1);
    QCOMPARE(window.settings.passwords().read(user, host), u"s3nha-da-sessao"_s);
    QVERIFY(filesHolding(dir.path(), "s3nha-da-sessao").isEmpty());

    // A new run starts without it.
    PasswordStore nextRun;
    QCOMPARE(nextRun.read(user, host), QString());
    QVERIFY(nextRun.sessionOnly());
}

QTEST_MAIN(TestPasswordStore)
#include "test_password_store.moc"
