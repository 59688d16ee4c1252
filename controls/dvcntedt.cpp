/*
 * Implements a painted caption bevel and a line edit with an optional edit mask and a character
 * case. TdvBoundBevel fills its rectangle, draws its caption clipped to one centred line, and adds
 * a sunken one-pixel frame; TdvLookupResult adds nothing to it. When masked, TdvInplaceEdit keeps
 * the typed characters in m_contents, one slot per mask position, with a null QChar for a cleared
 * slot, and setContents rebuilds the display text from them. Keys, input-method text, paste, drop
 * and the context menu reach the contents through typeMasked and clearMasked. Direct setText calls
 * are read back by syncFromText, guarded by m_settingText. Leaving the control validates edited
 * masked input before exited is emitted.
 */
#include "dvcntedt.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The default size, used by the constructor and by sizeHint.
constexpr int kBevelWidth = 250;
constexpr int kBevelHeight = 21;
constexpr int kTextInset = 4;

// Keeps one horizontal flag: right wins over centre, and centre over left. For example, AlignRight
// | AlignHCenter gives AlignRight. Vertical flags and AlignJustify give AlignLeft.
Qt::Alignment horizontalOnly(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignRight)
        return Qt::AlignRight;
    if (alignment & Qt::AlignHCenter)
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

} // namespace

// --- TdvBoundBevel

TdvBoundBevel::TdvBoundBevel(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    resize(kBevelWidth, kBevelHeight);
    m_caption = objectName();
}

void TdvBoundBevel::setCaption(const QString &caption)
{
    if (caption != m_caption)
        m_caption = caption;
    // A caption is shown at once, even the same text again: callers rely on
    // it being on screen before they go on with long work.
    repaint();
}

void TdvBoundBevel::setAlignment(Qt::Alignment alignment)
{
    // Storing the normalised value means that setting AlignLeft | AlignVCenter after AlignLeft is
    // seen as no change and causes no repaint.
    alignment = horizontalOnly(alignment);
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    update();
}

void TdvBoundBevel::setColor(const QColor &color)
{
    // An invalid colour means the palette's Base colour is used in paintEvent.
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void TdvBoundBevel::setFontColor(const QColor &color)
{
    if (color == m_fontColor)
        return;
    m_fontColor = color;
    update();
}

QSize TdvBoundBevel::sizeHint() const
{
    return {kBevelWidth, kBevelHeight};
}

void TdvBoundBevel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A bevel without a parent paints nothing, so it repaints once it gets one.
    if (event->type() == QEvent::ParentChange)
        repaint();
}

void TdvBoundBevel::paintEvent(QPaintEvent *)
{
    if (!parentWidget())
        return;

    // System colours: the bevel and the disabled text do not follow the
    // enabled state, so they are taken from the active group.
    const QPalette &pal = palette();
    const QColor shadow = pal.color(QPalette::Active, QPalette::Dark);
    const QColor highlight = pal.color(QPalette::Active, QPalette::Light);
    const QColor fill = m_color.isValid() ? m_color : pal.color(QPalette::Active, QPalette::Base);
    // A disabled bevel draws its text in the shadow colour, even when a font colour is set.
    const QColor text = !isEnabled()            ? shadow
                        : m_fontColor.isValid() ? m_fontColor
                                                : pal.color(QPalette::Active, QPalette::WindowText);

    QPainter painter(this);
    painter.setFont(font());
    painter.setLayoutDirection(layoutDirection());
    const QRect client = rect();
    painter.fillRect(client, fill);

    // The band is one "W" high, centred; the top is rounded toward zero.
    const int h = QFontMetrics(font()).height();
    const int bottom = client.top() + client.height();
    // For example, a client 21 pixels high with a font 16 pixels high gives top = (0 + 21 - 16) /
    // 2 = 2.
    const int top = (client.top() + bottom - h) / 2;
    const QRect band(client.left() + kTextInset, top, client.width() - 2 * kTextInset, h);
    // Windows ignores vertical centring for text that is not single-line, so
    // a caption with a line break shows its first line in the band: top
    // alignment in a band one line high gives exactly that.
    const int flags = int(QStyle::visualAlignment(layoutDirection(), m_alignment)) | Qt::AlignTop |
                      Qt::TextExpandTabs | Qt::TextShowMnemonic;
    // save and restore drop the band's clip, so the frame below can paint the whole rectangle.
    painter.save();
    painter.setClipRect(band);
    painter.setPen(QPen(text, 1));
    painter.drawText(band, flags, m_caption);
    painter.restore();

    // The sunken frame on (0, 0, w - 1, h - 1): two polylines whose end
    // points are left out, as GDI draws them, laid as 1-pixel fills so every
    // paint engine gives the same pixels.
    const int w = client.width();
    const int hh = client.height();
    // For w = 250 and hh = 21: x = 0 gets a full-height dark column, y = 0 a dark row from x = 0
    // to 248, x = 249 a full-height light column, and y = 20 a light row from x = 1 to 249.
    painter.fillRect(0, 0, 1, hh, shadow);
    painter.fillRect(0, 0, w - 1, 1, shadow);
    painter.fillRect(w - 1, 0, 1, hh, highlight);
    painter.fillRect(1, hh - 1, w - 1, 1, highlight);
}

