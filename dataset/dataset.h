#pragma once

#include "field.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class FilterExpression;
struct TableContents;

enum class DataSetState { Inactive, Browse, Edit, Insert };

// An in-memory table with a cursor, in the manner of a client data set: columns
// looked up without regard to case, an index field list that keeps rows ordered,
// a filter expression, edit/insert/post/cancel with events, bookmarks, and
// notices to bound views through DataSource.
class DataSet : public QObject
{
    Q_OBJECT
public:
    using Event = std::function<void(DataSet &)>;
    // Row id, stable while the table is open.
    using Bookmark = qint64;
    static constexpr Bookmark kNoBookmark = -1;

    explicit DataSet(QObject *parent = nullptr);
    ~DataSet() override;

    // Name under which the table is saved to a file.
    QString tableName() const { return m_tableName; }
    void setTableName(const QString &name) { m_tableName = name; }

    // --- columns
    Field *addField(const FieldDef &def);
    void clearFields(); // the table must be closed
    const std::vector<std::unique_ptr<Field>> &fields() const { return m_fields; }
    int fieldCount() const { return int(m_fields.size()); }
    Field *field(int index) const { return m_fields.at(size_t(index)).get(); }
    Field *findField(const QString &name) const;
    Field *fieldByName(const QString &name) const; // throws when missing
    QList<FieldDef> fieldDefs() const;

    // --- open / close
    void createDataSet(); // empty, from the fields; opens it
    void open();          // an empty table from the fields when never created
    void close();
    bool isActive() const { return m_state != DataSetState::Inactive; }
    DataSetState state() const { return m_state; }
    // Loads a table file: closes, takes the file's own columns and rows, opens, goes first.
    void loadFromFile(const QString &path);
    // Adopts contents already read; closes first.
    void loadContents(TableContents &&contents);
    // Posts a pending edit, then writes every row (filter ignored) in table order.
    void saveToFile(const QString &path);

    // --- navigation (under the filter)
    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty() const { return recordCount() == 0; }
    int recordCount() const; // rows shown under the filter
    int recNo() const { return m_pos; } // 0-based position under the filter, -1 when none
    void moveTo(int position);          // 0-based position under the filter
    Bookmark bookmark() const;
    bool bookmarkValid(Bookmark bookmark) const;
    void gotoBookmark(Bookmark bookmark);
    // Bookmark of the row shown at a position, without moving the cursor.
    Bookmark bookmarkAt(int position) const;
    int positionOf(Bookmark bookmark) const; // -1 when hidden or gone

    // Reads a row shown at a position without moving the cursor (the edit buffer
    // for the row being edited).
    QVariant valueAt(int position, int fieldIndex) const;
    // Total row count, filter ignored.
    int totalRowCount() const;

    // --- editing
    void edit();
    void insert();
    void append();
    void post();
    void cancel();
    bool isModified() const { return m_modified; }
    // Posts a pending edit when modified, cancels it otherwise.
    void checkBrowseMode();

    // --- order and filter
    QString indexFieldNames() const { return m_indexFieldNames; }
    void setIndexFieldNames(const QString &names);
    QString filter() const { return m_filterText; }
    void setFilter(const QString &expression); // parsed at once; throws on a bad one
    bool filtered() const { return m_filtered; }
    void setFiltered(bool on);

    // --- bound views
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // --- events; an empty function detaches
    Event afterInsert;
    Event afterEdit;
    Event beforePost;
    Event afterPost;
    // Called with the error text; the answer true cancels the failed change.
    std::function<bool(DataSet &, const QString &)> onReconcileError;
    // Reports an error applying a change to a provider; here only reached by tests.
    bool reconcileError(const QString &message);

    // --- used by Field
    QVariant currentValue(int fieldIndex) const;
    void setCurrentValue(Field *field, const QVariant &stored);

signals:
    // The visible rows changed as a whole (open, close, filter, order, insert).
    void dataSetChanged();
    // The cursor moved to another row.
    void currentChanged();
    // Values of the row at a position changed (an edited field, a post).
    void rowChanged(int position, Field *field);
    void stateChanged();

private:
    struct Row
    {
        QVector<QVariant> values;
        bool deleted = false;
    };

    void checkActive() const;
    void checkBrowseOrThrow() const;
    bool rowVisible(qint64 rowId) const;
    int insertIntoOrder(qint64 rowId); // returns position in m_order
    bool lessThan(qint64 a, qint64 b) const;
    void rebuildOrder();
    void rebuildView();
    void parseIndexFields();
    void setCursor(int position);
    // Opens the insert buffer; -1 appends at the end.
    void startInsert(int position);
    qint64 currentRowId() const;
    void notifyReset();
    void notifyCurrent();
    void notifyRow(int position, Field *field);
    void setState(DataSetState state);
    void resetData();

    QString m_tableName;
    std::vector<std::unique_ptr<Field>> m_fields;
    QHash<QString, int> m_fieldIndex; // lower-case name
    std::vector<Row> m_rows;          // storage; ids are indexes
    std::vector<qint64> m_order;      // row ids in index order
    std::vector<qint64> m_view;       // m_order under the filter (when filtered)
    std::vector<int> m_indexFields;
    QString m_indexFieldNames;
    QString m_filterText;
    std::unique_ptr<FilterExpression> m_filterExpr;
    bool m_filtered = false;

    DataSetState m_state = DataSetState::Inactive;
    int m_pos = -1;
    bool m_eof = true;
    bool m_bof = true;
    QVector<QVariant> m_buffer;     // edit or insert buffer
    qint64 m_editRowId = -1;        // row being edited
    int m_insertPos = -1;           // where an inserted row shows until posted
    bool m_modified = false;
    bool m_everCreated = false;

    int m_disableCount = 0;
    bool m_pendingReset = false;
    bool m_pendingCurrent = false;
    bool m_pendingRows = false;
};

// Binds views to a data set; relays the data set's notices and tells data-aware
// controls of changes as OnDataChange does (field null for a row move or a
// whole-table change).
class DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);
    DataSet *dataSet() const { return m_dataSet; }
    void setDataSet(DataSet *dataSet);

signals:
    void dataSetReplaced();
    void dataSetChanged();
    void currentChanged();
    void rowChanged(int position, Field *field);
    void stateChanged();
    // Row moved, row data changed, or table opened.
    void dataChange(Field *field);

private:
    DataSet *m_dataSet = nullptr;
    QList<QMetaObject::Connection> m_connections;
};
