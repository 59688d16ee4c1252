#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QDateTime;

struct MailAddress
{
    QString name;
    QString address;

    bool operator==(const MailAddress &other) const = default;
};

// The message that returns the answered proposal file. Plain data: the SMTP
// client turns it into MIME when it sends, and reads the attachment then.
struct ReturnMessage
{
    QString subject;
    QString body; // lines end with CR LF
    MailAddress from;
    MailAddress replyTo;
    QList<MailAddress> to;
    QString attachmentPath;
    QString attachmentName;

    // The message's own header lines in wire form (7-bit), MIME headers excluded.
    QList<QByteArray> headerLines(const QDateTime &date) const;
};

// What the composition reads from the proposal, the settings and the window.
struct ReturnMessageInput
{
    QString modality;   // nome_modalidade
    QString number;     // numero_ano_processo
    QString supplier;   // nome_fornecedor
    QString recipients; // email_cliente
    QString username;   // the settings' user name, also the sender address
    QString filePath;   // the proposal file to attach
};

// Builds the message; throws MailError on an invalid or missing address or an
// unreadable file.
ReturnMessage composeReturnMessage(const ReturnMessageInput &input);

namespace MailText {

// Drops CR, LF and the other control characters, so that a value cannot start
// a header of its own.
QString singleLine(const QString &text);
// A header text: as is when printable ASCII, otherwise RFC 2047 encoded words.
QByteArray encodeHeaderText(const QString &text);
// "Name" <address> (the name encoded when needed); the address alone when nameless.
QByteArray formatMailbox(const MailAddress &mailbox);
// The Content-Disposition value of an attachment named so (RFC 2231 when not ASCII).
QByteArray attachmentDisposition(const QString &fileName);
bool isValidAddress(const QString &address);
// Reads an address list separated by commas or semicolons, each item an address
// or Name <address>; throws MailError on a line break or an invalid address, and
// on an empty list.
QList<MailAddress> parseAddressList(const QString &text);
// The sender address from the settings' user name; empty stays empty. Throws
// MailError when it cannot be an address (a line break, spaces, angle brackets).
QString senderAddress(const QString &username);

} // namespace MailText
