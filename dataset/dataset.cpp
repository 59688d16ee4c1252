/*
 * Implements an in-memory table. Rows live in m_rows and are only appended while the table is
 * open, so a row's index there is its id and its bookmark. m_order lists those ids sorted by the
 * index fields, and m_view holds the part of m_order that passes the filter while a filter
 * expression exists. Navigation and reads work on positions in whichever list is current. Edit and
 * insert fill m_buffer until post writes it back and re-places the row. Changes end in
 * notifyReset, notifyCurrent or notifyRow, which disableControls can defer; DataSource relays them
 * to bound views.
 */
#include "dataset.h"

#include "filter_expression.h"
#include "table_file.h"

#include <QScopeGuard>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool isAsciiDigit(QChar c)
{
    // Only ASCII 0-9 count, so other Unicode digits compare as plain characters.
    return c >= u'0' && c <= u'9';
}

// Text order for the index: runs of digits compare by their value, so item "9"
// comes before item "10"; everything else compares character by character.
int compareTexts(const QString &a, const QString &b)
{
    // The two indexes advance separately because leading zeros are skipped in each text on its
    // own.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const QChar ca = a.at(i), cb = b.at(j);
        if (isAsciiDigit(ca) && isAsciiDigit(cb)) {
            // Skipping leading zeros gives "007" and "7" the same count of significant digits.
            while (i < a.size() && a.at(i) == u'0')
                ++i;
            while (j < b.size() && b.at(j) == u'0')
                ++j;
            qsizetype ei = i, ej = j;
            while (ei < a.size() && isAsciiDigit(a.at(ei)))
                ++ei;
            while (ej < b.size() && isAsciiDigit(b.at(ej)))
                ++ej;
            // A longer digit run is the larger number: "9" against "10" has lengths 1 and 2, so
            // the result is -1.
            if (ei - i != ej - j)
                return ei - i < ej - j ? -1 : 1;
            // With equal lengths, the first differing digit decides: "12" against "19" gives -1.
            for (; i < ei; ++i, ++j) {
                if (a.at(i) != b.at(j))
                    return a.at(i) < b.at(j) ? -1 : 1;
            }
            continue;
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // The text with characters left over sorts after, so "a1" comes before "a1b".
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // Equal by value ("01" and "1"): still a total order.
    return a.compare(b, Qt::CaseSensitive);
}

int compareValues(const QVariant &a, const QVariant &b)
{
    const bool na = !a.isValid(), nb = !b.isValid();
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1); // null sorts first
    // Only a's type picks the rule; when a is text, b is converted with toString.
    const int ida = a.metaType().id();
    if (ida == QMetaType::QString)
        return compareTexts(a.toString(), b.toString());
    // Other values compare as doubles, so integer and float columns compare numerically.
    const double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace

DataSet::DataSet(QObject *parent) : QObject(parent) {}

DataSet::~DataSet() = default;

// ---------------------------------------------------------------- columns

Field *DataSet::addField(const FieldDef &def)
{
    // Fields can only change while closed, since every row holds one value per field.
    if (isActive())
        throw DataSetError(u"Não é possível alterar os campos de uma tabela aberta."_s);
    if (def.name.trimmed().isEmpty())
        throw DataSetError(u"Nome de campo vazio."_s);
    // The lower-case key makes lookup ignore case, so "Name" and "NAME" count as duplicates.
    const QString key = def.name.toLower();
    if (m_fieldIndex.contains(key))
        throw DataSetError(u"Campo '%1' duplicado."_s.arg(def.name));
    FieldDef d = def;
    // A text column with no size gets 20 characters; every other type has its size forced to 0.
    if (d.type == FieldType::String && d.size <= 0)
        d.size = 20;
    if (d.type != FieldType::String)
        d.size = 0;
    // The field's index is its position in m_fields, shared by Field and the name map.
    const int index = int(m_fields.size());
    m_fields.push_back(std::make_unique<Field>(this, d, index));
    m_fieldIndex.insert(key, index);
    // The parsed filter is dropped so rebuildView parses m_filterText again against the new field
    // list.
    m_filterExpr.reset();
    return m_fields.back().get();
}

void DataSet::clearFields()
{
    // Closing first discards the rows, which are sized to the old fields; m_indexFieldNames keeps
    // its text.
    if (isActive())
        close();
    m_fields.clear();
    m_fieldIndex.clear();
    m_indexFields.clear();
    m_filterExpr.reset();
    m_everCreated = false;
}

Field *DataSet::findField(const QString &name) const
{
    const auto it = m_fieldIndex.constFind(name.toLower());
    // Returns null instead of throwing; fieldByName is the throwing variant.
    return it == m_fieldIndex.constEnd() ? nullptr : m_fields.at(size_t(*it)).get();
}

Field *DataSet::fieldByName(const QString &name) const
{
    Field *f = findField(name);
    if (!f) {
        // The error text names the object, or else the table name, when either is set.
        const QString table = objectName().isEmpty() ? m_tableName : objectName();
        throw DataSetError(table.isEmpty()
                               ? u"Campo '%1' não encontrado."_s.arg(name)
                               : u"%1: Campo '%2' não encontrado."_s.arg(table, name));
    }
    return f;
}

QList<FieldDef> DataSet::fieldDefs() const
{
    QList<FieldDef> defs;
    defs.reserve(qsizetype(m_fields.size()));
    for (const auto &f : m_fields)
        defs.append(f->def());
    return defs;
}

// ---------------------------------------------------------------- open / close

void DataSet::resetData()
{
    // Empties the storage and puts the cursor at -1 with bof and eof set; the state is left to the
    // caller.
    m_rows.clear();
    m_order.clear();
    m_view.clear();
    m_buffer.clear();
    m_editRowId = -1;
    m_insertPos = -1;
    m_modified = false;
    m_pos = -1;
    m_eof = m_bof = true;
}

void DataSet::createDataSet()
{
    if (m_fields.empty())
        throw DataSetError(u"Não é possível criar uma tabela sem campos."_s);
    if (isActive())
        close();
    resetData();
    m_everCreated = true;
    // The index is parsed before the state turns to Browse, so an unknown index field throws while
    // the table is still inactive.
    parseIndexFields();
    setState(DataSetState::Browse);
    rebuildView();
    // first() needs an active table, so it must come after setState.
    first();
    notifyReset();
}

void DataSet::open()
{
    if (isActive())
        return;
    // open on a closed table always gives an empty table built from the fields.
    createDataSet();
}

void DataSet::close()
{
    if (!isActive())
        return;
    resetData();
    setState(DataSetState::Inactive);
    notifyReset();
}

void DataSet::loadFromFile(const QString &path)
{
    // Closing before reading leaves the table closed if the file cannot be read.
    close();
    TableContents contents = readTableFile(path);
    loadContents(std::move(contents));
}

void DataSet::loadContents(TableContents &&contents)
{
    // The file's columns replace any fields defined earlier.
    clearFields();
    for (const FieldDef &def : contents.columns)
        addField(def);
    resetData();
    m_rows.reserve(contents.rows.size());
    for (auto &values : contents.rows) {
        // Each row is padded or cut to the column count so values.at(field) stays in range.
        values.resize(fieldCount());
        m_rows.push_back(Row{std::move(values), false});
    }
    contents.rows.clear();
    m_everCreated = true;
    // Ids start in file order; the stable sort keeps that order among rows with equal keys.
    m_order.resize(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_order[i] = qint64(i);
    parseIndexFields();
    rebuildOrder();
    setState(DataSetState::Browse);
    rebuildView();
    // The cursor is placed directly so the only notice sent is the reset below.
    m_pos = recordCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = recordCount() == 0;
    notifyReset();
}

void DataSet::saveToFile(const QString &path)
{
    // checkBrowseMode posts or cancels a pending edit, so a modified buffer is saved.
    checkActive();
    checkBrowseMode();
    const QString name = !m_tableName.isEmpty() ? m_tableName
                         : !objectName().isEmpty() ? objectName()
                                                   : u"tabela"_s;
    // Rows are handed out by table order from m_order, ignoring m_view, by reference into storage.
    writeTableFile(path, name, fieldDefs(), qsizetype(m_order.size()),
                   [this](qsizetype i) -> const QVector<QVariant> & {
                       return m_rows[size_t(m_order[size_t(i)])].values;
                   });
}

// ---------------------------------------------------------------- checks

void DataSet::checkActive() const
{
    if (!isActive())
        throw DataSetError(u"Operação não permitida em uma tabela fechada."_s);
}

void DataSet::checkBrowseOrThrow() const
{
    // Throws unless editing or inserting; it guards writes into the buffer.
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw DataSetError(u"A tabela não está em modo de edição ou inclusão."_s);
}

void DataSet::checkBrowseMode()
{
    checkActive();
    // A modified buffer is posted, an untouched one is cancelled.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) {
        if (m_modified)
            post();
        else
            cancel();
    }
}

// ---------------------------------------------------------------- order and view

void DataSet::parseIndexFields()
{
    m_indexFields.clear();
    // Names are split at ';' with empty parts skipped and trimmed: "Name; City" gives two fields.
    const QStringList names = m_indexFieldNames.split(u';', Qt::SkipEmptyParts);
    for (const QString &name : names) {
        Field *f = findField(name.trimmed());
        if (!f) {
            // No partial index is kept on an unknown name; m_indexFieldNames still holds the text.
            m_indexFields.clear();
            throw DataSetError(u"Campo '%1' do índice não encontrado."_s.arg(name.trimmed()));
        }
        m_indexFields.push_back(f->index());
    }
}

bool DataSet::lessThan(qint64 a, qint64 b) const
{
    const auto &ra = m_rows[size_t(a)].values;
    const auto &rb = m_rows[size_t(b)].values;
    // Index fields compare in list order and the first difference decides.
    for (int f : m_indexFields) {
        const int c = compareValues(ra.at(f), rb.at(f));
        if (c != 0)
            return c < 0;
    }
    // Equal keys are not less, which lets stable_sort and upper_bound keep earlier rows first.
    return false;
}

void DataSet::rebuildOrder()
{
    // With no index fields m_order keeps whatever order it has.
    if (m_indexFields.empty())
        return;
    std::stable_sort(m_order.begin(), m_order.end(),
                     [this](qint64 a, qint64 b) { return lessThan(a, b); });
}

int DataSet::insertIntoOrder(qint64 rowId)
{
    // upper_bound needs m_order sorted by the same key; it places the row after all rows with an
    // equal key.
    auto it = std::upper_bound(m_order.begin(), m_order.end(), rowId,
                               [this](qint64 a, qint64 b) { return lessThan(a, b); });
    it = m_order.insert(it, rowId);
    return int(it - m_order.begin());
}

bool DataSet::rowVisible(qint64 rowId) const
{
    if (!m_filtered || !m_filterExpr)
        return true;
    return m_filterExpr->matches(m_rows[size_t(rowId)].values);
}

void DataSet::rebuildView()
{
    m_view.clear();
    // With the filter off or blank, the expression is dropped and m_view left empty, so
    // recordCount falls back to m_order.
    if (!m_filtered || m_filterText.trimmed().isEmpty()) {
        m_filterExpr.reset();
        return;
    }
    // The expression is parsed lazily from m_filterText when setFilter or setFiltered left none.
    if (!m_filterExpr)
        m_filterExpr = std::make_unique<FilterExpression>(
            m_filterText, [this](const QString &n) { return findField(n); });
    m_view.reserve(m_order.size());
    // m_view is filled by walking m_order, so it keeps index order.
    for (qint64 id : m_order) {
        if (m_filterExpr->matches(m_rows[size_t(id)].values))
            m_view.push_back(id);
    }
}

int DataSet::recordCount() const
{
    if (!isActive())
        return 0;
    // The presence of a parsed expression, not m_filtered, decides which list positions refer to.
    return int(m_filterExpr ? m_view.size() : m_order.size());
}

int DataSet::totalRowCount() const
{
    return isActive() ? int(m_order.size()) : 0;
}

void DataSet::setIndexFieldNames(const QString &names)
{
    // Rows are kept in index order, so the same index again changes nothing.
    if (names == m_indexFieldNames && isActive() && !m_fields.empty())
        return;
    m_indexFieldNames = names;
    // With no fields the names are only stored; createDataSet or loadContents parse them later.
    if (m_fields.empty())
        return;
    // The current row id is taken before reordering so the cursor can follow the same row.
    const qint64 current = currentRowId();
    parseIndexFields();
    if (!isActive())
        return;
    checkBrowseMode();
    if (m_indexFields.empty()) {
        // An empty index restores storage order: loaded rows in file order, then posted rows in
        // posting order.
        std::sort(m_order.begin(), m_order.end());
    } else {
        rebuildOrder();
    }
    rebuildView();
    const int pos = current >= 0 ? positionOf(current) : -1;
    // If the former row is gone or hidden the cursor falls back to the first row; bof and eof are
    // left unchanged.
    m_pos = pos >= 0 ? pos : (recordCount() > 0 ? 0 : -1);
    notifyReset();
}

void DataSet::setFilter(const QString &expression)
{
    // Parsing happens even while filtering is off, so a bad expression throws before m_filterText
    // changes.
    if (!expression.trimmed().isEmpty() && !m_fields.empty()) {
        // Read it now so that a bad expression is refused where it is set.
        auto parsed = std::make_unique<FilterExpression>(
            expression, [this](const QString &n) { return findField(n); });
        m_filterText = expression;
        // The parsed expression is kept only while filtering is on; otherwise rebuildView parses
        // it when filtering starts.
        m_filterExpr = m_filtered ? std::move(parsed) : nullptr;
    } else {
        m_filterText = expression;
        m_filterExpr.reset();
    }
    // The view is rebuilt and the cursor goes to the first row only when the filter is in force.
    if (isActive() && m_filtered) {
        checkBrowseMode();
        rebuildView();
        first();
        notifyReset();
    }
}

void DataSet::setFiltered(bool on)
{
    if (m_filtered == on)
        return;
    if (isActive())
        checkBrowseMode();
    // The current id is taken after checkBrowseMode so a post that re-sorted rows is already
    // applied.
    const qint64 current = currentRowId();
    m_filtered = on;
    // Resetting the expression makes rebuildView reparse it when turning on, or drop the view when
    // turning off.
    m_filterExpr.reset();
    if (!isActive())
        return;
    rebuildView();
    const int pos = current >= 0 ? positionOf(current) : -1;
    // The cursor stays on the same row when it is still shown, otherwise it goes to the first row.
    if (pos >= 0) {
        m_pos = pos;
        m_eof = m_bof = false;
    } else {
        m_pos = recordCount() > 0 ? 0 : -1;
        m_bof = true;
        m_eof = recordCount() == 0;
    }
    notifyReset();
}

// ---------------------------------------------------------------- navigation

qint64 DataSet::currentRowId() const
{
    if (!isActive() || m_pos < 0 || m_pos >= recordCount())
        return -1;
    // Positions index m_view while a filter expression exists and m_order otherwise.
    return m_filterExpr ? m_view[size_t(m_pos)] : m_order[size_t(m_pos)];
}

DataSet::Bookmark DataSet::bookmarkAt(int position) const
{
    if (!isActive() || position < 0 || position >= recordCount())
        return kNoBookmark;
    return m_filterExpr ? m_view[size_t(position)] : m_order[size_t(position)];
}

void DataSet::setCursor(int position)
{
    // Only an actual move sends currentChanged; callers set bof and eof themselves.
    if (position == m_pos)
        return;
    m_pos = position;
    notifyCurrent();
}

void DataSet::first()
{
    checkActive();
    checkBrowseMode();
    m_bof = true;
    // eof is also set when there are no rows, so first() on an empty table leaves both flags true.
    m_eof = recordCount() == 0;
    setCursor(recordCount() > 0 ? 0 : -1);
}

void DataSet::last()
{
    checkActive();
    checkBrowseMode();
    m_eof = true;
    m_bof = recordCount() == 0;
    // On an empty table this moves the cursor to -1.
    setCursor(recordCount() - 1);
}

void DataSet::next()
{
    checkActive();
    checkBrowseMode();
    // At the last row the cursor stays and only eof is set, so a loop until eof visits each row
    // once.
    if (m_pos + 1 < recordCount()) {
        m_bof = false;
        m_eof = false;
        setCursor(m_pos + 1);
    } else {
        m_eof = true;
    }
}

void DataSet::prior()
{
    checkActive();
    checkBrowseMode();
    // At the first row the cursor stays and only bof is set.
    if (m_pos > 0) {
        m_eof = false;
        m_bof = false;
        setCursor(m_pos - 1);
    } else {
        m_bof = true;
    }
}

void DataSet::moveTo(int position)
{
    checkActive();
    if (position < 0 || position >= recordCount())
        throw DataSetError(u"Registro não encontrado."_s);
    // The same position in Browse state is a no-op; while editing it still posts or cancels.
    if (position == m_pos && m_state == DataSetState::Browse)
        return;
    checkBrowseMode();
    // The post may have re-sorted or hidden rows.
    position = std::min(position, recordCount() - 1);
    m_bof = m_eof = false;
    setCursor(position);
}

DataSet::Bookmark DataSet::bookmark() const
{
    return currentRowId();
}

int DataSet::positionOf(Bookmark bookmark) const
{
    // Ids outside storage or marked deleted have no position.
    if (!isActive() || bookmark < 0 || size_t(bookmark) >= m_rows.size()
        || m_rows[size_t(bookmark)].deleted)
        return -1;
    const auto &v = m_filterExpr ? m_view : m_order;
    // The lookup is a linear search of the current list.
    const auto it = std::find(v.begin(), v.end(), bookmark);
    return it == v.end() ? -1 : int(it - v.begin());
}

bool DataSet::bookmarkValid(Bookmark bookmark) const
{
    return positionOf(bookmark) >= 0;
}

void DataSet::gotoBookmark(Bookmark bookmark)
{
    checkActive();
    // The pending edit is posted first, and the row may then be hidden, which throws.
    checkBrowseMode();
    const int pos = positionOf(bookmark);
    if (pos < 0)
        throw DataSetError(u"Registro não encontrado."_s);
    m_bof = m_eof = false;
    setCursor(pos);
}

QVariant DataSet::valueAt(int position, int fieldIndex) const
{
    const qint64 id = bookmarkAt(position);
    if (id < 0 || fieldIndex < 0 || fieldIndex >= fieldCount())
        return {};
    // Only the row being edited shows its buffer; an inserted row is in no list until posted, so
    // no position shows it.
    if (m_state == DataSetState::Edit && id == m_editRowId)
        return m_buffer.at(fieldIndex);
    return m_rows[size_t(id)].values.at(fieldIndex);
}

QVariant DataSet::currentValue(int fieldIndex) const
{
    if (!isActive())
        throw DataSetError(u"Operação não permitida em uma tabela fechada."_s);
    // Field reads see the buffer in both edit and insert states.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return m_buffer.at(fieldIndex);
    const qint64 id = currentRowId();
    // With no current row the value is null.
    return id < 0 ? QVariant() : m_rows[size_t(id)].values.at(fieldIndex);
}

void DataSet::setCurrentValue(Field *field, const QVariant &stored)
{
    checkActive();
    checkBrowseOrThrow();
    // Only the buffer changes; storage is untouched until post, and m_modified decides post or
    // cancel in checkBrowseMode.
    m_buffer[field->index()] = stored;
    m_modified = true;
    notifyRow(m_pos, field);
}

// ---------------------------------------------------------------- editing

void DataSet::edit()
{
    checkActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    // Editing an empty table starts an insert instead.
    if (recordCount() == 0) {
        insert();
        return;
    }
    m_editRowId = currentRowId();
    m_buffer = m_rows[size_t(m_editRowId)].values;
    m_modified = false;
    setState(DataSetState::Edit);
    if (afterEdit)
        afterEdit(*this);
}

void DataSet::insert()
{
    checkActive();
    checkBrowseMode();
    // Without an index, the posted row goes before the row now at this position, or first when
    // there is no cursor.
    startInsert(m_pos < 0 ? 0 : m_pos);
}

void DataSet::append()
{
    checkActive();
    checkBrowseMode();
    // append marks eof and passes -1 so the row is posted at the end.
    m_eof = true;
    startInsert(-1);
}

void DataSet::startInsert(int position)
{
    // The buffer holds one null value per field.
    m_buffer = QVector<QVariant>(fieldCount());
    m_editRowId = -1;
    m_insertPos = position;
    m_modified = false;
    setState(DataSetState::Insert);
    if (afterInsert)
        afterInsert(*this);
}

void DataSet::cancel()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    const bool wasEdit = m_state == DataSetState::Edit;
    m_buffer.clear();
    m_editRowId = -1;
    m_insertPos = -1;
    m_modified = false;
    setState(DataSetState::Browse);
    // Only an edit is renotified, since views were showing its buffer; an inserted row was never
    // shown.
    if (wasEdit)
        notifyRow(m_pos, nullptr);
}

