/*
 * Turns a column's value into display text and keeps a bevelled caption in step with a data
 * source. FormatFieldText picks its path by column type: text goes through an edit mask, numbers
 * through a number format, and memo text shows unformatted. TdvDBBevelText keeps its connection
 * handles so that detach() can cut them all; every setter and every notice ends in DataChange(),
 * which looks up the field again and sets the caption.
 */
#include "dvedtdbs.h"

#include "dataset.h"
#include "edit_mask.h"
#include "field.h"
#include "format_float.h"

QString FormatFieldText(Field *field, const QString &format)
{
    // A missing field and a null value both give an empty caption before any format is looked at.
    if (!field || field->isNull())
        return {};
    const bool numeric = field->dataType() == FieldType::Integer ||
                         field->dataType() == FieldType::Float ||
                         field->dataType() == FieldType::Currency;
    // A number as text is written the pt-BR way, as the user reads it.
    const QString valueText =
        numeric ? formatFloat(QString(), field->asFloat()) : field->asString();
    if (valueText.isEmpty())
        return {};
    // A format made only of spaces counts as no format.
    if (format.trimmed().isEmpty())
        return valueText;
    switch (field->dataType()) {
    case FieldType::String:
        return formatMaskText(format, valueText);
    case FieldType::Integer:
    case FieldType::Float:
    case FieldType::Currency:
        return formatFloat(format, field->asFloat());
    case FieldType::Memo:
        break;
    }
    // Memo columns fall through to the plain value text.
    return valueText;
}

TdvDBBevelText::TdvDBBevelText(QWidget *parent)
    : TdvBoundBevel(parent)
{
    connect(this, &QObject::objectNameChanged, this, &TdvDBBevelText::DataChange);
    DataChange();
}

// No notice may reach a half-destroyed control.
TdvDBBevelText::~TdvDBBevelText()
{
    detach();
}

void TdvDBBevelText::detach()
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_dataSource = nullptr;
}

DataSource *TdvDBBevelText::dataSource() const
{
    return m_dataSource;
}

void TdvDBBevelText::setDataSource(DataSource *dataSource)
{
    // Setting the same source again returns early, so the live connections are not dropped and
    // made anew.
    if (dataSource == m_dataSource)
        return;
    detach();
    m_dataSource = dataSource;
    if (dataSource) {
        m_connections << connect(dataSource, &DataSource::dataChange, this, [this](Field *changed) {
            // A notice about another column of the row leaves this one as it is.
            if (!changed || changed == field())
                DataChange();
        });
        m_connections << connect(dataSource, &DataSource::dataSetReplaced, this,
                                 &TdvDBBevelText::DataChange);
        // detach() drops the stored handles; DataChange() then finds no source and clears the
        // caption.
        m_connections << connect(dataSource, &QObject::destroyed, this, [this] {
            detach();
            DataChange();
        });
    }
    DataChange();
}

void TdvDBBevelText::setDataField(const QString &name)
{
    if (name == m_dataField)
        return;
    m_dataField = name;
    DataChange();
}

void TdvDBBevelText::setDisplayFormat(const QString &format)
{
    m_displayFormat = format;
    DataChange();
}

Field *TdvDBBevelText::field() const
{
    if (!m_dataSource || m_dataField.isEmpty())
        return nullptr;
    DataSet *dataSet = m_dataSource->dataSet();
    if (!dataSet || !dataSet->isActive())
        return nullptr;
    // No field pointer is cached, so each refresh looks the column up by name in whatever table is
    // open.
    return dataSet->findField(m_dataField);
}

QString TdvDBBevelText::FieldText() const
{
    Field *f = field();
    return f ? FormatFieldText(f, m_displayFormat) : QString();
}

void TdvDBBevelText::DataChange()
{
    setCaption(FieldText());
}
