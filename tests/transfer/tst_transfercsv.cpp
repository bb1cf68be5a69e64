// CSV rows in and out: quoting, line breaks inside fields, NULL against empty text, malformed files.
#include "transfer/csvtable.h"
#include "transfer/transferrecord.h"

#include <QTest>

using namespace transfer;

Q_DECLARE_METATYPE(transfer::CsvRow)

namespace {

const CsvField Null = std::nullopt;

QString show(const QList<CsvRow>& rows)
{
    QStringList lines;
    for (const CsvRow& row : rows) {
        QStringList fields;
        for (const CsvField& field : row)
            fields << (field ? QLatin1Char('[') + *field + QLatin1Char(']') : QStringLiteral("NULL"));
        lines << fields.join(QLatin1Char('|'));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestTransferCsv : public QObject
{
    Q_OBJECT

private slots:
    void readsRowsAndFields_data();
    void readsRowsAndFields();
    void refusesMalformedText_data();
    void refusesMalformedText();
    void writtenRowsReadBackExactly_data();
    void writtenRowsReadBackExactly();
    void quotesEveryValueAndEndsRowsWithCrLf();
    void readsTheSameInPiecesAsWhole_data();
    void readsTheSameInPiecesAsWhole();
};

void TestTransferCsv::readsRowsAndFields_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<CsvRow>>("rows");

    QTest::newRow("plain, LF") << QByteArray("a,b\nc,d\n") << QList<CsvRow>{{"a", "b"}, {"c", "d"}};
    QTest::newRow("CR LF, no last line break") << QByteArray("a,b\r\nc,d") << QList<CsvRow>{{"a", "b"}, {"c", "d"}};
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBFname,url\n") << QList<CsvRow>{{"name", "url"}};
    QTest::newRow("comma and doubled quote inside quotes")
        << QByteArray("\"a,b\",\"say \"\"hi\"\"\"\n") << QList<CsvRow>{{"a,b", "say \"hi\""}};
    QTest::newRow("LF and CR LF inside quotes kept as they are")
        << QByteArray("\"one\ntwo\",\"three\r\nfour\"\r\n") << QList<CsvRow>{{"one\ntwo", "three\r\nfour"}};
    QTest::newRow("blanks around an unquoted field belong to it")
        << QByteArray(" a , b\t\n") << QList<CsvRow>{{" a ", " b\t"}};
    QTest::newRow("empty unquoted is no value, quoted empty is empty text")
        << QByteArray(",\"\",x,\n") << QList<CsvRow>{{Null, QString(""), "x", Null}};
    QTest::newRow("non-ASCII and no-break space")
        << QByteArray("\"Zürich\xC2\xA0\",Пароль,€\n")
        << QList<CsvRow>{{QString::fromUtf8("Zürich\u00a0"), QString::fromUtf8("Пароль"), QString::fromUtf8("€")}};
    QTest::newRow("blank lines are no rows") << QByteArray("a\n\n\r\nb\n") << QList<CsvRow>{{"a"}, {"b"}};
}

void TestTransferCsv::readsRowsAndFields()
{
    QFETCH(QByteArray, data);
    QFETCH(QList<CsvRow>, rows);
    QCOMPARE(show(readCsv(data)), show(rows));
}

void TestTransferCsv::refusesMalformedText_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("message");

    QTest::newRow("unterminated quote") << QByteArray("a,b\n\"open,c\n")
                                        << "The CSV file ends inside a quoted field: a closing quote is missing.";
    QTest::newRow("quote inside an unquoted field")
        << QByteArray("a,b\nc,d\"e\n") << "The CSV file is malformed at line 2";
    QTest::newRow("text after a closing quote")
        << QByteArray("a\n\"x\ny\"z,w\n") << "The CSV file is malformed at line 3";
    QTest::newRow("not UTF-8") << QByteArray("name\nZ\xFCrich\n") << "The CSV file is not UTF-8 text.";
}

void TestTransferCsv::refusesMalformedText()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, message);
    try {
        readCsv(data);
        QFAIL("no error");
    } catch (const TransferError& error) {
        QVERIFY2(error.message().startsWith(message), qPrintable(error.message()));
    }
}

void TestTransferCsv::writtenRowsReadBackExactly_data()
{
    QTest::addColumn<CsvRow>("row");

    QTest::newRow("text with separators") << CsvRow{"a,b", "\"quoted\"", "semi;colon"};
    QTest::newRow("line breaks of both kinds") << CsvRow{"one\ntwo", "three\r\nfour", "\r", "\n"};
    QTest::newRow("blanks at the ends") << CsvRow{" lead", "trail ", "\t", QString::fromUtf8("\u00a0")};
    QTest::newRow("NULL and empty text") << CsvRow{Null, QString(""), Null, "x", QString("")};
    QTest::newRow("non-ASCII") << CsvRow{QString::fromUtf8("Müller"), QString::fromUtf8("Пароль 🔑")};
    QTest::newRow("long value") << CsvRow{QString(100000, QLatin1Char('x')) + QStringLiteral(",\"\n")};
}

void TestTransferCsv::writtenRowsReadBackExactly()
{
    QFETCH(CsvRow, row);
    const QByteArray data = writeCsvRow(row) + writeCsvRow(row);
    QCOMPARE(show(readCsv(data)), show({row, row}));
}

void TestTransferCsv::quotesEveryValueAndEndsRowsWithCrLf()
{
    QCOMPARE(writeCsvRow({"a", Null, QString(""), "b\"c"}), QByteArray("\"a\",,\"\",\"b\"\"c\"\r\n"));
}

// An import reads a file in pieces that end anywhere: inside a quoted field, between a doubled quote, inside a
// character of several bytes, between CR and LF.
void TestTransferCsv::readsTheSameInPiecesAsWhole_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("quotes, line breaks, NULL and empty text")
        << QByteArray("\"a,b\",\"say \"\"hi\"\"\"\r\n,\"\",x,\n\"one\ntwo\",\"three\r\nfour\"\r\n\n\r\nlast");
    QTest::newRow("characters of several bytes") << QByteArray("\"Zürich\xC2\xA0\",Пароль,€,🔑\n");
    QTest::newRow("stray quote on line 3") << QByteArray("a\n\"x\ny\"z,w\n");
    QTest::newRow("unterminated quote") << QByteArray("a,b\n\"open,c\n");
    QTest::newRow("not UTF-8") << QByteArray("name\nZ\xFCrich\n");
}

void TestTransferCsv::readsTheSameInPiecesAsWhole()
{
    QFETCH(QByteArray, data);
    QString whole;
    try {
        whole = show(readCsv(data));
    } catch (const TransferError& error) {
        whole = error.message();
    }
    for (const qsizetype size : {1, 2, 3, 7}) {
        QList<CsvRow> rows;
        QString pieces;
        try {
            CsvReader reader([&rows](CsvRow&& row) { rows.append(std::move(row)); });
            for (qsizetype at = 0; at < data.size(); at += size)
                reader.feed(QByteArrayView(data).sliced(at, std::min(size, data.size() - at)));
            reader.finish();
            pieces = show(rows);
        } catch (const TransferError& error) {
            pieces = error.message();
        }
        QCOMPARE(pieces, whole);
    }
}

QTEST_GUILESS_MAIN(TestTransferCsv)
#include "tst_transfercsv.moc"
