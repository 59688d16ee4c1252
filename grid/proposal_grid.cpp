/*
 * Builds the items grid: a GridTreeView over a ProposalGridModel, with a GridFooter below it, and
 * keeps the view's current cell and the data set's current record in step in both directions. When
 * the table moves, syncViewToTable sets the view's current index without scrolling and leaves one
 * scroll to a zero-interval timer. When the view moves, onViewCurrentChanged moves the table by
 * bookmark with m_movingTable set, so the table's echo is ignored. The flags m_applyingTable,
 * m_movingTable and m_updateDepth break these loops, and queued calls that merge repeats run the
 * deferred syncs and editor openings. Column changes refit the widths and reinstall the editor
 * delegates, and collapsed lot groups are remembered by name across model resets.
 */
#include "proposal_grid.h"

#include "dataset.h"
#include "grid_footer.h"
#include "grid_tree_view.h"

#include <QEvent>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ProposalGrid::ProposalGrid(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"grdProposta"_s);
    // The model gets the same list, so the grid and the model reach a column by the same index;
    // column() reads it by GridColumnId.
    m_columns = createProposalGridColumns(this);
    m_model = new ProposalGridModel(m_columns, this);

    m_view = new GridTreeView(this);
    m_view->setObjectName(u"gtv_proposta"_s);
    m_view->setModel(m_model);
    // The static_cast relies on the view's header being a GridHeaderView; the header needs the
    // columns to paint the editable captions.
    static_cast<GridHeaderView *>(m_view->header())->setColumns(m_columns);
    m_footer = new GridFooter(m_view, m_model, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);
    // Focus given to the grid widget goes to the view, which is where the key and focus-in
    // filtering below happens.
    setFocusProxy(m_view);

    // One scroll to the current row once a burst of table moves is over.
    m_scrollTimer = new QTimer(this);
    // Repeated start() calls during a burst restart the one timer, so it fires once; the handler
    // checks the display lock because endUpdate catches up on its own.
    m_scrollTimer->setSingleShot(true);
    m_scrollTimer->setInterval(0);
    connect(m_scrollTimer, &QTimer::timeout, this, [this] {
        if (!isUpdating() && m_view->currentIndex().isValid())
            m_view->scrollTo(m_view->currentIndex());
    });

    connect(m_model, &QAbstractItemModel::modelReset, this, &ProposalGrid::onModelReset);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { onViewCurrentChanged(current); });
    // Only group rows are recorded, by lot name, so onModelReset can close the same lots again
    // after the rows are rebuilt; rowKind gives Item for an index it cannot decode.
    connect(m_view, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (m_model->rowKind(index) == ProposalGridModel::RowKind::Group)
            m_collapsedGroups.insert(m_model->groupName(index.row()));
    });
    connect(m_view, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        if (m_model->rowKind(index) == ProposalGridModel::RowKind::Group)
            m_collapsedGroups.remove(m_model->groupName(index.row()));
    });

    for (GridColumn *c : std::as_const(m_columns)) {
        connect(c, &GridColumn::changed, this,
                [this, c](GridColumn::Change what) { applyColumn(c, what); });
        // The view starts with the columns' own visibility; later changes arrive through
        // applyColumn.
        m_view->setColumnHidden(c->index(), !c->isVisible());
    }
    // The viewport's resize refits the columns to the new width.
    m_viewport = m_view->viewport();
    m_viewport->installEventFilter(this);
    applyPalette();

    // These triggers cover typing, double click and the edit key; showCurrentEditor and openEditor
    // also open editors in code, whatever the triggers.
    m_view->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                            QAbstractItemView::EditKeyPressed);
    // The view's key presses and focus-in pass through eventFilter first.
    m_view->installEventFilter(this);
    installEditors();
    // A reset hides the open editor; were it focused, the focus would go on to the
    // next control of the window.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (focusInView() && m_view->window()->focusWidget() != m_view)
            m_view->setFocus(Qt::OtherFocusReason);
    });
}

ProposalGrid::~ProposalGrid() = default;

