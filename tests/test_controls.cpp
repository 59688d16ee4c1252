/*
 * Qt Test cases for the edit-mask layer and the controls built on it. The pure functions EditMask,
 * maskValue, layIntoMask, maskDisplayText and formatMaskText are checked through data tables.
 * TdvMaskEdit is driven by simulated keys, the clipboard and focus changes. FormatFieldText and
 * TdvDBBevelText are checked against small DataSet tables. TdvLookupResult painting is checked
 * pixel by pixel, on a window whose palette colours and non-antialiased font make each pixel's
 * colour exact.
 */
#include "dataset.h"
#include "dvcntedt.h"
#include "dvedtcts.h"
#include "dvedtdbs.h"
#include "edit_mask.h"
#include "field.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Each mask string has three ';'-separated parts: the positions, a 0 or 1 that decides whether
// literals are saved (as maskParsing shows), and the blank character. The CNPJ mask is 18
// characters: 14 digit positions and four escaped literals.
const QString kCnpj = u"##\\.###\\.###\\/####-##;0;_"_s;
const QString kCpf = u"###\\.###\\.###-##;0;_"_s;
// The leading '!' makes the CEP mask reversed, so a short value fills it from the right, as the
// CEP rows of the value tables show.
const QString kCep = u"!#####-###;0;_"_s;
const QString kPhone = u"\\(##\\) ####-####;0;_"_s;

// Mask contents from a display text: '_' at an input position is unfilled.
QString contentsFrom(const EditMask &mask, const QString &display)
{
    // The contents start as the mask's empty contents, and only input positions are overwritten,
    // so literal positions keep what emptyContents holds there. For mask "00-99" and display
    // "1_-__", only position 0 changes.
    QString contents = mask.emptyContents();
    for (int i = 0; i < mask.length() && i < display.size(); ++i) {
        if (!mask.isLiteral(i) && display.at(i) != u'_')
            contents[i] = display.at(i);
    }
    return contents;
}

class CountingBevel : public TdvLookupResult
{
public:
    using TdvLookupResult::TdvLookupResult;
    // Counts paint events, so captionRepaintsAtOnce can tell whether setCaption painted
    // synchronously.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        TdvLookupResult::paintEvent(event);
    }
};

class KeyRecorder : public QWidget
{
public:
    // Holds the keys that a child edit passes on to its parent. enterAndEscElsewhere checks which
    // keys arrive here.
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }
};

// These colours differ from each other and from white and black, so a pixel's colour shows which
// palette role drew it.
const QColor kDark(10, 20, 200);
const QColor kLight(20, 200, 30);
const QColor kBase(Qt::white);
const QColor kText(Qt::black);

// A shown window holding one bevel, with system colours easy to tell apart
// and a font drawn without anti-aliasing, so pixels carry exact colours.
struct BevelWindow
{
    QWidget window;
    TdvLookupResult *bevel;

    BevelWindow()
    {
        QPalette pal = window.palette();
        pal.setColor(QPalette::Dark, kDark);
        pal.setColor(QPalette::Light, kLight);
        pal.setColor(QPalette::Base, kBase);
        pal.setColor(QPalette::WindowText, kText);
        window.setPalette(pal);
        window.resize(300, 60);
        // The bevel is created as a CountingBevel, and captionRepaintsAtOnce casts back to read
        // its count.
        bevel = new CountingBevel(&window);
        bevel->move(10, 10);
        QFont font(u"DejaVu Sans"_s);
        font.setPixelSize(12);
        // Without anti-aliasing, glyph pixels are exactly the pen colour, which paintDisabledText
        // relies on when it counts pixels of one colour.
        font.setStyleStrategy(QFont::NoAntialias);
        bevel->setFont(font);
        window.show();
    }

