#pragma once

#include "dvcntedt.h"

#include <QList>
#include <QPointer>

class DataSource;
class Field;

// The text a data-aware control shows for a column's value, through a format:
// an edit mask for a text column, a number format for numeric columns.
QString FormatFieldText(Field *field, const QString &format);

// A bevelled caption that shows one column of the current row of a data
// source's table and follows it as the row moves or the value changes.
class TdvDBBevelText : public TdvBoundBevel
{
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(QString displayFormat READ displayFormat WRITE setDisplayFormat)
public:
    explicit TdvDBBevelText(QWidget *parent = nullptr);
    ~TdvDBBevelText() override;

    DataSource *dataSource() const;
    // The text clears when the data source is destroyed.
    void setDataSource(DataSource *dataSource);
    QString dataField() const { return m_dataField; }
    void setDataField(const QString &name);
    QString displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &format);

    // The column shown: null without a data source, with a closed table or
    // when the table has no such column.
    Field *field() const;
    QString FieldText() const;
    // Sets the caption to FieldText().
    void DataChange();

private:
    void detach();

    QPointer<DataSource> m_dataSource;
    QList<QMetaObject::Connection> m_connections;
    QString m_dataField;
    QString m_displayFormat;
};
