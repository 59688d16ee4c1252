#pragma once

#include <QList>
#include <QObject>
#include <QString>

// The items grid's columns, left to right; also the model's column numbers.
enum class GridColumnId : int {
    Item = 0,
    Nome,
    NomeLote,
    Marca,
    Quantidade,
    Unidade,
    Medio,
    Unitario,
    Total,
};
inline constexpr int kGridColumnCount = int(GridColumnId::Total) + 1;

// One column of the items grid: what it shows, how, and what its footer sums.
// The grid listens to changed() and applies the column's state to the view.
class GridColumn : public QObject
{
    Q_OBJECT
public:
    enum class EditorKind { None, Label, Memo, Text, Currency };
    enum class FooterKind { None, Count, Sum };
    enum class SortOrder { None, Ascending, Descending };
    enum class Change { Caption, Field, Display, Visibility, Grouping, Footer, Width };
    Q_ENUM(Change)

    GridColumn(GridColumnId id, const QString &objectName, QObject *parent = nullptr);

    GridColumnId id() const { return m_id; }
    int index() const { return int(m_id); }

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    QString fieldName() const { return m_fieldName; }
    void setFieldName(const QString &name);
    // Number format of the cells; empty shows numbers in the column's own format.
    QString displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &format);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    // 0 makes the column the grid's grouping column, -1 none.
    int groupIndex() const { return m_groupIndex; }
    void setGroupIndex(int index);
    SortOrder sortOrder() const { return m_sortOrder; }
    void setSortOrder(SortOrder order);
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    // Width at design; the grid shares its width among the columns in these proportions.
    int designWidth() const { return m_designWidth; }
    void setDesignWidth(int width);

    EditorKind editorKind() const { return m_editorKind; }
    void setEditorKind(EditorKind kind);
    bool editorUpperCase() const { return m_editorUpperCase; }
    void setEditorUpperCase(bool upper);
    int editorDecimals() const { return m_editorDecimals; }
    void setEditorDecimals(int decimals);

    FooterKind footerKind() const { return m_footerKind; }
    void setFooterKind(FooterKind kind);
    QString footerFormat() const { return m_footerFormat; }
    void setFooterFormat(const QString &format);
    Qt::Alignment footerAlignment() const { return m_footerAlignment; }
    void setFooterAlignment(Qt::Alignment alignment);

signals:
    void changed(GridColumn::Change what);

private:
    template <typename T> void assign(T &member, const T &value, Change what);

    GridColumnId m_id;
    QString m_caption;
    QString m_fieldName;
    QString m_displayFormat;
    bool m_editable = false;
    bool m_visible = true;
    int m_groupIndex = -1;
    SortOrder m_sortOrder = SortOrder::None;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    int m_designWidth = 64;
    EditorKind m_editorKind = EditorKind::None;
    bool m_editorUpperCase = false;
    int m_editorDecimals = 0;
    FooterKind m_footerKind = FooterKind::None;
    QString m_footerFormat;
    Qt::Alignment m_footerAlignment = Qt::AlignLeft;
};

// The grid's columns as designed: captions, proposal columns, formats and widths.
// Columns are created as children of parent, in GridColumnId order.
QList<GridColumn *> createProposalGridColumns(QObject *parent);