void DataSet::post()
{
    checkActive();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    // beforePost may change the buffer or call cancel.
    if (beforePost)
        beforePost(*this);
    // beforePost may have cancelled.
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;

    bool reshaped = false;
    qint64 id = -1;
    if (m_state == DataSetState::Edit) {
        id = m_editRowId;
        Row &row = m_rows[size_t(id)];
        bool keyChanged = false;
        // The row moves in m_order only when some index field's stored value differs from the
        // buffer.
        for (int f : m_indexFields)
            keyChanged = keyChanged || compareValues(row.values.at(f), m_buffer.at(f)) != 0;
        // Visibility before and after the change decides whether the view must be rebuilt.
        const bool wasVisible = !m_filterExpr || m_filterExpr->matches(row.values);
        row.values = std::move(m_buffer);
        const bool isVisible = !m_filterExpr || m_filterExpr->matches(row.values);
        if (keyChanged) {
            // The row is taken out and placed again with upper_bound, after rows with an equal
            // key.
            m_order.erase(std::find(m_order.begin(), m_order.end(), id));
            insertIntoOrder(id);
            reshaped = true;
        }
        if (m_filterExpr && (keyChanged || wasVisible != isVisible)) {
            rebuildView();
            reshaped = true;
        }
    } else {
        // A new row's id is the next storage index, so ids never collide with earlier ones.
        id = qint64(m_rows.size());
        m_rows.push_back(Row{std::move(m_buffer), false});
        if (m_indexFields.empty()) {
            const bool atEnd = m_insertPos < 0 || m_insertPos >= recordCount();
            if (atEnd) {
                m_order.push_back(id);
            } else {
                // Insert before the row shown at the insert position.
                const qint64 before = bookmarkAt(m_insertPos);
                m_order.insert(std::find(m_order.begin(), m_order.end(), before), id);
            }
        } else {
            insertIntoOrder(id);
        }
        if (m_filterExpr)
            rebuildView();
        reshaped = true;
    }
    m_buffer.clear();
    m_editRowId = -1;
    m_insertPos = -1;
    m_modified = false;
    const int oldPos = m_pos;
    // An edit that kept the row's place needs no search for it; a save's walk
    // stores every row.
    const int pos = reshaped ? positionOf(id) : m_pos;
    if (pos >= 0)
        m_pos = pos;
    else
        m_pos = std::min(std::max(m_pos, 0), recordCount() - 1);
    m_bof = false;
    m_eof = recordCount() == 0;
    setState(DataSetState::Browse);
    if (reshaped)
        notifyReset();
    else
        notifyRow(m_pos, nullptr);
    // currentChanged is sent separately only when no reset already told views to reread
    // everything.
    if (!reshaped && oldPos != m_pos)
        notifyCurrent();
    if (afterPost)
        afterPost(*this);
}

