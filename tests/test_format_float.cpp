/*
 * Checks the Brazilian-style number helpers: formatFloat applied to display masks,
 * parseBrazilianNumber for typed input, and FieldConvert's text-to-float and float-to-text
 * conversions. In the formatted and parsed forms a dot groups thousands and a comma marks
 * decimals. Each slot reads rows from its _data twin, so every case runs as a separately named
 * row.
 */
#include "format_float.h"
#include "field.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestFormatFloat : public QObject
{
    Q_OBJECT
private slots:
    void format_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // 1234.5 splits as 1 and 234 with a dot between them, and the mask's two zero decimals pad
        // ,5 out to ,50.
        QTest::newRow("grouped") << u"#,##0.00"_s << 1234.5 << u"1.234,50"_s;
        QTest::newRow("millions") << u"#,##0.00"_s << 1234567.891 << u"1.234.567,89"_s;
        QTest::newRow("small") << u"#,##0.00"_s << 0.5 << u"0,50"_s;
        QTest::newRow("negative") << u"#,##0.00"_s << -1234.5 << u"-1.234,50"_s;
        // -0.001 rounds to 0,00, and the minus sign is dropped rather than shown as -0,00.
        QTest::newRow("neg rounds to zero") << u"#,##0.00"_s << -0.001 << u"0,00"_s;
        // 7.125 is exact in binary, so the digit being rounded is a true half and 7.125 rounds up
        // to 7,13.
        QTest::newRow("rounding") << u"#,##0.00"_s << 7.125 << u"7,13"_s;
        QTest::newRow("six decimals") << u"#,##0.000000"_s << 1.5 << u"1,500000"_s;
        QTest::newRow("tiny price") << u"#,##0.000000"_s << 0.000001 << u"0,000001"_s;
        // The percent sign is copied as literal text, and 15 is not multiplied by 100.
        QTest::newRow("percent literal") << u"0.00%"_s << 15.0 << u"15,00%"_s;
        QTest::newRow("count") << u"0"_s << 12.0 << u"12"_s;
        // The text after the semicolon is the mask for negative values, so -5 prints as (5) with
        // no minus sign.
        QTest::newRow("paren negative") << u"0;(0)"_s << -5.0 << u"(5)"_s;
        QTest::newRow("paren positive") << u"0;(0)"_s << 25.0 << u"25"_s;
        // Hash decimals are optional, so 3.1 keeps one digit and drops the trailing zero.
        QTest::newRow("optional decimals") << u"#,##0.##"_s << 3.1 << u"3,1"_s;
        // With no mask the value still uses a decimal comma and shows only the digits it needs.
        QTest::newRow("plain") << QString() << 12.5 << u"12,5"_s;
    }
    void format()
    {
        QFETCH(QString, format);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(formatFloat(format, value), expected);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("grouped") << u"1.234,5"_s << true << 1234.5;
        QTest::newRow("comma") << u"1234,5"_s << true << 1234.5;
        QTest::newRow("tiny") << u"0,000001"_s << true << 0.000001;
        QTest::newRow("negative") << u"-3"_s << true << -3.0;
        // A missing integer part counts as zero.
        QTest::newRow("leading comma") << u",5"_s << true << 0.5;
        QTest::newRow("spaces") << u"  2,5 "_s << true << 2.5;
        QTest::newRow("letters") << u"12a"_s << false << 0.0;
        // A second comma makes the text invalid rather than being read as grouping.
        QTest::newRow("two commas") << u"1,2,3"_s << false << 0.0;
        QTest::newRow("blank") << u"  "_s << false << 0.0;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        // The -99 sentinel is checked only when parsing succeeds, so a failed parse makes no
        // promise about v.
        double v = -99;
        QCOMPARE(parseBrazilianNumber(text, &v), ok);
        if (ok)
            QCOMPARE(v, value);
    }

    void convert_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("comma") << u"12,5"_s << true << 12.5;
        // textToFloat accepts either separator: a lone dot is read as a decimal point here, while
        // 1.234,56 below treats the dot as grouping.
        QTest::newRow("dot") << u"12.5"_s << true << 12.5;
        QTest::newRow("ptbr grouped") << u"1.234,56"_s << true << 1234.56;
        QTest::newRow("plain") << u"1234.56"_s << true << 1234.56;
        QTest::newRow("exponent") << u"1e3"_s << true << 1000.0;
        QTest::newRow("word") << u"doze"_s << false << 0.0;
        // Trailing characters fail the whole conversion instead of being ignored.
        QTest::newRow("trailing junk") << u"12,5x"_s << false << 0.0;
    }
    void convert()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        if (ok) {
            QCOMPARE(FieldConvert::textToFloat(text).toDouble(), value);
        } else {
            // Failures surface as a thrown DataSetError, not as an invalid value.
            QVERIFY_THROWS_EXCEPTION(DataSetError, FieldConvert::textToFloat(text));
        }
    }

    void floatToText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // floatToText writes plain digits with a dot. It uses no exponent even at 1e20 and adds no
        // trailing .0 to whole numbers.
        QTest::newRow("half") << 12.5 << u"12.5"_s;
        QTest::newRow("whole") << 3.0 << u"3"_s;
        QTest::newRow("million") << 1e6 << u"1000000"_s;
        QTest::newRow("big") << 1e20 << u"100000000000000000000"_s;
        QTest::newRow("tiny") << 0.000001 << u"0.000001"_s;
        QTest::newRow("negative") << -7.25 << u"-7.25"_s;
    }
    void floatToText()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(FieldConvert::floatToText(value), expected);
    }
};

QTEST_GUILESS_MAIN(TestFormatFloat)
#include "test_format_float.moc"