    QImage shot(const QString &caption)
    {
        bevel->setCaption(caption);
        // Converting to RGB32 drops alpha, so pixelColor compares equal to the opaque test
        // colours.
        return bevel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

// The bounding box of pixels inside the bevel that differ from the fill.
QRect inkRect(const QImage &image, const QColor &fill = kBase)
{
    QRect ink;
    // The loops skip the outer one-pixel frame, so the bevel's edges never count as ink. An image
    // of nothing but fill gives a null rectangle.
    for (int y = 1; y < image.height() - 1; ++y) {
        for (int x = 1; x < image.width() - 1; ++x) {
            if (image.pixelColor(x, y) != fill)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

// Text drawn plainly, no mnemonics, cropped to its ink.
QImage plainInk(const QFont &font, const QString &text)
{
    QImage image(300, 60, QImage::Format_RGB32);
    image.fill(kBase);
    {
        QPainter p(&image);
        p.setFont(font);
        p.setPen(kText);
        // drawText without Qt::TextShowMnemonic draws '&' literally. This gives the reference for
        // how "A&&B" should look in the bevel.
        p.drawText(QRect(10, 10, 280, 40), Qt::AlignLeft | Qt::AlignTop, text);
    }
    // Cropping to the ink makes the comparison independent of where each image placed its text.
    return image.copy(inkRect(image));
}

std::unique_ptr<DataSet> oneRowTable(const FieldDef &def, const QVariant &value)
{
    auto table = std::make_unique<DataSet>();
    table->addField(def);
    table->createDataSet();
    table->append();
    // An invalid QVariant leaves the field unset after append, which gives the null field of the
    // "null" row.
    if (value.isValid())
        table->field(0)->setValue(value);
    table->post();
    return table;
}

} // namespace

class TestControls : public QObject
{
    Q_OBJECT

private slots:
    void maskParsing();
    void maskValue_data();
    void maskValue();
    void layIntoMask_data();
    void layIntoMask();
    void formatMaskText();

    void typing();
    void editingKeys();
    void pasteAndCut();
    void maskChangeKeepsValue();
    void charCase();
    void textSetDirectly();
    void enterAndEscInDialog();
    void enterAndEscElsewhere();
    void readOnly_data();
    void readOnly();
    void autoSelect();
    void validationOnLeaving();

    void formatFieldText_data();
    void formatFieldText();
    void dbBevelFollowsDataSource();
    void dbBevelDataSourceDestroyed();

    void paintBevel();
    void paintDisabledText();
    void paintMnemonics();
    void paintBandAndAlignment();
    void captionRepaintsAtOnce();
    void noParentDrawsNothing();
};

void TestControls::maskParsing()
{
    const EditMask cnpj(kCnpj);
    QCOMPARE(cnpj.length(), 18);
    QVERIFY(!cnpj.saveLiterals());
    QCOMPARE(cnpj.blank(), u'_');
    // The escaped '.' and '/' sit at indexes 2 and 10, so indexes count display characters, not
    // characters of the mask string.
    QVERIFY(cnpj.isLiteral(2) && cnpj.at(2).literal == u'.');
    QVERIFY(cnpj.isLiteral(10) && cnpj.at(10).literal == u'/');
    QVERIFY(!cnpj.isRequired(0));

    const EditMask cep(kCep);
    QVERIFY(cep.reversed());
    QCOMPARE(cep.length(), 9);

    // Defaults: literals saved, '_' blanks; an escaped ';' is a literal.
    const EditMask plain(u"00\\;L"_s);
    QVERIFY(plain.saveLiterals());
    QCOMPARE(plain.blank(), u'_');
    QCOMPARE(plain.length(), 4);
    QVERIFY(plain.isLiteral(2));
    // Here the third part replaces the '_' blank with '*'.
    QCOMPARE(EditMask(u"99;1;*"_s).blank(), u'*');
    QVERIFY(EditMask(QString()).isEmpty());

    // What each position takes.
    const EditMask kinds(u"#09LA>Ca<l<>c"_s);
    // This mask has positions 0 '#', 1 '0', 2 '9', 3 'L', 4 'A', 5 'C', 6 'a', 7 'l' and 8 'c'.
    // The '>', '<' and '<>' switches take no position, as the indexes below show.
    bool blank = false;
    QCOMPARE(kinds.accept(0, u'-'), u'-');
    QCOMPARE(kinds.accept(0, u'+'), u'+');
    QVERIFY(kinds.accept(0, u'x').isNull());
    // A space at a '#' position is refused as a character but reported through the blank flag as
    // an allowed blank.
    QVERIFY(kinds.accept(0, u' ', &blank).isNull() && blank);
    QVERIFY(kinds.accept(1, u' ', &blank).isNull() && !blank); // '0' is required
    QVERIFY(kinds.accept(1, u'-').isNull());
    QCOMPARE(kinds.accept(2, u'7'), u'7');
    // 'L' refuses a digit but takes a non-ASCII letter such as 'ç'.
    QVERIFY(kinds.accept(3, u'5').isNull());
    QCOMPARE(kinds.accept(3, u'ç'), u'ç');
    QCOMPARE(kinds.accept(4, u'z'), u'z');
    QCOMPARE(kinds.accept(5, u'%'), u'%');
    QCOMPARE(kinds.accept(6, u'q'), u'Q'); // '>' upper-cases
    QCOMPARE(kinds.accept(7, u'Q'), u'q'); // '<' lower-cases
    QCOMPARE(kinds.accept(8, u'Q'), u'Q'); // "<>" ends the switch

    // Only required positions can make a text invalid.
    const EditMask required(u"00-99;0;_"_s);
    // Position 1 is the first '0' left blank, so it is the one reported. The blank '9' positions
    // are never reported.
    QCOMPARE(required.firstInvalid(contentsFrom(required, u"1_-__"_s)), 1);
    QCOMPARE(required.firstInvalid(contentsFrom(required, u"12-__"_s)), -1);
    // Every CNPJ position is '#', which allows blanks, so even the empty contents are valid.
    QCOMPARE(cnpj.firstInvalid(cnpj.emptyContents()), -1);
}

void TestControls::maskValue_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("value");

    // Each row lays a display into contents through contentsFrom. It then expects the stored
    // value, and the same display rebuilt from those contents.
    QTest::newRow("CNPJ full") << kCnpj << u"12.345.678/0001-90"_s << u"12345678000190"_s;
    // A non-reversed mask trims trailing blanks and, with 0 in its second part, drops literals, so
    // "12.345.6__" stores "123456".
    QTest::newRow("CNPJ partial") << kCnpj << u"12.345.6__/____-__"_s << u"123456"_s;
    QTest::newRow("CNPJ empty") << kCnpj << u"__.___.___/____-__"_s << QString();
    QTest::newRow("CPF") << kCpf << u"123.456.789-09"_s << u"12345678909"_s;
    QTest::newRow("CEP full") << kCep << u"70040-010"_s << u"70040010"_s;
    QTest::newRow("CEP start unfilled") << kCep << u"___45-678"_s << u"45678"_s;
    // A "!" mask drops only the leading blanks; trailing ones stay as spaces.
    QTest::newRow("CEP end unfilled") << kCep << u"12345-___"_s << u"12345   "_s;
    QTest::newRow("telephone") << kPhone << u"(61) 3333-4444"_s << u"6133334444"_s;
    // Blanks inside the value stay as spaces: two filled, three blank and three filled give "12
    // 678".
    QTest::newRow("inner blanks") << kCnpj << u"12.___.678/____-__"_s << u"12   678"_s;
    QTest::newRow("sign") << u"#99;0;_"_s << u"-5_"_s << u"-5"_s;
    // With literals saved, the '-' is part of the value, and the trailing blank is still trimmed.
    QTest::newRow("literals saved") << u"##-##;1;_"_s << u"12-3_"_s << u"12-3"_s;
    QTest::newRow("no mask") << QString() << u"a_b"_s << u"a_b"_s;
}

void TestControls::maskValue()
{
    QFETCH(QString, mask);
    QFETCH(QString, display);
    QFETCH(QString, value);
    const EditMask editMask(mask);
    // Without a mask, the display is used as the contents directly.
    const QString contents = editMask.isEmpty() ? display : contentsFrom(editMask, display);
    QCOMPARE(::maskValue(editMask, contents), value);
    QCOMPARE(maskDisplayText(editMask, contents), display);
}

void TestControls::layIntoMask_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("display");
    QTest::addColumn<bool>("roundTrip");

    // Rows marked roundTrip false lose or change characters, so maskValue cannot give the input
    // back.
    QTest::newRow("CNPJ full") << kCnpj << u"12345678000190"_s << u"12.345.678/0001-90"_s << true;
    QTest::newRow("CNPJ partial") << kCnpj << u"123456"_s << u"12.345.6__/____-__"_s << true;
    QTest::newRow("CPF") << kCpf << u"12345678909"_s << u"123.456.789-09"_s << true;
    QTest::newRow("CEP full") << kCep << u"70040010"_s << u"70040-010"_s << true;
    QTest::newRow("CEP short") << kCep << u"45678"_s << u"___45-678"_s << true;
    QTest::newRow("CEP trailing spaces") << kCep << u"12345   "_s << u"12345-___"_s << true;
    QTest::newRow("telephone") << kPhone << u"6133334444"_s << u"(61) 3333-4444"_s << true;
    QTest::newRow("inner spaces") << kCnpj << u"12   678"_s << u"12.___.678/____-__"_s << true;
    QTest::newRow("empty") << kCpf << QString() << u"___.___.___-__"_s << true;
    QTest::newRow("longer than mask")
        << kCpf << u"123456789012345"_s << u"123.456.789-01"_s << false;
    // A reversed mask keeps the last characters instead: of "9912345678", the eight positions keep
    // "12345678".
    QTest::newRow("longer than '!' mask") << kCep << u"9912345678"_s << u"12345-678"_s << false;
    // A stored value is shown even where it does not fit the positions.
    QTest::newRow("letters in digit positions") << kCpf << u"12AB"_s << u"12A.B__.___-__"_s << true;
    QTest::newRow("upper-case alphanumeric")
        << u">AA\\.AAA;0;_"_s << u"a1b2c"_s << u"A1.B2C"_s << false;
    QTest::newRow("literals saved") << u"##-##;1;_"_s << u"12-34"_s << u"12-34"_s << true;
    QTest::newRow("no mask") << QString() << u"12.3"_s << u"12.3"_s << true;
}

void TestControls::layIntoMask()
{
    QFETCH(QString, mask);
    QFETCH(QString, value);
    QFETCH(QString, display);
    QFETCH(bool, roundTrip);
    const EditMask editMask(mask);
    const QString contents = ::layIntoMask(editMask, value);
    QCOMPARE(maskDisplayText(editMask, contents), display);
    if (roundTrip)
        QCOMPARE(::maskValue(editMask, contents), value);
}

void TestControls::formatMaskText()
{
    QCOMPARE(::formatMaskText(kCnpj, u"12345678000190"_s), u"12.345.678/0001-90"_s);
    // Unfilled positions become spaces here rather than the '_' of the edit display, and the
    // literals stay.
    QCOMPARE(::formatMaskText(kCnpj, u"1234"_s), u"12.34 .   /    -  "_s);
    // The reversed CEP mask right-aligns the short value behind three spaces.
    QCOMPARE(::formatMaskText(kCep, u"45678"_s), u"   45-678"_s);
    QCOMPARE(::formatMaskText(QString(), u"abc"_s), u"abc"_s);
}

void TestControls::typing()
{
    TdvMaskEdit edit;
    edit.setEditMask(kCnpj);
    QCOMPARE(edit.editMask(), kCnpj);
    QCOMPARE(edit.text(), u"__.___.___/____-__"_s);
    // Typing steps over literals by itself, so 14 digits fill the 18-character CNPJ display.
    QTest::keyClicks(&edit, u"12345678000190"_s);
    QCOMPARE(edit.text(), u"12.345.678/0001-90"_s);
    QCOMPARE(edit.value(), u"12345678000190"_s);

    // A refused character is not typed; a literal typed at its place is
    // stepped over.
    edit.setValue(QString());
    QTest::keyClicks(&edit, u"12.3x"_s);
    // The '.' falls on the literal and is stepped over, '3' fills index 3, and 'x' is refused,
    // leaving "123".
    QCOMPARE(edit.text(), u"12.3__.___/____-__"_s);
    QCOMPARE(edit.value(), u"123"_s);
    QTest::keyClicks(&edit, u"4"_s);
    QCOMPARE(edit.value(), u"1234"_s);

    // Enter is never typed.
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(edit.value(), u"1234"_s);

    TdvMaskEdit cep;
    cep.setEditMask(kCep);
    // On the reversed mask, setValue shows "45678" right-aligned behind three blank positions.
    cep.setValue(u"45678"_s);
    QCOMPARE(cep.text(), u"___45-678"_s);
    QCOMPARE(cep.value(), u"45678"_s);
    cep.setValue(QString());
    QTest::keyClicks(&cep, u"70040010"_s);
    QCOMPARE(cep.text(), u"70040-010"_s);
    QCOMPARE(cep.value(), u"70040010"_s);

    TdvMaskEdit phone;
    phone.setEditMask(kPhone);
    QTest::keyClicks(&phone, u"6133334444"_s);
    QCOMPARE(phone.text(), u"(61) 3333-4444"_s);
    QCOMPARE(phone.value(), u"6133334444"_s);

    TdvMaskEdit plain;
    // Without a mask, every character is typed as it is, including '.', spaces and letters.
    QTest::keyClicks(&plain, u"12.3 x"_s);
    QCOMPARE(plain.value(), u"12.3 x"_s);
}

void TestControls::editingKeys()
{
    TdvMaskEdit edit;
    edit.setEditMask(kCnpj);
    QTest::keyClicks(&edit, u"123"_s);
    // Three digits put the cursor at 4, because the literal at index 2 is stepped over.
    QCOMPARE(edit.cursorPosition(), 4);

    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), u"12.___.___/____-__"_s);
    QCOMPARE(edit.cursorPosition(), 3);
    // Backspace over a literal blanks the position before it.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), u"1_.___.___/____-__"_s);
    QTest::keyClicks(&edit, u"234"_s);
    // Typing from the blanked index 1 refills it, steps over the literal, and fills indexes 3 and
    // 4.
    QCOMPARE(edit.value(), u"1234"_s);

