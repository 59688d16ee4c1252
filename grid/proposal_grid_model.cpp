/*
 * Presents a DataSource's data set as the grid's item model, either flat or grouped by lot.
 * computeState takes a snapshot into m_state: the field of each column, the row count, runs of
 * equal grouping values, and the column sums per group. Each index is decoded against that
 * snapshot: top-level rows carry id 0, children of group g carry g + 1, and each group's last
 * child is its footer row. refresh rebuilds the snapshot and resets the model only when the row
 * count or the groups differ; onRowChanged updates one row and its sums in place. setData writes
 * through the guard, going to the row by bookmark and then editing the field.
 */
#include "proposal_grid_model.h"

#include "dataset.h"
#include "format_float.h"

#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QtDebug>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Top-level rows carry this id; children of group g carry g + 1.
constexpr quintptr kTopLevel = 0;

// Null and invalid values count as zero, so empty cells add nothing to sums.
double numberOf(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toDouble() : 0.0;
}

// Logs data set errors and standard exceptions and returns false; other exceptions go on to the
// caller.
bool defaultGuard(const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const DataSetError &e) {
        qWarning("%s", qPrintable(e.message()));
    } catch (const std::exception &e) {
        qWarning("%s", e.what());
    }
    return false;
}

} // namespace

ProposalGridModel::ProposalGridModel(const QList<GridColumn *> &columns, QObject *parent)
    : QAbstractItemModel(parent)
    , m_columns(columns)
    , m_guard(defaultGuard)
    , m_editableColor(Qt::white)
    , m_readOnlyColor(QGuiApplication::palette().color(QPalette::Button))
{
    // Field index −1 means the column has no field in the data set.
    Q_ASSERT(m_columns.size() == kGridColumnCount);
    m_state.fields.fill(-1);
    for (GridColumn *c : std::as_const(m_columns)) {
        connect(c, &GridColumn::changed, this,
                [this, c](GridColumn::Change what) { onColumnChanged(c, what); });
    }
}

ProposalGridModel::~ProposalGridModel() = default;

void ProposalGridModel::setGuard(Guard guard)
{
    // A null guard brings back the default, so m_guard can always be called.
    m_guard = guard ? std::move(guard) : Guard(defaultGuard);
}

void ProposalGridModel::setCellColors(const QColor &editable, const QColor &readOnly)
{
    // An unchanged pair repaints nothing.
    if (editable == m_editableColor && readOnly == m_readOnlyColor)
        return;
    m_editableColor = editable;
    m_readOnlyColor = readOnly;
    emitAllChanged();
}

DataSource *ProposalGridModel::dataSource() const
{
    return m_source;
}

DataSet *ProposalGridModel::dataSet() const
{
    DataSet *ds = m_source ? m_source->dataSet() : nullptr;
    // An inactive set counts as no data everywhere in the model.
    return ds && ds->isActive() ? ds : nullptr;
}

void ProposalGridModel::setDataSource(DataSource *source)
{
    if (m_source == source)
        return;
    for (const auto &c : std::as_const(m_sourceConnections))
        disconnect(c);
    m_sourceConnections.clear();
    m_source = source;
    // A replaced set forces a reset, a changed set refreshes in place when its shape is unchanged,
    // and a row change updates that row only.
    if (source) {
        m_sourceConnections << connect(source, &DataSource::dataSetReplaced, this,
                                       [this] { refresh(true); });
        m_sourceConnections << connect(source, &DataSource::dataSetChanged, this,
                                       [this] { refresh(false); });
        m_sourceConnections << connect(source, &DataSource::rowChanged, this,
                                       &ProposalGridModel::onRowChanged);
        m_sourceConnections << connect(source, &QObject::destroyed, this, [this] {
            m_sourceConnections.clear();
            refresh(true);
        });
    }
    refresh(true);
}

// ---------------------------------------------------------------- state

int ProposalGridModel::groupingColumn() const
{
    for (const GridColumn *c : m_columns) {
        if (c->groupIndex() == 0)
            return c->index();
    }
    return -1;
}

