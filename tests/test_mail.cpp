// Returning the proposal by e-mail, against a real SMTP server on 127.0.0.1
// (tests/smtp_server.py, aiosmtpd). Runs inside a private D-Bus session with
// gnome-keyring (run_with_keyring.sh): the login's password comes from a real
// credential store.

#include "event_guard.h"
#include "mail_error.h"
#include "mail_return.h"
#include "mail_test_window.h"
#include "password_store.h"
#include "proposal_fields.h"
#include "return_message.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProgressDialog>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Expected text of the information box after a successful send; tests compare it whole, so any
// change to the wording must be made here too.
const QString kSuccess = u"O retorno do arquivo de preços foi efetuado com sucesso."_s;
// Suffix added after the text of each error that leads to the settings dialog; the leading CR LF
// puts it on its own line in the box.
const QString kCheckSettings =
    u"\r\nNão foi possível retornar o arquivo, favor verificar as configurações."_s;
const QString kUser = u"vendas@acme.com.br"_s;
// Password the test server is told to accept; sendFailures checks that it never appears in an
// error text.
const QString kPassword = u"S3nh@-do-SMTP"_s;
// Two recipients; the fixture joins them with a comma into email_cliente, and the tests expect
// both, in this order, in the To header and in RCPT TO.
const QStringList kRecipients = {u"compras@orgao.gov.br"_s, u"licitacao@orgao.gov.br"_s};
// A non-ASCII attachment name, so the tests also check that the filename survives header encoding.
const QString kFileName = u"proposta_são_josé.qmb"_s;

// The test's SMTP server; it stops by itself, and is killed with the test.
class SmtpServer
{
public:
    // Blocks until the server prints its first line, for at most about 20 s; only a line "PORT n"
    // sets the port, so on any other output port() stays 0 and failure() holds the server's
    // stderr.
    explicit SmtpServer(const QStringList &options)
    {
        m_process.setProgram(QStringLiteral(DV_PYTHON));
        // The --out directory receives events.jsonl and the message files that events() and
        // messages() read back; the row's own options are appended after these fixed ones.
        m_process.setArguments(QStringList{QStringLiteral(DV_SMTP_SERVER), u"--out"_s, m_dir.path(),
                                           u"--lifetime"_s, u"120"_s} +
                               options);
        m_process.start();
        QElapsedTimer clock;
        clock.start();
        // Polling in 200 ms slices lets a server that never prints still end the wait once the
        // clock passes 20000 ms.
        while (!m_process.canReadLine() && clock.elapsed() < 20000)
            m_process.waitForReadyRead(200);
        const QByteArray line = m_process.readLine().trimmed();
        // mid(5) skips the five bytes of "PORT ", so "PORT 41234" gives 41234; a non-numeric rest
        // gives 0 from toInt.
        if (line.startsWith("PORT "))
            m_port = line.mid(5).toInt();
    }
    // kill then waitForFinished makes the child end before the members go; m_process is declared
    // after m_dir, so it is destroyed first and the directory is removed last.
    ~SmtpServer()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    int port() const { return m_port; }
    // Only used to explain a missing port in a failed QVERIFY2.
    QString failure() { return QString::fromUtf8(m_process.readAllStandardError()); }

    // The file is reread on every call, so each query sees what the server has logged so far; a
    // missing file gives an empty list.
    QList<QJsonObject> events() const
    {
        QList<QJsonObject> list;
        QFile file(m_dir.filePath(u"events.jsonl"_s));
        if (!file.open(QIODevice::ReadOnly))
            return list;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            // A last line without its newline counts as unfinished and is skipped until a later
            // call sees it complete.
            if (line.endsWith('\n'))
                list << QJsonDocument::fromJson(line).object();
        }
        return list;
    }
    int count(const QString &event) const
    {
        int n = 0;
        // The bool comparison adds 0 or 1 per event.
        for (const QJsonObject &e : events())
            n += e.value(u"event"_s).toString() == event;
        return n;
    }
    // Verbs of all connections, in the order the server logged them.
    QStringList verbs() const
    {
        QStringList list;
        for (const QJsonObject &e : events()) {
            if (e.value(u"event"_s).toString() == u"command")
                list << e.value(u"verb"_s).toString();
        }
        return list;
    }
    bool allClosed() const
    {
        // False when nothing connected yet, so a test cannot pass before the first connection;
        // QTRY_VERIFY retries it because the disconnect may be logged after send() returns.
        return count(u"connect"_s) > 0 && count(u"connect"_s) == count(u"disconnect"_s);
    }
    // Each "message" event names a JSON file with the parsed message; a file that cannot be opened
    // is skipped, so the list can be shorter than the event count.
    QList<QJsonObject> messages() const
    {
        QList<QJsonObject> list;
        for (const QJsonObject &e : events()) {
            if (e.value(u"event"_s).toString() != u"message")
                continue;
            QFile file(e.value(u"file"_s).toString());
            if (file.open(QIODevice::ReadOnly))
                list << QJsonDocument::fromJson(file.readAll()).object();
        }
        return list;
    }

