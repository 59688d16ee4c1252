/*
 * Parses a classic mask text into positions and converts between three forms of a value: contents
 * (one character per position, null when unfilled), displayed text and stored value. The
 * constructor splits off the save-literals and blank fields at the first unescaped ';', then walks
 * the body, carrying the current case switch and the '!' flag. accept() rules on single
 * characters, layIntoMask() turns a stored value into contents, maskValue() does the reverse, and
 * maskDisplayText() draws unfilled positions as a blank.
 */
#include "edit_mask.h"

#include <algorithm>

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

EditMask::Kind kindOf(QChar c)
{
    switch (c.unicode()) {
    case u'0':
        return EditMask::Kind::Digit;
    case u'9':
        return EditMask::Kind::DigitOpt;
    case u'#':
        return EditMask::Kind::DigitSignOpt;
    case u'L':
        return EditMask::Kind::Letter;
    case u'l':
        return EditMask::Kind::LetterOpt;
    case u'A':
        return EditMask::Kind::AlphaNum;
    case u'a':
        return EditMask::Kind::AlphaNumOpt;
    case u'C':
        return EditMask::Kind::AnyChar;
    case u'c':
        return EditMask::Kind::AnyCharOpt;
    default:
        return EditMask::Kind::Literal;
    }
}

QChar applyCase(QChar c, EditMask::Case charCase)
{
    switch (charCase) {
    case EditMask::Case::Upper:
        return c.toUpper();
    case EditMask::Case::Lower:
        return c.toLower();
    case EditMask::Case::None:
        break;
    }
    return c;
}

// Index of the first ';' that is not escaped, or -1.
qsizetype fieldSeparator(const QString &mask)
{
    for (qsizetype i = 0; i < mask.size(); ++i) {
        // A backslash skips the character after it, so an escaped ';' is not taken as the
        // separator.
        if (mask.at(i) == u'\\')
            ++i;
        else if (mask.at(i) == u';')
            return i;
    }
    return -1;
}

} // namespace

EditMask::EditMask(const QString &mask)
    : m_source(mask)
{
    QString body = mask;
    // Example: "00/00;0;*" gives the body "00/00", literals left out of the value and blank '*'.
    // Only the first character of the save field is checked, so any other text keeps the literals.
    if (const qsizetype sep = fieldSeparator(mask); sep >= 0) {
        body = mask.left(sep);
        const QString rest = mask.mid(sep + 1);
        const qsizetype second = rest.indexOf(u';');
        const QString save = second < 0 ? rest : rest.left(second);
        m_saveLiterals = !save.startsWith(u'0');
        if (second >= 0 && second + 1 < rest.size())
            m_blank = rest.at(second + 1);
    }

    // A case switch covers every later position, literals included, until the next switch; neither
    // it nor '!' takes a position.
    Case charCase = Case::None;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        if (c == u'\\') {
            // A trailing backslash has nothing to escape and stands for itself.
            const QChar literal = i + 1 < body.size() ? body.at(++i) : c;
            m_positions.append({Kind::Literal, literal, charCase});
        } else if (c == u'!') {
            m_reversed = true;
        } else if (c == u'<' && i + 1 < body.size() && body.at(i + 1) == u'>') {
            charCase = Case::None;
            ++i;
        } else if (c == u'<') {
            charCase = Case::Lower;
        } else if (c == u'>') {
            charCase = Case::Upper;
        } else {
            const Kind kind = kindOf(c);
            m_positions.append({kind, kind == Kind::Literal ? c : QChar(), charCase});
        }
    }
}

bool EditMask::isRequired(int position) const
{
    switch (at(position).kind) {
    case Kind::Digit:
    case Kind::Letter:
    case Kind::AlphaNum:
    case Kind::AnyChar:
        return true;
    default:
        return false;
    }
}

QChar EditMask::accept(int position, QChar c, bool *blank) const
{
    if (blank)
        *blank = false;
    const Position &p = at(position);
    if (p.kind == Kind::Literal || c.isNull())
        return {};
    // For example, in an optional position other than 'C' a space means unfilled. In a 'C'
    // position it passes isPrint() and is stored. In the other required positions the kind check
    // below refuses it.
    if (c == u' ' && p.kind != Kind::AnyChar && !isRequired(position)) {
        if (blank)
            *blank = true;
        return {};
    }
    bool ok = false;
    switch (p.kind) {
    case Kind::Digit:
    case Kind::DigitOpt:
        ok = isAsciiDigit(c);
        break;
    case Kind::DigitSignOpt:
        ok = isAsciiDigit(c) || c == u'+' || c == u'-';
        break;
    case Kind::Letter:
    case Kind::LetterOpt:
        ok = c.isLetter();
        break;
    case Kind::AlphaNum:
    case Kind::AlphaNumOpt:
        ok = c.isLetter() || isAsciiDigit(c);
        break;
    case Kind::AnyChar:
    case Kind::AnyCharOpt:
        ok = c.isPrint();
        break;
    case Kind::Literal:
        break;
    }
    return ok ? applyCase(c, p.charCase) : QChar();
}

