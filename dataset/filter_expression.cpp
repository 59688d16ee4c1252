/*
 * Parses a filter text into a tree of nodes and tests table rows against it. tokenize splits the
 * text into identifiers, numbers, quoted texts, operators and parentheses. Parser walks that token
 * list by recursive descent, with OR binding loosest, then AND, then NOT. It resolves each column
 * name to a column index once, through the caller's lookup, while parsing. FilterExpression keeps
 * only the root node, and matches() evaluates it against a row whose values are indexed by those
 * column indexes. Every syntax or lookup failure is thrown as DataSetError quoting the whole
 * expression.
 */
#include "filter_expression.h"

#include "field.h"

#include <QList>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// AND, OR, NOT, IS and NULL have no token kind of their own: they arrive as Identifier, and the
// parser tells them apart by their text.
enum class TokenKind { Identifier, Number, Text, Operator, LParen, RParen, End };

struct Token
{
    TokenKind kind;
    QString text;
    // Set only for Number tokens; text keeps the source spelling so error messages can quote it.
    double number = 0;
};

enum class Op { Eq, Ne, Lt, Le, Gt, Ge };

[[noreturn]] void fail(const QString &expression, const QString &why)
{
    throw DataSetError(u"Expressão de filtro inválida \"%1\": %2."_s.arg(expression, why));
}

// Each branch consumes one token. The list always ends with an End token, so the parser can peek
// after the last real token without running off the list.
QList<Token> tokenize(const QString &s)
{
    QList<Token> tokens;
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == u'(') {
            tokens.append({TokenKind::LParen, u"("_s});
            ++i;
        } else if (c == u')') {
            tokens.append({TokenKind::RParen, u")"_s});
            ++i;
        } else if (c == u'\'') {
            QString text;
            ++i;
            for (;;) {
                if (i >= s.size())
                    fail(s, u"texto sem aspas de fechamento"_s);
                // Inside quotes a doubled quote stands for one quote character: 'd''agua' yields
                // the text d'agua.
                if (s.at(i) == u'\'') {
                    if (i + 1 < s.size() && s.at(i + 1) == u'\'') {
                        text += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += s.at(i++);
            }
            tokens.append({TokenKind::Text, text});
        } else if (c == u'[') {
            // A bracketed name ends at the first ']' and may hold spaces, so [Valor total] gives
            // the identifier "Valor total".
            const qsizetype end = s.indexOf(u']', i);
            if (end < 0)
                fail(s, u"nome de campo sem colchete de fechamento"_s);
            tokens.append({TokenKind::Identifier, s.mid(i + 1, end - i - 1)});
            i = end + 1;
        } else if (c.isDigit() || ((c == u'-' || c == u'+' || c == u'.') && i + 1 < s.size()
                                   && (s.at(i + 1).isDigit() || s.at(i + 1) == u'.'))) {
            qsizetype j = i + 1;
            while (j < s.size() && (s.at(j).isDigit() || s.at(j) == u'.'))
                ++j;
            // The exponent is taken only if digits follow the e and its optional sign: "2e5" reads
            // as 200000, while in "2e" the e is left to start an identifier.
            if (j < s.size() && (s.at(j) == u'e' || s.at(j) == u'E')) {
                qsizetype k = j + 1;
                if (k < s.size() && (s.at(k) == u'+' || s.at(k) == u'-'))
                    ++k;
                if (k < s.size() && s.at(k).isDigit()) {
                    j = k;
                    while (j < s.size() && s.at(j).isDigit())
                        ++j;
                }
            }
            bool ok = false;
            // The text is read with a dot as the decimal mark; a comma is not part of a number and
            // fails as an unexpected character.
            const double n = s.mid(i, j - i).toDouble(&ok);
            if (!ok)
                fail(s, u"número inválido \"%1\""_s.arg(s.mid(i, j - i)));
            tokens.append({TokenKind::Number, s.mid(i, j - i), n});
            i = j;
        } else if (c.isLetter() || c == u'_') {
            qsizetype j = i + 1;
            while (j < s.size() && (s.at(j).isLetterOrNumber() || s.at(j) == u'_'))
                ++j;
            tokens.append({TokenKind::Identifier, s.mid(i, j - i)});
            i = j;
        } else if (c == u'<' || c == u'>' || c == u'=') {
            QString op(c);
            // Only "<=", "<>" and ">=" take two characters; "=" never takes a second one, so "=="
            // becomes two "=" tokens and the parser rejects the second.
            if (i + 1 < s.size() && c != u'=' && (s.at(i + 1) == u'=' || (c == u'<' && s.at(i + 1) == u'>')))
                op += s.at(i + 1);
            tokens.append({TokenKind::Operator, op});
            i += op.size();
        } else {
            fail(s, u"caractere inesperado '%1'"_s.arg(c));
        }
    }
    tokens.append({TokenKind::End, {}});
    return tokens;
}

