/*
 * Provides the items grid's view, its header and the base item delegate. GridTreeView installs
 * GridHeaderView and GridItemDelegate, and it overrides visualRect, visualRegionForSelection and
 * dataChanged so that wide ranges of rows are not measured one by one, since word wrap gives the
 * rows different heights. GridHeaderView paints editable columns with a red background and wraps
 * long captions; it needs setColumns to know which columns are editable. The base delegate creates
 * no editor and sizes each row to its wrapped text, with a minimum height. Moving up and down
 * skips group footer rows.
 */
#include "grid_tree_view.h"

#include "grid_column.h"
#include "proposal_grid_model.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>

#include <utility>

// ---------------------------------------------------------------- header

GridHeaderView::GridHeaderView(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setDefaultAlignment(Qt::AlignCenter);
    setSectionsMovable(false);
    setSectionsClickable(false);
    setHighlightSections(false);
    setStretchLastSection(false);
    // Columns have fixed widths that the user cannot drag; only code sets the widths.
    setSectionResizeMode(QHeaderView::Fixed);
    setMinimumSectionSize(8);
    setFixedHeight(kHeight);
}

void GridHeaderView::setColumns(const QList<GridColumn *> &columns)
{
    m_columns = columns;
    // Highlighting looks up this list by logical index, so a section beyond the list is never
    // highlighted; the update repaints the new state.
    viewport()->update();
}

QSize GridHeaderView::sizeHint() const
{
    return {QHeaderView::sizeHint().width(), kHeight};
}

QColor GridHeaderView::editableBackground()
{
    return QColor(Qt::red);
}

QColor GridHeaderView::editableCaptionColor() const
{
    // The title bar's text colour has no palette role; highlighted text is its
    // counterpart (white on the usual themes).
    return palette().color(QPalette::Active, QPalette::HighlightedText);
}

bool GridHeaderView::isHighlighted(int logicalIndex) const
{
    return logicalIndex >= 0 && logicalIndex < m_columns.size() &&
           m_columns.at(logicalIndex)->isEditable();
}

void GridHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    const bool highlighted = isHighlighted(logicalIndex);

    painter->save();
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    // The fill stops one pixel short on the right and bottom, so the section's edge lines stay
    // visible.
    if (highlighted)
        painter->fillRect(rect.adjusted(0, 0, -1, -1), editableBackground());
    // Long captions wrap onto a second line of the tall header.
    const QRect textRect = style()->subElementRect(QStyle::SE_HeaderLabel, &opt, this);
    painter->setPen(highlighted ? editableCaptionColor() : opt.palette.color(QPalette::ButtonText));
    painter->setFont(font());
    // Falls back to the whole section when the style gives no valid label rectangle.
    painter->drawText(textRect.isValid() ? textRect : rect, Qt::AlignCenter | Qt::TextWordWrap,
                      opt.text);
    painter->restore();
}

// ---------------------------------------------------------------- delegate

GridItemDelegate::GridItemDelegate(QTreeView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
}

int GridItemDelegate::minimumRowHeight() const
{
    // Rows are at least one text line plus 4 pixels high, even when their cells are empty.
    return m_view->fontMetrics().height() + 4;
}

QSize GridItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);
    if (opt.rect.width() <= 0) {
        // QTreeView asks without a width; wrapping needs the column's.
        int width = m_view->columnWidth(index.column());
        // A spanned first column, such as a group row, wraps its text across the whole viewport
        // width.
        if (m_view->isFirstColumnSpanned(index.row(), index.parent()))
            width = m_view->viewport()->width();
        // The maximum height lets the text wrap to as many lines as it needs without being cut.
        opt.rect = QRect(0, 0, width, QWIDGETSIZE_MAX);
    }
    QSize size = QStyledItemDelegate::sizeHint(opt, index);
    size.setHeight(qMax(size.height(), minimumRowHeight()));
    return size;
}

QWidget *GridItemDelegate::createEditor(QWidget *, const QStyleOptionViewItem &,
                                        const QModelIndex &) const
{
    // Columns without an editing delegate use this one, so none of their cells opens an editor.
    return nullptr;
}

// ---------------------------------------------------------------- view