    // Delete blanks the position at the cursor and keeps the rest in place.
    edit.setCursorPosition(0);
    QTest::keyClick(&edit, Qt::Key_Delete);
    QCOMPARE(edit.text(), u"_2.34_.___/____-__"_s);
    // The blank at index 0 stays as a leading space, since only trailing blanks are trimmed for
    // this mask.
    QCOMPARE(edit.value(), u" 234"_s);

    // Typing over a selection blanks it first.
    edit.setSelection(1, 3);
    QTest::keyClicks(&edit, u"9"_s);
    // Selection 1..3 covers index 1, the literal and index 3. Index 1 then takes the '9', and
    // index 3 stays blank.
    QCOMPARE(edit.text(), u"_9._4_.___/____-__"_s);
    QCOMPARE(edit.value(), u" 9 4"_s);

    // No typing past the last position.
    edit.setValue(u"12345678000190"_s);
    // With the cursor at the end of the display, past the last position, the typed '5' is dropped.
    edit.setCursorPosition(edit.text().size());
    QTest::keyClicks(&edit, u"5"_s);
    QCOMPARE(edit.value(), u"12345678000190"_s);
}

void TestControls::pasteAndCut()
{
    TdvMaskEdit edit;
    edit.setEditMask(kCnpj);
    QApplication::clipboard()->setText(u"12.345.678/0001-90"_s);
    // Pasted text goes through the mask like typed text, so the clipboard's literals land on the
    // literal positions.
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit.value(), u"12345678000190"_s);

    edit.setValue(QString());
    // The fourteen positions take the first fourteen characters of the first line, spaces
    // included: "12 345 678 000".
    QApplication::clipboard()->setText(u"12 345 678 0001 90\nnext line"_s);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    // Spaces blank positions as typed; the second line is left out.
    QCOMPARE(edit.value(), u"12 345 678 0001 90"_s.left(14));

    edit.setValue(u"12345678000190"_s);
    edit.setSelection(0, 6);
    QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
    // Cut copies the displayed text with its literal, then blanks the five input positions it
    // covered.
    QCOMPARE(QApplication::clipboard()->text(), u"12.345"_s);
    QCOMPARE(edit.text(), u"__.___.678/0001-90"_s);
    // The five blanks stay as leading spaces ahead of the nine remaining digits.
    QCOMPARE(edit.value(), u"     678000190"_s);

    // The context menu's paste goes through the mask as well.
    edit.setValue(QString());
    QApplication::clipboard()->setText(u"6133334444"_s);
    std::unique_ptr<QMenu> menu(edit.createContextMenu());
    QAction *paste = menu->findChild<QAction *>(u"edit-paste"_s);
    QVERIFY(paste);
    paste->trigger();
    // Ten digits laid into the CNPJ positions from the left leave the last four positions blank.
    QCOMPARE(edit.text(), u"61.333.344/44__-__"_s);
}