private:
    // Declared before m_process, so the directory exists when the constructor passes its path to
    // the server.
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// Takes the "address" of each mailbox object in a JSON array; a value that is not an array gives
// an empty list.
QStringList addresses(const QJsonValue &mailboxes)
{
    QStringList list;
    for (const QJsonValue &m : mailboxes.toArray())
        list << m.toObject().value(u"address"_s).toString();
    return list;
}

// Binds an ephemeral localhost port and returns its number; the probe closes when it is destroyed
// on return, so a connection to that port is then refused.
int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// The main window's share of a send: settings, the open proposal, its file.
struct Fixture
{
    // Settings are loaded first and then overwritten inside one edit/post, so host, port and user
    // are the only values the send sees from the test; the proposal row and the attachment file
    // follow.
    explicit Fixture(const QString &host, int port, const QString &user = kUser)
    {
        window.settings.LoadSettings();
        DataSet &settings = window.settingsTable;
        settings.edit();
        settings.fieldByName(u"host"_s)->setAsString(host);
        settings.fieldByName(u"port"_s)->setAsInteger(port);
        settings.fieldByName(u"username"_s)->setAsString(user);
        settings.post();

        // A fresh one-row dataset: fields must be defined before createDataSet, and append/post
        // add the single record the send reads.
        window.proposal = std::make_unique<DataSet>();
        DataSet &proposal = *window.proposal;
        DefineProposalFields(&proposal);
        proposal.createDataSet();
        proposal.append();
        proposal.fieldByName(u"nome_modalidade"_s)->setAsString(u"Pregão Eletrônico"_s);
        proposal.fieldByName(u"numero_ano_processo"_s)->setAsString(u"12/2021"_s);
        proposal.fieldByName(u"nome_fornecedor"_s)->setAsString(u"ACME LTDA"_s);
        proposal.fieldByName(u"email_cliente"_s)->setAsString(kRecipients.join(u','));
        proposal.post();

        // Bytes that a careless transfer would mangle: NULs, bare CR and LF, a
        // lone dot on a line.
        QRandomGenerator random(6);
        for (int i = 0; i < 40000; ++i)
            fileBytes += char(random.bounded(256));
        // The explicit size keeps the bytes after the embedded NUL; 10 covers the nine written
        // characters plus the literal's closing NUL, where the plain char* constructor would stop
        // after five.
        fileBytes += QByteArray("\r\n.\r\n\0.\n\r", 10);
        // The file name is kFileName inside the fixture's own temporary directory.
        window.fileName = dir.filePath(kFileName);
        writeFile(fileBytes);
        mail.idSMTP().setTimeouts({5s, 5s, 60s});
    }

    // qFatal stops the whole run, since a short write would make every attachment comparison
    // meaningless.
    void writeFile(const QByteArray &bytes)
    {
        QFile file(window.fileName);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the proposal file");
    }

    // As the window runs it: inside the event guard.
    bool send()
    {
        // btnEnviarClick runs inside runGuarded with the window's scripted dialogs, and the bool
        // is runGuarded's; the tests expect true after success and after errors that open the
        // settings dialog, and false after the errors in sendFailures and after an invalid
        // recipient.
        return runGuarded(window.scripted, nullptr, [this] { mail.btnEnviarClick(); });
    }

    // Members start in declaration order: the directory first, then the window that uses its path,
    // then the MailReturn built on the window.
    QTemporaryDir dir;
    TestMailWindow window{dir.path()};
    MailReturn mail{window};
    QByteArray fileBytes;
};

} // namespace

// Each slot builds its own server and fixture, so rows do not share state except the keyring entry
// written once in initTestCase.
class TestMail : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void composition();
    void encodedWords_data();
    void encodedWords();
    void addressLists_data();
    void addressLists();
    void serverUrl_data();
    void serverUrl();
    void sendsReturnMessage_data();
    void sendsReturnMessage();
    void connectionFailures_data();
    void connectionFailures();
    void sendFailures_data();
    void sendFailures();
    void invalidRecipientClosesConnection();
    void headerInjection();
    void attachmentReadAtSendTime();
    void startTls_data();
    void startTls();
    void windowStaysPainted();
};