ProposalGridModel::State ProposalGridModel::computeState() const
{
    State s;
    s.fields.fill(-1);
    const DataSet *ds = dataSet();
    if (!ds)
        return s;
    for (const GridColumn *c : m_columns) {
        // Columns whose field the set lacks keep −1 and show empty cells.
        if (const Field *f = ds->findField(c->fieldName())) {
            s.fields[c->index()] = f->index();
            s.numeric[c->index()] = f->isNumeric();
            s.fieldFormats[c->index()] = f->displayFormat();
        }
    }
    s.rows = ds->recordCount();
    if (const Field *f = ds->findField(u"licitacao_percentual"_s))
        s.percentField = f->index();

    const int groupColumn = groupingColumn();
    // Grouping needs the grouping column to have a field; otherwise the rows are flat.
    s.grouped = groupColumn >= 0 && s.fields[groupColumn] >= 0;
    if (s.grouped) {
        // Runs of equal values; the table's order keeps a lot's rows together.
        for (int pos = 0; pos < s.rows; ++pos) {
            const QVariant v = ds->valueAt(pos, s.fields[groupColumn]);
            const QString name = s.numeric[groupColumn] && v.isValid()
                                     ? formatFloat(s.fieldFormats[groupColumn], v.toDouble())
                                     : v.toString();
            if (s.groups.empty() || s.groups.back().name != name)
                s.groups.push_back(Group{pos, 0, name});
            ++s.groups.back().count;
        }
    }

    // A flat table has one range spanning every row.
    const size_t ranges = s.grouped ? s.groups.size() : 1;
    for (const GridColumn *c : m_columns) {
        const int field = s.fields[c->index()];
        if (c->footerKind() != GridColumn::FooterKind::Sum || field < 0)
            continue;
        SumColumn sum;
        sum.column = c->index();
        sum.field = field;
        sum.values.resize(size_t(s.rows));
        for (int pos = 0; pos < s.rows; ++pos)
            sum.values[size_t(pos)] = numberOf(ds->valueAt(pos, field));
        sum.rangeSums.assign(ranges, 0.0);
        // With group counts 2 and 1 and values 10, 5 and 3, rangeSums is 15, 3 and total is 18.
        for (size_t r = 0; r < ranges; ++r) {
            const int start = s.grouped ? s.groups[r].start : 0;
            const int count = s.grouped ? s.groups[r].count : s.rows;
            double acc = 0;
            for (int pos = start; pos < start + count; ++pos)
                acc += sum.values[size_t(pos)];
            sum.rangeSums[r] = acc;
        }
        for (double r : sum.rangeSums)
            sum.total += r;
        s.sums.push_back(std::move(sum));
    }
    return s;
}

bool ProposalGridModel::sameShape(const State &a, const State &b)
{
    // Fields and sums are not compared: same shape means only the values may differ, so
    // dataChanged is enough.
    return a.rows == b.rows && a.grouped == b.grouped && a.groups == b.groups;
}

void ProposalGridModel::refresh(bool forceReset)
{
    // Forced, or with a different shape, the model resets; otherwise every cell is reported
    // changed. Both paths report totals changed.
    State next = computeState();
    if (!forceReset && sameShape(m_state, next)) {
        m_state = std::move(next);
        emitAllChanged();
    } else {
        beginResetModel();
        m_state = std::move(next);
        endResetModel();
    }
    emit totalsChanged();
}

void ProposalGridModel::emitAllChanged()
{
    // An empty table has no range to report.
    if (m_state.rows == 0)
        return;
    constexpr int last = kGridColumnCount - 1;
    if (!m_state.grouped) {
        // Group rows come first, then each group's children through its footer row, which sits at
        // row count.
        emit dataChanged(createIndex(0, 0, kTopLevel),
                         createIndex(m_state.rows - 1, last, kTopLevel));
        return;
    }
    const int groups = groupCount();
    emit dataChanged(createIndex(0, 0, kTopLevel), createIndex(groups - 1, last, kTopLevel));
    for (int g = 0; g < groups; ++g) {
        // The group's items and its footer row.
        emit dataChanged(createIndex(0, 0, quintptr(g) + 1),
                         createIndex(m_state.groups[size_t(g)].count, last, quintptr(g) + 1));
    }
}

