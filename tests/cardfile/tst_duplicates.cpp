// cardfile::findDuplicates: which live cards form groups, in which order, and
// how phone numbers and e-mail addresses are compared; the groups are found
// alike on a card file and on a server.

#include "Duplicates.h"
#include "TempCardStore.h"
#include "TestSupport.h"

#include <QtTest>
#include <algorithm>
#include <limits>

using cardfile::Card;
using testsupport::card;
using testsupport::fileDigest;

namespace {

// The keys of each group, group by group.
QList<QStringList> groupKeys(const cardfile::DuplicateGroups &groups)
{
    QList<QStringList> result;
    std::size_t row = 0;
    for (const std::size_t end : groups.groupEnds) {
        QStringList keys;
        for (; row < end; ++row)
            keys.append(QString::number(groups.ids[row]));
        result.append(keys);
    }
    return result;
}

// Every card made live unless it says otherwise.
std::vector<Card> live(std::vector<Card> cards)
{
    for (Card &one : cards)
        if (!one[14])
            one[14] = QStringLiteral("否");
    return cards;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Card>)

class TestDuplicates : public QObject
{
    Q_OBJECT

private slots:
    void comparablePhone_data();
    void comparablePhone();
    void groups_data();
    void groups();
    void mailInAnyLetterCase();
    void groupsOrderedByNameAndListed();
    void readInRangesAsInOnePiece();
};

void TestDuplicates::comparablePhone_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("comparable");
    QTest::newRow("spaces and dashes") << "010-6275 1234"
                                       << "01062751234";
    QTest::newRow("brackets") << "(010)62751234"
                              << "01062751234";
    QTest::newRow("+86 landline") << "+86 10 6275 1234"
                                  << "01062751234";
    QTest::newRow("+86 with the trunk 0") << "+86 (0)10 6275 1234"
                                          << "01062751234";
    QTest::newRow("0086 mobile") << "0086 138-0013-8000"
                                 << "13800138000";
    QTest::newRow("86 mobile") << "8613800138000"
                               << "13800138000";
    QTest::newRow("local number beginning 86") << "8627 5123"
                                               << "86275123";
    QTest::newRow("full-width digits") << "１３８００１３８０００"
                                       << "13800138000";
    QTest::newRow("no digits") << "无"
                               << "";
}

void TestDuplicates::comparablePhone()
{
    QFETCH(QString, number);
    QFETCH(QString, comparable);
    QCOMPARE(QString::fromStdString(cardfile::comparablePhone(number.toStdString())), comparable);
}

