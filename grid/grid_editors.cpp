/*
 * Implements cell editing in the items grid: a line edit that tracks unwritten typing, validators
 * for upper-case text and pt-BR prices, and delegates that create, fill and write back the
 * editors. The base delegate commits on every edit, and setEditorData and setModelData use the
 * editor's dirty flag together with the subclass's valueOf, editText and sameValue, so a refresh
 * never replaces text the user is typing. The event filter turns navigation keys into a commit
 * followed by moveRequested, and turns Escape into revertRequested. The text and price delegates
 * differ only in how they configure the editor and convert between text and value.
 */
#include "grid_editors.h"

#include "dataset.h"
#include "format_float.h"
#include "grid_column.h"
#include "proposal_grid_model.h"

#include <QKeyEvent>
#include <QRegularExpression>

#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- editor

GridCellEdit::GridCellEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setFrame(false);
    // Only textEdited sets the flag; setText from setEditorData emits textChanged but not
    // textEdited, so filling the editor never marks it dirty.
    connect(this, &QLineEdit::textEdited, this, [this] { m_dirty = true; });
}

void GridCellEdit::keyPressEvent(QKeyEvent *event)
{
    // With the keypad modifier, a "." is replaced by a comma event, and that event's acceptance is
    // copied back so the caller sees the same result.
    if (m_keypadDecimalComma && (event->modifiers() & Qt::KeypadModifier) &&
        event->text() == u"."_s) {
        QKeyEvent comma(event->type(), Qt::Key_Comma, event->modifiers(), u","_s);
        QLineEdit::keyPressEvent(&comma);
        event->setAccepted(comma.isAccepted());
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------- validators

QValidator::State UpperCaseValidator::validate(QString &input, int &) const
{
    // Upper-cases the text in place and always accepts it, so typed and pasted text is changed
    // rather than refused.
    input = input.toUpper();
    return Acceptable;
}

PriceValidator::PriceValidator(int decimals, QObject *parent)
    : QValidator(parent)
    , m_decimals(qMax(0, decimals))
{
}

QValidator::State PriceValidator::validate(QString &input, int &) const
{
    const QString t = input.trimmed();
    if (t.isEmpty())
        return Acceptable;
    static const QRegularExpression kCharacters(u"^[+-]?[0-9.,]*$"_s);
    static const QRegularExpression kGrouped(u"^[+-]?\\d{1,3}(\\.\\d{3})+$"_s);
    if (!kCharacters.match(t).hasMatch() || t.count(u',') > 1)
        return Invalid;
    // The decimals follow the comma; without one, a dot that does not group
    // thousands is read as the decimal point.
    qsizetype decimals = 0;
    // With a comma, any dot after it is refused and the digits after the comma are the decimals:
    // "1.234,567" gives 3. Without a comma, "1.234" matches the grouped form and has 0 decimals,
    // while "1.2345" counts 4 after its last dot.
    if (const qsizetype comma = t.indexOf(u','); comma >= 0) {
        if (t.indexOf(u'.', comma) >= 0)
            return Invalid;
        decimals = t.size() - comma - 1;
    } else if (!kGrouped.match(t).hasMatch()) {
        if (const qsizetype dot = t.lastIndexOf(u'.'); dot >= 0)
            decimals = t.size() - dot - 1;
    }
    if (decimals > m_decimals)
        return Invalid;
    // Text that passes the character and decimal checks but does not parse yet stays Intermediate,
    // so the editor keeps it while typing goes on.
    return parseBrazilianNumber(t, nullptr) ? Acceptable : Intermediate;
}

// ---------------------------------------------------------------- delegate

GridEditorDelegate::GridEditorDelegate(GridColumn *column, QTreeView *view)
    : GridItemDelegate(view)
    , m_column(column)
{
}

QWidget *GridEditorDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                          const QModelIndex &index) const
{
    // Read-only cells get no editor at all.
    if (!(index.flags() & Qt::ItemIsEditable))
        return nullptr;
    auto *edit = new GridCellEdit(parent);
    edit->setAlignment(m_column->alignment() | Qt::AlignVCenter);
    configure(edit, index);
    // Written while typing: see the class comment.
    auto *self = const_cast<GridEditorDelegate *>(this);
    // self is cast from the const method so that commitData can be emitted from the delegate; each
    // edit therefore writes straight to the model through setModelData.
    connect(edit, &QLineEdit::textEdited, self, [self, edit] { emit self->commitData(edit); });
    return edit;
}

void GridEditorDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *edit = qobject_cast<GridCellEdit *>(editor);
    // A dirty editor holds typing not yet written, so a refresh from the table leaves it
    // untouched.
    if (!edit || edit->isDirty())
        return;
    const QVariant value = index.data(Qt::EditRole);
    QVariant shown;
    // When the current text already parses to the table's value, as judged by sameValue, the text
    // is kept exactly as typed.
    if (valueOf(edit->text(), &shown) && sameValue(shown, value))
        return; // keeps the caret and any typing in progress
    edit->setText(editText(value));
    edit->selectAll();
}

void GridEditorDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                      const QModelIndex &index) const
{
    auto *edit = qobject_cast<GridCellEdit *>(editor);
    // A clean editor has nothing new, so the commits sent on moves or on closing never write the
    // same value back.
    if (!edit || !edit->isDirty())
        return;
    QVariant value;
    if (!valueOf(edit->text(), &value))
        return; // not a value yet; the table keeps the last one
    // The flag is cleared even when the value is unchanged, so a refresh caused by this write
    // compares values instead of skipping the editor.
    edit->setDirty(false);
    if (!sameValue(value, index.data(Qt::EditRole)))
        model->setData(index, value, Qt::EditRole);
}

bool GridEditorDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *edit = qobject_cast<GridCellEdit *>(object);
    if (edit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad modifier is ignored so that the keypad Enter moves just as Return does.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        std::optional<Move> move;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Down:
            if (modifiers == Qt::NoModifier)
                move = Move::NextRow;
            break;
        case Qt::Key_Up:
            if (modifiers == Qt::NoModifier)
                move = Move::PreviousRow;
            break;
        case Qt::Key_Tab:
            if (modifiers == Qt::NoModifier)
                move = Move::NextCell;
            break;
        case Qt::Key_Backtab:
            // Backtab moves back whatever the modifiers, since Shift+Tab arrives as Backtab with
            // Shift held.
            move = Move::PreviousCell;
            break;
        case Qt::Key_Escape: {
            bool handled = false;
            emit revertRequested(&handled);
            // Nothing to undo: the key goes on, to the window's cancel button.
            return handled;
        }
        default:
            break;
        }
        if (move) {
            // The commit is sent first, so the cell's value is in the table before the move.
            emit commitData(edit);
            emit moveRequested(*move);
            return true;
        }
    }
    return GridItemDelegate::eventFilter(object, event);
}

// ---------------------------------------------------------------- text

void TextEditorDelegate::configure(GridCellEdit *edit, const QModelIndex &index) const
{
    if (column()->editorUpperCase())
        edit->setValidator(new UpperCaseValidator(edit));
    const auto *model = qobject_cast<const ProposalGridModel *>(index.model());
    const DataSet *table = model ? model->dataSet() : nullptr;
    const Field *field = table ? table->findField(column()->fieldName()) : nullptr;
    // A maximum length applies only when the table field is a string with a positive size.
    if (field && field->dataType() == FieldType::String && field->size() > 0)
        edit->setMaxLength(field->size());
}

bool TextEditorDelegate::valueOf(const QString &text, QVariant *value) const
{
    *value = text;
    return true;
}

QString TextEditorDelegate::editText(const QVariant &value) const
{
    // An invalid variant, meaning no value, shows as empty text.
    return value.isValid() ? value.toString() : QString();
}

bool TextEditorDelegate::sameValue(const QVariant &a, const QVariant &b) const
{
    return editText(a) == editText(b);
}

// ---------------------------------------------------------------- price

namespace {

bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

} // namespace

QString PriceEditorDelegate::editFormat() const
{
    const int decimals = column()->editorDecimals();
    // With 6 decimals this gives "#,##0.000000"; with 0 it gives "#,##0".
    return decimals > 0 ? u"#,##0."_s + QString(decimals, u'0') : u"#,##0"_s;
}

void PriceEditorDelegate::configure(GridCellEdit *edit, const QModelIndex &) const
{
    edit->setValidator(new PriceValidator(column()->editorDecimals(), edit));
    edit->setKeypadDecimalComma(true);
}

bool PriceEditorDelegate::valueOf(const QString &text, QVariant *value) const
{
    if (text.trimmed().isEmpty()) {
        *value = QVariant();
        return true;
    }
    double number = 0;
    if (!parseBrazilianNumber(text, &number) || !std::isfinite(number))
        return false;
    // Stored with the editor's decimal places, as the number editor keeps them.
    const double scale = std::pow(10.0, column()->editorDecimals());
    // Rounds to the editor's decimals, so with 6 decimals 1,2345678 becomes 1.234568; numbers
    // whose scaled value reaches 1e15 are kept as parsed.
    if (std::abs(number * scale) < 1e15)
        number = std::round(number * scale) / scale;
    *value = number;
    return true;
}

QString PriceEditorDelegate::editText(const QVariant &value) const
{
    return isNullValue(value) ? QString() : formatFloat(editFormat(), value.toDouble());
}

bool PriceEditorDelegate::sameValue(const QVariant &a, const QVariant &b) const
{
    // Null equals only null, so a null and a zero count as different values.
    if (isNullValue(a) || isNullValue(b))
        return isNullValue(a) == isNullValue(b);
    // Values count as equal when they differ by less than half of the last decimal place: with 6
    // decimals the limit is 0.0000005, so 1.0000001 equals 1.
    const double half = 0.5 / std::pow(10.0, column()->editorDecimals());
    return std::abs(a.toDouble() - b.toDouble()) < half;
}