void ProposalGridModel::sumRange(SumColumn &sum, int range) const
{
    // Recomputes one range from the cached per-row values.
    const int start = m_state.grouped ? m_state.groups[size_t(range)].start : 0;
    const int count = m_state.grouped ? m_state.groups[size_t(range)].count : m_state.rows;
    double acc = 0;
    for (int pos = start; pos < start + count; ++pos)
        acc += sum.values[size_t(pos)];
    sum.rangeSums[size_t(range)] = acc;
    // Summed afresh in the same order as a rebuild, so both give the same total.
    sum.total = 0;
    for (double r : sum.rangeSums)
        sum.total += r;
}

void ProposalGridModel::onRowChanged(int position, Field *field)
{
    const DataSet *ds = dataSet();
    // A different record count means rows were added or removed, so the whole state is rebuilt.
    if (!ds || ds->recordCount() != m_state.rows) {
        refresh(false);
        return;
    }
    if (position < 0 || position >= m_state.rows)
        return;
    // A null field means the whole row may have changed.
    const int fieldIndex = field ? field->index() : -1;
    const int group = groupOf(position);
    if (m_state.grouped) {
        const int groupColumn = groupingColumn();
        if (groupColumn < 0 || m_state.fields[groupColumn] < 0) {
            refresh(false);
            return;
        }
        // Only a change in the grouping field, or in an unknown field, can move the row to another
        // lot; its text is compared with its group's name.
        if ((fieldIndex < 0 || fieldIndex == m_state.fields[groupColumn]) &&
            cellText(position, groupColumn) != m_state.groups[size_t(group)].name) {
            refresh(false); // the row left its lot: the groups change
            return;
        }
    }

    bool totals = false;
    for (SumColumn &sum : m_state.sums) {
        // Only sums over the changed field are touched; with no field given, all of them are.
        if (fieldIndex >= 0 && fieldIndex != sum.field)
            continue;
        const double v = numberOf(ds->valueAt(position, sum.field));
        // An unchanged value leaves the sums and totals alone.
        if (v == sum.values[size_t(position)])
            continue;
        sum.values[size_t(position)] = v;
        sumRange(sum, m_state.grouped ? group : 0);
        totals = true;
    }

    constexpr int last = kGridColumnCount - 1;
    emit dataChanged(indexForPosition(position, 0), indexForPosition(position, last));
    if (totals) {
        if (m_state.grouped) {
            const quintptr id = quintptr(group) + 1;
            // A group's footer row is its child at row count.
            const int footerRow = m_state.groups[size_t(group)].count;
            emit dataChanged(createIndex(footerRow, 0, id), createIndex(footerRow, last, id));
        }
        emit totalsChanged();
    }
}

void ProposalGridModel::onColumnChanged(GridColumn *column, GridColumn::Change what)
{
    switch (what) {
    case GridColumn::Change::Caption:
        emit headerDataChanged(Qt::Horizontal, column->index(), column->index());
        break;
    case GridColumn::Change::Field:
    case GridColumn::Change::Grouping:
        refresh(false);
        break;
    case GridColumn::Change::Display:
        emitAllChanged();
        break;
    case GridColumn::Change::Footer:
        // A new footer kind changes what is summed; a format only the texts.
        refresh(false);
        break;
    case GridColumn::Change::Visibility:
    // Visibility and width concern the view only.
    case GridColumn::Change::Width:
        break;
    }
}

// ---------------------------------------------------------------- mapping

QString ProposalGridModel::groupName(int group) const
{
    if (group < 0 || group >= groupCount())
        return {};
    return m_state.groups[size_t(group)].name;
}

// upper_bound finds the first group starting after position, and the one before it holds the row.
// With starts 0, 2 and 3, position 2 gives index 2, so group 1.
int ProposalGridModel::groupOf(int position) const
{
    if (!m_state.grouped || position < 0 || position >= m_state.rows)
        return -1;
    const auto it = std::upper_bound(m_state.groups.begin(), m_state.groups.end(), position,
                                     [](int pos, const Group &g) { return pos < g.start; });
    return int(it - m_state.groups.begin()) - 1;
}

