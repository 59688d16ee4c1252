/*
 * Runs an SMTP exchange over one libcurl easy handle in two steps. connect performs a NOOP
 * request, which leaves the handle holding an open connection that may be TLS and logged in. send
 * then reuses that handle to upload a MIME message: a quoted-printable text part and a base64
 * attachment streamed from its file. Both steps call applyOptions with the same settings, so
 * libcurl can reuse the connection. libcurl's debug and progress callbacks share one Transfer
 * record with the client: it holds the last command word, the last numbered server reply and the
 * abort flag. After a failure, that record chooses the Portuguese text thrown as MailConnectError
 * or MailError.
 */
#include "smtp_client.h"

#include "mail_error.h"
#include "return_message.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>

#include <curl/curl.h>

#include <mutex>

using namespace Qt::StringLiterals;

// Reset before each perform, so that an error text describes only the current connect or send.
struct SmtpClient::Transfer
{
    QByteArray lastCommand; // the command word only
    QByteArray lastReply;   // the last line the server sent
    // Set once an AUTH command goes out; connect uses it to tell a denial that came before any
    // AUTH from the server refusing the credentials.
    bool authSent = false;
    // Once QUIT is seen, the debug callback records nothing more until the next reset.
    bool quitting = false;
    // Points at the owning client's m_abort, set in its constructor; while null, the progress
    // callback never stops a transfer.
    std::atomic<bool> *abort = nullptr;

    // abort is left as it is, because it points at the owner's flag for the client's whole
    // lifetime.
    void reset()
    {
        lastCommand.clear();
        lastReply.clear();
        authSent = false;
        quitting = false;
    }
};

