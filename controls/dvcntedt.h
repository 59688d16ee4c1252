#pragma once

#include "edit_mask.h"

#include <QColor>
#include <QLineEdit>
#include <QWidget>

class QMenu;

// A bevelled, read-only caption: the text in a band one line high, 4 pixels
// inside the sides, framed by a one-pixel sunken bevel. Takes no focus and no
// input.
class TdvBoundBevel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(QColor fontColor READ fontColor WRITE setFontColor)
public:
    explicit TdvBoundBevel(QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    // Stores the text and repaints at once, even when the text is the same.
    void setCaption(const QString &caption);

    // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);

    // The fill; an invalid colour stands for the window colour (palette Base).
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // The text colour; an invalid colour stands for the palette's WindowText.
    QColor fontColor() const { return m_fontColor; }
    void setFontColor(const QColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_caption;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    QColor m_color;
    QColor m_fontColor;
};

// The bevel that shows the open file's name.
class TdvLookupResult : public TdvBoundBevel
{
    Q_OBJECT
public:
    explicit TdvLookupResult(QWidget *parent = nullptr);
};

// The library's edit: a line edit that takes an edit mask and behaves as the
// classic masked edit. With a mask it types over positions, skips literals,
// blanks positions on Backspace and Delete and shows blanks with the mask's
// blank character. Enter is never typed and, like Esc inside a dialog, is
// left to the window; characters, Backspace, paste and cut are refused while
// read-only; entering selects all when AutoSelect is on.
class TdvInplaceEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(bool autoSelect READ autoSelect WRITE setAutoSelect)
public:
    enum class CharCase { Normal, Upper, Lower };
    Q_ENUM(CharCase)

    static QString invalidInputMessage();

    explicit TdvInplaceEdit(QWidget *parent = nullptr);

    bool autoSelect() const { return m_autoSelect; }
    void setAutoSelect(bool on) { m_autoSelect = on; }
    CharCase charCase() const { return m_charCase; }
    void setCharCase(CharCase charCase);

    bool isMasked() const { return !m_mask.isEmpty(); }
    // Checks the text against the mask; on failure puts the cursor at the
    // first wrong position, calls validateError() and returns false.
    bool validateEdit();

    // The context menu, with its editing entries going through the mask.
    QMenu *createContextMenu();

signals:
    // Leaving found the text invalid for the mask; the owner shows the message.
    void invalidInput(const QString &message, int position);
    // The control was left (focus moved to another control of the window) with
    // a valid text.
    void exited();

protected:
    QString editMask() const { return m_mask.source(); }
    // Keeps the value: it is laid into the new mask.
    void setEditMask(const QString &mask);
    // The value as stored (literals left out as the mask says).
    QString maskedValue() const;
    void setMaskedValue(const QString &value);

    virtual void validateError(int position);

    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QString cased(const QString &text) const;
    bool handleMaskedKey(QKeyEvent *event);
    // Types text at the cursor over the selection; refused characters end a
    // typed run and are skipped in pasted text.
    void typeMasked(const QString &text, bool skipRefused);
    void clearMasked(bool backspace);
    void cutMasked();
    void pasteMasked();
    void setContents(const QString &contents, int cursor, bool edited);
    void syncFromText();

    EditMask m_mask;
    QString m_contents;
    bool m_autoSelect = true;
    CharCase m_charCase = CharCase::Normal;
    bool m_focused = false;
    bool m_maskModified = false;
    bool m_settingText = false;
};
