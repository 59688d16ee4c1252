#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

struct ReturnMessage;

// An SMTP client over libcurl. Its calls block, so the window runs them on a
// worker thread; one call at a time. Port 465 speaks implicit TLS; any other port
// switches to TLS with STARTTLS whenever the server offers it, with the
// certificate checked against the system's store, and stays plain otherwise.
class SmtpClient
{
public:
    struct Settings
    {
        QString host;
        int port = 25;
        QString username; // empty: no login
        QString password;
    };
    struct Timeouts
    {
        std::chrono::milliseconds connect{30000};
        std::chrono::milliseconds reply{30000};  // per server reply; whole seconds
        std::chrono::milliseconds total{300000}; // one whole connect or send
    };
    // Bytes of the message written so far and in all.
    using Progress = std::function<void(qint64 sent, qint64 total)>;

    SmtpClient();
    ~SmtpClient(); // disconnects
    SmtpClient(const SmtpClient &) = delete;
    SmtpClient &operator=(const SmtpClient &) = delete;

    void setSettings(const Settings &settings);
    const Settings &settings() const { return m_settings; }
    void setTimeouts(const Timeouts &timeouts) { m_timeouts = timeouts; }
    const Timeouts &timeouts() const { return m_timeouts; }
    // A file of trusted certificates used in place of the system's store.
    void setCaFile(const QString &path) { m_caFile = path; }

    bool connected() const { return m_connected; }
    // Reads the greeting, sends EHLO, starts TLS as above and logs in with LOGIN
    // when there is a user name and the server offers LOGIN. Throws
    // MailConnectError when the server cannot be reached or spoken to, and
    // MailError when it refuses the login.
    void connect();
    // Sends the message on the connection; returns once the server accepted it
    // (its reply to the end of the data). Throws MailError.
    void send(const ReturnMessage &message, const Progress &progress = {});
    // Sends QUIT when connected and closes.
    void disconnect();
    // Makes a running connect or send stop soon; safe from any thread.
    void abort() { m_abort = true; }

    // The server's address as libcurl takes it; empty when host or port are unusable.
    static QByteArray serverUrl(const QString &host, int port);

    struct Transfer; // state shared with libcurl's callbacks

private:
    // Sets every option a connect and a send share, so that the send finds the
    // connection the connect left open.
    void applyOptions(bool withLogin);

    Settings m_settings;
    Timeouts m_timeouts;
    QString m_caFile;
    void *m_curl = nullptr;
    std::unique_ptr<Transfer> m_transfer;
    bool m_connected = false;
    bool m_login = false; // the connection was opened with the credentials
    std::atomic<bool> m_abort{false};
};
