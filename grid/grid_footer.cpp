/*
 * Draws the footer strip under the items grid: one sunken cell for each visible column that has a
 * footer kind, holding the model's footer text. Cell positions come from the view's header, so the
 * cells follow column widths and horizontal scrolling. The constructor connects every signal that
 * can move or change a cell to a repaint: new totals, a model reset, resized sections, header
 * geometry, scrolling and each column's changed.
 */
#include "grid_footer.h"

#include "proposal_grid_model.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>
#include <qdrawutil.h>

GridFooter::GridFooter(QTreeView *view, ProposalGridModel *model, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
    , m_model(model)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    const auto repaint = [this] { update(); };
    connect(model, &ProposalGridModel::totalsChanged, this, repaint);
    connect(model, &QAbstractItemModel::modelReset, this, repaint);
    connect(view->header(), &QHeaderView::sectionResized, this, repaint);
    connect(view->header(), &QHeaderView::geometriesChanged, this, repaint);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    for (int c = 0; c < kGridColumnCount; ++c)
        connect(model->column(GridColumnId(c)), &GridColumn::changed, this, repaint);
}

QSize GridFooter::sizeHint() const
{
    // The height follows the font, one text line plus 10 pixels of padding; the FontChange
    // handling below asks the layout to take the new height.
    return {100, fontMetrics().height() + 10};
}

void GridFooter::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void GridFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    const QWidget *viewport = m_view->viewport();
    // x0 is the viewport's left edge in footer coordinates, so the viewport-relative section
    // positions line up with the columns above; the clip hides cells scrolled outside the
    // viewport.
    const int x0 = viewport->mapToGlobal(QPoint()).x() - mapToGlobal(QPoint()).x();
    p.setClipRect(QRect(x0, 0, viewport->width(), height()));
    const QHeaderView *header = m_view->header();
    for (int c = 0; c < kGridColumnCount; ++c) {
        const GridColumn *column = m_model->column(GridColumnId(c));
        if (header->isSectionHidden(c) || column->footerKind() == GridColumn::FooterKind::None)
            continue;
        const QRect cell(x0 + header->sectionViewportPosition(c), 2, header->sectionSize(c),
                         height() - 4);
        // The footer text is drawn 3 pixels in from each side of the sunken cell.
        qDrawShadePanel(&p, cell, palette(), true, 1);
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(cell.adjusted(3, 0, -3, 0), int(column->footerAlignment() | Qt::AlignVCenter),
                   m_model->footerText(GridColumnId(c)));
    }
}