QModelIndex ProposalGridModel::groupIndex(int group, int column) const
{
    if (!m_state.grouped || group < 0 || group >= groupCount() || column < 0 ||
        column >= kGridColumnCount)
        return {};
    return createIndex(group, column, kTopLevel);
}

// When grouped, the row is counted within its lot: with starts 0, 2 and 3, position 2 becomes row
// 0 under id 2.
QModelIndex ProposalGridModel::indexForPosition(int position, int column) const
{
    if (position < 0 || position >= m_state.rows || column < 0 || column >= kGridColumnCount)
        return {};
    if (!m_state.grouped)
        return createIndex(position, column, kTopLevel);
    const int g = groupOf(position);
    return createIndex(position - m_state.groups[size_t(g)].start, column, quintptr(g) + 1);
}

// Indexes are read against the current snapshot; ids or rows beyond it decode to false instead of
// reaching past the groups.
bool ProposalGridModel::decode(const QModelIndex &index, Decoded *out) const
{
    if (!index.isValid() || index.model() != this || index.column() < 0 ||
        index.column() >= kGridColumnCount || index.row() < 0)
        return false;
    const quintptr id = index.internalId();
    // Id 0 means a group row when grouped and an item row otherwise.
    if (id == kTopLevel) {
        if (m_state.grouped) {
            if (index.row() >= groupCount())
                return false;
            *out = {RowKind::Group, index.row(), -1};
        } else {
            if (index.row() >= m_state.rows)
                return false;
            *out = {RowKind::Item, -1, index.row()};
        }
        return true;
    }
    const int g = int(id - 1);
    if (!m_state.grouped || g >= groupCount())
        return false;
    const Group &group = m_state.groups[size_t(g)];
    // Child rows below count are items, and row count is the footer.
    if (index.row() < group.count)
        *out = {RowKind::Item, g, group.start + index.row()};
    else if (index.row() == group.count)
        *out = {RowKind::GroupFooter, g, -1};
    else
        return false;
    return true;
}

int ProposalGridModel::positionOf(const QModelIndex &index) const
{
    Decoded d;
    // Group rows, footer rows and invalid indexes give −1.
    return decode(index, &d) && d.kind == RowKind::Item ? d.position : -1;
}

ProposalGridModel::RowKind ProposalGridModel::rowKind(const QModelIndex &index) const
{
    Decoded d;
    // An index that cannot be decoded reports Item, so callers also check the position.
    return decode(index, &d) ? d.kind : RowKind::Item;
}

QModelIndex ProposalGridModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= kGridColumnCount)
        return {};
    if (!parent.isValid())
        return row < (m_state.grouped ? groupCount() : m_state.rows)
                   ? createIndex(row, column, kTopLevel)
                   : QModelIndex();
    Decoded d;
    if (!decode(parent, &d) || d.kind != RowKind::Group)
        return {};
    // Children exist only under group rows, from 0 to count inclusive.
    if (row > m_state.groups[size_t(d.group)].count) // the footer row is the last child
        return {};
    return createIndex(row, column, quintptr(d.group) + 1);
}

QModelIndex ProposalGridModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == kTopLevel)
        return {};
    const int g = int(child.internalId() - 1);
    if (!m_state.grouped || g >= groupCount())
        return {};
    // The parent is the group row in column 0, which is where children are attached.
    return createIndex(g, 0, kTopLevel);
}

QModelIndex ProposalGridModel::sibling(int row, int column, const QModelIndex &index) const
{
    // A move within the same row keeps the internal id and needs no parent lookup.
    if (index.isValid() && row == index.row() && column >= 0 && column < kGridColumnCount)
        return createIndex(row, column, index.internalId());
    return QAbstractItemModel::sibling(row, column, index);
}

int ProposalGridModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return m_state.grouped ? groupCount() : m_state.rows;
    if (parent.column() != 0)
        return 0;
    Decoded d;
    if (!decode(parent, &d) || d.kind != RowKind::Group)
        return 0;
    // One extra child for the footer row.
    return m_state.groups[size_t(d.group)].count + 1;
}

int ProposalGridModel::columnCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return kGridColumnCount;
    Decoded d;
    return decode(parent, &d) && d.kind == RowKind::Group ? kGridColumnCount : 0;
}