namespace {

CURL *handle(void *curl)
{
    return static_cast<CURL *>(curl);
}

// The leading three-digit SMTP code, or 0 when the line is shorter or does not start with a
// number; "250 OK" gives 250, "OK" gives 0.
int replyCode(const QByteArray &line)
{
    if (line.size() < 3)
        return 0;
    bool ok = false;
    const int code = line.left(3).toInt(&ok);
    return ok ? code : 0;
}

// Server replies are kept for the error texts. Of what the client sends only the
// command word is kept: the rest of a line may carry the login in Base64.
int debugCallback(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    auto *transfer = static_cast<SmtpClient::Transfer *>(user);
    // The reply to QUIT, sent when a failure closes the connection, would hide
    // the reply that failed.
    if (transfer->quitting)
        return 0;
    if (type == CURLINFO_HEADER_IN) {
        // One debug chunk can hold several reply lines, as in a multi-line EHLO reply; each
        // numbered line overwrites lastReply, so the last one wins.
        const QList<QByteArray> lines = QByteArray(data, qsizetype(size)).split('\n');
        for (const QByteArray &raw : lines) {
            const QByteArray line = raw.trimmed();
            if (replyCode(line) > 0)
                transfer->lastReply = line;
        }
    } else if (type == CURLINFO_HEADER_OUT) {
        // "AUTH LOGIN xyz" keeps only "AUTH". Words not in the list below, such as the Base64
        // lines of a LOGIN exchange, are never recorded, so lastCommand stays at AUTH.
        const QByteArray line = QByteArray(data, qsizetype(size)).trimmed();
        const qsizetype space = line.indexOf(' ');
        const QByteArray word = (space < 0 ? line : line.left(space)).toUpper();
        static const QList<QByteArray> verbs = {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL",
                                                "RCPT", "DATA", "RSET",     "NOOP"};
        if (word == "QUIT") {
            transfer->quitting = true;
        } else if (verbs.contains(word)) {
            transfer->lastCommand = word;
            if (word == "AUTH")
                transfer->authSent = true;
        }
    }
    // libcurl requires a debug callback to return 0.
    return 0;
}

// A nonzero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which both error texts
// report as an interruption. The byte counts are ignored; AttachmentReader reports progress
// instead.
int progressCallback(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *transfer = static_cast<SmtpClient::Transfer *>(user);
    return transfer->abort && transfer->abort->load() ? 1 : 0;
}

// The attachment, read from its file while the message goes out; libcurl does not
// know the size of a MIME upload, so the reader reports the progress.
struct AttachmentReader
{
    QFile file;
    // size is the file size when it was opened, done is the bytes handed to libcurl, and failed
    // records a read error that send turns into CURLE_READ_ERROR.
    qint64 size = 0;
    qint64 done = 0;
    bool failed = false;
    SmtpClient::Progress progress;
};

// Returns the bytes read; 0 at end of file ends the part. Progress is reported only for reads that
// returned data.
size_t readAttachment(char *buffer, size_t size, size_t count, void *user)
{
    auto *reader = static_cast<AttachmentReader *>(user);
    const qint64 n = reader->file.read(buffer, qint64(size * count));
    if (n < 0) {
        reader->failed = true;
        return CURL_READFUNC_ABORT;
    }
    reader->done += n;
    if (reader->progress && n > 0)
        reader->progress(reader->done, reader->size);
    return size_t(n);
}

// libcurl may rewind the part to send it again. Only absolute seeks are accepted, and done moves
// to the offset so that progress restarts from there.
int seekAttachment(void *user, curl_off_t offset, int origin)
{
    auto *reader = static_cast<AttachmentReader *>(user);
    if (origin != SEEK_SET || !reader->file.seek(qint64(offset)))
        return CURL_SEEKFUNC_CANTSEEK;
    reader->done = qint64(offset);
    return CURL_SEEKFUNC_OK;
}

// Returning the full count tells libcurl that any response data was consumed.
size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

// The host name is kept only when it is letters, digits, dots and hyphens that start and end with
// a letter or digit; a name with a space or an underscore becomes "localhost". libcurl sends the
// URL path as the EHLO domain.
QString ehloDomain()
{
    static const QRegularExpression hostName(u"^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"_s);
    const QString name = QSysInfo::machineHostName();
    return hostName.match(name).hasMatch() ? name : u"localhost"_s;
}

// Empty unless the last reply carries a code of 400 or more, so a successful or missing reply adds
// nothing; otherwise control characters are stripped and the text is cut to 300 characters.
QString serverReply(const SmtpClient::Transfer &transfer)
{
    if (replyCode(transfer.lastReply) < 400)
        return {};
    return MailText::singleLine(QString::fromUtf8(transfer.lastReply)).left(300);
}

QString withReply(const QString &text, const SmtpClient::Transfer &transfer)
{
    const QString reply = serverReply(transfer);
    return reply.isEmpty() ? text : text + u"\nResposta do servidor: "_s + reply;
}

// Transport and TLS codes get their own texts first. Only then does a recorded error reply count
// as a refusal, and any other code falls back to libcurl's own error string.
QString connectErrorText(CURLcode code, const SmtpClient::Transfer &transfer,
                         const SmtpClient::Settings &settings)
{
    const QString host = settings.host;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return u"O servidor de e-mail \"%1\" não foi encontrado."_s.arg(host);
    case CURLE_COULDNT_CONNECT:
        return u"Não foi possível conectar ao servidor de e-mail %1 na porta %2."_s.arg(host).arg(
            settings.port);
    case CURLE_OPERATION_TIMEDOUT:
        return u"O servidor de e-mail %1 não respondeu a tempo."_s.arg(host);
    case CURLE_PEER_FAILED_VERIFICATION:
        return u"O certificado do servidor de e-mail %1 não foi aceito."_s.arg(host);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return u"Não foi possível estabelecer uma conexão segura com o servidor de e-mail %1."_s
            .arg(host);
    case CURLE_ABORTED_BY_CALLBACK:
        return u"A conexão com o servidor de e-mail foi interrompida."_s;
    default:
        break;
    }
    if (!serverReply(transfer).isEmpty())
        return withReply(u"O servidor de e-mail %1 recusou a conexão."_s.arg(host), transfer);
    if (code == CURLE_WEIRD_SERVER_REPLY || code == CURLE_GOT_NOTHING || code == CURLE_RECV_ERROR ||
        code == CURLE_SEND_ERROR)
        return u"O servidor de e-mail %1 encerrou a conexão de forma inesperada."_s.arg(host);
    return u"Não foi possível conectar ao servidor de e-mail %1 (%2)."_s.arg(
        host, QString::fromUtf8(curl_easy_strerror(code)));
}

