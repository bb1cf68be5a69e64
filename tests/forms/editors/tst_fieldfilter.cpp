/*
 * Runs a table of single edits through filterFieldEdit() and compares the text and cursor it
 * returns with the expected ones. Each row gives the text before the edit, the text and cursor
 * after it, the allowed characters and the limit, so no widget is involved. In the rows an empty
 * set lets every character through and a limit of 0 means no limit.
 */
#include "forms/editors/core/fieldfilter.h"

#include <QTest>

// What a single-line field keeps of an edit: the characters of its set, cut to its limit, while the
// text that was there before stays untouched.
class TstFieldFilter : public QObject
{
    Q_OBJECT

private slots:
    void keepsAllowedPartOfEachEdit_data();
    void keepsAllowedPartOfEachEdit();
};

void TstFieldFilter::keepsAllowedPartOfEachEdit_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // A position in `after`, whereas newCursor is a position in the filtered text; the two differ
    // by the characters dropped in front of the cursor.
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("allowed");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("newCursor");

    const QString digits = QStringLiteral("0123456789");
    QTest::newRow("paste with blanks keeps the digits") << ""
                                                        << "1234 5678" << 9 << digits << 16 << "12345678" << 8;
    QTest::newRow("spaced card number fits once filtered")
        << ""
        << "4111 1111 1111 1111" << 19 << digits << 16 << "4111111111111111" << 16;
    // Filtering has to come first: 22 characters hold 18 digits, cut to 16. Cutting the raw text
    // to 16 characters first would leave only 13 digits.
    QTest::newRow("filtered, then cut to the limit")
        << ""
        << "4111 1111 1111 1111 22" << 22 << digits << 16 << "4111111111111111" << 16;
    QTest::newRow("typed letter dropped") << "12"
                                          << "12a" << 3 << digits << 16 << "12" << 2;
    // The new part is "a-345b" between the old "12" and "90". Three digits of it survive, so the
    // cursor goes from 8 to 2 + 3 = 5.
    QTest::newRow("paste into the middle") << "1290"
                                           << "12a-345b90" << 8 << digits << 16 << "1234590" << 5;
    QTest::newRow("paste over a selection") << "1299"
                                            << "1x3y" << 4 << digits << 16 << "13" << 2;
    // The cursor stands in front of the dropped "ab", so nothing is subtracted from it.
    QTest::newRow("cursor before the edit stays") << "19"
                                                  << "1ab9" << 1 << digits << 0 << "19" << 1;
    QTest::newRow("amount with its separator") << ""
                                               << "1 234,56 EUR" << 12 << "0123456789," << 30 << "1234,56" << 7;
    // The "E" is outside the set but was in the text before the edit, so only the new "xyz" is
    // filtered.
    QTest::newRow("odd loaded value stays, typed letters go") << "1E20"
                                                              << "1E20xyz" << 7 << "0123456789." << 30 << "1E20" << 4;
    QTest::newRow("digit after an odd loaded value") << "4111 11"
                                                     << "4111 115" << 8 << digits << 16 << "4111 115" << 8;
    QTest::newRow("deleting is never refused") << "4111 11"
                                               << "411 11" << 3 << digits << 16 << "411 11" << 3;
    QTest::newRow("no set, only the limit") << "ab"
                                            << "abcdef" << 6 << "" << 4 << "abcd" << 4;
    // The cursor counts characters of the QString, not UTF-8 bytes, so the accented letter counts
    // as one.
    QTest::newRow("no set and no limit") << ""
                                         << "any text é" << 10 << "" << 0 << "any text é" << 10;
    // The old text already exceeds the limit of 3. It is not shortened to fit; the room for new
    // characters is simply nil, so the "6" goes.
    QTest::newRow("over-long text keeps its length, adds nothing") << "12345"
                                                                   << "123456" << 6 << digits << 3 << "12345" << 5;
    QTest::newRow("full field takes nothing more") << "123"
                                                   << "1234" << 4 << digits << 3 << "123" << 3;
    // "x9" replaces the "2". The two old digits that remain leave room for one more, and the "x"
    // must be dropped before that room is counted, or the "9" would be lost.
    QTest::newRow("replacing within the limit") << "123"
                                                << "1x93" << 3 << digits << 3 << "193" << 2;
}

void TstFieldFilter::keepsAllowedPartOfEachEdit()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, cursor);
    QFETCH(QString, allowed);
    QFETCH(int, limit);
    QFETCH(QString, text);
    QFETCH(int, newCursor);

    const FilteredEdit result = filterFieldEdit(before, after, cursor, allowed, limit);
    QCOMPARE(result.text, text);
    QCOMPARE(result.cursor, newCursor);
}

QTEST_APPLESS_MAIN(TstFieldFilter)
#include "tst_fieldfilter.moc"