void TestControls::maskChangeKeepsValue()
{
    TdvMaskEdit edit;
    edit.setEditMask(kCpf);
    QTest::keyClicks(&edit, u"12345678909"_s);
    edit.setEditMask(kCnpj);
    // Changing the mask keeps the value and lays it into the new mask, so 11 digits fill the first
    // 11 of the 14 CNPJ positions.
    QCOMPARE(edit.text(), u"12.345.678/909_-__"_s);
    QCOMPARE(edit.value(), u"12345678909"_s);
    edit.setEditMask(QString());
    QCOMPARE(edit.text(), u"12345678909"_s);
    QCOMPARE(edit.value(), u"12345678909"_s);
}

void TestControls::charCase()
{
    TdvMaskEdit plain;
    plain.setCharCase(TdvInplaceEdit::CharCase::Upper);
    QTest::keyClicks(&plain, u"ab"_s);
    // A key event carrying 'ç' checks that upper-casing covers non-ASCII letters. The paste below
    // is upper-cased as well.
    QTest::sendKeyEvent(QTest::Click, &plain, Qt::Key_Ccedilla, u"ç"_s, Qt::NoModifier);
    QTest::keyClicks(&plain, u"1"_s);
    QCOMPARE(plain.text(), u"ABÇ1"_s);
    QApplication::clipboard()->setText(u"xy"_s);
    QTest::keyClick(&plain, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(plain.text(), u"ABÇ1XY"_s);

    TdvMaskEdit masked;
    masked.setEditMask(u"AA\\.AAA;0;_"_s);
    masked.setCharCase(TdvInplaceEdit::CharCase::Upper);
    // With a mask, upper-casing applies at the 'A' positions, and the digit passes unchanged.
    QTest::keyClicks(&masked, u"ab1cd"_s);
    QCOMPARE(masked.text(), u"AB.1CD"_s);
    QCOMPARE(masked.value(), u"AB1CD"_s);
}

void TestControls::textSetDirectly()
{
    TdvMaskEdit edit;
    edit.setEditMask(kCnpj);
    // setText goes through the mask too, so the value loses the literals. clear goes back to the
    // empty display, not to an empty string.
    edit.setText(u"12.345.678/0001-90"_s);
    QCOMPARE(edit.value(), u"12345678000190"_s);
    edit.clear();
    QCOMPARE(edit.text(), u"__.___.___/____-__"_s);
    QCOMPARE(edit.value(), QString());
}

void TestControls::enterAndEscInDialog()
{
    QDialog dialog;
    auto *edit = new TdvMaskEdit(&dialog);
    edit->setEditMask(kPhone);
    auto *ok = new QPushButton(u"OK"_s, &dialog);
    ok->move(0, 40);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    edit->setFocus();
    QTest::keyClicks(edit, u"61"_s);
    // Enter is passed on to the dialog, whose default button accepts it, and the typed digits
    // stay.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(edit->value(), u"61"_s);

    dialog.show();
    edit->setFocus();
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    // Escape reaches the dialog too and rejects it exactly once.
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(rejected.count(), 1);
}

void TestControls::enterAndEscElsewhere()
{
    KeyRecorder window;
    auto *edit = new TdvMaskEdit(&window);
    edit->setValue(u"texto"_s);
    edit->setCursorPosition(2);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Outside a dialog, Escape selects the whole text and is not passed on. Enter is passed to the
    // parent and leaves the text as it was.
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(edit->selectedText(), u"texto"_s);
    QVERIFY(window.keys.isEmpty());

    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(window.keys, QList<int>{Qt::Key_Return});
    QCOMPARE(edit->text(), u"texto"_s);
}

void TestControls::readOnly_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("value");
    QTest::newRow("masked") << kCnpj << u"12345678000190"_s;
    QTest::newRow("plain") << QString() << u"texto"_s;
}

