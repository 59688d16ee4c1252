#pragma once

#include <QList>
#include <QString>

// An edit mask in its classic form, "mask;save-literals;blank", for example
// "##\.###\.###\/####-##;0;_". Widget-free so that the value rules can be used
// and tested on their own.
//
// Position characters: '0' digit (required), '9' digit or blank, '#' digit,
// sign or blank, 'L'/'l' letter (required/optional), 'A'/'a' letter or digit,
// 'C'/'c' any character. '>' upper-cases and '<' lower-cases the positions
// that follow ("<>" ends either), '\' makes the next character a literal, '!'
// counts unfilled positions from the start, and any other character is a
// literal. ";0" keeps the literals out of the value; ";x" shows blanks as x.
//
// Contents: one character per position; a literal position holds its literal
// and an unfilled input position holds a null QChar.
class EditMask
{
public:
    enum class Kind {
        Literal,
        Digit,        // 0
        DigitOpt,     // 9
        DigitSignOpt, // #
        Letter,       // L
        LetterOpt,    // l
        AlphaNum,     // A
        AlphaNumOpt,  // a
        AnyChar,      // C
        AnyCharOpt,   // c
    };
    enum class Case { None, Upper, Lower };

    struct Position
    {
        Kind kind = Kind::Literal;
        QChar literal;
        Case charCase = Case::None;
    };

    static constexpr QChar kDefaultBlank = u'_';

    EditMask() = default; // no mask
    explicit EditMask(const QString &mask);

    // True for "no mask": an empty mask text or one without positions.
    bool isEmpty() const { return m_positions.isEmpty(); }
    QString source() const { return m_source; }
    int length() const { return int(m_positions.size()); }
    const Position &at(int position) const { return m_positions.at(position); }
    bool isLiteral(int position) const { return at(position).kind == Kind::Literal; }
    bool isRequired(int position) const;
    bool reversed() const { return m_reversed; }
    bool saveLiterals() const { return m_saveLiterals; }
    QChar blank() const { return m_blank; }

    // The character a position stores for a typed one (its case switch
    // applied), or a null QChar when the position refuses it. A space typed
    // into an optional position stands for a blank and also gives a null QChar
    // with *blank set.
    QChar accept(int position, QChar c, bool *blank = nullptr) const;
    // First input position at or after `from`, or length() when none.
    int nextInput(int from) const;
    // Last input position before `before`, or -1 when none.
    int previousInput(int before) const;

    QString emptyContents() const;
    // The first position whose contents the mask does not accept (a required
    // position unfilled, or a character the position refuses); -1 when valid.
    int firstInvalid(const QString &contents) const;

private:
    QString m_source;
    QList<Position> m_positions;
    bool m_reversed = false;
    bool m_saveLiterals = true;
    QChar m_blank = kDefaultBlank;
};

// What the edit shows: the contents with unfilled positions drawn as `blank`.
QString maskDisplayText(const EditMask &mask, const QString &contents, QChar blank);
inline QString maskDisplayText(const EditMask &mask, const QString &contents)
{
    return maskDisplayText(mask, contents, mask.blank());
}

// The stored value of the contents: the typed characters, without the
// literals unless the mask saves them; unfilled positions at the end dropped
// (at the start for a '!' mask), unfilled ones in between as spaces.
QString maskValue(const EditMask &mask, const QString &contents);

// Lays a stored value into the positions in order from the first one (from
// the last one for a '!' mask); a space leaves a position unfilled, and what
// does not fit is left out. Characters are laid in as stored, only their case
// switched, so a value never disappears from the screen for not matching.
QString layIntoMask(const EditMask &mask, const QString &value);

// A value shown through a mask text, unfilled positions as spaces; an empty
// mask gives the value unchanged.
QString formatMaskText(const QString &mask, const QString &value);