// Runs once before every test; the sends read the password from the keyring, so sessionOnly()
// being true fails the whole run instead of letting each send fail later.
void TestMail::initTestCase()
{
    QApplication::setApplicationName(u"dv_quimbro"_s);
    PasswordStore store;
    store.write(kUser, u"127.0.0.1"_s, kPassword);
    QVERIFY2(!store.sessionOnly(), "gnome-keyring não respondeu");
}

// Checks composition alone, without any server.
void TestMail::composition()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"p.qmb"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // An empty file is enough; composition needs the path to exist, as the missing-file case below
    // shows.
    file.close();

    ReturnMessageInput input{u"Pregão Eletrônico"_s,
                             u"12/2021"_s,
                             u"ACME LTDA"_s,
                             u"a@orgao.gov.br; Setor de Compras <b@orgao.gov.br>"_s,
                             kUser,
                             path};
    const ReturnMessage message = composeReturnMessage(input);
    QCOMPARE(message.subject, u"Resposta de Preços: Pregão Eletrônico 12/2021"_s);
    QCOMPARE(message.body,
             u"Resposta de Preços: Pregão Eletrônico 12/2021\r\nFornecedor: ACME LTDA"_s);
    QCOMPARE(message.from, (MailAddress{u"ACME LTDA"_s, kUser}));
    QCOMPARE(message.replyTo, message.from);
    QCOMPARE(message.to, (QList<MailAddress>{{{}, u"a@orgao.gov.br"_s},
                                             {u"Setor de Compras"_s, u"b@orgao.gov.br"_s}}));
    QCOMPARE(message.attachmentName, u"p.qmb"_s);

    // Every header must be a single line of pure ASCII, so accented text like "Pregão" has to
    // arrive encoded.
    const QList<QByteArray> headers = message.headerLines(QDateTime::currentDateTime());
    QVERIFY(headers.contains("From: \"ACME LTDA\" <vendas@acme.com.br>"));
    QVERIFY(headers.contains("Reply-To: \"ACME LTDA\" <vendas@acme.com.br>"));
    QVERIFY(headers.contains("To: a@orgao.gov.br, \"Setor de Compras\" <b@orgao.gov.br>"));
    for (const QByteArray &line : headers) {
        QVERIFY2(!line.contains('\r') && !line.contains('\n'), line.constData());
        for (char c : line)
            QVERIFY(uchar(c) < 0x80);
    }

    // An empty user name: no address for the sender.
    input.username.clear();
    // An empty user is accepted and leaves the sender address empty.
    QCOMPARE(composeReturnMessage(input).from.address, QString());
    input.username = u"<informe um e-mail deste servidor>"_s;
    // The placeholder text is not accepted as an address and throws MailError.
    QVERIFY_THROWS_EXCEPTION(MailError, composeReturnMessage(input));
    input.username = kUser;
    // A missing attachment fails at composition, before any connection.
    input.filePath = dir.filePath(u"sumiu.qmb"_s);
    QVERIFY_THROWS_EXCEPTION(MailError, composeReturnMessage(input));
}

void TestMail::encodedWords_data()
{
    QTest::addColumn<QString>("text");
    // Pure ASCII must come out unchanged; every other row must come out as encoded words.
    QTest::newRow("ascii") << u"Resposta de Precos: Pregao 12/2021"_s;
    QTest::newRow("acentos") << u"Resposta de Preços: Pregão Eletrônico 12/2021"_s;
    // 120 non-ASCII characters, long enough to need several words.
    QTest::newRow("longo") << QString(u"ção"_s).repeated(40);
    // A character outside the BMP is a surrogate pair in QString and four bytes in UTF-8, which
    // must not be split between words.
    QTest::newRow("fora do BMP") << u"Proposta 📄 enviada"_s;
}

void TestMail::encodedWords()
{
    QFETCH(QString, text);
    const QByteArray encoded = MailText::encodeHeaderText(text);
    bool ascii = true;
    // Each UTF-16 unit is checked; surrogates are at least 0xD800, so the emoji row counts as
    // non-ASCII.
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        QCOMPARE(encoded, text.toLatin1());
        return;
    }
    // Decode by hand: each word at most 75 characters and whole characters.
    QByteArray decoded;
    // Each word is "=?UTF-8?B?" (10 bytes), base64, then "?=" (2 bytes), so mid(10, size - 12) is
    // the base64 payload.
    for (const QByteArray &word : encoded.split(' ')) {
        QVERIFY(word.size() <= 75);
        QVERIFY(word.startsWith("=?UTF-8?B?") && word.endsWith("?="));
        const QByteArray bytes = QByteArray::fromBase64(word.mid(10, word.size() - 12));
        // Decoding and re-encoding gives the same bytes only if the word holds whole UTF-8
        // characters, so a character split across two words fails here.
        QVERIFY(QString::fromUtf8(bytes).toUtf8() == bytes);
        decoded += bytes;
    }
    QCOMPARE(QString::fromUtf8(decoded), text);
}