void ProposalGrid::setDataSource(DataSource *source)
{
    // Connections to the previous source are dropped, and its collapsed lots are forgotten with
    // them.
    for (const auto &c : std::as_const(m_sourceConnections))
        disconnect(c);
    m_sourceConnections.clear();
    m_collapsedGroups.clear();
    // Before the model's own connection, so that a new table starts expanded.
    if (source) {
        // Qt calls a signal's slots in connection order, so this clears the set before the model's
        // dataSetReplaced handler resets the model and onModelReset closes lots again.
        m_sourceConnections << connect(source, &DataSource::dataSetReplaced, this,
                                       [this] { m_collapsedGroups.clear(); });
    }
    m_model->setDataSource(source);
    if (source) {
        // After the model's connections: the model has taken the change in by then.
        m_sourceConnections << connect(source, &DataSource::currentChanged, this,
                                       &ProposalGrid::onTableCurrentChanged);
        // Not forced: a group row the user chose stays current when only values change.
        m_sourceConnections << connect(source, &DataSource::dataSetChanged, this,
                                       [this] { syncViewToTable(false); });
    }
}

DataSource *ProposalGrid::dataSource() const
{
    return m_model->dataSource();
}

// Every object name is tried before any field name, so a column whose object name matches wins
// over another column whose field name matches.
GridColumn *ProposalGrid::findColumn(const QString &name) const
{
    for (GridColumn *c : m_columns) {
        if (c->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    for (GridColumn *c : m_columns) {
        if (c->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return nullptr;
}

void ProposalGrid::setEventGuard(ProposalGridModel::Guard guard)
{
    m_model->setGuard(std::move(guard));
}

// ---------------------------------------------------------------- columns

void ProposalGrid::applyColumn(GridColumn *column, GridColumn::Change what)
{
    // Visibility and width changes refit all columns, because each width is a share of the
    // viewport.
    switch (what) {
    case GridColumn::Change::Visibility:
        m_view->setColumnHidden(column->index(), !column->isVisible());
        fitColumns();
        break;
    case GridColumn::Change::Width:
        fitColumns();
        break;
    case GridColumn::Change::Display:
        // installEditors gives a delegate to editable columns only, so a column whose editability
        // no longer matches having a delegate needs them reinstalled; the header repaints because
        // editable captions are drawn in a different colour.
        if (column->isEditable() != (m_view->itemDelegateForColumn(column->index()) != nullptr))
            installEditors();
        m_view->header()->viewport()->update();
        break;
    case GridColumn::Change::Caption:
    case GridColumn::Change::Field:
    case GridColumn::Change::Grouping:
    case GridColumn::Change::Footer:
        break; // the model and the footer follow these
    }
}

void ProposalGrid::setGroupedByLot(bool grouped)
{
    // The lot column is hidden in both modes; group index 0 makes it the model's grouping column,
    // and the saved collapsed lots are cleared first so that no lot of an earlier layout is closed
    // again.
    GridColumn *lot = column(Column::NomeLote);
    m_collapsedGroups.clear();
    lot->setVisible(false);
    if (grouped)
        lot->setSortOrder(GridColumn::SortOrder::Ascending);
    lot->setGroupIndex(grouped ? 0 : -1);
    if (grouped) {
        expandAll();
        focusFirstRow();
    }
}

bool ProposalGrid::isGroupedByLot() const
{
    return column(Column::NomeLote)->groupIndex() == 0;
}

// Flat rows have no children, so expanding only matters when grouped.
void ProposalGrid::expandAll()
{
    m_collapsedGroups.clear();
    if (m_model->isGrouped())
        m_view->expandAll();
}

void ProposalGrid::setColumnCaption(Column id, const QString &caption)
{
    column(id)->setCaption(caption);
}

void ProposalGrid::setTotalFooterFormat(const QString &format)
{
    column(Column::Total)->setFooterFormat(format);
}

QString ProposalGrid::footerText(Column id) const
{
    return m_model->footerText(id);
}

// Falls back to the first visible column, and to 0 when all are hidden; for example, with column 4
// hidden and columns 0 and 1 hidden, asking for 4 gives 2 if 2 is shown.
int ProposalGrid::visibleColumnFor(int column) const
{
    if (column >= 0 && column < kGridColumnCount && !m_view->isColumnHidden(column))
        return column;
    for (int c = 0; c < kGridColumnCount; ++c) {
        if (!m_view->isColumnHidden(c))
            return c;
    }
    return 0;
}

// Each visible column gets available × designWidth / designTotal. With design widths 100, 200 and
// 100, the last one being slack, and 999 pixels: 249 and 499, then slack takes 999 − 748 = 251.
void ProposalGrid::fitColumns()
{
    // Resizing sections can lead back here through the viewport's resize event; the flag makes
    // that nested call return.
    if (m_fitting)
        return;
    QScopedValueRollback<bool> fitting(m_fitting, true);
    const int available = m_view->viewport()->width();
    QList<GridColumn *> shown;
    int designTotal = 0;
    for (GridColumn *c : std::as_const(m_columns)) {
        if (c->isVisible()) {
            shown.append(c);
            designTotal += c->designWidth();
        }
    }
    if (shown.isEmpty() || available <= 0 || designTotal <= 0)
        return;
    // The name column takes what rounding leaves over.
    GridColumn *slack = column(Column::Nome)->isVisible() ? column(Column::Nome) : shown.last();
    QHeaderView *header = m_view->header();
    int used = 0;
    bool changed = false;
    const auto resize = [&](GridColumn *c, int width) {
        width = qMax(width, header->minimumSectionSize());
        if (header->sectionSize(c->index()) != width) {
            header->resizeSection(c->index(), width);
            changed = true;
        }
    };
    for (GridColumn *c : std::as_const(shown)) {
        if (c == slack)
            continue;
        // The product is computed in 64 bits so that wide viewports and large design widths cannot
        // overflow int.
        const int width = int(qint64(available) * c->designWidth() / designTotal);
        resize(c, width);
        // The size is read back because resize may have raised it to the header's minimum section
        // size.
        used += header->sectionSize(c->index());
    }
    resize(slack, available - used);
    // Row heights depend on the wrapped text at each column's width, so they are measured again.
    if (changed)
        m_view->invalidateRowHeights();
}

bool ProposalGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_viewport && event->type() == QEvent::Resize)
        fitColumns();
    if (watched == m_view) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // A Tab with the view itself focused goes no further.
            if (gtv_propostaKeyPress(key))
                return true;
            // Enter typed before the next row's editor has opened still moves on.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !(key->modifiers() & ~Qt::KeypadModifier) &&
                m_view->window()->focusWidget() == m_view &&
                m_model->positionOf(m_view->currentIndex()) >= 0) {
                moveCurrentCell(GridEditorDelegate::Move::NextRow);
                return true;
            }
        }
        // Gaining focus opens the current cell's editor; the event still goes on to the view.
        if (event->type() == QEvent::FocusIn)
            queueEditor();
    }
    return QWidget::eventFilter(watched, event);
}