int compareTexts(const QString &a, const QString &b)
{
    // Case-sensitive and character by character, so '10' sorts before '9' and 'B' before 'a'.
    return a.compare(b, Qt::CaseSensitive);
}

bool applyOp(Op op, int cmp)
{
    switch (op) {
    case Op::Eq: return cmp == 0;
    case Op::Ne: return cmp != 0;
    case Op::Lt: return cmp < 0;
    case Op::Le: return cmp <= 0;
    case Op::Gt: return cmp > 0;
    case Op::Ge: return cmp >= 0;
    }
    return false;
}

} // namespace

// One struct serves every kind: And and Or use left and right, Not uses only left, Compare uses
// operands a and b with op, and IsNull uses a with negate.
struct FilterExpression::Node
{
    enum class Kind { And, Or, Not, Compare, IsNull } kind;
    std::unique_ptr<Node> left, right;
    // Compare / IsNull
    struct Operand
    {
        int field = -1; // column index, or -1 for a constant
        bool numericField = false;
        QVariant constant;
    } a, b;
    Op op = Op::Eq;
    bool negate = false;

    static QVariant valueOf(const Operand &o, const QVector<QVariant> &row)
    {
        // row.at requires the row to hold an entry at every column index resolved during parsing.
        return o.field >= 0 ? row.at(o.field) : o.constant;
    }

    static bool isNumber(const QVariant &v)
    {
        // Only Int, LongLong and Double count as numbers here; any other type, including a numeric
        // text, goes the text route in eval.
        const int id = v.metaType().id();
        return id == QMetaType::Double || id == QMetaType::Int || id == QMetaType::LongLong;
    }

    static bool toNumber(const QVariant &v, double *out)
    {
        if (isNumber(v)) {
            *out = v.toDouble();
            return true;
        }
        // A non-number is read through textToFloat, so "12,5" gives 12.5. Blank text yields an
        // invalid value and non-numeric text throws; both are reported as false rather than passed
        // on.
        try {
            const QVariant n = FieldConvert::textToFloat(v.toString());
            if (!n.isValid())
                return false;
            *out = n.toDouble();
            return true;
        } catch (const DataSetError &) {
            return false;
        }
    }

    bool eval(const QVector<QVariant> &row) const
    {
        switch (kind) {
        case Kind::And: return left->eval(row) && right->eval(row);
        case Kind::Or: return left->eval(row) || right->eval(row);
        case Kind::Not: return !left->eval(row);
        // Null means an invalid QVariant; negate flips the test for IS NOT NULL.
        case Kind::IsNull: return (!valueOf(a, row).isValid()) != negate;
        case Kind::Compare: break;
        }
        const QVariant va = valueOf(a, row);
        const QVariant vb = valueOf(b, row);
        // A null on either side makes every comparison false, <> included, so "x <> 5" does not
        // match rows where x is null.
        if (!va.isValid() || !vb.isValid())
            return false;
        // A numeric comparison applies when either side is a number and both sides convert: a text
        // column holding "10" against the constant 9 compares 10 > 9. If one side does not
        // convert, as 'abc' against 9, both are compared as texts.
        if (isNumber(va) || isNumber(vb)) {
            double x = 0, y = 0;
            if (toNumber(va, &x) && toNumber(vb, &y))
                return applyOp(op, x < y ? -1 : (x > y ? 1 : 0));
        }
        return applyOp(op, compareTexts(va.toString(), vb.toString()));
    }
};

namespace {

class Parser
{
public:
    Parser(const QString &text, const FilterExpression::FieldLookup &lookup)
        : m_text(text), m_tokens(tokenize(text)), m_lookup(lookup)
    {
    }

    std::unique_ptr<FilterExpression::Node> parse()
    {
        auto node = parseOr();
        // After the top-level OR, only End may follow, so "a = 1 b = 2" fails at "b".
        if (peek().kind != TokenKind::End)
            fail(m_text, u"\"%1\" inesperado"_s.arg(peek().text));
        return node;
    }

private:
    using Node = FilterExpression::Node;

