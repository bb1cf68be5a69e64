// The search bar: find-next over the active list's item texts.
#include "common/testsupport.h"

#include "forms/main/tfrmpasswordmain.h"
#include "platform/listitems.h"
#include "records/search.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

// Tests the search at two levels. A data table feeds findNextMatch and simpleUpper with plain
// strings, while the click tests type into the search bar of a real main window over records
// written to the vault by SQL. Such records reach the search only after reloadList, because the
// search reads the texts of the list's items, not the vault. From one click to the next the list's
// selected row is the sole memory: a search starts on the row after it.
class TestSearch : public QObject
{
    Q_OBJECT

private slots:
    void findsNextMatch_data();
    void findsNextMatch();
    void upperCaseKeepsEveryCharacterSingle();

    void clicksWalkThroughTheActiveList();
    void emptySearchTextOnlyClearsTheSelection();
    void searchesOnlyTheActiveTab();

private:
    void addWeb(const QString& name, const QString& url, const QString& email);
    void addComputer(const QString& name, const QString& host);
    // The first line of the list's selected row, or empty.
    QString selectedText(RecordKind kind) const;
    void clickSearch(const QString& text);
};

// Columns: the item texts, the row selected beforehand (-1 for none), the text typed, and the row
// expected (-1 for no match). Rows count from 0 and the selected row itself is not looked at
// again.
void TestSearch::findsNextMatch_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("expected");

    const QString acme = QStringLiteral("Name: Acme\nUrl: acme.example\nEmail: me@acme.example");
    const QString other = QStringLiteral("Name: Other\nUrl: other.example\nEmail: x@other.example");
    const QString bank = QStringLiteral("Name: Savings\nIBAN: BG80BNBG96611020345678");
    const QStringList three = {acme, other, acme};

    QTest::newRow("first match without a selection") << three << -1 << "acme" << 0;
    QTest::newRow("starts after the selection") << three << 0 << "acme" << 2;
    // Row 2 is the last of three, so no row is left to look at. The answer is -1 although row 0
    // matches.
    QTest::newRow("selection on the last match: no wrap") << three << 2 << "acme" << -1;
    QTest::newRow("selection past the end") << three << 5 << "acme" << -1;
    QTest::newRow("letter case ignored") << three << -1 << "ACME" << 0;
    // The bank item has no "Url" label, so the match comes from the label in row 1; no value there
    // holds "url".
    QTest::newRow("labels are searched") << QStringList{bank, acme} << -1 << "url" << 1;
    QTest::newRow("label of a bank item") << QStringList{acme, bank} << -1 << "iban" << 1;
    QTest::newRow("blank after the label counts") << QStringList{bank} << -1 << "Name: " << 0;
    // The text is matched as typed: the item holds "Name: Acme" with a blank, which "Name:Acme"
    // lacks.
    QTest::newRow("label glued to a value") << QStringList{acme} << -1 << "Name:Acme" << -1;
    QTest::newRow("across a line break") << QStringList{acme} << -1 << "Acme Url" << -1;
    QTest::newRow("empty text never matches") << three << -1 << "" << -1;
    QTest::newRow("empty list") << QStringList{} << -1 << "acme" << -1;
    QTest::newRow("Cyrillic, lower finds upper")
        << QStringList{other, QStringLiteral("Name: ИВАН ПЕТРОВ")} << -1 << QStringLiteral("иван") << 1;
    QTest::newRow("Cyrillic, upper finds mixed")
        << QStringList{QStringLiteral("Name: Жена")} << -1 << QStringLiteral("ЖЕНА") << 0;
    // The simple mapping keeps ß as it is, so it never equals "SS".
    QTest::newRow("sharp s is not SS") << QStringList{QStringLiteral("Name: Straße")} << -1 << "STRASSE" << -1;
    QTest::newRow("sharp s finds itself")
        << QStringList{QStringLiteral("Name: STRAßE")} << -1 << QStringLiteral("straße") << 0;
}

// Runs once for each row of the table and needs no window or vault.
void TestSearch::findsNextMatch()
{
    QFETCH(QStringList, texts);
    QFETCH(int, selected);
    QFETCH(QString, search);
    QFETCH(int, expected);
    QCOMPARE(findNextMatch(texts, selected, search), expected);
}

