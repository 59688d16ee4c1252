#pragma once

#include "grid_column.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QPointer>

#include <array>
#include <functional>
#include <vector>

class DataSet;
class DataSource;
class Field;

// The rows of a data source's table as the items grid shows them: flat, or grouped
// by the runs of equal values of the grouping column (lot group rows as parents,
// the lot's items and a group footer row as children). Reads the table without
// moving its cursor; keeps the footer sums up to date as rows change.
class ProposalGridModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    using Column = GridColumnId;
    enum Role {
        // Table position (under the filter) of an item row; -1 for other rows.
        PositionRole = Qt::UserRole + 1,
        RowKindRole, // a RowKind
        GroupRole,   // group number of a group or group footer row; -1 otherwise
    };
    enum class RowKind { Item, Group, GroupFooter };
    Q_ENUM(RowKind)
    // Runs a handler that may throw; false when it failed. The default one logs.
    using Guard = std::function<bool(const std::function<void()> &)>;

    // The columns stay owned by the caller and must outlive the model.
    explicit ProposalGridModel(const QList<GridColumn *> &columns, QObject *parent = nullptr);
    ~ProposalGridModel() override;

    void setDataSource(DataSource *source);
    DataSource *dataSource() const;
    // The bound table when it is open; null otherwise.
    DataSet *dataSet() const;
    GridColumn *column(Column id) const { return m_columns.at(int(id)); }

    void setGuard(Guard guard);
    bool guarded(const std::function<void()> &handler) const { return m_guard(handler); }
    void setCellColors(const QColor &editable, const QColor &readOnly);

    // --- shape
    bool isGrouped() const { return m_state.grouped; }
    int itemCount() const { return m_state.rows; }
    int groupCount() const { return int(m_state.groups.size()); }
    QString groupName(int group) const;
    int groupOf(int position) const; // -1 when flat or out of range
    QModelIndex groupIndex(int group, int column = 0) const;
    QModelIndex indexForPosition(int position, int column = 0) const;
    int positionOf(const QModelIndex &index) const; // -1 for group and footer rows
    RowKind rowKind(const QModelIndex &index) const;

    // --- footers: empty text when the table shows no rows or the column sums nothing
    QString footerText(Column id) const;
    QString groupFooterText(int group, Column id) const;
    double footerValue(Column id) const;

    // A unit price against the requester's reference vlr_medio (when above zero):
    // in a value bid a price above it, in a percentage bid ("S") a discount below
    // the minimum. Shown on the price cell as a background colour and a tooltip;
    // nothing is refused. Empty when the price is fine.
    QString referenceWarning(int position) const;
    static QColor warningColor();

    // --- QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Writes through the table: the row becomes current and stays in edit state.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // The footer sums or counts changed.
    void totalsChanged();

private:
    struct Group
    {
        int start = 0;
        int count = 0;
        QString name;
        bool operator==(const Group &) const = default;
    };
    struct SumColumn
    {
        int column = 0;
        int field = -1;
        std::vector<double> values;    // per table position
        std::vector<double> rangeSums; // per group, or one range when flat
        double total = 0;
    };
    struct State
    {
        int rows = 0;
        bool grouped = false;
        std::vector<Group> groups;
        std::array<int, kGridColumnCount> fields{};
        std::array<bool, kGridColumnCount> numeric{};
        std::array<QString, kGridColumnCount> fieldFormats;
        std::vector<SumColumn> sums;
        int percentField = -1; // licitacao_percentual
    };
    struct Decoded
    {
        RowKind kind = RowKind::Item;
        int group = -1;
        int position = -1;
    };

    State computeState() const;
    static bool sameShape(const State &a, const State &b);
    void refresh(bool forceReset);
    void emitAllChanged();
    void onRowChanged(int position, Field *field);
    void onColumnChanged(GridColumn *column, GridColumn::Change what);
    bool decode(const QModelIndex &index, Decoded *out) const;
    QString cellText(int position, int column) const;
    QString footerTextFor(int column, int count, double sum) const;
    const SumColumn *sumFor(int column) const;
    void sumRange(SumColumn &sum, int range) const;
    int groupingColumn() const;

    QList<GridColumn *> m_columns;
    QPointer<DataSource> m_source;
    QList<QMetaObject::Connection> m_sourceConnections;
    State m_state;
    Guard m_guard;
    QColor m_editableColor;
    QColor m_readOnlyColor;
};
