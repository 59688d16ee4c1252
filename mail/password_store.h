#pragma once

#include <QHash>
#include <QString>

#include <chrono>

class DialogService;
class QWidget;

namespace QKeychain {
class Job;
}

// The SMTP password, kept in the desktop's credential store under
// "smtp:<user name>@<host>". Where no store answers, the password lives in memory
// for this run only, and the user is told so once. The password never goes to a
// file, a log or an error text.
class PasswordStore
{
public:
    static constexpr const char *kService = "dv_quimbro";

    PasswordStore() = default;

    static QString key(const QString &username, const QString &host);
    static QString sessionOnlyText();

    // Empty when no password is kept for the account.
    QString read(const QString &username, const QString &host);
    // An empty password removes the entry.
    void write(const QString &username, const QString &host, const QString &password);

    // True once no store answered; from then on only memory is used.
    bool sessionOnly() const { return m_sessionOnly; }
    // Tells the user, once per run, that the password is kept for this session only.
    void tellIfSessionOnly(DialogService &dialogs, QWidget *parent, const QString &title);

    // How long a store may take to answer (it may be asking the user to unlock it).
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

private:
    enum class Outcome { Done, NotFound, Unavailable };
    Outcome run(QKeychain::Job *job, QString *text = nullptr);

    std::chrono::milliseconds m_timeout{30000};
    bool m_sessionOnly = false;
    bool m_told = false;
    QHash<QString, QString> m_session;
};