void TestDuplicates::groups_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<std::vector<Card>>("cards");
    QTest::addColumn<QList<QStringList>>("groups"); // keys

    struct Case
    {
        const char *name;
        std::vector<Card> cards;
        QList<QStringList> groups;
    };
    std::vector<Case> cases;

    cases.push_back({"same name, office phone formatted differently",
                     std::vector<Card>{card({{"Name", "张三"}, {"JPhone", "010-6275 1234"}}),
                                       card({{"Name", "张三"}, {"JPhone", "01062751234"}}),
                                       card({{"Name", "李四"}, {"JPhone", "01062751234"}})},
                     QList<QStringList>{{"1", "2"}}});
    cases.push_back({"same name, a number in another column, country code",
                     std::vector<Card>{card({{"Name", "张三"}, {"HPhone", "+86 10 62751234"}}),
                                       card({{"Name", "李四"}}),
                                       card({{"Name", " 张三 "}, {"JPhone", "010 62751234"}})},
                     QList<QStringList>{{"1", "3"}}});
    cases.push_back({"same name, different numbers",
                     std::vector<Card>{card({{"Name", "张三"}, {"JPhone", "010-6275 1234"}}),
                                       card({{"Name", "张三"}, {"JPhone", "010-6275 1235"}}),
                                       card({{"Name", "张三"}})},
                     QList<QStringList>{}});
    cases.push_back({"same mobile, different names",
                     std::vector<Card>{card({{"Name", "王伟"}, {"Moblio", "138 0013 8000"}}),
                                       card({{"Name", "David Wang"}, {"Moblio", "+8613800138000"}}),
                                       card({{"Name", "王伟"}, {"Moblio", "13800138001"}})},
                     QList<QStringList>{{"1", "2"}}});
    cases.push_back(
        {"same e-mail, any case, spaces around",
         std::vector<Card>{card({{"Name", "刘洋"}, {"E_Mail", "Liu.Yang@Example.COM"}}),
                           card({{"Name", "刘阳"}, {"E_Mail", "liu.yang@example.com "}}),
                           card({{"Name", "刘洋"}, {"E_Mail", "liuyang@example.com"}})},
         QList<QStringList>{{"1", "2"}}});
    cases.push_back(
        {"links chain into one group",
         std::vector<Card>{card({{"Name", "甲"}, {"Moblio", "13900139000"}}),
                           card({{"Name", "乙"}, {"E_Mail", "a@b.cn"}}),
                           card({{"Name", "丙"}, {"Moblio", "13900139000"}, {"E_Mail", "A@B.CN"}})},
         QList<QStringList>{{"1", "2", "3"}}});
    cases.push_back(
        {"deleted and unmarked cards left out",
         std::vector<Card>{card({{"Name", "张三"}, {"Moblio", "13800138000"}}),
                           card({{"Name", "张三"}, {"Moblio", "13800138000"}, {"Del", "是"}}),
                           card({{"Name", "张三"}, {"Moblio", "13800138000"}, {"Del", ""}})},
         QList<QStringList>{}});
    cases.push_back({"empty names and numbers never match",
                     std::vector<Card>{card({{"Name", ""}, {"JPhone", "01062751234"}}),
                                       card({{"Name", ""}, {"JPhone", "01062751234"}}),
                                       card({{"Name", "张三"}, {"JPhone", "无"}, {"E_Mail", " "}}),
                                       card({{"Name", "张三"}, {"JPhone", "无"}, {"E_Mail", ""}})},
                     QList<QStringList>{}});
    for (const QString &store : storetest::stores)
        for (const Case &one : cases)
            QTest::addRow("%s, %s", one.name, qPrintable(store))
                << store << one.cards << one.groups;
}

void TestDuplicates::groups()
{
    QFETCH(QString, store);
    QFETCH(std::vector<Card>, cards);
    QFETCH(QList<QStringList>, groups);
    testsupport::TempCardStore file(store, live(cards));
    const QByteArray before = file.digest();
    QCOMPARE(groupKeys(cardfile::findDuplicates(file.path())), groups);
    QCOMPARE(file.digest(), before);
}

// Addresses that differ only in the case of one letter are the same address,
// for every letter of the alphabet and for letters beyond ASCII; addresses
// that differ in anything else are not.
void TestDuplicates::mailInAnyLetterCase()
{
    std::vector<Card> cards;
    QList<QStringList> expected;
    QStringList letters;
    for (char letter = 'a'; letter <= 'z'; ++letter)
        letters.append(QString(QLatin1Char(letter)));
    letters << QStringLiteral("ä") << QStringLiteral("σ") << QStringLiteral("ж");
    for (const QString &letter : letters) {
        const QString mail = QStringLiteral("x%1y@example.cn");
        cards.push_back(card({{"Name", QStringLiteral("甲%1").arg(cards.size())},
                              {"E_Mail", mail.arg(letter.toUpper())}}));
        cards.push_back(card(
            {{"Name", QStringLiteral("乙%1").arg(cards.size())}, {"E_Mail", mail.arg(letter)}}));
        expected.append({QString::number(cards.size() - 1), QString::number(cards.size())});
    }
    cards.push_back(card({{"Name", "丙"}, {"E_Mail", "x1y@example.cn"}}));
    cards.push_back(card({{"Name", "丁"}, {"E_Mail", "x!y@example.cn"}}));

    QList<QStringList> found =
        groupKeys(cardfile::findDuplicates(testsupport::TempCardFile(live(cards)).path()));
    std::sort(found.begin(), found.end(), [](const QStringList &a, const QStringList &b) {
        return a.first().toInt() < b.first().toInt();
    });
    QCOMPARE(found, expected);
}