// --- TdvLookupResult

TdvLookupResult::TdvLookupResult(QWidget *parent)
    : TdvBoundBevel(parent)
{
}

// --- TdvInplaceEdit

QString TdvInplaceEdit::invalidInputMessage()
{
    return u"Valor de entrada inválido. Preencha todas as posições obrigatórias do campo."_s;
}

TdvInplaceEdit::TdvInplaceEdit(QWidget *parent)
    : QLineEdit(parent)
{
    // textChanged fires for every change to the display text. m_settingText stops the class's own
    // setText calls from being read back, which would loop through syncFromText.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (isMasked() && !m_settingText)
            syncFromText();
    });
    // Pasted or dropped text without a mask gets the character case here.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (isMasked() || m_charCase == CharCase::Normal)
            return;
        const QString converted = cased(text);
        if (converted == text)
            return;
        const int cursor = cursorPosition();
        setText(converted);
        setCursorPosition(cursor);
    });
}

void TdvInplaceEdit::setCharCase(CharCase charCase)
{
    if (charCase == m_charCase)
        return;
    m_charCase = charCase;
    // An existing value is recased when the case changes; for example, "abc" becomes "ABC" under
    // Upper. setMaskedValue also clears the modified flag.
    const QString value = maskedValue();
    if (cased(value) != value)
        setMaskedValue(value);
}

QString TdvInplaceEdit::cased(const QString &text) const
{
    switch (m_charCase) {
    case CharCase::Upper:
        return text.toUpper();
    case CharCase::Lower:
        return text.toLower();
    case CharCase::Normal:
        break;
    }
    return text;
}

void TdvInplaceEdit::setEditMask(const QString &mask)
{
    if (mask == m_mask.source())
        return;
    // The value is read under the old mask and then laid into the new one, so it survives the
    // change of mask.
    const QString value = maskedValue();
    m_mask = EditMask(mask);
    setMaskedValue(value);
}

QString TdvInplaceEdit::maskedValue() const
{
    return isMasked() ? maskValue(m_mask, m_contents) : text();
}

void TdvInplaceEdit::setMaskedValue(const QString &value)
{
    const QString v = cased(value);
    if (isMasked()) {
        // A value set in code leaves the cursor at 0 and is not an edit, so no textEdited is
        // emitted.
        setContents(layIntoMask(m_mask, v), 0, false);
    } else {
        // Clearing the contents keeps no stale mask slots once the edit has no mask.
        m_contents.clear();
        m_settingText = true;
        setText(v);
        m_settingText = false;
    }
    // A value set in code counts as unmodified, so leaving the control does not validate it.
    m_maskModified = false;
}

