#pragma once

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTreeView>

class GridColumn;

// Header of the items grid: fixed height, captions centred and wrapped, and the
// editable columns drawn red with the caption-text colour (styles ignore the
// header's background role, so the section is painted here).
class GridHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    static constexpr int kHeight = 35;

    explicit GridHeaderView(QWidget *parent = nullptr);
    void setColumns(const QList<GridColumn *> &columns);
    QSize sizeHint() const override;

    static QColor editableBackground();
    QColor editableCaptionColor() const;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    bool isHighlighted(int logicalIndex) const;

    QList<GridColumn *> m_columns;
};

// Display delegate of the grid: measures a row's height with word wrap at the
// column's width, so cells grow to their text. It opens no editor: editors come
// from the column delegates the editing code installs, so no default editor can
// round a six-decimal price.
class GridItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit GridItemDelegate(QTreeView *view);
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

    int minimumRowHeight() const;

private:
    QTreeView *m_view;
};

// The grid's table view. Rows grow to their text, so QTreeView measures rows
// lazily; this view keeps the operations that a walk over the table repeats for
// every row (current row moves, whole-table data changes) from measuring rows
// outside the viewport.
class GridTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit GridTreeView(QWidget *parent = nullptr);

    // Rows outside the viewport have no rectangle.
    QRect visualRect(const QModelIndex &index) const override;
    // Row heights are measured again when next needed (after column widths changed).
    void invalidateRowHeights();
    // Opens the editor of an index whatever the edit triggers; false when none opened.
    bool openEditor(const QModelIndex &index);
    // Makes index current and selects its row without scrolling to it.
    void setCurrentWithoutScrolling(const QModelIndex &index);
    // The open cell editor of an index; null when none.
    QWidget *editorFor(const QModelIndex &index) const { return indexWidget(index); }

protected:
    // Up and Down pass over the lots' footer rows, which show sums only.
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;

private:
    bool isInViewport(const QModelIndex &index) const;
    bool isFooterRow(const QModelIndex &index) const;
};
