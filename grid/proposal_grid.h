#pragma once

#include "grid_column.h"
#include "grid_editors.h"
#include "proposal_grid_model.h"

#include <QSet>
#include <QWidget>

class DataSource;
class GridFooter;
class GridTreeView;
class QKeyEvent;
class QTimer;

// The items grid grdProposta: the table view gtv_proposta over a data source's
// table, with its columns (gdc_*), group rows by lot and a footer row. The view's
// current row follows the table's current row, and choosing a row in the view
// moves the table.
class ProposalGrid : public QWidget
{
    Q_OBJECT
public:
    using Column = GridColumnId;

    explicit ProposalGrid(QWidget *parent = nullptr);
    ~ProposalGrid() override;

    void setDataSource(DataSource *source);
    DataSource *dataSource() const;

    GridColumn *column(Column id) const { return m_columns.at(int(id)); }
    // By object name ("gdc_marca"), else by field name, without regard to case.
    GridColumn *findColumn(const QString &name) const;
    const QList<GridColumn *> &columns() const { return m_columns; }
    GridTreeView *view() const { return m_view; }
    ProposalGridModel *model() const { return m_model; }

    // Groups the rows by lot (gdc_nome_lote as grouping column, hidden, ascending),
    // expands every group and focuses the first row; false shows the rows flat.
    void setGroupedByLot(bool grouped);
    bool isGroupedByLot() const;
    void expandAll();
    void setColumnCaption(Column id, const QString &caption);
    // Format of the valor_total footer sum ("#,##0.00", or "0.00%" for a percentage bid).
    void setTotalFooterFormat(const QString &format);
    // The footer text under a column; empty when it has none or no rows are shown.
    QString footerText(Column id) const;

    // Makes the first grid row current: the first lot's group row when grouped.
    void focusFirstRow();
    // Makes the cell of the column in the current row current.
    void setFocusedColumn(Column id);
    Column focusedColumn() const { return m_focusedColumn; }
    // Focuses the column and opens its editor on the current row when it is editable.
    void startEditing(Column id);
    // The open editor of the current cell; null when none is open.
    QWidget *currentEditor() const;

    // Key press of the table view: a Tab pressed while the view itself, not a cell
    // editor, has the focus is cancelled. True when the key goes no further.
    bool gtv_propostaKeyPress(QKeyEvent *event);

    // Display lock, nestable: no repaint and no scrolling while it holds, the view's
    // current row stays; endUpdate refreshes once and catches up with the table.
    void beginUpdate();
    void endUpdate();
    bool isUpdating() const { return m_updateDepth > 0; }

    // Runs the grid's table operations (moving the table, writing a cell) that may
    // throw; the window passes its event guard.
    void setEventGuard(ProposalGridModel::Guard guard);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyColumn(GridColumn *column, GridColumn::Change what);
    void onModelReset();
    void onTableCurrentChanged();
    void onViewCurrentChanged(const QModelIndex &current);
    void syncViewToTable(bool force);
    void queueSync();
    void fitColumns();
    int visibleColumnFor(int column) const;
    void applyPalette();
    void installEditors();
    bool focusInView() const;
    // The cell editor is shown for the focused cell while the focus is in the grid;
    // opened after the event at hand, and not while the display is locked, so that
    // a walk over the table opens no editor on the way.
    void queueEditor();
    void showCurrentEditor();
    void moveCurrentCell(GridEditorDelegate::Move move);
    void revertCurrentRow(bool *handled);

    QList<GridColumn *> m_columns;
    ProposalGridModel *m_model = nullptr;
    GridTreeView *m_view = nullptr;
    GridFooter *m_footer = nullptr;
    QObject *m_viewport = nullptr; // compared only: it may be going away
    QTimer *m_scrollTimer = nullptr;
    QList<QMetaObject::Connection> m_sourceConnections;
    ProposalGridModel::Guard m_guard;
    QSet<QString> m_collapsedGroups;
    Column m_focusedColumn = Column::Item;
    int m_updateDepth = 0;
    bool m_syncPending = false;
    bool m_syncQueued = false;
    bool m_applyingTable = false;
    bool m_movingTable = false;
    bool m_fitting = false;
    bool m_editorQueued = false;
};
