/*
 * Builds the return e-mail from the proposal's values and produces its header lines. The MailText
 * helpers clean and encode the text: singleLine strips control characters; encodeHeaderText and
 * formatMailbox produce RFC 2047 encoded words or quoted strings; attachmentDisposition
 * percent-encodes non-ASCII file names in the RFC 2231 form. parseAddressList and senderAddress
 * check addresses and throw MailError with text for the user. composeReturnMessage fills a
 * ReturnMessage, and headerLines later turns it into header lines with the current date and a new
 * Message-ID.
 */
#include "return_message.h"

#include "mail_error.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

bool isPrintableAscii(const QString &text)
{
    for (QChar c : text) {
        // Space through tilde passes; tabs, line breaks and any non-ASCII character fail. An empty
        // text passes.
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

QByteArray quoted(const QString &text)
{
    QByteArray out = "\"";
    for (char c : text.toLatin1()) {
        // Example: a"b becomes "a\"b". Callers pass only printable ASCII, so toLatin1 loses
        // nothing.
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

} // namespace

namespace MailText {

QString singleLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // Drops every character below space and DEL, line breaks included, so no value can split a
        // header line. Non-ASCII characters are kept.
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            out += c;
    }
    return out;
}

QByteArray encodeHeaderText(const QString &text)
{
    // An empty text also returns here, as empty bytes.
    if (isPrintableAscii(text))
        return text.toLatin1();
    // Encoded words of at most 75 characters hold 45 bytes; a character's bytes
    // never straddle two words.
    constexpr int kMaxBytes = 45;
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is encoded together; a high surrogate at the very end is taken alone.
        qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, length).toUtf8();
        i += length - 1;
        // A full word of 45 bytes gives 60 Base64 characters, plus 12 for the markers: 72, within
        // 75. Example: with 44 bytes in chunk, a 2-byte "ç" starts a new word.
        if (chunk.size() + bytes.size() > kMaxBytes) {
            words << chunk;
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        words << chunk;
    QByteArray out;
    for (const QByteArray &word : std::as_const(words)) {
        // Decoders drop the space between adjacent encoded words.
        if (!out.isEmpty())
            out += ' ';
        out += "=?UTF-8?B?" + word.toBase64() + "?=";
    }
    return out;
}

QByteArray formatMailbox(const MailAddress &mailbox)
{
    const QString name = singleLine(mailbox.name);
    const QByteArray address = '<' + mailbox.address.toLatin1() + '>';
    // With no name the bare address is used. If the address is empty too, the result is "<>".
    if (name.isEmpty())
        return mailbox.address.isEmpty() ? address : mailbox.address.toLatin1();
    // Printable names are always quoted, even without special characters.
    const QByteArray phrase = isPrintableAscii(name) ? quoted(name) : encodeHeaderText(name);
    return phrase + ' ' + address;
}

QByteArray attachmentDisposition(const QString &fileName)
{
    const QString name = singleLine(fileName);
    // A printable ASCII name is sent as a plain quoted filename parameter.
    if (isPrintableAscii(name))
        return "attachment; filename=" + quoted(name);
    QByteArray encoded;
    for (char c : name.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                           (u >= '0' && u <= '9') || std::strchr("!#$&+-.^_`|~", c);
        // strchr also matches the terminating zero, so a zero byte is excluded here explicitly.
        if (plain && u != 0)
            encoded += c;
        else
            encoded += '%' + QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
    }
    return "attachment; filename*=UTF-8''" + encoded;
}

bool isValidAddress(const QString &address)
{
    static const QRegularExpression pattern(
        uR"(^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*)"
        uR"(@[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$)"_s);
    return address.size() <= 254 && pattern.match(address).hasMatch();
}

QList<MailAddress> parseAddressList(const QString &text)
{
    // Line breaks are refused before any splitting.
    if (text.contains(u'\r') || text.contains(u'\n'))
        throw MailError(u"O e-mail do destinatário não pode conter quebras de linha."_s);
    // Split at commas and semicolons outside quotes and angle brackets.
    QStringList items;
    QString item;
    bool inQuotes = false;
    bool inAngle = false;
    for (QChar c : text) {
        // A quote toggles quoted mode, and angle brackets inside quotes are ignored.
        if (c == u'"')
            inQuotes = !inQuotes;
        else if (c == u'<' && !inQuotes)
            inAngle = true;
        else if (c == u'>' && !inQuotes)
            inAngle = false;
        if ((c == u',' || c == u';') && !inQuotes && !inAngle) {
            items << item;
            item.clear();
        } else {
            item += c;
        }
    }
    // The last item is always added; empty items are skipped below, so a trailing ";" does no
    // harm.
    items << item;

    static const QRegularExpression named(uR"(^(.*)<([^<>]*)>$)"_s);
    QList<MailAddress> list;
    for (const QString &raw : std::as_const(items)) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        MailAddress mailbox;
        const QRegularExpressionMatch match = named.match(entry);
        if (match.hasMatch()) {
            mailbox.name = match.captured(1).trimmed();
            // Only the outer quotes are removed; backslash escapes inside stay as they are.
            if (mailbox.name.size() >= 2 && mailbox.name.startsWith(u'"') &&
                mailbox.name.endsWith(u'"'))
                mailbox.name = mailbox.name.mid(1, mailbox.name.size() - 2);
            mailbox.address = match.captured(2).trimmed();
        } else {
            mailbox.address = entry;
        }
        if (!isValidAddress(mailbox.address))
            throw MailError(
                u"O endereço de e-mail \"%1\" do destinatário não é válido."_s.arg(entry));
        list << mailbox;
    }
    // Input made only of separators and spaces ends here.
    if (list.isEmpty())
        throw MailError(u"A proposta não informa o e-mail do destinatário."_s);
    return list;
}

QString senderAddress(const QString &username)
{
    const QString address = username.trimmed();
    // A trailing line break is trimmed away above; a line break inside the address throws.
    if (address.contains(u'\r') || address.contains(u'\n'))
        throw MailError(u"O e-mail das configurações de envio não pode conter quebras de linha."_s);
    static const QRegularExpression forbidden(uR"([\s<>"(),;:\\\x00-\x1f\x7f])"_s);
    if (address.contains(forbidden) || !isPrintableAscii(address))
        throw MailError(u"O e-mail \"%1\" das configurações de envio não é válido."_s.arg(address));
    return address;
}

} // namespace MailText