// m_contents is the source of the display text. When edited is set, the change is flagged for
// validation and textEdited is emitted as if the user had typed the text.
void TdvInplaceEdit::setContents(const QString &contents, int cursor, bool edited)
{
    m_contents = contents;
    m_settingText = true;
    setText(maskDisplayText(m_mask, m_contents));
    m_settingText = false;
    setCursorPosition(cursor);
    if (edited) {
        m_maskModified = true;
        emit textEdited(text());
    }
}

void TdvInplaceEdit::syncFromText()
{
    // Someone set the display text directly (setText, clear): read it back
    // position by position, or as a value when it does not have the mask's
    // length.
    const QString shown = text();
    QString contents;
    // Same length: each non-literal position is copied, and the mask's blank character or a space
    // stays empty. Any other length is treated as a plain value.
    if (shown.size() == m_mask.length()) {
        contents = m_mask.emptyContents();
        for (int i = 0; i < m_mask.length(); ++i) {
            const QChar c = shown.at(i);
            if (!m_mask.isLiteral(i) && c != m_mask.blank() && c != u' ')
                contents[i] = c;
        }
    } else {
        contents = layIntoMask(m_mask, shown);
    }
    // The cursor is clamped so it never passes the mask's end.
    const int cursor = std::min(cursorPosition(), m_mask.length());
    setContents(contents, cursor, false);
}

bool TdvInplaceEdit::validateEdit()
{
    if (!isMasked())
        return true;
    const int position = m_mask.firstInvalid(m_contents);
    if (position < 0)
        return true;
    // The cursor is put on the first failing position before invalidInput is emitted, so the user
    // lands where input is missing.
    setCursorPosition(position);
    validateError(position);
    return false;
}

void TdvInplaceEdit::validateError(int position)
{
    emit invalidInput(invalidInputMessage(), position);
}

void TdvInplaceEdit::typeMasked(const QString &text, bool skipRefused)
{
    if (isReadOnly())
        return;
    QString contents = m_contents;
    const int n = m_mask.length();
    int pos = cursorPosition();
    bool changed = false;
    // A selection is emptied first (literals are kept), and typing starts at its start.
    if (hasSelectedText()) {
        const int start = selectionStart();
        const int end = selectionEnd();
        for (int i = start; i < end && i < n; ++i) {
            if (!m_mask.isLiteral(i))
                contents[i] = QChar();
        }
        pos = start;
        changed = true;
    }
    for (const QChar c : cased(text)) {
        if (pos >= n)
            break;
        // Typing a literal's own character steps over that literal instead of being refused.
        if (m_mask.isLiteral(pos) && c == m_mask.at(pos).literal) {
            ++pos;
            continue;
        }
        const int input = m_mask.nextInput(pos);
        if (input >= n)
            break;
        bool blank = false;
        const QChar accepted = m_mask.accept(input, c, &blank);
        // A null result with blank set is an accepted blank, stored as an empty slot. A plain null
        // is a refusal: paste and drop skip the character, while typing stops.
        if (accepted.isNull() && !blank) {
            if (skipRefused)
                continue;
            break;
        }
        contents[input] = accepted;
        pos = input + 1;
        changed = true;
    }
    // The cursor moves to the next input slot after the last written one. Nothing written means no
    // edit is reported.
    if (changed)
        setContents(contents, m_mask.nextInput(pos), true);
}