bool ProposalGridModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

// ---------------------------------------------------------------- data

QString ProposalGridModel::cellText(int position, int column) const
{
    // Numeric cells use the column's own display format when set, else the field's; null values
    // show empty.
    const int field = m_state.fields[column];
    const DataSet *ds = dataSet();
    if (field < 0 || !ds)
        return {};
    const QVariant v = ds->valueAt(position, field);
    if (!v.isValid() || v.isNull())
        return {};
    if (!m_state.numeric[column])
        return v.toString();
    const QString &own = m_columns.at(column)->displayFormat();
    return formatFloat(own.isEmpty() ? m_state.fieldFormats[column] : own, v.toDouble());
}

const ProposalGridModel::SumColumn *ProposalGridModel::sumFor(int column) const
{
    for (const SumColumn &s : m_state.sums) {
        if (s.column == column)
            return &s;
    }
    return nullptr;
}

QString ProposalGridModel::footerTextFor(int column, int count, double sum) const
{
    const GridColumn *c = m_columns.at(column);
    switch (c->footerKind()) {
    case GridColumn::FooterKind::Count:
        return formatFloat(c->footerFormat(), count);
    case GridColumn::FooterKind::Sum:
        // A sum footer needs a field-backed SumColumn; without one it shows nothing.
        return sumFor(column) ? formatFloat(c->footerFormat(), sum) : QString();
    case GridColumn::FooterKind::None:
        break;
    }
    return {};
}

QString ProposalGridModel::footerText(Column id) const
{
    if (m_state.rows == 0)
        return {};
    // The whole-table footer counts every row and uses the grand total.
    return footerTextFor(int(id), m_state.rows, footerValue(id));
}

QString ProposalGridModel::groupFooterText(int group, Column id) const
{
    if (!m_state.grouped || group < 0 || group >= groupCount())
        return {};
    const SumColumn *s = sumFor(int(id));
    return footerTextFor(int(id), m_state.groups[size_t(group)].count,
                         s ? s->rangeSums[size_t(group)] : 0.0);
}

double ProposalGridModel::footerValue(Column id) const
{
    const GridColumn *c = m_columns.at(int(id));
    if (c->footerKind() == GridColumn::FooterKind::Count)
        return m_state.rows;
    const SumColumn *s = sumFor(int(id));
    return s ? s->total : 0.0;
}

QVariant ProposalGridModel::data(const QModelIndex &index, int role) const
{
    Decoded d;
    if (!decode(index, &d))
        return {};
    const int column = index.column();
    const GridColumn *c = m_columns.at(column);

    switch (role) {
    // These roles answer for every kind of row, before the per-kind display data.
    case RowKindRole:
        return int(d.kind);
    case PositionRole:
        return d.position;
    case GroupRole:
        return d.kind == RowKind::Item ? -1 : d.group;
    default:
        break;
    }

    switch (d.kind) {
    case RowKind::Item:
        switch (role) {
        case Qt::DisplayRole:
            return cellText(d.position, column);
        case Qt::EditRole: {
            const DataSet *ds = dataSet();
            const int field = m_state.fields[column];
            // The raw value, unlike the formatted display text, so an editor gets every decimal.
            return ds && field >= 0 ? ds->valueAt(d.position, field) : QVariant();
        }
        case Qt::TextAlignmentRole:
            return int(c->alignment() | Qt::AlignVCenter);
        case Qt::BackgroundRole:
            // The unit price cell turns amber when referenceWarning finds the price outside the
            // reference.
            if (column == int(Column::Unitario) && !referenceWarning(d.position).isEmpty())
                return warningColor();
            return c->isEditable() ? m_editableColor : m_readOnlyColor;
        case Qt::ToolTipRole:
            if (column == int(Column::Unitario)) {
                if (QString warning = referenceWarning(d.position); !warning.isEmpty())
                    return warning;
            }
            return {};
        default:
            return {};
        }
    case RowKind::Group:
        switch (role) {
        case Qt::DisplayRole:
            if (column != 0)
                return QString();
            // Column 0 reads "caption: name", and the span makes it cover the row.
            if (const int gc = groupingColumn(); gc >= 0)
                return QString(m_columns.at(gc)->caption().trimmed() + u": "_s +
                               m_state.groups[size_t(d.group)].name);
            return m_state.groups[size_t(d.group)].name;
        case Qt::TextAlignmentRole:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::FontRole: {
            QFont font;
            font.setBold(true);
            return font;
        }
        case Qt::BackgroundRole:
            return m_readOnlyColor;
        default:
            return {};
        }
    case RowKind::GroupFooter:
        switch (role) {
        case Qt::DisplayRole:
            return groupFooterText(d.group, Column(column));
        case Qt::TextAlignmentRole:
            return int(c->footerAlignment() | Qt::AlignVCenter);
        case Qt::FontRole: {
            QFont font;
            font.setBold(true);
            return font;
        }
        case Qt::BackgroundRole:
            return m_readOnlyColor;
        default:
            return {};
        }
    }
    return {};
}