void TestMail::addressLists_data()
{
    QTest::addColumn<QString>("text");
    // Rows with an empty list expect parseAddressList to throw MailError.
    QTest::addColumn<QStringList>("expected"); // empty: refused
    QTest::newRow("vírgula") << u"a@x.gov.br,b@y.gov.br"_s
                             << QStringList{u"a@x.gov.br"_s, u"b@y.gov.br"_s};
    // Spaces around entries and a trailing separator are dropped.
    QTest::newRow("ponto e vírgula")
        << u" a@x.gov.br ; b@y.gov.br ;"_s << QStringList{u"a@x.gov.br"_s, u"b@y.gov.br"_s};
    // The comma inside the quoted name must not split the entry.
    QTest::newRow("nome com vírgula") << u"\"Silva, Ana\" <ana@x.gov.br>, b@y.gov.br"_s
                                      << QStringList{u"ana@x.gov.br"_s, u"b@y.gov.br"_s};
    QTest::newRow("vazio") << u" ; , "_s << QStringList();
    // A CR LF inside the list is refused rather than cleaned, so no extra header can ride in on
    // it.
    QTest::newRow("quebra de linha") << u"a@x.gov.br\r\nBcc: e@evil.test"_s << QStringList();
    QTest::newRow("LF só") << u"a@x.gov.br\nb@y.gov.br"_s << QStringList();
    QTest::newRow("espaço") << u"a@x.gov.br b@y.gov.br"_s << QStringList();
    QTest::newRow("sem arroba") << u"compras.orgao.gov.br"_s << QStringList();
    QTest::newRow("duas arrobas") << u"a@@x.gov.br"_s << QStringList();
    QTest::newRow("acento") << u"joão@x.gov.br"_s << QStringList();
    QTest::newRow("colchete") << u"a@x.gov.br>, <b@y"_s << QStringList();
}

void TestMail::addressLists()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    if (expected.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(MailError, MailText::parseAddressList(text));
        return;
    }
    QStringList found;
    // Only the addresses are compared; display names are checked in composition.
    for (const MailAddress &a : MailText::parseAddressList(text))
        found << a.address;
    QCOMPARE(found, expected);
}

void TestMail::serverUrl_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    // An empty prefix means serverUrl must return an empty result.
    QTest::addColumn<QString>("prefix"); // empty: unusable
    // Port 465 selects the smtps scheme; the other valid rows use smtp.
    QTest::newRow("465 TLS implícito")
        << u"smtp.acme.com.br"_s << 465 << u"smtps://smtp.acme.com.br:465/"_s;
    QTest::newRow("587") << u"smtp.acme.com.br"_s << 587 << u"smtp://smtp.acme.com.br:587/"_s;
    QTest::newRow("25 por IP") << u"10.0.0.5"_s << 25 << u"smtp://10.0.0.5:25/"_s;
    // An IPv6 literal must be put in brackets inside the URL.
    QTest::newRow("IPv6") << u"::1"_s << 25 << u"smtp://[::1]:25/"_s;
    QTest::newRow("espaços em volta")
        << u" smtp.acme.com.br "_s << 25 << u"smtp://smtp.acme.com.br:25/"_s;
    QTest::newRow("marcador") << u"<informe o ip ou nome do servidor de e-mail>"_s << 25
                              << QString();
    QTest::newRow("com caminho") << u"evil.test/x"_s << 25 << QString();
    QTest::newRow("com usuário") << u"a@evil.test"_s << 25 << QString();
    QTest::newRow("porta 0") << u"smtp.acme.com.br"_s << 0 << QString();
    QTest::newRow("porta negativa") << u"smtp.acme.com.br"_s << -5 << QString();
    QTest::newRow("porta alta") << u"smtp.acme.com.br"_s << 70000 << QString();
}

void TestMail::serverUrl()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, prefix);
    // serverUrl returns bytes; QString::fromLatin1 turns them into text for the comparison.
    const QString url = QString::fromLatin1(SmtpClient::serverUrl(host, port));
    if (prefix.isEmpty())
        QCOMPARE(url, QString());
    else
        QVERIFY2(url.startsWith(prefix), qPrintable(url));
}

void TestMail::sendsReturnMessage_data()
{
    QTest::addColumn<QString>("auth");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("logsIn");
    // How many connections the server should log for one send.
    QTest::addColumn<int>("connections"); // per send
    QTest::newRow("AUTH LOGIN") << u"login"_s << kUser << true << 1;
    QTest::newRow("servidor sem AUTH") << u"none"_s << kUser << false << 1;
    // No LOGIN on offer: the first try learns it and the send goes without login.
    QTest::newRow("só AUTH PLAIN") << u"plain"_s << kUser << false << 2;
    QTest::newRow("usuário vazio") << u"login"_s << QString() << false << 1;
}

