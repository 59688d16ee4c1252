#pragma once

#include <QString>
#include <QVariant>

#include <stdexcept>

class DataSet;

enum class FieldType { String, Integer, Float, Currency, Memo };

// Every error raised by the table engine; the text is ready for the user.
class DataSetError : public std::runtime_error
{
public:
    explicit DataSetError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

struct FieldDef
{
    QString name;
    FieldType type = FieldType::String;
    int size = 0; // characters, for String only
};

// Value conversion as the table engine does it between column types.
namespace FieldConvert {
// A text to a number: "12,5", "12.5", "1.234,56" and "1234.56" are read; blank is null.
// Throws DataSetError when the text is no number.
QVariant textToFloat(const QString &text);
QVariant textToInteger(const QString &text);
// A float in plain form, no grouping and no exponent: 12.5 gives "12.5".
QString floatToText(double value);
// Converts a value to what a column of the type stores; null stays null.
QVariant toStored(const QVariant &value, FieldType type, int size);
QString typeName(FieldType type);
} // namespace FieldConvert

// A column of a DataSet; reads and writes the value of the table's current row
// (or of the row being edited).
class Field
{
public:
    Field(DataSet *dataSet, const FieldDef &def, int index);

    DataSet *dataSet() const { return m_dataSet; }
    const QString &fieldName() const { return m_def.name; }
    FieldType dataType() const { return m_def.type; }
    int size() const { return m_def.size; }
    int index() const { return m_index; }
    const FieldDef &def() const { return m_def; }

    QString displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &format) { m_displayFormat = format; }
    QString objectName() const { return m_objectName; }
    void setObjectName(const QString &name) { m_objectName = name; }

    bool isNumeric() const;
    bool isNull() const;
    QVariant value() const;
    QString asString() const;
    double asFloat() const;
    int asInteger() const;
    // The value as displayed: numbers through the display format (pt-BR).
    QString displayText() const;

    void setValue(const QVariant &value);
    void setAsString(const QString &text);
    void setAsFloat(double value);
    void setAsInteger(int value);
    void clear();

private:
    DataSet *m_dataSet;
    FieldDef m_def;
    int m_index;
    QString m_displayFormat;
    QString m_objectName;
};