void ProposalGrid::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        applyPalette();
    QWidget::changeEvent(event);
}

void ProposalGrid::applyPalette()
{
    // Editable cells are white and read-only cells take the palette's button colour; the model
    // repaints only when a colour differs.
    m_model->setCellColors(QColor(Qt::white), palette().color(QPalette::Button));
}

// ---------------------------------------------------------------- current row

void ProposalGrid::onModelReset()
{
    const bool grouped = m_model->isGrouped();
    m_view->setRootIsDecorated(grouped);
    if (grouped) {
        // Copied because the expanded and collapsed handlers connected in the constructor change
        // m_collapsedGroups while expandAll and collapse run.
        const QSet<QString> collapsed = m_collapsedGroups;
        for (int g = 0; g < m_model->groupCount(); ++g)
            m_view->setFirstColumnSpanned(g, QModelIndex(), true);
        m_view->expandAll();
        // Groups the user had closed stay closed when the rows are rebuilt.
        for (int g = 0; g < m_model->groupCount(); ++g) {
            if (collapsed.contains(m_model->groupName(g)))
                m_view->collapse(m_model->groupIndex(g));
        }
    }
    // Forced, since a reset leaves no current index to keep.
    syncViewToTable(true);
    queueEditor();
}

void ProposalGrid::onTableCurrentChanged()
{
    if (m_movingTable)
        return; // the view chose that row
    syncViewToTable(true);
}

// Leaves the view alone when it already shows the table's record; when not forced, it also leaves
// a current group row alone.
void ProposalGrid::syncViewToTable(bool force)
{
    // Under the display lock the view's row stays put; endUpdate replays the sync with force.
    if (m_updateDepth > 0) {
        m_syncPending = true;
        return;
    }
    // While the view is moving the table, the table's position may not be final yet, so the sync
    // runs after the event at hand.
    if (m_movingTable) {
        queueSync();
        return;
    }
    const DataSet *ds = m_model->dataSet();
    if (!ds)
        return;
    const int position = ds->recNo();
    // An empty table, or a record the model has not counted yet, gives the view no target.
    if (position < 0 || position >= m_model->itemCount())
        return;
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid()) {
        const bool itemRow = m_model->rowKind(current) == ProposalGridModel::RowKind::Item;
        if (itemRow && m_model->positionOf(current) == position)
            return;
        // A group row chosen on purpose stays current until the table moves.
        if (!force && !itemRow)
            return;
    }
    // The column is kept from the current cell, else from the last focused column, moved to a
    // visible one.
    const int column =
        visibleColumnFor(current.isValid() ? current.column() : int(m_focusedColumn));
    {
        // While the flag is set, onViewCurrentChanged does not move the table back.
        QScopedValueRollback<bool> applying(m_applyingTable, true);
        m_view->setCurrentWithoutScrolling(m_model->indexForPosition(position, column));
    }
    m_scrollTimer->start();
    queueEditor();
}