void TestControls::readOnly()
{
    QFETCH(QString, mask);
    QFETCH(QString, value);
    TdvMaskEdit edit;
    edit.setEditMask(mask);
    edit.setValue(value);
    // Typing, Backspace, paste and cut are all tried on the read-only edit. Text, value and
    // clipboard must stay as they were, so cut did not copy either.
    edit.setReadOnly(true);
    const QString shown = edit.text();
    QApplication::clipboard()->setText(u"77"_s);

    edit.setCursorPosition(2);
    QTest::keyClicks(&edit, u"99"_s);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(edit.text(), shown);
    QCOMPARE(edit.value(), value);
    QCOMPARE(QApplication::clipboard()->text(), u"77"_s);

    // Copying still works.
    QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), shown);
}

void TestControls::autoSelect()
{
    QWidget window;
    auto *first = new TdvMaskEdit(&window);
    auto *second = new TdvMaskEdit(&window);
    second->move(0, 30);
    second->setEditMask(kCep);
    second->setValue(u"70040010"_s);
    window.show();
    // Focus changes go through the window system, so the window must be active, and the focus
    // checks poll with QTRY_VERIFY.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    first->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(first->hasFocus());
    QTest::keyClick(first, Qt::Key_Tab);
    QTRY_VERIFY(second->hasFocus());
    // Tabbing in selects the whole display, literal included.
    QCOMPARE(second->selectedText(), u"70040-010"_s);

    second->setAutoSelect(false);
    first->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(first->hasFocus());
    QTest::keyClick(first, Qt::Key_Tab);
    QTRY_VERIFY(second->hasFocus());
    QVERIFY(!second->hasSelectedText());
}