void TestMail::sendsReturnMessage()
{
    QFETCH(QString, auth);
    QFETCH(QString, user);
    QFETCH(bool, logsIn);
    QFETCH(int, connections);
    // Every row uses the same credentials; only the offered AUTH mode and the fixture's user
    // change.
    SmtpServer server({u"--auth"_s, auth, u"--user"_s, kUser, u"--password"_s, kPassword});
    // On a failed start, the server's stderr becomes the failure message.
    QVERIFY2(server.port() > 0, qPrintable(server.failure()));
    // The fixture takes the row's user, which may be empty.
    Fixture f(u"127.0.0.1"_s, server.port(), user);

    QVERIFY(f.send());
    QCOMPARE(f.window.scripted.records.size(), 1);
    const auto &box = f.window.scripted.records.first();
    QCOMPARE(box.text, kSuccess);
    QCOMPARE(box.title, u"Retorno de Preços"_s);
    QCOMPARE(box.icon, DialogService::Icon::Information);
    // A successful send must not open the settings dialog.
    QCOMPARE(f.window.settingsDialogCount, 0);

    const QList<QJsonObject> messages = server.messages();
    QCOMPARE(messages.size(), 1);
    const QJsonObject m = messages.first();
    QCOMPARE(m.value(u"subject"_s).toString(), u"Resposta de Preços: Pregão Eletrônico 12/2021"_s);
    // The raw Subject header, before the server decodes it, must be an encoded word, since the
    // subject has accents.
    const QString rawSubject = m.value(u"raw_headers"_s)[u"subject"_s][0].toString();
    QVERIFY2(rawSubject.startsWith(u"=?UTF-8?B?"_s), qPrintable(rawSubject));
    QString body = m.value(u"body"_s).toString();
    // Line ends are normalized before comparing, so CR LF versus LF does not matter.
    body.replace(u"\r\n"_s, u"\n"_s);
    QCOMPARE(body.trimmed(),
             u"Resposta de Preços: Pregão Eletrônico 12/2021\nFornecedor: ACME LTDA"_s);
    const QJsonObject from = m.value(u"from"_s)[0].toObject();
    QCOMPARE(from.value(u"name"_s).toString(), u"ACME LTDA"_s);
    if (!user.isEmpty()) {
        QCOMPARE(from.value(u"address"_s).toString(), user);
        QCOMPARE(m.value(u"reply_to"_s), m.value(u"from"_s));
    }
    // With no user, the envelope sender is the null path "<>".
    QCOMPARE(m.value(u"mail_from"_s).toString(), user.isEmpty() ? u"<>"_s : user);
    QCOMPARE(addresses(m.value(u"to"_s)), kRecipients);
    QCOMPARE(m.value(u"rcpt_tos"_s).toVariant().toStringList(), kRecipients);
    // Only To recipients: the message must carry no Cc or Bcc header.
    QVERIFY(!m.value(u"header_names"_s).toVariant().toStringList().contains(u"cc"_s));
    QVERIFY(!m.value(u"header_names"_s).toVariant().toStringList().contains(u"bcc"_s));
    const QJsonArray attachments = m.value(u"attachments"_s).toArray();
    QCOMPARE(attachments.size(), 1);
    QCOMPARE(attachments[0][u"filename"_s].toString(), kFileName);
    // The attachment must come back byte for byte, including the NULs, bare CR and LF, and dot
    // lines the fixture added.
    QCOMPARE(QByteArray::fromBase64(attachments[0][u"data"_s].toString().toLatin1()), f.fileBytes);
    QCOMPARE(m.value(u"defects"_s).toArray().size(), 0);
    QCOMPARE(m.value(u"auth_user"_s).toString(), logsIn ? user : QString());
    // Together with the check above, this tells a missing login (null) apart from an empty user
    // name.
    QCOMPARE(m.value(u"auth_user"_s).isNull(), !logsIn);

    const QStringList verbs = server.verbs();
    // The client must greet with EHLO and never fall back to HELO.
    QVERIFY2(verbs.contains(u"EHLO"_s) && !verbs.contains(u"HELO"_s), qPrintable(verbs.join(u' ')));
    QCOMPARE(verbs.contains(u"AUTH"_s), logsIn);
    // Each send ends with QUIT; QTRY_VERIFY then waits for the server to log the disconnect.
    QCOMPARE(verbs.last(), u"QUIT"_s);
    QTRY_VERIFY(server.allClosed());
    // For the PLAIN-only row this is 2: one try that finds no LOGIN on offer, then the send.
    QCOMPARE(server.count(u"connect"_s), connections);
    QVERIFY(!f.mail.idSMTP().connected());

    // The window is unchanged: a second press sends the same file again.
    QVERIFY(f.send());
    // The success box is shown once per send, two in total.
    QCOMPARE(f.window.scripted.messageTexts(), QStringList({kSuccess, kSuccess}));
    QCOMPARE(server.messages().size(), 2);
    // The second send carries the same attachment bytes as the first.
    QCOMPARE(server.messages().last()[u"attachments"_s][0][u"data"_s], attachments[0][u"data"_s]);
    QTRY_VERIFY(server.allClosed());
}