// Groups by the name of their first card in pinyin order (an ran, wang fang,
// zhang wei: not by code point, 安 张 王), each card with its listed columns.
void TestDuplicates::groupsOrderedByNameAndListed()
{
    testsupport::TempCardFile file(live({
        card({{"Name", "张伟"}, {"Moblio", "13800138000"}}),
        card({{"Name", "王芳"}, {"E_Mail", "wf@163.com"}, {"Dept", "华信"}}),
        card({{"Name", "张伟"}, {"Moblio", "13800138000"}}),
        card({{"Name", "王芳"}, {"E_Mail", "WF@163.com"}}),
        card({{"Name", "安然"}, {"JPhone", "021-1234 5678"}}),
        card({{"Name", "安然"}, {"HPhone", "02112345678"}}),
    }));
    const cardfile::DuplicateGroups groups = cardfile::findDuplicates(file.path());
    QCOMPARE(groupKeys(groups), (QList<QStringList>{{"5", "6"}, {"2", "4"}, {"1", "3"}}));
    QList<QStringList> cells;
    for (std::size_t row = 0; row < groups.cards.rowCount(); ++row) {
        QStringList values;
        for (int column = 0; column < groups.cards.columnCount(); ++column)
            values.append(QString::fromStdString(std::string(groups.cards.cell(row, column))));
        cells.append(values);
    }
    QCOMPARE(cells, (QList<QStringList>{{"5", "安然", "", "021-1234 5678", ""},
                                        {"6", "安然", "", "", ""},
                                        {"2", "王芳", "华信", "", ""},
                                        {"4", "王芳", "", "", ""},
                                        {"1", "张伟", "", "", "13800138000"},
                                        {"3", "张伟", "", "", "13800138000"}}));
}

// A large file is read in ranges of keys on two threads: groups whose cards lie
// in different ranges, and deleted cards between them, must come out exactly
// as when the file is read in one piece.
void TestDuplicates::readInRangesAsInOnePiece()
{
    std::vector<Card> cards;
    for (int i = 0; i < 240; ++i) {
        const QString n = QString::number(i % 80);
        // Cards 80 apart share a mobile; cards 40 apart within each 80 share a
        // name and an office phone; every seventh card is deleted.
        cards.push_back(
            card({{"Name", QStringLiteral("张%1").arg(i % 40)},
                  {"JPhone", QStringLiteral("010-6275 %1").arg(i % 40, 4, 10, QLatin1Char('0'))},
                  {"Moblio", QStringLiteral("1380013%1").arg(n.rightJustified(4, '0'))},
                  {"E_Mail", i % 60 == 0 ? QStringLiteral("Same@Example.com") : ""},
                  {"Del", i % 7 == 3 ? "是" : "否"}}));
    }
    testsupport::TempCardFile file(cards);
    qint64 lastDone = -1;
    qint64 total = 0;
    const cardfile::Progress progress = [&](qint64 done, qint64 all) {
        lastDone = done;
        total = all;
        return true;
    };
    const cardfile::DuplicateGroups inRanges = cardfile::findDuplicates(file.path(), progress, 1);
    const cardfile::DuplicateGroups inOnePiece = cardfile::findDuplicates(
        file.path(), cardfile::Progress(), std::numeric_limits<int>::max());
    const QList<QStringList> groups = groupKeys(inRanges);
    QCOMPARE(groups, groupKeys(inOnePiece));
    QCOMPARE(inRanges.cards.textBytes(), inOnePiece.cards.textBytes());
    // Forty groups by name and phone, joined by the mobiles into forty groups of
    // up to six cards; the e-mail chains groups 0 and 20 (cards 1, 61, 121, 181).
    QCOMPARE(groups.size(), 39);
    QVERIFY(std::any_of(groups.begin(), groups.end(), [](const QStringList &keys) {
        return keys.contains("1") && keys.contains("181");
    }));
    QCOMPARE(total, 240);
    QVERIFY2(lastDone > 0 && lastDone <= total, qPrintable(QString::number(lastDone)));
}

QTEST_GUILESS_MAIN(TestDuplicates)
#include "tst_duplicates.moc"
