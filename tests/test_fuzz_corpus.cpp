/*
 * Runs every file under the fuzz corpus's table_file folder through readTableBytes with default
 * limits. The file name carries the expected outcome: a bad_ file must be refused with a
 * DataSetError, a valid_ file must load, and any other file may do either.
 */
#include "table_file.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

// Replays every fuzzing input kept in the source tree through the loaders with
// the program's own limits: each is loaded or refused, none may crash.
class TestFuzzCorpus : public QObject
{
    Q_OBJECT

private slots:
    void tableFiles_data();
    void tableFiles();
};

void TestFuzzCorpus::tableFiles_data()
{
    QTest::addColumn<QString>("path");
    // Subdirectories are walked too, and each file becomes a test row named after its file name.
    QDirIterator it(QStringLiteral(DV_FUZZ_CORPUS_DIR "/table_file"), QDir::Files,
                    QDirIterator::Subdirectories);
    int count = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
        ++count;
    }
    // An empty corpus fails the test rather than passing with no rows.
    QVERIFY2(count > 0, "the table file corpus is empty");
}

void TestFuzzCorpus::tableFiles()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QString name = QFileInfo(path).fileName();
    try {
        const TableContents contents = readTableBytes(bytes, name, TableFileLimits{});
        QVERIFY2(!name.startsWith(u"bad_"_s), "a broken seed was accepted");
        // An accepted file must have columns, and every row must be as wide as the column list.
        QVERIFY(!contents.columns.isEmpty());
        for (const auto &row : contents.rows)
            QCOMPARE(row.size(), contents.columns.size());
    } catch (const DataSetError &error) {
        QVERIFY2(!name.startsWith(u"valid_"_s), qPrintable(error.message()));
        // The error message must name the file so that a refused input can be traced back to it.
        QVERIFY2(error.message().contains(name), qPrintable(error.message()));
    }
}

QTEST_GUILESS_MAIN(TestFuzzCorpus)
#include "test_fuzz_corpus.moc"
