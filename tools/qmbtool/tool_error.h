#pragma once

#include <QString>

#include <stdexcept>

// An error that ends the tool with exit code 1; the text is shown after "qmbtool: ".
class ToolError : public std::runtime_error
{
public:
    explicit ToolError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};