void TestControls::validationOnLeaving()
{
    QWidget window;
    auto *edit = new TdvMaskEdit(&window);
    // The '0' positions are required. The edit without a mask only serves as a place to move focus
    // to.
    edit->setEditMask(u"00-00;0;_"_s);
    auto *other = new TdvMaskEdit(&window);
    other->move(0, 30);
    auto *cnpj = new TdvMaskEdit(&window);
    cnpj->move(0, 60);
    cnpj->setEditMask(kCnpj);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QSignalSpy invalid(edit, &TdvInplaceEdit::invalidInput);
    QSignalSpy exited(edit, &TdvInplaceEdit::exited);
    edit->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClicks(edit, u"1"_s);
    other->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(other->hasFocus());
    // Leaving with a required position blank emits invalidInput with the standard message and the
    // first invalid position, 1, and does not emit exited.
    QCOMPARE(invalid.count(), 1);
    QCOMPARE(invalid.at(0).at(0).toString(), TdvInplaceEdit::invalidInputMessage());
    QCOMPARE(invalid.at(0).at(1).toInt(), 1);
    QCOMPARE(edit->cursorPosition(), 1);
    QCOMPARE(exited.count(), 0);

    edit->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    edit->setCursorPosition(1);
    // Filling positions 1 to 3 completes the mask, so leaving now emits exited and no further
    // invalidInput.
    QTest::keyClicks(edit, u"234"_s);
    other->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(invalid.count(), 1);
    QCOMPARE(exited.count(), 1);
    QCOMPARE(edit->value(), u"1234"_s);

    // Blanks are fine where the mask allows them.
    QSignalSpy cnpjInvalid(cnpj, &TdvInplaceEdit::invalidInput);
    QSignalSpy cnpjExited(cnpj, &TdvInplaceEdit::exited);
    cnpj->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(cnpj->hasFocus());
    QTest::keyClicks(cnpj, u"12"_s);
    other->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(cnpjInvalid.count(), 0);
    QCOMPARE(cnpjExited.count(), 1);
}

void TestControls::formatFieldText_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");

    // Rows pass the type as an int, and formatFieldText casts it back to FieldType.
    const int text = int(FieldType::String);
    QTest::newRow("null") << text << QVariant() << kCnpj << QString();
    // A null value and an empty string both give an empty text, even with a mask.
    QTest::newRow("empty text") << text << QVariant(QString()) << kCnpj << QString();
    QTest::newRow("no format") << text << QVariant(u"Ana & Cia"_s) << QString() << u"Ana & Cia"_s;
    // A format made only of spaces counts as no format.
    QTest::newRow("blank format") << text << QVariant(u"abc"_s) << u"   "_s << u"abc"_s;
    QTest::newRow("text through a mask")
        << text << QVariant(u"12345678000190"_s) << kCnpj << u"12.345.678/0001-90"_s;
    QTest::newRow("short text through a mask")
        << text << QVariant(u"1234"_s) << kCnpj << u"12.34 .   /    -  "_s;
    // Numbers use '.' for thousands and ',' for decimals, and the ',' also appears without a
    // format ("12,5").
    QTest::newRow("integer") << int(FieldType::Integer) << QVariant(1234) << u"#,##0"_s
                             << u"1.234"_s;
    QTest::newRow("integer no format")
        << int(FieldType::Integer) << QVariant(0) << QString() << u"0"_s;
    QTest::newRow("float") << int(FieldType::Float) << QVariant(1234.5) << u"#,##0.00"_s
                           << u"1.234,50"_s;
    QTest::newRow("float no format")
        << int(FieldType::Float) << QVariant(12.5) << QString() << u"12,5"_s;
    // The '%' is printed after the value, which is not multiplied, so 15.0 gives "15,00%".
    QTest::newRow("currency") << int(FieldType::Currency) << QVariant(15.0) << u"0.00%"_s
                              << u"15,00%"_s;
    QTest::newRow("memo ignores format")
        << int(FieldType::Memo) << QVariant(u"linha"_s) << u"###"_s << u"linha"_s;
}

void TestControls::formatFieldText()
{
    QFETCH(int, type);
    QFETCH(QVariant, value);
    QFETCH(QString, format);
    QFETCH(QString, text);
    const auto table = oneRowTable({u"coluna"_s, FieldType(type), 40}, value);
    QCOMPARE(FormatFieldText(table->field(0), format), text);
    // A null field gives an empty text, whatever the format.
    QCOMPARE(FormatFieldText(nullptr, format), QString());
}