// Requests are merged into one queued, forced sync until it runs.
void ProposalGrid::queueSync()
{
    if (m_syncQueued)
        return;
    m_syncQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_syncQueued = false;
        syncViewToTable(true);
    });
}

void ProposalGrid::onViewCurrentChanged(const QModelIndex &current)
{
    // The column is remembered even when the table placed the row, so later syncs keep it.
    if (current.isValid())
        m_focusedColumn = Column(current.column());
    queueEditor();
    if (m_applyingTable)
        return;
    const int position = m_model->positionOf(current);
    DataSet *ds = m_model->dataSet();
    // Group and footer rows have position −1 and leave the table where it is.
    if (position < 0 || !ds || ds->recNo() == position)
        return;
    const DataSet::Bookmark row = ds->bookmarkAt(position);
    {
        QScopedValueRollback<bool> moving(m_movingTable, true);
        // Leaving the row posts its edit, which may re-sort the table: the chosen
        // row is found again by its bookmark. The post may also hide it (the
        // quoted-items filter); the table then stays, and the view follows it.
        m_model->guarded([ds, row] {
            ds->checkBrowseMode();
            if (ds->bookmarkValid(row))
                ds->gotoBookmark(row);
        });
    }
    // Read again because dataSet() is null once the set is no longer active.
    ds = m_model->dataSet();
    if (ds && m_model->positionOf(m_view->currentIndex()) != ds->recNo())
        queueSync(); // a refused move or a re-sort: the view goes where the table is
}

void ProposalGrid::focusFirstRow()
{
    // Row 0 of the top level is the first group row when grouped, else the first item; it is
    // invalid when there are no rows.
    const QModelIndex first = m_model->index(0, visibleColumnFor(int(m_focusedColumn)));
    if (!first.isValid())
        return;
    m_view->setCurrentIndex(first);
    m_view->scrollToTop();
}

void ProposalGrid::setFocusedColumn(Column id)
{
    m_focusedColumn = id;
    const QModelIndex current = m_view->currentIndex();
    // With no current cell, the sync places the table's row in the focused column.
    if (!current.isValid()) {
        syncViewToTable(true);
        return;
    }
    const int column = visibleColumnFor(int(id));
    if (current.column() != column)
        m_view->setCurrentIndex(current.siblingAtColumn(column));
}

void ProposalGrid::startEditing(Column id)
{
    setFocusedColumn(id);
    const QModelIndex current = m_view->currentIndex();
    // Only editable cells get an editor, and openEditor opens it whatever the edit triggers.
    if (current.isValid() && (m_model->flags(current) & Qt::ItemIsEditable))
        m_view->openEditor(current);
}

// ---------------------------------------------------------------- display lock

void ProposalGrid::beginUpdate()
{
    // Only the outermost beginUpdate turns off painting.
    if (m_updateDepth++ > 0)
        return;
    m_view->setUpdatesEnabled(false);
    m_footer->setUpdatesEnabled(false);
}

void ProposalGrid::endUpdate()
{
    // An endUpdate with no lock held is ignored, and only the outermost one refreshes.
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    m_view->setUpdatesEnabled(true);
    m_footer->setUpdatesEnabled(true);
    if (m_syncPending) {
        m_syncPending = false;
        syncViewToTable(true);
    }
    m_view->viewport()->update();
    m_footer->update();
    queueEditor();
}

// ---------------------------------------------------------------- editing

void ProposalGrid::installEditors()
{
    // Editable columns get a price or text editor delegate whose move and revert requests come
    // back here; other columns get null and use the view's own delegate. The old delegate is
    // deleted later because an editor of it may still be open.
    for (GridColumn *c : std::as_const(m_columns)) {
        QAbstractItemDelegate *old = m_view->itemDelegateForColumn(c->index());
        GridEditorDelegate *delegate = nullptr;
        if (c->isEditable()) {
            if (c->editorKind() == GridColumn::EditorKind::Currency)
                delegate = new PriceEditorDelegate(c, m_view);
            else
                delegate = new TextEditorDelegate(c, m_view);
            connect(delegate, &GridEditorDelegate::moveRequested, this,
                    &ProposalGrid::moveCurrentCell);
            connect(delegate, &GridEditorDelegate::revertRequested, this,
                    &ProposalGrid::revertCurrentRow);
        }
        m_view->setItemDelegateForColumn(c->index(), delegate);
        if (old)
            old->deleteLater();
    }
}

