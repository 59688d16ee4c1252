#include "person_document.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace {

int checkDigit(const QList<int> &values, const QList<int> &weights)
{
    int sum = 0;
    for (qsizetype i = 0; i < values.size(); ++i)
        sum += values.at(i) * weights.at(i);
    const int r = sum % 11;
    return r < 2 ? 0 : 11 - r;
}

bool validCnpj(const QList<int> &d)
{
    static const QList<int> kFirst = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static const QList<int> kSecond = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    QList<int> base = d.mid(0, 12);
    const int first = checkDigit(base, kFirst);
    base.append(first);
    const int second = checkDigit(base, kSecond);
    return first == d.at(12) && second == d.at(13);
}

bool validCpf(const QList<int> &d)
{
    QList<int> base = d.mid(0, 9);
    const int first = checkDigit(base, {10, 9, 8, 7, 6, 5, 4, 3, 2});
    base.append(first);
    const int second = checkDigit(base, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2});
    return first == d.at(9) && second == d.at(10);
}

// The alphanumeric CNPJ: 12 digits or upper-case letters, at least one letter,
// then two check digits, with separators and blanks left out.
bool alphanumericCnpj(const QString &input, QList<int> *values)
{
    QString compact;
    for (const QChar c : input) {
        if (c == u'.' || c == u'/' || c == u'-' || c.isSpace())
            continue;
        compact += c;
    }
    if (compact.size() != 14)
        return false;
    bool hasLetter = false;
    values->clear();
    for (qsizetype i = 0; i < 14; ++i) {
        const char16_t c = compact.at(i).unicode();
        const bool digit = c >= u'0' && c <= u'9';
        const bool letter = c >= u'A' && c <= u'Z';
        if (i < 12 ? !(digit || letter) : !digit)
            return false;
        hasLetter = hasLetter || letter;
        values->append(int(c) - 48);
    }
    return hasLetter;
}

} // namespace

QString CheckPersonDocument(const QString &input)
{
    QList<int> digits;
    for (const QChar c : input) {
        if (c >= u'0' && c <= u'9')
            digits.append(c.unicode() - u'0');
    }
    bool valid = false;
    if (digits.size() == 14)
        valid = validCnpj(digits);
    else if (digits.size() == 11)
        valid = validCpf(digits);
    // Letters around a numeric document are noise; only when the digits alone do
    // not make a valid document is the text read as an alphanumeric CNPJ.
    QList<int> values;
    if (!valid && alphanumericCnpj(input, &values))
        valid = validCnpj(values);
    return valid ? u"V"_s : u"F"_s;
}