void TestControls::dbBevelFollowsDataSource()
{
    DataSet table;
    table.addField({u"nome_cliente"_s, FieldType::String, 50});
    table.addField({u"valor"_s, FieldType::Float, 0});
    table.createDataSet();
    // The three rows hold a name, a name with '&', and a null name. The caption keeps the '&' as
    // stored.
    for (const QVariant &name : {QVariant(u"Ana"_s), QVariant(u"Bruno & Cia"_s), QVariant()}) {
        table.append();
        if (name.isValid())
            table.field(0)->setValue(name);
        table.field(1)->setAsFloat(1234.5);
        table.post();
    }
    table.first();

    DataSource source;
    QWidget window;
    auto *bevel = new TdvDBBevelText(&window);
    QCOMPARE(bevel->caption(), QString());
    // Field names match in any letter case.
    bevel->setDataField(u"NOME_CLIENTE"_s); // any letter case
    // Without a data source there is no field, so FieldText is empty.
    QCOMPARE(bevel->FieldText(), QString());
    bevel->setDataSource(&source);
    QCOMPARE(bevel->caption(), QString());
    // The caption appears only once the source has a table, and from then on it follows the
    // current row.
    source.setDataSet(&table);
    QCOMPARE(bevel->caption(), u"Ana"_s);

    table.next();
    QCOMPARE(bevel->caption(), u"Bruno & Cia"_s);
    table.next();
    // The null name on the third row shows as an empty caption.
    QCOMPARE(bevel->caption(), QString());

    table.edit();
    table.field(0)->setAsString(u"Carla"_s);
    // The caption changes while the row is still being edited, before post.
    QCOMPARE(bevel->caption(), u"Carla"_s);
    table.post();
    QCOMPARE(bevel->caption(), u"Carla"_s);

    auto *price = new TdvDBBevelText(&window);
    price->setDataSource(&source);
    price->setDataField(u"valor"_s);
    // Without a display format, the float shows with the ',' decimal separator. The format adds
    // thousands separators and two decimals.
    QCOMPARE(price->caption(), u"1234,5"_s);
    price->setDisplayFormat(u"#,##0.00"_s);
    QCOMPARE(price->caption(), u"1.234,50"_s);

    // A column that the table lacks shows nothing.
    bevel->setDataField(u"nao_existe"_s);
    QCOMPARE(bevel->field(), nullptr);
    QCOMPARE(bevel->caption(), QString());
    bevel->setDataField(u"nome_cliente"_s);
    QCOMPARE(bevel->caption(), u"Carla"_s);

    // Closing the table empties the caption.
    table.close();
    QCOMPARE(bevel->caption(), QString());

    // Another table in the data source.
    DataSet other;
    other.addField({u"NOME_CLIENTE"_s, FieldType::String, 10});
    other.createDataSet();
    other.append();
    other.field(0)->setAsString(u"Outra"_s);
    other.post();
    // Setting another table on the same source binds the column again by name, here in upper case.
    source.setDataSet(&other);
    QCOMPARE(bevel->caption(), u"Outra"_s);
    source.setDataSet(nullptr);
    QCOMPARE(bevel->caption(), QString());
}

void TestControls::dbBevelDataSourceDestroyed()
{
    DataSet table;
    table.addField({u"nome"_s, FieldType::String, 20});
    table.createDataSet();
    table.append();
    table.field(0)->setAsString(u"Ana"_s);
    table.post();

    QWidget window;
    auto *bevel = new TdvDBBevelText(&window);
    auto source = std::make_unique<DataSource>();
    source->setDataSet(&table);
    bevel->setDataSource(source.get());
    bevel->setDataField(u"nome"_s);
    QCOMPARE(bevel->caption(), u"Ana"_s);

    // Destroying the source clears the bevel's pointer. Later table changes no longer reach it,
    // and the caption stays empty.
    source.reset();
    QCOMPARE(bevel->dataSource(), nullptr);
    QCOMPARE(bevel->caption(), QString());
    table.edit();
    table.field(0)->setAsString(u"Bia"_s);
    table.post();
    QCOMPARE(bevel->caption(), QString());
}

void TestControls::paintBevel()
{
    BevelWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    // The default size is 250 by 21, and the control takes no focus.
    QCOMPARE(w.bevel->size(), QSize(250, 21));
    QCOMPARE(w.bevel->focusPolicy(), Qt::NoFocus);

    const QImage image = w.shot(QString());
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    // The left column and top row are drawn in Dark, the right column and bottom row in Light.
    // Corner (0, bottom) belongs to the dark left side, and (right, 0) to the light right side.
    QCOMPARE(image.pixelColor(0, 0), kDark);
    QCOMPARE(image.pixelColor(0, bottom / 2), kDark);
    QCOMPARE(image.pixelColor(0, bottom), kDark);
    QCOMPARE(image.pixelColor(right / 2, 0), kDark);
    QCOMPARE(image.pixelColor(right, 0), kLight);
    QCOMPARE(image.pixelColor(right, bottom / 2), kLight);
    QCOMPARE(image.pixelColor(right / 2, bottom), kLight);
    QCOMPARE(image.pixelColor(1, bottom), kLight);
    // An empty caption: an empty band inside the bevel.
    QVERIFY(inkRect(image).isNull());

    // setColor fills the band inside the bevel, while the edge keeps its palette colour.
    w.bevel->setColor(Qt::yellow);
    const QImage yellow = w.shot(u"x"_s);
    QCOMPARE(yellow.pixelColor(2, 2), QColor(Qt::yellow));
    QCOMPARE(yellow.pixelColor(0, 0), kDark);
}