void TdvInplaceEdit::clearMasked(bool backspace)
{
    if (isReadOnly())
        return;
    QString contents = m_contents;
    int cursor = cursorPosition();
    if (hasSelectedText()) {
        const int start = selectionStart();
        const int end = selectionEnd();
        for (int i = start; i < end && i < m_mask.length(); ++i) {
            if (!m_mask.isLiteral(i))
                contents[i] = QChar();
        }
        cursor = start;
    } else if (backspace) {
        // Backspace clears the previous input slot and moves the cursor onto it. At the start,
        // nothing happens and no edit is reported.
        const int p = m_mask.previousInput(cursor);
        if (p < 0)
            return;
        contents[p] = QChar();
        cursor = p;
    } else {
        // Delete clears the input slot nextInput finds from the cursor, and the cursor stays where
        // it is.
        const int p = m_mask.nextInput(cursor);
        if (p >= m_mask.length())
            return;
        contents[p] = QChar();
    }
    setContents(contents, cursor, true);
}

void TdvInplaceEdit::cutMasked()
{
    if (isReadOnly() || !hasSelectedText())
        return;
    // copy takes the selected display text, literals included, before the slots are cleared.
    copy();
    clearMasked(false);
}

void TdvInplaceEdit::pasteMasked()
{
    if (isReadOnly())
        return;
    QString text = QGuiApplication::clipboard()->text();
    // Only the first line is pasted; for example, "12\n34" pastes "12".
    const qsizetype lineEnd = text.indexOf(QRegularExpression(u"[\r\n]"_s));
    if (lineEnd >= 0)
        text.truncate(lineEnd);
    typeMasked(text, true);
}

bool TdvInplaceEdit::handleMaskedKey(QKeyEvent *event)
{
    if (event == QKeySequence::Paste) {
        pasteMasked();
    } else if (event == QKeySequence::Cut) {
        cutMasked();
    } else if (event == QKeySequence::Undo || event == QKeySequence::Redo) {
        // The line edit's history holds display texts, not mask contents.
    } else if (event->key() == Qt::Key_Backspace) {
        clearMasked(true);
    } else if (event->key() == Qt::Key_Delete) {
        clearMasked(false);
    } else {
        const QString t = event->text();
        const Qt::KeyboardModifiers mods = event->modifiers();
        // Ctrl and Alt together count as AltGr, so characters typed with AltGr still reach the
        // mask.
        const bool altGr = (mods & Qt::ControlModifier) && (mods & Qt::AltModifier);
        const bool plain = !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        // Returning false hands navigation and shortcut keys, such as arrows, Home and copy, to
        // QLineEdit.
        if (t.isEmpty() || !t.at(0).isPrint() || !(plain || altGr))
            return false;
        typeMasked(t, false);
    }
    event->accept();
    return true;
}

void TdvInplaceEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Never typed; left to the window so a dialog's default button gets it.
        QLineEdit::keyPressEvent(event);
        event->ignore();
        return;
    }
    if (key == Qt::Key_Escape) {
        // Inside a dialog Esc belongs to its cancel; elsewhere it selects all.
        if (qobject_cast<QDialog *>(window())) {
            event->ignore();
            return;
        }
        selectAll();
        event->accept();
        return;
    }

    const QString t = event->text();
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Ctrl or Meta without Alt is a shortcut. Ctrl with Alt (AltGr) still types.
    const bool shortcut = mods.testAnyFlags(Qt::ControlModifier | Qt::MetaModifier) &&
                          !mods.testFlag(Qt::AltModifier);
    const bool printable = !t.isEmpty() && t.at(0).isPrint() && !shortcut;
    // A read-only edit swallows anything that would change the text, while navigation and copy
    // keys still go to QLineEdit.
    if (isReadOnly() && (printable || key == Qt::Key_Backspace || event == QKeySequence::Paste ||
                         event == QKeySequence::Cut)) {
        event->accept();
        return;
    }

    if (isMasked()) {
        if (!handleMaskedKey(event))
            QLineEdit::keyPressEvent(event);
        return;
    }
    if (printable && m_charCase != CharCase::Normal) {
        // A copy of the event carrying the recased text, so QLineEdit inserts "A" for "a" under
        // Upper. Its acceptance is copied back to the original event.
        QKeyEvent converted(event->type(), key, mods, event->nativeScanCode(),
                            event->nativeVirtualKey(), event->nativeModifiers(), cased(t),
                            event->isAutoRepeat(), event->count());
        QLineEdit::keyPressEvent(&converted);
        event->setAccepted(converted.isAccepted());
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TdvInplaceEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (!isMasked()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // Only committed text goes through the mask; preedit text is dropped.
    if (!event->commitString().isEmpty())
        typeMasked(event->commitString(), false);
    event->accept();
}

void TdvInplaceEdit::focusInEvent(QFocusEvent *event)
{
    // A window coming back to the front gives focus again without the
    // control having been left: that is no entering.
    const bool entering = !m_focused;
    QLineEdit::focusInEvent(event);
    m_focused = true;
    if (!entering)
        return;
    // Only edits made since this entry are validated on leaving.
    m_maskModified = false;
    const Qt::FocusReason reason = event->reason();
    if (m_autoSelect) {
        // A click places the cursor itself.
        if (reason != Qt::MouseFocusReason)
            selectAll();
    } else if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
               reason == Qt::ShortcutFocusReason) {
        // Keyboard entry without auto-select clears the selection that QLineEdit's own focus-in
        // makes.
        deselect();
    }
}

void TdvInplaceEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    const Qt::FocusReason reason = event->reason();
    // Losing focus to another window or to a popup such as the context menu is not an exit, so
    // there is no validation and no exited.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    m_focused = false;
    // When edited masked input is invalid, invalidInput is emitted instead of exited. m_focused is
    // already false, so the next focus-in counts as entering.
    if (isMasked() && m_maskModified && !validateEdit())
        return;
    emit exited();
}

QMenu *TdvInplaceEdit::createContextMenu()
{
    if (!isMasked())
        return createStandardContextMenu();
    // The standard menu edits the display text behind the mask's back, so a
    // masked edit builds its own, worded as the line edit's.
    auto *menu = new QMenu(this);
    const auto add = [&](const char *text, const char *name, QKeySequence::StandardKey key,
                         bool enabled) {
        // Using the "QLineEdit" translation context lets Qt's translations of the line edit's
        // labels apply here.
        QString label = QCoreApplication::translate("QLineEdit", text);
        if (key != QKeySequence::UnknownKey)
            label += u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
        QAction *action = menu->addAction(label);
        action->setObjectName(QLatin1StringView(name));
        action->setEnabled(enabled);
        return action;
    };
    const bool editable = !isReadOnly();
    const bool selected = hasSelectedText();
    // Paste is enabled only when the clipboard holds text.
    const bool clipboardText = !QGuiApplication::clipboard()->text().isEmpty();
    if (editable) {
        connect(add("Cu&t", "edit-cut", QKeySequence::Cut, selected), &QAction::triggered, this,
                &TdvInplaceEdit::cutMasked);
    }
    connect(add("&Copy", "edit-copy", QKeySequence::Copy, selected), &QAction::triggered, this,
            &QLineEdit::copy);
    if (editable) {
        connect(add("&Paste", "edit-paste", QKeySequence::Paste, clipboardText),
                &QAction::triggered, this, &TdvInplaceEdit::pasteMasked);
        connect(add("Delete", "edit-delete", QKeySequence::UnknownKey, selected),
                &QAction::triggered, this, [this] { clearMasked(false); });
    }
    menu->addSeparator();
    connect(add("Select All", "select-all", QKeySequence::SelectAll, !text().isEmpty()),
            &QAction::triggered, this, &QLineEdit::selectAll);
    return menu;
}

void TdvInplaceEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu();
    // The menu deletes itself once closed; popup does not block, so the handler returns at once.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TdvInplaceEdit::dropEvent(QDropEvent *event)
{
    if (!isMasked()) {
        QLineEdit::dropEvent(event);
        return;
    }
    if (isReadOnly() || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    // The drop point becomes the cursor, and the text is typed from there, skipping characters the
    // mask refuses.
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
    typeMasked(event->mimeData()->text(), true);
    event->acceptProposedAction();
}