bool DataSet::reconcileError(const QString &message)
{
    return onReconcileError ? onReconcileError(*this, message) : false;
}

// ---------------------------------------------------------------- notices

void DataSet::setState(DataSetState state)
{
    // stateChanged is emitted only on a real change.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void DataSet::notifyReset()
{
    // While controls are disabled notices are only recorded.
    if (m_disableCount > 0) {
        m_pendingReset = true;
        return;
    }
    emit dataSetChanged();
}

void DataSet::notifyCurrent()
{
    if (m_disableCount > 0) {
        m_pendingCurrent = true;
        return;
    }
    emit currentChanged();
}

void DataSet::notifyRow(int position, Field *field)
{
    if (m_disableCount > 0) {
        m_pendingRows = true;
        return;
    }
    emit rowChanged(position, field);
}

void DataSet::disableControls()
{
    // Calls nest; each disableControls needs its own enableControls.
    ++m_disableCount;
}

void DataSet::enableControls()
{
    // An enable without a matching disable is ignored.
    if (m_disableCount == 0)
        return;
    if (--m_disableCount > 0)
        return;
    // All pending notices collapse into one dataSetChanged, so views reread everything once.
    const bool any = m_pendingReset || m_pendingCurrent || m_pendingRows;
    m_pendingReset = m_pendingCurrent = m_pendingRows = false;
    if (any)
        emit dataSetChanged();
}

// ---------------------------------------------------------------- DataSource

DataSource::DataSource(QObject *parent) : QObject(parent) {}

void DataSource::setDataSet(DataSet *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    // Connections to the former data set are dropped before binding the new one.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_dataSet = dataSet;
    if (dataSet) {
        m_connections << connect(dataSet, &DataSet::dataSetChanged, this, [this] {
            emit dataSetChanged();
            emit dataChange(nullptr);
        });
        m_connections << connect(dataSet, &DataSet::currentChanged, this, [this] {
            emit currentChanged();
            emit dataChange(nullptr);
        });
        m_connections << connect(dataSet, &DataSet::rowChanged, this,
                                 [this](int position, Field *field) {
                                     emit rowChanged(position, field);
                                     // dataChange is sent only when the changed row is the current
                                     // one.
                                     if (m_dataSet && position == m_dataSet->recNo())
                                         emit dataChange(field);
                                 });
        m_connections << connect(dataSet, &DataSet::stateChanged, this,
                                 &DataSource::stateChanged);
        m_connections << connect(dataSet, &QObject::destroyed, this, [this] {
            // The sender is being destroyed, so its connections are forgotten instead of
            // disconnected.
            m_connections.clear();
            m_dataSet = nullptr;
            emit dataSetReplaced();
            emit dataChange(nullptr);
        });
    }
    // Replacing also emits with a null data set, so views clear themselves.
    emit dataSetReplaced();
    emit dataChange(nullptr);
}