void TestControls::paintDisabledText()
{
    BevelWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    const QColor red(Qt::red);
    w.bevel->setFontColor(red);
    // Counts the pixels of one colour inside the outer frame, the same area inkRect scans.
    const auto count = [](const QImage &image, const QColor &color) {
        int n = 0;
        for (int y = 1; y < image.height() - 1; ++y) {
            for (int x = 1; x < image.width() - 1; ++x)
                n += image.pixelColor(x, y) == color;
        }
        return n;
    };
    const QImage enabled = w.shot(u"WWWW"_s);
    QVERIFY(count(enabled, red) > 20);
    QCOMPARE(count(enabled, kDark), 0);

    w.bevel->setEnabled(false);
    const QImage disabled = w.shot(u"WWWW"_s);
    QCOMPARE(count(disabled, red), 0);
    // Disabled text is drawn in Dark over the same glyph pixels. The counts match only because the
    // font has no anti-aliasing.
    QCOMPARE(count(disabled, kDark), count(enabled, red));
    // The bevel does not change.
    QCOMPARE(disabled.pixelColor(0, 0), kDark);
    QCOMPARE(disabled.pixelColor(disabled.width() - 1, 5), kLight);
}

void TestControls::paintMnemonics()
{
    BevelWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    const QFont font = w.bevel->font();

    // "&&" draws one "&".
    const QImage doubled = w.shot(u"A&&B"_s);
    // The bevel drawing "A&&B" must match, pixel for pixel, a plain drawing of "A&B".
    QCOMPARE(doubled.copy(inkRect(doubled)), plainInk(font, u"A&B"_s));

    // A single "&" is not drawn; it underlines the next character.
    const QRect single = inkRect(w.shot(u"A&B"_s));
    const QRect plain = inkRect(w.shot(u"AB"_s));
    QCOMPARE(single.left(), plain.left());
    // A small difference on the right is allowed, and the underline reaches below the plain text's
    // bottom.
    QVERIFY(qAbs(single.right() - plain.right()) <= 2);
    QVERIFY(single.bottom() > plain.bottom());

    // A tab goes to the next tab stop; only the first line of several shows.
    QVERIFY(inkRect(w.shot(u"A\tB"_s)).right() > plain.right() + 20);
    // Whole images are compared, so the second line must leave no pixel at all.
    QCOMPARE(w.shot(u"AB\nCD"_s), w.shot(u"AB"_s));
}

void TestControls::paintBandAndAlignment()
{
    BevelWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    const int width = w.bevel->width();

    // Text wider than the band is clipped 4 pixels inside the sides, no ellipsis.
    const QImage wide = w.shot(QString(100, u'W'));
    const QRect clipped = inkRect(wide);
    // With the 250-pixel width, ink runs from x 4 to 245, clipped on both sides.
    QCOMPARE(clipped.left(), 4);
    QCOMPARE(clipped.right(), width - 5);
    // The ink starts below the frame's top row.
    QVERIFY(clipped.top() > 1);

    const QRect left = inkRect(w.shot(u"AB"_s));
    // Glyph side bearings leave a few pixels of slack in each alignment check.
    QVERIFY(left.left() >= 4 && left.left() <= 6);
    w.bevel->setAlignment(Qt::AlignRight);
    const QRect right = inkRect(w.shot(u"AB"_s));
    QVERIFY(right.right() <= width - 5 && right.right() >= width - 7);
    w.bevel->setAlignment(Qt::AlignHCenter);
    const QRect centre = inkRect(w.shot(u"AB"_s));
    QVERIFY(qAbs(centre.center().x() - width / 2) <= 2);
    // The band is centred vertically.
    QVERIFY(qAbs(centre.top() - (w.bevel->height() - 1 - centre.bottom())) <= 3);
}

void TestControls::captionRepaintsAtOnce()
{
    BevelWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    auto *bevel = static_cast<CountingBevel *>(w.bevel);
    // Paints still pending from showing the window are delivered first, so the count taken before
    // setCaption is stable.
    QCoreApplication::processEvents();
    const int before = bevel->paints;
    bevel->setCaption(u"C:\\propostas\\a.qmb"_s);
    // Each setCaption paints at once, without returning to the event loop. Even an unchanged
    // caption paints again.
    QCOMPARE(bevel->paints, before + 1);
    bevel->setCaption(u"C:\\propostas\\a.qmb"_s);
    QCOMPARE(bevel->paints, before + 2);
}

void TestControls::noParentDrawsNothing()
{
    BevelWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    TdvLookupResult orphan;
    // The orphan gets the same palette, so a missing Dark pixel at the corner means no frame was
    // drawn, not that the colour differs.
    orphan.setPalette(w.window.palette());
    orphan.setCaption(u"sem pai"_s);
    QCOMPARE(orphan.caption(), u"sem pai"_s);
    // Without a parent, the caption is kept, but no bevel frame is painted.
    QVERIFY(orphan.grab().toImage().pixelColor(0, 0) != kDark);

    orphan.setParent(&w.window);
    orphan.show();
    // Once it has a parent and is shown, the frame appears.
    QCOMPARE(orphan.grab().toImage().pixelColor(0, 0), kDark);
}

// QTEST_MAIN creates the QApplication that the widgets and the clipboard need.
QTEST_MAIN(TestControls)
#include "test_controls.moc"
