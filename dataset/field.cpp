/*
 * Converts values between what callers pass and what each field type stores, and lets a Field read
 * and write the current row of its data set. FieldConvert::toStored turns an input into the stored
 * form: text for String and Memo, with String cut to its size, int for Integer and double for
 * Float and Currency, throwing DataSetError when a value does not fit. A Field keeps its
 * definition and column index; its getters read through DataSet::currentValue, and its setters
 * convert with toStored and pass the result to DataSet::setCurrentValue, which throws unless the
 * data set is editing or inserting.
 */
#include "field.h"

#include "dataset.h"
#include "format_float.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace FieldConvert {

namespace {

// Cuts a text to a number of characters, never splitting a surrogate pair.
QString cutToCharacters(const QString &text, int size)
{
    // A size of 0 or less means no limit.
    if (size <= 0 || text.size() <= size)
        return text;
    qsizetype units = 0;
    int chars = 0;
    while (units < text.size() && chars < size) {
        // A high surrogate with a following unit counts as one character of two units; a trailing
        // lone one counts as one unit.
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
        ++chars;
    }
    return text.left(units);
}

} // namespace

QVariant textToFloat(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // A comma makes it pt-BR: dots group thousands and the comma is the decimal point.
    if (t.contains(u','))
        t = t.remove(u'.').replace(u',', u'.');
    // Accepts an optional sign, digits with an optional point or a leading point, and an optional
    // exponent; "1e" and "abc" fail.
    static const QRegularExpression kNumber(
        u"^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"_s);
    bool ok = kNumber.match(t).hasMatch();
    const double value = ok ? t.toDouble(&ok) : 0.0;
    // Overflowing text such as "1e999" gives infinity and is refused too.
    if (!ok || !std::isfinite(value))
        throw DataSetError(u"'%1' não é um valor numérico válido."_s.arg(text));
    return value;
}

QVariant textToInteger(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    bool ok = false;
    const qlonglong value = t.toLongLong(&ok, 10);
    // The value is read as 64-bit and range-checked, so "3000000000" parses but is refused.
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw DataSetError(u"'%1' não é um valor inteiro válido."_s.arg(text));
    return int(value);
}

QString floatToText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // Fifteen significant digits; only exponent forms are rewritten below.
    QString text = QString::number(value, 'g', 15);
    if (text.contains(u'e')) {
        // Plain form only: fixed notation with the digits that matter.
        text = QString::number(value, 'f', std::abs(value) < 1 ? 15 : 0);
        if (text.contains(u'.')) {
            while (text.endsWith(u'0'))
                text.chop(1);
            if (text.endsWith(u'.'))
                text.chop(1);
        }
    }
    return text;
}

QString typeName(FieldType type)
{
    switch (type) {
    case FieldType::String: return u"texto"_s;
    case FieldType::Integer: return u"inteiro"_s;
    case FieldType::Float: return u"número"_s;
    case FieldType::Currency: return u"moeda"_s;
    case FieldType::Memo: return u"memo"_s;
    }
    return {};
}

QVariant toStored(const QVariant &value, FieldType type, int size)
{
    // Null and invalid inputs are stored as an invalid QVariant, which marks a null field.
    if (!value.isValid() || value.isNull())
        return {};
    const int id = value.metaType().id();
    const bool isText = id == QMetaType::QString || id == QMetaType::QByteArray
                        || id == QMetaType::QChar;
    const bool isFloat = id == QMetaType::Double || id == QMetaType::Float;
    switch (type) {
    case FieldType::String:
    case FieldType::Memo: {
        QString text;
        if (isFloat)
            text = floatToText(value.toDouble());
        else
            text = value.toString();
        // Memo text is never cut.
        return type == FieldType::String ? cutToCharacters(text, size) : text;
    }
    case FieldType::Integer: {
        if (isText)
            return textToInteger(value.toString());
        if (isFloat) {
            // Rounds half away from zero: 2.5 is stored as 3, -2.5 as -3.
            const double d = std::round(value.toDouble());
            if (!std::isfinite(d) || d < std::numeric_limits<int>::min()
                || d > std::numeric_limits<int>::max())
                throw DataSetError(u"'%1' não é um valor inteiro válido."_s.arg(
                    floatToText(value.toDouble())));
            return int(d);
        }
        bool ok = false;
        // Other input types, such as bool or 64-bit integers, go through toLongLong with the same
        // range check.
        const qlonglong n = value.toLongLong(&ok);
        if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            throw DataSetError(u"'%1' não é um valor inteiro válido."_s.arg(value.toString()));
        return int(n);
    }
    case FieldType::Float:
    case FieldType::Currency: {
        if (isText)
            return textToFloat(value.toString());
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            throw DataSetError(u"'%1' não é um valor numérico válido."_s.arg(value.toString()));
        return d;
    }
    }
    return {};
}

} // namespace FieldConvert

Field::Field(DataSet *dataSet, const FieldDef &def, int index)
    : m_dataSet(dataSet), m_def(def), m_index(index)
{
}

bool Field::isNumeric() const
{
    return m_def.type == FieldType::Integer || m_def.type == FieldType::Float
           || m_def.type == FieldType::Currency;
}

QVariant Field::value() const
{
    return m_dataSet->currentValue(m_index);
}

bool Field::isNull() const
{
    return !value().isValid();
}

QString Field::asString() const
{
    const QVariant v = value();
    if (!v.isValid())
        return {};
    // Doubles use floatToText so the text never shows an exponent.
    if (v.metaType().id() == QMetaType::Double)
        return FieldConvert::floatToText(v.toDouble());
    return v.toString();
}

double Field::asFloat() const
{
    const QVariant v = value();
    if (!v.isValid())
        return 0.0;
    // Text values are parsed with the same pt-BR rules and may throw.
    if (v.metaType().id() == QMetaType::QString)
        return FieldConvert::textToFloat(v.toString()).toDouble();
    return v.toDouble();
}

int Field::asInteger() const
{
    const QVariant v = value();
    if (!v.isValid())
        return 0;
    switch (v.metaType().id()) {
    case QMetaType::QString:
        return FieldConvert::textToInteger(v.toString()).toInt();
    case QMetaType::Double:
        // A double is rounded and range-checked by toStored.
        return FieldConvert::toStored(v, FieldType::Integer, 0).toInt();
    default:
        return v.toInt();
    }
}

QString Field::displayText() const
{
    const QVariant v = value();
    if (!v.isValid())
        return {};
    if (isNumeric())
        return formatFloat(m_displayFormat, v.toDouble());
    return v.toString();
}

void Field::setValue(const QVariant &value)
{
    QVariant stored;
    try {
        stored = FieldConvert::toStored(value, m_def.type, m_def.size);
    } catch (const DataSetError &e) {
        // The field's name is added to the conversion error text.
        throw DataSetError(u"%1 (campo '%2')"_s.arg(e.message(), m_def.name));
    }
    m_dataSet->setCurrentValue(this, stored);
}

void Field::setAsString(const QString &text)
{
    // An empty text is a value in a text column but no number in a numeric one.
    if (isNumeric() && text.trimmed().isEmpty())
        setValue(QVariant());
    else
        setValue(text);
}

void Field::setAsFloat(double value)
{
    setValue(value);
}

void Field::setAsInteger(int value)
{
    setValue(value);
}

void Field::clear()
{
    setValue(QVariant());
}
