/*
 * Data-driven test of CheckPersonDocument, which takes one string and answers "V" or "F".
 * check_data lists each case as a raw input and its expected verdict. QtTest then runs check once
 * per row, fetching both columns by name and comparing the function's answer with the verdict. The
 * rows cover eleven-digit CPFs, fourteen-character CNPJs (numeric and alphanumeric), masks,
 * separators and text around the document.
 */
#include "person_document.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestPersonDocument : public QObject
{
    Q_OBJECT
private slots:
    void check_data()
    {
        // Inputs go in unformatted or formatted as typed; the verdict is the exact string "V" or
        // "F", not a bool.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("verdict");
        // Public CNPJs of well-known bodies and companies.
        QTest::newRow("Banco do Brasil") << u"00000000000191"_s << u"V"_s;
        QTest::newRow("Petrobras") << u"33000167000101"_s << u"V"_s;
        QTest::newRow("Caixa") << u"00360305000104"_s << u"V"_s;
        QTest::newRow("last digit off") << u"33000167000102"_s << u"F"_s;
        QTest::newRow("first digit off") << u"33000167000111"_s << u"F"_s;
        // Repeated digits are not refused as a class: fourteen zeros pass while fourteen ones
        // fail.
        QTest::newRow("fourteen zeros") << u"00000000000000"_s << u"V"_s;
        QTest::newRow("fourteen ones") << u"11111111111111"_s << u"F"_s;
        QTest::newRow("CPF") << u"52998224725"_s << u"V"_s;
        QTest::newRow("CPF wrong") << u"52998224726"_s << u"F"_s;
        // For CPFs, repeated digits are accepted here too, unlike the fourteen-ones CNPJ above.
        QTest::newRow("CPF eleven ones") << u"11111111111"_s << u"V"_s;
        QTest::newRow("CPF eleven nines") << u"99999999999"_s << u"V"_s;
        // A CPF typed from the start of the CNPJ mask: the value has 11 digits.
        QTest::newRow("11 digits in CNPJ mask") << u"52998224725"_s << u"V"_s;
        // Lengths other than eleven and fourteen fail, whatever the digits.
        QTest::newRow("12 digits") << u"000000000001"_s << u"F"_s;
        QTest::newRow("13 digits") << u"0000000000019"_s << u"F"_s;
        QTest::newRow("10 digits") << u"5299822472"_s << u"F"_s;
        // The blank replaces a digit, so only thirteen digits remain and the length rule refuses
        // it.
        QTest::newRow("partial mask with spaces") << u"33000 67000101"_s << u"F"_s;
        // A null string and a string of blanks both fail without error.
        QTest::newRow("empty") << QString() << u"F"_s;
        QTest::newRow("spaces only") << u"   "_s << u"F"_s;
        QTest::newRow("leading spaces") << u"   52998224725"_s << u"V"_s;
        // Dots, slashes, dashes and surrounding words are ignored; only the document's characters
        // count.
        QTest::newRow("formatted CNPJ") << u"33.000.167/0001-01"_s << u"V"_s;
        QTest::newRow("Outra text CPF") << u"CPF: 529.982.247-25"_s << u"V"_s;
        QTest::newRow("Outra text CNPJ") << u"cnpj 33.000.167/0001-01 (matriz)"_s << u"V"_s;
        QTest::newRow("Outra text 12 digits") << u"doc 33.000.167/0001-0"_s << u"F"_s;
        QTest::newRow("Outra compact CPF") << u"CPF52998224725"_s << u"V"_s;
        // Alphanumeric CNPJ (letters in the first 12 positions, values code - 48).
        QTest::newRow("alnum published") << u"12.ABC.345/01DE-35"_s << u"V"_s;
        QTest::newRow("alnum compact") << u"12ABC34501DE35"_s << u"V"_s;
        QTest::newRow("alnum wrong digit") << u"12.ABC.345/01DE-36"_s << u"F"_s;
        QTest::newRow("alnum all letters") << u"AAAAAAAAAAAA45"_s << u"V"_s;
        // Letters count only in upper case; the same characters in lower case fail.
        QTest::newRow("alnum lower case") << u"12abc34501de35"_s << u"F"_s;
        // The last two positions must be digits even in an alphanumeric CNPJ.
        QTest::newRow("alnum letter in check digit") << u"12ABC34501DE3A"_s << u"F"_s;
        QTest::newRow("Receita Federal") << u"00394460005887"_s << u"V"_s;
        QTest::newRow("CPF computed") << u"98765432100"_s << u"V"_s;
        QTest::newRow("alnum computed") << u"ABCDEFGHIJKL80"_s << u"V"_s;
        QTest::newRow("alnum Z and A") << u"Z0.000.000/000A-99"_s << u"V"_s;
        // The CNPJ mask's value of a partly typed alphanumeric CNPJ.
        QTest::newRow("alnum 13 characters") << u"12ABC34501DE3"_s << u"F"_s;
        // Unlike the partial mask above, the blank here is extra, and fourteen characters remain
        // once it is skipped.
        QTest::newRow("alnum blank inside") << u"12ABC 34501DE35"_s << u"V"_s;
        QTest::newRow("alnum accented letter") << u"12ÁBC34501DE35"_s << u"F"_s;
        // Letters around eleven digits are noise: the CPF rule decides.
        QTest::newRow("letters around a CPF") << u"ABC12345678909"_s << u"V"_s;
        QTest::newRow("letters around a wrong CPF") << u"ABC12345678908"_s << u"F"_s;
    }
    void check()
    {
        QFETCH(QString, input);
        QFETCH(QString, verdict);
        // The function is called directly with the fetched input; no widget or mask is involved.
        QCOMPARE(CheckPersonDocument(input), verdict);
    }
};

QTEST_GUILESS_MAIN(TestPersonDocument)
#include "test_person_document.moc"