bool ProposalGrid::focusInView() const
{
    const QWidget *focus = m_view->window()->focusWidget();
    // Counts focus on the view itself or on a cell editor inside it.
    return focus && (focus == m_view || m_view->isAncestorOf(focus));
}

QWidget *ProposalGrid::currentEditor() const
{
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? m_view->editorFor(current) : nullptr;
}

// Repeated requests within one event merge into a single queued call that runs after the event is
// handled.
void ProposalGrid::queueEditor()
{
    if (m_editorQueued)
        return;
    m_editorQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_editorQueued = false;
            showCurrentEditor();
        },
        Qt::QueuedConnection);
}

void ProposalGrid::showCurrentEditor()
{
    if (isUpdating() || !focusInView() || !isEnabled())
        return; // endUpdate and the next focus-in come back here
    const QModelIndex current = m_view->currentIndex();
    // An editable cell with no editor open yet.
    if (!current.isValid() || !(m_model->flags(current) & Qt::ItemIsEditable) ||
        m_view->editorFor(current))
        return;
    m_view->openEditor(current);
}

// Rows move by table position across lots, so the next row after a lot's last item is the next
// lot's first item, and footer rows are never targets.
void ProposalGrid::moveCurrentCell(GridEditorDelegate::Move move)
{
    using Move = GridEditorDelegate::Move;
    const QModelIndex current = m_view->currentIndex();
    const int position = m_model->positionOf(current);
    if (position < 0)
        return;
    int target = position;
    int column = current.column();
    switch (move) {
    case Move::NextRow:
        ++target;
        break;
    case Move::PreviousRow:
        --target;
        break;
    case Move::NextCell:
    case Move::PreviousCell: {
        // With editable visible columns {2, 5, 7} and current column 5: NextCell picks 7 and
        // PreviousCell picks 2. From 7 going forward, no column is left, so the next row's column
        // 2 is chosen.
        QList<int> editable;
        for (const GridColumn *c : std::as_const(m_columns)) {
            if (c->isEditable() && !m_view->isColumnHidden(c->index()))
                editable << c->index();
        }
        if (editable.isEmpty())
            return;
        const bool forward = move == Move::NextCell;
        int next = -1;
        for (int c : std::as_const(editable)) {
            if (forward ? (c > column && next < 0) : c < column)
                next = c;
        }
        if (next < 0) {
            // Past the row's last editable cell: the next row's first, and back.
            next = forward ? editable.first() : editable.last();
            target += forward ? 1 : -1;
        }
        column = next;
        break;
    }
    }
    if (target < 0 || target >= m_model->itemCount())
        return; // the first or last row: the editor stays
    const QModelIndex index = m_model->indexForPosition(target, column);
    // A target in a collapsed lot has its lot opened so the cell can be current.
    if (index.parent().isValid() && !m_view->isExpanded(index.parent()))
        m_view->expand(index.parent());
    // The change of current index reaches onViewCurrentChanged, which moves the table.
    m_view->setCurrentIndex(index);
}

void ProposalGrid::revertCurrentRow(bool *handled)
{
    const QModelIndex current = m_view->currentIndex();
    // Two steps, both possible in one call: first the editor's unsaved text is dropped, then an
    // edit of this row in the table is cancelled.
    if (auto *edit = qobject_cast<GridCellEdit *>(m_view->editorFor(current));
        edit && edit->isDirty()) {
        // Typing that is no value yet was never written: the editor shows the table's.
        edit->setDirty(false);
        m_view->itemDelegateForIndex(current)->setEditorData(edit, current);
        *handled = true;
    }
    DataSet *ds = m_model->dataSet();
    const int position = m_model->positionOf(current);
    // Cancels only when the current row is the table's record and the table is editing.
    if (!ds || position < 0 || position != ds->recNo() || ds->state() != DataSetState::Edit)
        return;
    m_model->guarded([ds] { ds->cancel(); });
    *handled = true;
}

bool ProposalGrid::gtv_propostaKeyPress(QKeyEvent *event)
{
    // Tab and Shift+Tab type the Tab character.
    const bool tab = (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
                     !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    return tab && m_view->window()->focusWidget() == m_view;
}