// When the server answered with an error, the last command word names the refused step. For
// example, lastCommand "RCPT" with "550 No such user" gives the recipient text followed by that
// reply.
QString sendErrorText(CURLcode code, const SmtpClient::Transfer &transfer,
                      const ReturnMessage &message)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return u"O servidor de e-mail não respondeu a tempo durante o envio."_s;
    case CURLE_READ_ERROR:
        return u"Não foi possível ler o arquivo \"%1\"."_s.arg(message.attachmentPath);
    case CURLE_ABORTED_BY_CALLBACK:
        return u"O envio foi interrompido."_s;
    default:
        break;
    }
    if (!serverReply(transfer).isEmpty()) {
        const QByteArray &command = transfer.lastCommand;
        QString text = u"O servidor de e-mail recusou o envio."_s;
        if (command == "AUTH")
            text = u"O servidor de e-mail recusou o usuário ou a senha."_s;
        else if (command == "MAIL")
            text = u"O servidor de e-mail recusou o remetente \"%1\"."_s.arg(message.from.address);
        else if (command == "RCPT")
            text = u"O servidor de e-mail recusou um destinatário."_s;
        else if (command == "DATA")
            text = u"O servidor de e-mail recusou a mensagem."_s;
        return withReply(text, transfer);
    }
    if (code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING ||
        code == CURLE_WEIRD_SERVER_REPLY || code == CURLE_PARTIAL_FILE)
        return u"A conexão com o servidor de e-mail foi interrompida durante o envio."_s;
    return u"Não foi possível enviar o e-mail (%1)."_s.arg(
        QString::fromUtf8(curl_easy_strerror(code)));
}

// Rounds up to whole seconds, with at least 1: 30000 ms gives 30, 1500 gives 2 and 0 gives 1. The
// reply timeout and the low-speed time take seconds.
long wholeSeconds(std::chrono::milliseconds duration)
{
    return long(std::max<qint64>(1, (duration.count() + 999) / 1000));
}

} // namespace

SmtpClient::SmtpClient()
    : m_transfer(std::make_unique<Transfer>())
{
    static std::once_flag once;
    // curl_global_init must run once per process before any handle is used; call_once runs it only
    // for the first client, even when clients are made on several threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_transfer->abort = &m_abort;
}

SmtpClient::~SmtpClient()
{
    disconnect();
}

void SmtpClient::setSettings(const Settings &settings)
{
    m_settings = settings;
}

// Returns an smtp URL, or smtps for port 465, whose path is the EHLO domain. The result is empty
// when the host is blank, the port is outside 1..65535, or any part is rejected by curl_url_set.
QByteArray SmtpClient::serverUrl(const QString &host, int port)
{
    QString name = host.trimmed();
    if (name.isEmpty() || port < 1 || port > 65535)
        return {};
    bool ascii = true;
    for (QChar c : name)
        ascii = ascii && c.unicode() < 0x80;
    if (!ascii) {
        // A non-ASCII name becomes its ASCII-compatible form; an empty result means the name
        // cannot be converted.
        name = QString::fromLatin1(QUrl::toAce(name));
        if (name.isEmpty())
            return {};
    }
    // A name with colons is taken as an IPv6 literal and needs brackets in a URL.
    if (name.contains(u':') && !name.startsWith(u'['))
        name = u'[' + name + u']';
    CURLU *url = curl_url();
    const QByteArray scheme = port == 465 ? "smtps" : "smtp";
    const QByteArray path = '/' + QUrl::toPercentEncoding(ehloDomain());
    QByteArray result;
    if (curl_url_set(url, CURLUPART_SCHEME, scheme.constData(), 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_HOST, name.toLatin1().constData(), 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_PORT, QByteArray::number(port).constData(), 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_PATH, path.constData(), 0) == CURLUE_OK) {
        char *text = nullptr;
        if (curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK)
            result = text;
        curl_free(text);
    }
    curl_url_cleanup(url);
    return result;
}