void TestMail::connectionFailures_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("server"); // "silent" or "none"
    QTest::addColumn<QString>("text");
    QTest::newRow("marcador do servidor")
        << u"<informe o ip ou nome do servidor de e-mail>"_s << QString()
        << u"O nome do servidor de e-mail \"<informe o ip ou nome do servidor de e-mail>\" não é válido."_s;
    QTest::newRow("nome que não resolve")
        << u"servidor-inexistente.invalid"_s << QString()
        << u"O servidor de e-mail \"servidor-inexistente.invalid\" não foi encontrado."_s;
    QTest::newRow("porta recusada")
        << u"127.0.0.1"_s << u"refused"_s
        << u"Não foi possível conectar ao servidor de e-mail 127.0.0.1 na porta %1."_s;
    QTest::newRow("servidor mudo") << u"127.0.0.1"_s << u"silent"_s
                                   << u"O servidor de e-mail 127.0.0.1 não respondeu a tempo."_s;
}

void TestMail::connectionFailures()
{
    QFETCH(QString, host);
    QFETCH(QString, server);
    QFETCH(QString, text);
    // Only the silent row starts a server; the pointer keeps it alive until the checks at the end.
    std::unique_ptr<SmtpServer> silent;
    // Port 25 is left for the rows whose host fails before any connection.
    int port = 25;
    if (server == u"silent") {
        silent = std::make_unique<SmtpServer>(QStringList{u"--silent"_s});
        port = silent->port();
        QVERIFY(port > 0);
    } else if (server == u"refused") {
        // A port nothing listens on; its number fills the %1 in the expected text.
        port = closedPort();
        text = text.arg(port);
    }
    Fixture f(host, port);
    // Shorter timeouts keep the silent row within the 15000 ms the test allows.
    f.mail.idSMTP().setTimeouts({2s, 1s, 10s});

    QElapsedTimer clock;
    clock.start();
    QVERIFY(f.send());
    QVERIFY(clock.elapsed() < 15000);
    QCOMPARE(f.window.scripted.records.size(), 1);
    const auto &box = f.window.scripted.records.first();
    // Every connection error ends with the kCheckSettings suffix.
    QCOMPARE(box.text, text + kCheckSettings);
    QCOMPARE(box.title, u"Erro ao Retornar"_s);
    QCOMPARE(box.icon, DialogService::Icon::Error);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The settings dialog opens after the box.
    QCOMPARE(f.window.settingsDialogCount, 1);
    // Exactly one dialog, the error box, was shown before the settings dialog opened.
    QCOMPARE(f.window.dialogsBeforeSettings, 1);
    QVERIFY(!f.mail.idSMTP().connected());
    if (silent) {
        QTRY_VERIFY(silent->allClosed());
        // The silent server must have had its connection closed without receiving a message.
        QCOMPARE(silent->messages().size(), 0);
    }
}

void TestMail::sendFailures_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reply");
    QTest::newRow("AUTH recusado (535)")
        << QStringList{u"--auth"_s, u"login"_s, u"--refuse-auth"_s}
        << u"O servidor de e-mail recusou o usuário ou a senha."_s << u"535"_s;
    QTest::newRow("destinatário recusado (550)")
        << QStringList{u"--refuse-rcpt"_s, kRecipients.last()}
        << u"O servidor de e-mail recusou um destinatário."_s << u"550"_s;
    QTest::newRow("conexão cai nos dados")
        << QStringList{u"--drop-in-data"_s}
        << u"A conexão com o servidor de e-mail foi interrompida durante o envio."_s << QString();
    QTest::newRow("552 após os dados") << QStringList{u"--reject-data"_s}
                                       << u"O servidor de e-mail recusou a mensagem."_s << u"552"_s;
}

