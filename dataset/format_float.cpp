#include "format_float.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// One section of a format: literal text around the digit placeholders.
QString formatSection(const QString &section, double value)
{
    // The pattern runs from the first to the last of 0 # . , and everything in between belongs to
    // it. For "R$ #,##0.00" the prefix is "R$ ", the pattern is "#,##0.00" and there is no suffix.
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c == u'0' || c == u'#' || c == u'.' || c == u',') {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return section; // a format without placeholders shows only its literals
    const QString prefix = section.left(first);
    const QString suffix = section.mid(last + 1);
    const QString pattern = section.mid(first, last - first + 1);

    const qsizetype dot = pattern.indexOf(u'.');
    const QString intPart = dot < 0 ? pattern : pattern.left(dot);
    const QString decPart = dot < 0 ? QString() : pattern.mid(dot + 1);
    const bool grouping = intPart.contains(u',');
    // Each '0' is a digit always shown and each '#' an optional one: "#,##0.00" gives minInt 1,
    // minDec 2, maxDec 2, with grouping.
    const int minInt = int(intPart.count(u'0'));
    const int minDec = int(decPart.count(u'0'));
    const int maxDec = minDec + int(decPart.count(u'#'));

    // Halves round away from zero, as money is rounded.
    double rounded = value;
    // 0.125 under "0.00" scales to 12.5, rounds to 13 and shows "0,13". At 1e15 and beyond, the
    // scaled value is left unrounded.
    if (const double scale = std::pow(10.0, maxDec); std::abs(value * scale) < 1e15)
        rounded = std::round(value * scale) / scale;
    QString digits = QString::number(rounded, 'f', maxDec);
    QString intDigits = digits, decDigits;
    if (const qsizetype p = digits.indexOf(u'.'); p >= 0) {
        intDigits = digits.left(p);
        decDigits = digits.mid(p + 1);
    }
    // Trailing zeros drop down to minDec: "0.##" shows 2.5 as "2,5" and 3 as "3".
    while (decDigits.size() > minDec && decDigits.endsWith(u'0'))
        decDigits.chop(1);
    // With no '0' before the dot, a zero integer part vanishes: "#.00" shows 0.5 as ",50".
    if (intDigits == u"0"_s && minInt == 0)
        intDigits.clear();
    while (intDigits.size() < minInt)
        intDigits.prepend(u'0');
    if (grouping) {
        // "1234567" gets a dot before index 4 and then index 1, giving "1.234.567".
        for (qsizetype i = intDigits.size() - 3; i > 0; i -= 3)
            intDigits.insert(i, u'.');
    }
    QString out = prefix + intDigits;
    if (!decDigits.isEmpty())
        out += u',' + decDigits;
    return out + suffix;
}

} // namespace

QString formatFloat(const QString &format, double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (format.trimmed().isEmpty()) {
        // Fifteen significant digits; if that gives exponent form, fixed two decimals are used
        // instead, so 1e20 becomes "100000000000000000000,00".
        QString plain = QString::number(value, 'g', 15);
        if (plain.contains(u'e'))
            plain = QString::number(value, 'f', 2);
        return plain.replace(u'.', u',');
    }
    const QStringList sections = format.split(u';');
    // The negative and zero sections receive the absolute value and carry their own sign text. An
    // empty section falls through to the first one.
    if (value < 0 && sections.size() >= 2 && !sections.at(1).isEmpty())
        return formatSection(sections.at(1), -value);
    if (value == 0 && sections.size() >= 3 && !sections.at(2).isEmpty())
        return formatSection(sections.at(2), value);
    QString out = formatSection(sections.at(0), std::abs(value));
    // No sign for a value that rounds to zero in this format.
    static const QRegularExpression kNonZeroDigit(u"[1-9]"_s);
    // -0.001 under "0.00" shows "0,00", with no sign.
    if (value < 0 && out.contains(kNonZeroDigit))
        out.prepend(u'-');
    return out;
}

bool parseBrazilianNumber(const QString &text, double *value)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    static const QRegularExpression kGrouped(u"^[+-]?\\d{1,3}(\\.\\d{3})+(,\\d*)?$"_s);
    static const QRegularExpression kPlain(u"^[+-]?(\\d+([,.]\\d*)?|[,.]\\d+)$"_s);
    // "1.234" matches the grouped form and reads as 1234, not 1.234. "1.5" is not grouped (three
    // digits must follow the dot), so the plain form reads it as 1.5.
    if (kGrouped.match(t).hasMatch())
        t.remove(u'.');
    else if (!kPlain.match(t).hasMatch())
        return false;
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    // value may be null to only test whether the text is a number.
    if (ok && value)
        *value = v;
    return ok;
}