// Requires m_curl to be a live handle. libcurl copies string options, so the temporary byte arrays
// may end with each statement.
void SmtpClient::applyOptions(bool withLogin)
{
    CURL *curl = handle(m_curl);
    const QByteArray url = serverUrl(m_settings.host, m_settings.port);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // TRY uses STARTTLS when the server offers it and stays plain otherwise; the two verify
    // options then check the certificate and the host name.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, QFile::encodeName(m_caFile).constData());
    // Keeps libcurl from using signals for its timeouts, which is required when it runs on a
    // worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_timeouts.connect.count()));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, wholeSeconds(m_timeouts.reply));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(m_timeouts.total.count()));
    // A rate under 1 byte per second for the reply time fails the transfer, so a stalled upload
    // ends even within the total timeout.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, wholeSeconds(m_timeouts.reply));
    if (withLogin) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, m_settings.username.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m_settings.password.toUtf8().constData());
        // This limits libcurl to the LOGIN mechanism. When the server does not offer it, libcurl
        // fails with a login denial before sending AUTH, and connect handles that case.
        curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    } else {
        // The nulls clear the credentials a previous call left on the same handle.
        curl_easy_setopt(curl, CURLOPT_USERNAME, nullptr);
        curl_easy_setopt(curl, CURLOPT_PASSWORD, nullptr);
        curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, nullptr);
    }
    // The debug callback is called only while verbose output is on.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, debugCallback);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, m_transfer.get());
    // Progress must be on for the transfer-info callback, and with it the abort flag, to work.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, m_transfer.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
}

void SmtpClient::connect()
{
    // Any previous connection is closed first, and the abort flag is cleared so that an earlier
    // abort does not stop this attempt.
    disconnect();
    m_abort = false;
    const Settings &s = m_settings;
    if (s.port < 1 || s.port > 65535)
        throw MailConnectError(u"A porta %1 do servidor de e-mail não é válida."_s.arg(s.port));
    if (s.host.trimmed().isEmpty())
        throw MailConnectError(u"O servidor de e-mail não foi informado."_s);
    if (serverUrl(s.host, s.port).isEmpty())
        throw MailConnectError(u"O nome do servidor de e-mail \"%1\" não é válido."_s.arg(s.host));

    bool withLogin = !s.username.isEmpty();
    // At most two attempts: the retry clears withLogin, so it cannot retry again.
    for (;;) {
        m_curl = curl_easy_init();
        if (!m_curl)
            throw MailConnectError(
                u"Não foi possível iniciar a conexão com o servidor de e-mail."_s);
        m_transfer->reset();
        applyOptions(withLogin);
        // NOOP after the greeting, EHLO, STARTTLS and login; the connection then
        // stays open in the handle for the send.
        curl_easy_setopt(handle(m_curl), CURLOPT_CUSTOMREQUEST, "NOOP");
        const CURLcode code = curl_easy_perform(handle(m_curl));
        if (code == CURLE_OK) {
            m_connected = true;
            m_login = withLogin;
            return;
        }
        // The copy keeps the record as the failed perform left it, because cleanup sends QUIT
        // through the same callbacks.
        const Transfer failed = *m_transfer;
        curl_easy_cleanup(handle(m_curl));
        m_curl = nullptr;
        if (code == CURLE_LOGIN_DENIED && withLogin && !failed.authSent) {
            // The server offers AUTH without LOGIN: send without a login.
            withLogin = false;
            continue;
        }
        // A refused login is a MailError, not a MailConnectError.
        if (code == CURLE_LOGIN_DENIED)
            throw MailError(
                withReply(u"O servidor de e-mail recusou o usuário ou a senha."_s, failed));
        throw MailConnectError(connectErrorText(code, failed, s));
    }
}