void TestMail::sendFailures()
{
    QFETCH(QStringList, options);
    QFETCH(QString, text);
    QFETCH(QString, reply);
    // The row's options are followed by the credentials the server should accept.
    SmtpServer server(options + QStringList{u"--user"_s, kUser, u"--password"_s, kPassword});
    QVERIFY(server.port() > 0);
    Fixture f(u"127.0.0.1"_s, server.port());

    // These failures make send() return false; on an unexpected true, the box texts and the verbs
    // are printed.
    QVERIFY2(!f.send(),
             qPrintable(f.window.scripted.messageTexts().join(u'|') + server.verbs().join(u' ')));
    QCOMPARE(f.window.scripted.records.size(), 1);
    const auto &box = f.window.scripted.records.first();
    // A Stop icon titled with the application name, where connection errors use an Error icon and
    // "Erro ao Retornar".
    QCOMPARE(box.icon, DialogService::Icon::Stop);
    QCOMPARE(box.title, QApplication::applicationName());
    QVERIFY2(box.text.startsWith(text), qPrintable(box.text));
    // The server's reply code is part of the text; for the dropped-connection row the reply is
    // empty, which any text contains.
    QVERIFY2(box.text.contains(reply), qPrintable(box.text));
    QVERIFY(!box.text.contains(kPassword));
    // A send error does not open the settings dialog.
    QCOMPARE(f.window.settingsDialogCount, 0);
    QCOMPARE(server.messages().size(), 0);
    QTRY_VERIFY(server.allClosed());
    QVERIFY(!f.mail.idSMTP().connected());
    // The data-phase rows must really have reached DATA before failing.
    if (options.contains(u"--reject-data"_s) || options.contains(u"--drop-in-data"_s))
        QVERIFY(server.verbs().contains(u"DATA"_s));
}

void TestMail::invalidRecipientClosesConnection()
{
    // No options: a server with no AUTH and no faults.
    SmtpServer server({});
    QVERIFY(server.port() > 0);
    Fixture f(u"127.0.0.1"_s, server.port());
    f.window.proposal->edit();
    f.window.proposal->fieldByName(u"email_cliente"_s)
        ->setAsString(u"compras@orgao.gov.br; setor de compras"_s);
    f.window.proposal->post();

    QVERIFY(!f.send());
    QCOMPARE(
        f.window.scripted.messageTexts(),
        QStringList{u"O endereço de e-mail \"setor de compras\" do destinatário não é válido."_s});
    QTRY_VERIFY(server.allClosed());
    // The bad recipient is refused before MAIL FROM, yet the already open connection must still
    // end with QUIT.
    QVERIFY(!server.verbs().contains(u"MAIL"_s));
    QCOMPARE(server.verbs().last(), u"QUIT"_s);
    QVERIFY(!f.mail.idSMTP().connected());
}

void TestMail::headerInjection()
{
    SmtpServer server({});
    QVERIFY(server.port() > 0);
    Fixture f(u"127.0.0.1"_s, server.port());
    DataSet &proposal = *f.window.proposal;
    proposal.edit();
    // CR LF in two fields that go into the From name and the Subject.
    proposal.fieldByName(u"nome_fornecedor"_s)
        ->setAsString(u"ACME LTDA\r\nBcc: intruso@evil.test"_s);
    proposal.fieldByName(u"nome_modalidade"_s)->setAsString(u"Pregão\r\nX-Injetado: sim"_s);
    proposal.post();

    QVERIFY(f.send());
    const QList<QJsonObject> messages = server.messages();
    QCOMPARE(messages.size(), 1);
    const QJsonObject m = messages.first();
    const QStringList headers = m.value(u"header_names"_s).toVariant().toStringList();
    QVERIFY2(!headers.contains(u"bcc"_s) && !headers.contains(u"x-injetado"_s),
             qPrintable(headers.join(u' ')));
    // No extra RCPT TO came from the injected text.
    QCOMPARE(m.value(u"rcpt_tos"_s).toVariant().toStringList(), kRecipients);
    // The CR LF is removed and the parts are joined with no separator, so the text stays inside
    // the display name.
    QCOMPARE(m.value(u"from"_s)[0][u"name"_s].toString(), u"ACME LTDABcc: intruso@evil.test"_s);
    QCOMPARE(m.value(u"subject"_s).toString(),
             u"Resposta de Preços: PregãoX-Injetado: sim 12/2021"_s);
    QCOMPARE(m.value(u"defects"_s).toArray().size(), 0);
}

void TestMail::attachmentReadAtSendTime()
{
    SmtpServer server({});
    QVERIFY(server.port() > 0);
    Fixture f(u"127.0.0.1"_s, server.port());
    // The three steps are called one by one: connect, compose, rewrite the file, then send; the
    // attachment must hold the bytes written after composing.
    QVERIFY(f.mail.ConnectMailServer());
    f.mail.ComposeReturnMessage();
    const QByteArray saved = "a proposta salva depois de composta\r\n";
    f.writeFile(saved);
    f.mail.SendReturnMessage();
    QCOMPARE(server.messages().size(), 1);
    QCOMPARE(QByteArray::fromBase64(
                 server.messages().first()[u"attachments"_s][0][u"data"_s].toString().toLatin1()),
             saved);
}

