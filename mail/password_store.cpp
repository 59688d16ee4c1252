/*
 * Reads, writes and deletes the SMTP password per user and host through QtKeychain jobs, waiting
 * for each in a local event loop bounded by m_timeout. The first error other than a missing entry,
 * or a time-out, sets m_sessionOnly. After that, every call uses the in-memory hash m_session
 * instead of the store. tellIfSessionOnly reports that switch once per run.
 */
#include "password_store.h"

#include "dialog_service.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

using namespace Qt::StringLiterals;

QString PasswordStore::key(const QString &username, const QString &host)
{
    return u"smtp:"_s + username + u'@' + host;
}

QString PasswordStore::sessionOnlyText()
{
    return u"Não há um cofre de senhas disponível; a senha será usada apenas nesta sessão."_s;
}

PasswordStore::Outcome PasswordStore::run(QKeychain::Job *job, QString *text)
{
    // The job deletes itself once finished, also when it answers after the
    // time-out; the loop's connections end with the loop.
    Outcome outcome = Outcome::Unavailable;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *finished) {
        switch (finished->error()) {
        case QKeychain::NoError:
            outcome = Outcome::Done;
            // The cast holds only because callers pass text with read jobs alone.
            if (text)
                *text = static_cast<QKeychain::ReadPasswordJob *>(finished)->textData();
            break;
        case QKeychain::EntryNotFound:
        // A delete of an absent entry counts as not found, so it does not switch the store to
        // memory.
        case QKeychain::CouldNotDeleteEntry:
            outcome = Outcome::NotFound;
            break;
        default:
            outcome = Outcome::Unavailable;
            break;
        }
        loop.quit();
    });
    // If the timer fires first, outcome keeps its default.
    QTimer::singleShot(m_timeout, &loop, &QEventLoop::quit);
    job->start();
    // Paints and timers still run while waiting, but user input is held back.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return outcome;
}

QString PasswordStore::read(const QString &username, const QString &host)
{
    const QString entry = key(username, host);
    // Once in memory mode, the credential store is not asked again.
    if (m_sessionOnly)
        return m_session.value(entry);
    auto *job = new QKeychain::ReadPasswordJob(QLatin1String(kService));
    job->setKey(entry);
    QString password;
    switch (run(job, &password)) {
    case Outcome::Done:
        return password;
    case Outcome::NotFound:
        return {};
    case Outcome::Unavailable:
        m_sessionOnly = true;
        // Memory holds only what was written after the switch; otherwise the result is empty.
        return m_session.value(entry);
    }
    // Every enum value returns above; this satisfies the compiler.
    return {};
}

void PasswordStore::write(const QString &username, const QString &host, const QString &password)
{
    const QString entry = key(username, host);
    if (!m_sessionOnly) {
        QKeychain::Job *job = nullptr;
        if (password.isEmpty()) {
            job = new QKeychain::DeletePasswordJob(QLatin1String(kService));
        } else {
            auto *writeJob = new QKeychain::WritePasswordJob(QLatin1String(kService));
            writeJob->setTextData(password);
            job = writeJob;
        }
        job->setKey(entry);
        // Done and NotFound end here. Only an unavailable store falls through, so the password is
        // kept in memory instead.
        if (run(job) != Outcome::Unavailable)
            return;
        m_sessionOnly = true;
    }
    if (password.isEmpty())
        m_session.remove(entry);
    else
        m_session.insert(entry, password);
}

void PasswordStore::tellIfSessionOnly(DialogService &dialogs, QWidget *parent, const QString &title)
{
    // m_told limits the message to once per run.
    if (!m_sessionOnly || m_told)
        return;
    m_told = true;
    dialogs.message(parent, sessionOnlyText(), title, DialogService::Icon::Information,
                    QMessageBox::Ok);
}