QColor ProposalGridModel::warningColor()
{
    return QColor(255, 214, 153); // light amber: noticed, not an error
}

QString ProposalGridModel::referenceWarning(int position) const
{
    const DataSet *ds = dataSet();
    const int medioField = m_state.fields[int(Column::Medio)];
    const int unitarioField = m_state.fields[int(Column::Unitario)];
    // Needs both fields, and a position within the snapshot.
    if (!ds || medioField < 0 || unitarioField < 0 || position < 0 || position >= m_state.rows)
        return {};
    const QVariant medio = ds->valueAt(position, medioField);
    const QVariant unitario = ds->valueAt(position, unitarioField);
    if (medio.isNull() || unitario.isNull() || !medio.isValid() || !unitario.isValid())
        return {};
    const double reference = medio.toDouble();
    const double price = unitario.toDouble();
    // A reference of zero, below zero or NaN gives no warning.
    if (!(reference > 0))
        return {};
    // Percentage bids warn when the price is below the reference; others warn when it is above, so
    // a reference of 10 and a price of 12 warns on a price bid.
    const bool percentage = m_state.percentField >= 0 &&
                            ds->valueAt(position, m_state.percentField).toString() == u"S"_s;
    // Two decimals as money is shown, more only when the reference has them.
    const QString shown = formatFloat(u"#,##0.00####"_s, reference);
    if (percentage && price < reference)
        return u"Desconto abaixo do mínimo exigido (%1%)."_s.arg(shown);
    if (!percentage && price > reference)
        return u"Preço acima do preço médio de referência (R$ %1)."_s.arg(shown);
    return {};
}

QVariant ProposalGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kGridColumnCount)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_columns.at(section)->caption();
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}

Qt::ItemFlags ProposalGridModel::flags(const QModelIndex &index) const
{
    Decoded d;
    if (!decode(index, &d))
        return Qt::NoItemFlags;
    switch (d.kind) {
    case RowKind::Item: {
        // An item is editable only when its column is editable and has a field.
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
        if (m_columns.at(index.column())->isEditable() && m_state.fields[index.column()] >= 0)
            f |= Qt::ItemIsEditable;
        return f;
    }
    case RowKind::Group:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    case RowKind::GroupFooter:
        // Footer rows cannot be selected.
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    }
    return Qt::NoItemFlags;
}

bool ProposalGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    DataSet *ds = dataSet();
    const int position = positionOf(index);
    if (!ds || position < 0)
        return false;
    // The bookmark is taken before any post, because the position may change once the table is
    // re-sorted.
    const DataSet::Bookmark row = ds->bookmarkAt(position);
    const int field = m_state.fields[index.column()];
    return m_guard([ds, row, field, &value] {
        // Going to the row posts a pending edit of another row first, which may
        // re-sort the table: the row is found again by its bookmark.
        if (ds->state() == DataSetState::Insert || ds->bookmark() != row) {
            ds->checkBrowseMode();
            if (!ds->bookmarkValid(row))
                return; // the post hid it (the quoted-items filter)
            ds->gotoBookmark(row);
        }
        // With the data set already on this row, it goes straight into edit mode.
        ds->edit();
        ds->field(field)->setValue(value);
    });
}
