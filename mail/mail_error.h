#pragma once

#include <QString>

#include <stdexcept>

// An error of the e-mail return; its text is ready for the user and never holds
// the password.
class MailError : public std::runtime_error
{
public:
    explicit MailError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The server could not be reached, greeted or spoken to securely: the settings
// need a look.
class MailConnectError : public MailError
{
public:
    using MailError::MailError;
};