GridTreeView::GridTreeView(QWidget *parent)
    : QTreeView(parent)
{
    setHeader(new GridHeaderView(this));
    setItemDelegate(new GridItemDelegate(this));
    setUniformRowHeights(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setRootIsDecorated(false);
    setExpandsOnDoubleClick(true);
    setIndentation(12);
    setDragDropMode(QAbstractItemView::NoDragDrop);
}

void GridTreeView::invalidateRowHeights()
{
    // Row heights are measured again at the next delayed layout, and only for the rows it shows.
    scheduleDelayedItemsLayout();
}

bool GridTreeView::openEditor(const QModelIndex &index)
{
    // AllEditTriggers opens the editor whatever edit triggers the view has; the result is false
    // for an invalid index or when the delegate returns no editor.
    return index.isValid() && edit(index, QAbstractItemView::AllEditTriggers, nullptr);
}

void GridTreeView::setCurrentWithoutScrolling(const QModelIndex &index)
{
    if (!selectionModel())
        return;
    const bool scroll = hasAutoScroll();
    // Auto-scroll is off only for this call and then restored, so the current row changes without
    // the view jumping to it.
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    setAutoScroll(scroll);
}

bool GridTreeView::isInViewport(const QModelIndex &index) const
{
    const QModelIndex parent = index.parent();
    if (parent.isValid()) {
        if (parent.parent().isValid())
            return true; // deeper trees are left to QTreeView
        if (!isExpanded(parent))
            return false;
    }
    // x is the viewport position of the first visible column; indexAt at that x on the top and
    // bottom pixel rows finds the first and last rows shown.
    int x = -1;
    for (int v = 0; v < header()->count() && x < 0; ++v) {
        const int logical = header()->logicalIndex(v);
        if (!header()->isSectionHidden(logical))
            x = header()->sectionViewportPosition(logical);
    }
    // With no visible column, or no row at the top, the answer is true, so QTreeView handles the
    // index as usual.
    if (x < 0)
        return true;
    const QModelIndex top = indexAt(QPoint(x, 0));
    if (!top.isValid())
        return true;
    const QModelIndex bottom = indexAt(QPoint(x, viewport()->height() - 1));
    // Rows in view order: a top-level row comes before its children.
    const auto key = [](const QModelIndex &i) {
        const QModelIndex p = i.parent();
        // Top-level rows key as (row, -1) and children as (parent row, row), so group 2 sorts as
        // (2,-1), before its child 0 at (2,0) and before group 3 at (3,-1).
        return p.isValid() ? std::pair(p.row(), i.row()) : std::pair(i.row(), -1);
    };
    const auto k = key(index);
    // An invalid bottom means the rows end above the viewport's bottom edge, so every row from the
    // top one onward is in view.
    return key(top) <= k && (!bottom.isValid() || k <= key(bottom));
}

QRect GridTreeView::visualRect(const QModelIndex &index) const
{
    // QTreeView sums the height of every row between the viewport and the index,
    // measuring each one it has not measured yet.
    if (index.isValid() && !isInViewport(index))
        return {};
    return QTreeView::visualRect(index);
}

QRegion GridTreeView::visualRegionForSelection(const QItemSelection &selection) const
{
    // QTreeView measures the rows of each range; one row is selected at a time and
    // repainting the viewport is cheaper than measuring far rows.
    return selection.isEmpty() ? QRegion() : QRegion(viewport()->rect());
}

void GridTreeView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                               const QList<int> &roles)
{
    // A change to a single row goes through QTreeView, which then measures only that row.
    if (topLeft.row() == bottomRight.row()) {
        QTreeView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // QTreeView would measure every row of the range at once; a new layout measures
    // only the rows it shows.
    scheduleDelayedItemsLayout();
    // Calls the base view directly, skipping QTreeView's handling, for the rest of the update.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

bool GridTreeView::isFooterRow(const QModelIndex &index) const
{
    return index.data(ProposalGridModel::RowKindRole).toInt() ==
           int(ProposalGridModel::RowKind::GroupFooter);
}

QModelIndex GridTreeView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if (cursorAction != MoveUp && cursorAction != MoveDown)
        return QTreeView::moveCursor(cursorAction, modifiers);
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return QTreeView::moveCursor(cursorAction, modifiers);
    QModelIndex next = current;
    do {
        // Footer rows are stepped over; if only footer rows remain in that direction, the cursor
        // stays on the current index.
        next = cursorAction == MoveDown ? indexBelow(next) : indexAbove(next);
    } while (next.isValid() && isFooterRow(next));
    // The column is kept, so moving down from a price cell lands on the price cell of the next
    // item.
    return next.isValid() ? next.siblingAtColumn(current.column()) : current;
}