// Full Unicode upper-casing would lengthen some of these: ß becomes SS and the ligature ﬁ becomes
// FI. The simple mapping leaves them alone. The Deseret letter is a surrogate pair in both cases,
// so size(), which counts UTF-16 units, stays equal too.
void TestSearch::upperCaseKeepsEveryCharacterSingle()
{
    const QString text = QStringLiteral("straße ŉ ǆ ﬁ 𐐨 жълт");
    const QString upper = simpleUpper(text);
    QCOMPARE(upper.size(), text.size());
    QCOMPARE(upper, QStringLiteral("STRAßE ŉ Ǆ ﬁ 𐐀 ЖЪЛТ"));
}

// Only writes the row through the shared query, which is closed first so that new SQL can be set.
// The caller must reload the list to see it.
void TestSearch::addWeb(const QString& name, const QString& url, const QString& email)
{
    VaultQuery& query = vaultQuery();
    query.close();
    query.setSql(QStringLiteral("insert into WEB (NAME, URL, EMAIL) values (:NAME, :URL, :EMAIL)"));
    query.setText(QStringLiteral("NAME"), name);
    query.setText(QStringLiteral("URL"), url);
    query.setText(QStringLiteral("EMAIL"), email);
    query.execute();
}

void TestSearch::addComputer(const QString& name, const QString& host)
{
    VaultQuery& query = vaultQuery();
    query.close();
    query.setSql(QStringLiteral("insert into PCOMPUTER (NAME, HOST, OS) values (:NAME, :HOST, '')"));
    query.setText(QStringLiteral("NAME"), name);
    query.setText(QStringLiteral("HOST"), host);
    query.execute();
}

QString TestSearch::selectedText(RecordKind kind) const
{
    return ShownList(kind).selectedText().section(QLatin1Char('\n'), 0, 0);
}

// Goes through the real widgets by object name, so the button's connection to the search is tested
// along with the search.
void TestSearch::clickSearch(const QString& text)
{
    mainWindow()->findChild<QLineEdit*>(QStringLiteral("EFilter"))->setText(text);
    mainWindow()->findChild<QPushButton*>(QStringLiteral("BSearch"))->click();
}

void TestSearch::clicksWalkThroughTheActiveList()
{
    FormsFixture forms;
    addWeb(QStringLiteral("acme one"), QStringLiteral("a.example"), QString());
    addWeb(QStringLiteral("Other"), QStringLiteral("o.example"), QString());
    addWeb(QStringLiteral("ACME two"), QStringLiteral("b.example"), QString());
    addWeb(QStringLiteral("zeta"), QStringLiteral("z.example"), QStringLiteral("boss@acme.example"));
    mainWindow()->reloadList(RecordKind::Web);

    // Listed by name: "ACME two", "Other", "acme one", "zeta".
    const QStringList expected = {"Name: ACME two", "Name: acme one", "Name: zeta", QString(), "Name: ACME two"};
    // "Acme" selects row 0, then 2, then 3, where only the email matches. The fourth click finds
    // nothing below row 3 and clears the selection, so the fifth starts at the top again.
    for (const QString& name : expected) {
        clickSearch(QStringLiteral("Acme"));
        QCOMPARE(selectedText(RecordKind::Web), name);
        QCOMPARE(mainWindow()->selectedRecordId() >= 0, !name.isEmpty());
    }
}

void TestSearch::emptySearchTextOnlyClearsTheSelection()
{
    FormsFixture forms;
    addWeb(QStringLiteral("acme"), QString(), QString());
    mainWindow()->reloadList(RecordKind::Web);
    ShownList list(RecordKind::Web);
    // A row is selected first; otherwise the cleared selection checked below would prove nothing.
    list.selectRow(0);

    clickSearch(QString());
    QVERIFY(!list.hasSelection());
    QCOMPARE(list.count(), 1);
    QVERIFY(!findMessageBox(100));
}

void TestSearch::searchesOnlyTheActiveTab()
{
    FormsFixture forms;
    addWeb(QStringLiteral("shared name"), QString(), QString());
    addComputer(QStringLiteral("shared name"), QStringLiteral("host1"));
    mainWindow()->reloadList(RecordKind::Web);
    mainWindow()->reloadList(RecordKind::Computer);
    mainWindow()->findChild<QTabWidget*>(QStringLiteral("TabControl1"))->setCurrentIndex(int(RecordKind::Computer));

    clickSearch(QStringLiteral("shared"));
    QCOMPARE(selectedText(RecordKind::Computer), QStringLiteral("Name: shared name"));
    QVERIFY(!ShownList(RecordKind::Web).hasSelection());
    // The only computer holds "host1" but is already selected, so the search has no row after it,
    // finds nothing and clears the selection.
    clickSearch(QStringLiteral("host1"));
    QVERIFY(!ShownList(RecordKind::Computer).hasSelection());
}

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