QList<QByteArray> ReturnMessage::headerLines(const QDateTime &date) const
{
    using namespace MailText;
    QByteArray recipients;
    for (const MailAddress &mailbox : to) {
        if (!recipients.isEmpty())
            recipients += ", ";
        recipients += formatMailbox(mailbox);
    }
    QString domain = from.address.section(u'@', 1);
    if (domain.isEmpty())
        domain = u"localhost"_s;
    // A fresh UUID per call: each call gives a different Message-ID.
    const QByteArray messageId =
        '<' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@' + domain.toLatin1() + '>';
    return {
        "Date: " + date.toString(Qt::RFC2822Date).toLatin1(),
        "From: " + formatMailbox(from),
        "Reply-To: " + formatMailbox(replyTo),
        "To: " + recipients,
        "Subject: " + encodeHeaderText(singleLine(subject)),
        "Message-ID: " + messageId,
    };
}

ReturnMessage composeReturnMessage(const ReturnMessageInput &input)
{
    using namespace MailText;
    ReturnMessage message;
    // singleLine keeps line breaks in the modality or number out of the Subject header.
    message.subject = singleLine(u"Resposta de Preços: "_s + input.modality + u' ' + input.number);
    const QString supplier = singleLine(input.supplier);
    message.body = message.subject + u"\r\n"_s + u"Fornecedor: "_s + supplier;
    // The supplier's name is the display name, and replies go to the same mailbox.
    message.from = {supplier, senderAddress(input.username)};
    message.replyTo = message.from;
    message.to = parseAddressList(input.recipients);

    const QFileInfo file(input.filePath);
    // Addresses are checked first, so their errors are reported before a missing file. An empty
    // path yields the not-found text with empty quotes.
    if (input.filePath.isEmpty() || !file.isFile())
        throw MailError(u"O arquivo \"%1\" não foi encontrado."_s.arg(input.filePath));
    if (!file.isReadable())
        throw MailError(u"O arquivo \"%1\" não pode ser lido."_s.arg(input.filePath));
    // The absolute path is kept for reading the file; the bare name goes into the header and the
    // progress label.
    message.attachmentPath = file.absoluteFilePath();
    message.attachmentName = file.fileName();
    return message;
}
