#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

class Field;

// A parsed filter expression: comparisons of columns with numbers, quoted texts
// or other columns ("=", "<>", "<", "<=", ">", ">="), IS [NOT] NULL, joined by
// AND, OR and NOT with parentheses. A null value makes a comparison false.
class FilterExpression
{
public:
    struct Node;
    using FieldLookup = std::function<Field *(const QString &)>;

    // Throws DataSetError for an expression it cannot read or an unknown column.
    FilterExpression(const QString &text, const FieldLookup &lookup);
    ~FilterExpression();

    bool matches(const QVector<QVariant> &row) const;

private:
    std::unique_ptr<Node> m_root;
};