void TestMail::startTls_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::newRow("certificado confiável") << true;
    QTest::newRow("certificado desconhecido") << false;
}

void TestMail::startTls()
{
    QFETCH(bool, trusted);
    QTemporaryDir certs;
    const QString cert = certs.filePath(u"cert.pem"_s);
    const QString key = certs.filePath(u"key.pem"_s);
    QProcess openssl;
    openssl.start(u"openssl"_s,
                  {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-keyout"_s,
                   key, u"-out"_s, cert, u"-days"_s, u"2"_s, u"-subj"_s, u"/CN=127.0.0.1"_s,
                   u"-addext"_s, u"subjectAltName=IP:127.0.0.1"_s});
    // Waits up to 60 s for key generation; a non-zero exit fails the test.
    QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);

    // AUTH is offered only after STARTTLS.
    SmtpServer server({u"--auth"_s, u"login"_s, u"--user"_s, kUser, u"--password"_s, kPassword,
                       u"--tls-cert"_s, cert, u"--tls-key"_s, key});
    QVERIFY(server.port() > 0);
    Fixture f(u"127.0.0.1"_s, server.port());
    // Only the trusted row passes the certificate as the CA file; the other row meets an unknown
    // certificate.
    if (trusted)
        f.mail.idSMTP().setCaFile(cert);

    QVERIFY(f.send());
    const QStringList verbs = server.verbs();
    if (trusted) {
        QCOMPARE(f.window.scripted.messageTexts(), QStringList{kSuccess});
        QCOMPARE(server.messages().size(), 1);
        QVERIFY(server.messages().first()[u"tls"_s].toBool());
        // STARTTLS must come before AUTH, so the login travels only inside TLS.
        QVERIFY2(verbs.indexOf(u"STARTTLS"_s) >= 0 &&
                     verbs.indexOf(u"STARTTLS"_s) < verbs.indexOf(u"AUTH"_s),
                 qPrintable(verbs.join(u' ')));
    } else {
        // A rejected certificate is reported like a connection error, with the settings suffix and
        // the settings dialog.
        QCOMPARE(f.window.scripted.messageTexts(),
                 QStringList{u"O certificado do servidor de e-mail 127.0.0.1 não foi aceito."_s +
                             kCheckSettings});
        QCOMPARE(f.window.settingsDialogCount, 1);
        // Neither the login nor the message went to the unknown server.
        QVERIFY2(!verbs.contains(u"AUTH"_s) && !verbs.contains(u"MAIL"_s),
                 qPrintable(verbs.join(u' ')));
    }
    QTRY_VERIFY(server.allClosed());
}

void TestMail::windowStaysPainted()
{
    // The server takes its time over the final reply.
    SmtpServer server({u"--delay-data"_s, u"1.5"_s});
    QVERIFY(server.port() > 0);
    Fixture f(u"127.0.0.1"_s, server.port());

    // State written by the timer's lambda; it is captured by reference and lives in this scope.
    int ticks = 0;
    bool progressShown = false;
    bool modal = false;
    int highest = -1;
    QTimer timer;
    // Each tick of the 50 ms timer samples the top-level widgets; ticks only increase while the
    // event loop runs during the send.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *progress = qobject_cast<QProgressDialog *>(w);
            if (progress && progress->isVisible()) {
                progressShown = true;
                modal = progress->isModal();
                // The value is recorded only when the maximum is 100, that is for a determinate
                // bar, and it must reach 100 by the end.
                if (progress->maximum() == 100)
                    highest = std::max(highest, progress->value());
            }
        }
    });
    timer.start(50);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(f.send());
    timer.stop();
    // The server delays its final reply by 1.5 s, so the send takes at least 1500 ms.
    QVERIFY(clock.elapsed() >= 1500);
    // The window's own events went on during the send.
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    QVERIFY(progressShown);
    QVERIFY(modal);
    QCOMPARE(highest, 100);
    // After the send, no progress dialog may still be visible.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<QProgressDialog *>(w) || !w->isVisible());
    QCOMPARE(f.window.scripted.messageTexts(), QStringList{kSuccess});
}

// QTEST_MAIN provides main; the .moc include that follows is needed because TestMail, declared
// with Q_OBJECT in this .cpp, gets its meta-object code from it.
QTEST_MAIN(TestMail)
#include "test_mail.moc"
