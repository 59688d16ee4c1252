#pragma once

#include <QWidget>

class ProposalGridModel;
class QTreeView;

// The footer row under the grid's columns: each column's count or sum over the
// rows the table shows, lined up with the column above it.
class GridFooter : public QWidget
{
    Q_OBJECT
public:
    GridFooter(QTreeView *view, ProposalGridModel *model, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QTreeView *m_view;
    ProposalGridModel *m_model;
};