    const Token &peek() const { return m_tokens.at(m_pos); }
    Token take() { return m_tokens.at(m_pos++); }
    bool isKeyword(const char *word) const
    {
        // Matched case-insensitively against any Identifier token; a bracketed name is an
        // Identifier too.
        return peek().kind == TokenKind::Identifier
               && peek().text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    // Builds left-leaning trees: "a=1 or b=2 or c=3" becomes Or(Or(a=1, b=2), c=3). Since each
    // side comes from parseAnd, "a=1 or b=2 and c=3" becomes Or(a=1, And(b=2, c=3)).
    std::unique_ptr<Node> parseOr()
    {
        auto left = parseAnd();
        while (isKeyword("or")) {
            take();
            auto node = std::make_unique<Node>();
            node->kind = Node::Kind::Or;
            node->left = std::move(left);
            node->right = parseAnd();
            left = std::move(node);
        }
        return left;
    }

    std::unique_ptr<Node> parseAnd()
    {
        auto left = parseNot();
        while (isKeyword("and")) {
            take();
            auto node = std::make_unique<Node>();
            node->kind = Node::Kind::And;
            node->left = std::move(left);
            node->right = parseNot();
            left = std::move(node);
        }
        return left;
    }

    std::unique_ptr<Node> parseNot()
    {
        // NOT covers only the next NOT, parenthesized group or comparison: "not a=1 and b=2" is
        // And(Not(a=1), b=2).
        if (isKeyword("not")) {
            take();
            auto node = std::make_unique<Node>();
            node->kind = Node::Kind::Not;
            node->left = parseNot();
            return node;
        }
        if (peek().kind == TokenKind::LParen) {
            take();
            auto inner = parseOr();
            if (take().kind != TokenKind::RParen)
                fail(m_text, u"falta \")\""_s);
            return inner;
        }
        return parseComparison();
    }

    Node::Operand operand()
    {
        const Token t = take();
        Node::Operand o;
        switch (t.kind) {
        // Number constants are held as double, so 5 compares as 5.0.
        case TokenKind::Number: o.constant = t.number; break;
        case TokenKind::Text: o.constant = t.text; break;
        case TokenKind::Identifier: {
            // The lookup runs only here; eval uses just the stored index.
            Field *f = m_lookup(t.text);
            if (!f)
                fail(m_text, u"campo '%1' não encontrado"_s.arg(t.text));
            o.field = f->index();
            o.numericField = f->isNumeric();
            break;
        }
        default:
            fail(m_text, t.kind == TokenKind::End ? u"expressão incompleta"_s
                                                  : u"\"%1\" inesperado"_s.arg(t.text));
        }
        return o;
    }

    std::unique_ptr<Node> parseComparison()
    {
        auto node = std::make_unique<Node>();
        node->a = operand();
        // After the first operand, either IS [NOT] NULL or a comparison operator must follow; an
        // IsNull node leaves operand b unset.
        if (isKeyword("is")) {
            take();
            node->kind = Node::Kind::IsNull;
            if (isKeyword("not")) {
                take();
                node->negate = true;
            }
            if (!isKeyword("null"))
                fail(m_text, u"esperado NULL depois de IS"_s);
            take();
            return node;
        }
        const Token op = take();
        if (op.kind != TokenKind::Operator)
            fail(m_text, op.kind == TokenKind::End ? u"falta o operador de comparação"_s
                                                   : u"\"%1\" inesperado"_s.arg(op.text));
        static const QList<std::pair<QString, Op>> kOps = {
            {u"="_s, Op::Eq}, {u"<>"_s, Op::Ne}, {u"<"_s, Op::Lt},
            {u"<="_s, Op::Le}, {u">"_s, Op::Gt}, {u">="_s, Op::Ge}};
        bool known = false;
        for (const auto &[text, value] : kOps) {
            if (text == op.text) {
                node->op = value;
                known = true;
            }
        }
        if (!known)
            fail(m_text, u"operador \"%1\" desconhecido"_s.arg(op.text));
        node->kind = Node::Kind::Compare;
        // The right operand may also be a column, so "[a] < [b]" compares two columns of the same
        // row.
        node->b = operand();
        return node;
    }

    QString m_text;
    QList<Token> m_tokens;
    qsizetype m_pos = 0;
    FilterExpression::FieldLookup m_lookup;
};

} // namespace

FilterExpression::FilterExpression(const QString &text, const FieldLookup &lookup)
{
    // Blank or whitespace-only text is refused with its own message before tokenizing.
    if (text.trimmed().isEmpty())
        fail(text, u"expressão vazia"_s);
    m_root = Parser(text, lookup).parse();
}

FilterExpression::~FilterExpression() = default;

bool FilterExpression::matches(const QVector<QVariant> &row) const
{
    // m_root is set whenever construction returns, because every parse failure throws.
    return m_root->eval(row);
}