void SmtpClient::send(const ReturnMessage &message, const Progress &progress)
{
    if (!m_curl || !m_connected)
        throw MailError(u"Não há conexão com o servidor de e-mail."_s);
    // The file is opened now and read while the message goes out.
    AttachmentReader attachment;
    attachment.file.setFileName(message.attachmentPath);
    if (!attachment.file.open(QIODevice::ReadOnly))
        throw MailError(u"Não foi possível ler o arquivo \"%1\"."_s.arg(message.attachmentPath));
    attachment.size = attachment.file.size();
    attachment.progress = progress;

    CURL *curl = handle(m_curl);
    // The record is reset so that a send error is not read from the connect's replies.
    m_transfer->reset();
    applyOptions(m_login);
    // Clearing the custom request makes perform send the mail instead of repeating NOOP.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);

    curl_slist *headers = nullptr;
    // For a MIME upload, libcurl takes the message headers from the HTTP header list; they are
    // stamped with the current time.
    for (const QByteArray &line : message.headerLines(QDateTime::currentDateTime()))
        headers = curl_slist_append(headers, line.constData());
    curl_slist *recipients = nullptr;
    for (const MailAddress &to : message.to)
        recipients = curl_slist_append(recipients, to.address.toLatin1().constData());

    curl_mime *mime = curl_mime_init(curl);
    curl_mimepart *text = curl_mime_addpart(mime);
    const QByteArray body = message.body.toUtf8();
    curl_mime_data(text, body.constData(), size_t(body.size()));
    curl_mime_type(text, "text/plain; charset=UTF-8");
    curl_mime_encoder(text, "quoted-printable");

    curl_mimepart *file = curl_mime_addpart(mime);
    // Giving the size lets libcurl encode the part from the callbacks; attachment lives on the
    // stack until the perform below has returned.
    curl_mime_data_cb(file, curl_off_t(attachment.size), readAttachment, seekAttachment, nullptr,
                      &attachment);
    curl_mime_type(file, "application/octet-stream");
    curl_mime_encoder(file, "base64");
    const QByteArray disposition =
        "Content-Disposition: " + MailText::attachmentDisposition(message.attachmentName);
    // The final 1 hands the header list to the MIME part, which frees it with the part.
    curl_mime_headers(file, curl_slist_append(nullptr, disposition.constData()), 1);

    const QByteArray from = message.from.address.toLatin1();
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    CURLcode code = curl_easy_perform(curl);
    // The options are cleared before the lists and the MIME structure are freed, so the handle
    // keeps no pointers to freed memory.
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_mime_free(mime);
    curl_slist_free_all(headers);
    curl_slist_free_all(recipients);
    // A read error replaces whatever perform returned; the abort from readAttachment would
    // otherwise report an interruption instead of the unreadable file.
    if (attachment.failed)
        code = CURLE_READ_ERROR;
    if (code != CURLE_OK) {
        // After a failure, send refuses until connect succeeds again; the handle stays until
        // disconnect or connect cleans it up.
        m_connected = false;
        throw MailError(sendErrorText(code, *m_transfer, message));
    }
}

// Called by connect and the destructor; with nothing open, it only clears the flags.
void SmtpClient::disconnect()
{
    if (m_curl) {
        // The handle's cleanup sends QUIT on a connection still open.
        curl_easy_cleanup(handle(m_curl));
        m_curl = nullptr;
    }
    m_connected = false;
    m_login = false;
}