int EditMask::nextInput(int from) const
{
    // Example with "(00)": nextInput(0) is 1 and nextInput(3) is 4, which equals length().
    int i = std::max(from, 0);
    while (i < length() && isLiteral(i))
        ++i;
    return i;
}

int EditMask::previousInput(int before) const
{
    // Clamping lets a start past the end still find the last input: for "(00)", previousInput(9)
    // is 2 and previousInput(1) is -1.
    int i = std::min(before, length()) - 1;
    while (i >= 0 && isLiteral(i))
        --i;
    return i;
}

QString EditMask::emptyContents() const
{
    QString contents(length(), QChar());
    for (int i = 0; i < length(); ++i) {
        if (isLiteral(i))
            contents[i] = at(i).literal;
    }
    return contents;
}

int EditMask::firstInvalid(const QString &contents) const
{
    // As the classic masked edit does, only required positions are checked.
    for (int i = 0; i < length(); ++i) {
        // Optional positions are not checked even when they hold a refused character. Contents
        // shorter than the mask count as unfilled at the missing positions.
        if (!isRequired(i))
            continue;
        const QChar c = i < contents.size() ? contents.at(i) : QChar();
        if (c.isNull() || accept(i, c).isNull())
            return i;
    }
    return -1;
}

QString maskDisplayText(const EditMask &mask, const QString &contents, QChar blank)
{
    if (mask.isEmpty())
        return contents;
    QString text = mask.emptyContents();
    for (int i = 0; i < mask.length(); ++i) {
        if (mask.isLiteral(i))
            continue;
        const QChar c = i < contents.size() ? contents.at(i) : QChar();
        text[i] = c.isNull() ? blank : c;
    }
    return text;
}

QString maskValue(const EditMask &mask, const QString &contents)
{
    if (mask.isEmpty())
        return contents;
    // Literal positions never count as filled, so the trimming below stops only at typed
    // characters.
    const auto filledAt = [&](int i) {
        return !mask.isLiteral(i) && i < contents.size() && !contents.at(i).isNull();
    };

    // The range kept: up to the last filled position, or from the first one.
    int begin = 0, end = mask.length();
    // Example with "000": contents 1,null,3 give "1 3" and 1,null,null give "1". With "!000",
    // null,null,3 give "3". Saved literals outside the kept range are dropped, and fully unfilled
    // contents give an empty value.
    if (mask.reversed()) {
        while (begin < end && !filledAt(begin))
            ++begin;
    } else {
        while (end > begin && !filledAt(end - 1))
            --end;
    }

    QString value;
    for (int i = begin; i < end; ++i) {
        if (mask.isLiteral(i)) {
            if (mask.saveLiterals())
                value += mask.at(i).literal;
        } else {
            value += filledAt(i) ? contents.at(i) : QChar(u' ');
        }
    }
    return value;
}

QString layIntoMask(const EditMask &mask, const QString &value)
{
    if (mask.isEmpty())
        return value;
    QString contents = mask.emptyContents();
    const int n = mask.length();
    const qsizetype len = value.size();
    const bool reversed = mask.reversed();
    qsizetype consumed = 0;
    // Extra characters are dropped once every position is visited. With '!' both the positions and
    // the value are walked from the end, so "12" laid into "!000" fills the last two positions.
    for (int step = 0; step < n && consumed < len; ++step) {
        const int i = reversed ? n - 1 - step : step;
        const QChar c = value.at(reversed ? len - 1 - consumed : consumed);
        if (mask.isLiteral(i)) {
            // A value saved with its literals carries them: step over them.
            if (mask.saveLiterals() && c == mask.at(i).literal)
                ++consumed;
            continue;
        }
        ++consumed;
        // A space uses up a position but leaves it null, matching the spaces maskValue writes for
        // gaps.
        if (c != u' ')
            contents[i] = applyCase(c, mask.at(i).charCase);
    }
    return contents;
}

QString formatMaskText(const QString &mask, const QString &value)
{
    const EditMask editMask(mask);
    if (editMask.isEmpty())
        return value;
    // Spaces stand in for the mask's own blank, so a read-only display shows no placeholders.
    return maskDisplayText(editMask, layIntoMask(editMask, value), u' ');
}
