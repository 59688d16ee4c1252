#pragma once

#include "grid_tree_view.h"

#include <QLineEdit>
#include <QValidator>

class GridColumn;

// Cell editor of the items grid. It remembers whether the user has typed since its
// text was last written to the table, so that a refresh from the table never
// overwrites typing and an unchanged editor never writes.
class GridCellEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit GridCellEdit(QWidget *parent = nullptr);

    bool isDirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }
    // The keypad's decimal key types a comma, the pt-BR decimal separator.
    void setKeypadDecimalComma(bool on) { m_keypadDecimalComma = on; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_dirty = false;
    bool m_keypadDecimalComma = false;
};

// Forces typed and pasted text to upper case.
class UpperCaseValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

// A number typed in pt-BR ("1.234,5", "1234,5", "0,000001") with at most a number
// of decimal places; blank means no value.
class PriceValidator : public QValidator
{
    Q_OBJECT
public:
    explicit PriceValidator(int decimals, QObject *parent = nullptr);
    State validate(QString &input, int &pos) const override;
    int decimals() const { return m_decimals; }

private:
    int m_decimals;
};

// Delegate of an editable grid column. What the user types is written to the
// table at once, as a data-aware editor does, so the table always holds what the
// cell shows: a save, a supplier write or a walk that stores the row stores the
// typed value, and closing the editor (leaving the grid) loses nothing.
class GridEditorDelegate : public GridItemDelegate
{
    Q_OBJECT
public:
    enum class Move { NextRow, PreviousRow, NextCell, PreviousCell };
    Q_ENUM(Move)

    GridEditorDelegate(GridColumn *column, QTreeView *view);

    GridColumn *column() const { return m_column; }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    // Leaves an editor alone while it holds the table's value or unwritten typing.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

    // The value a text stands for; false when the text is no value (yet). A
    // blank text stands for no value (null).
    virtual bool valueOf(const QString &text, QVariant *value) const = 0;
    // The editor's text for a table value.
    virtual QString editText(const QVariant &value) const = 0;
    virtual bool sameValue(const QVariant &a, const QVariant &b) const = 0;

signals:
    // Keys that leave the cell: Enter and Down (next row), Up, Tab and Shift+Tab.
    void moveRequested(GridEditorDelegate::Move move);
    // Escape: the row's pending changes are to be undone; handled tells whether
    // there were any, otherwise the key goes on to the window.
    void revertRequested(bool *handled);

protected:
    bool eventFilter(QObject *object, QEvent *event) override;
    virtual void configure(GridCellEdit *edit, const QModelIndex &index) const = 0;

private:
    GridColumn *m_column;
};

// The brand column: plain text, upper case when the column asks for it, no longer
// than the table column.
class TextEditorDelegate : public GridEditorDelegate
{
    Q_OBJECT
public:
    using GridEditorDelegate::GridEditorDelegate;
    bool valueOf(const QString &text, QVariant *value) const override;
    QString editText(const QVariant &value) const override;
    bool sameValue(const QVariant &a, const QVariant &b) const override;

protected:
    void configure(GridCellEdit *edit, const QModelIndex &index) const override;
};

// The unit price column: a pt-BR number with the column's decimal places, shown
// in the editor as the cell shows it ("#,##0.000000").
class PriceEditorDelegate : public GridEditorDelegate
{
    Q_OBJECT
public:
    using GridEditorDelegate::GridEditorDelegate;
    bool valueOf(const QString &text, QVariant *value) const override;
    QString editText(const QVariant &value) const override;
    bool sameValue(const QVariant &a, const QVariant &b) const override;
    QString editFormat() const;

protected:
    void configure(GridCellEdit *edit, const QModelIndex &index) const override;
};
