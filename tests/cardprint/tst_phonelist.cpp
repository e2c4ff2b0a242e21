// The order of the cards in print: by the initial letter of the name, then
// in pinyin order under it.

#include "NameInitial.h"
#include "PrintCards.h"
#include "TestSupport.h"

#include <QRandomGenerator>
#include <QTest>
#include <algorithm>

using testsupport::card;
using testsupport::TempCardFile;

namespace {

// The names and the headings they stand under, in print order: 单 (shan), 曾
// (zeng) and 解 (xie, as 谢) read as surnames, 单于 (chanyu) as one; Latin names
// under their first letter, with or without an accent and in either case,
// after the Chinese names of the letter; names that begin with anything else
// and empty ones under '#', last.
const QList<std::pair<QString, QChar>> printOrder{
    {QStringLiteral("安娜"), u'A'},
    {QStringLiteral("Anna Chen"), u'A'},
    {QStringLiteral("白云"), u'B'},
    {QStringLiteral("bob"), u'B'},
    {QStringLiteral("单于南"), u'C'},
    {QStringLiteral("陈静"), u'C'},
    {QStringLiteral("Émile"), u'E'},
    {QStringLiteral("李明"), u'L'},
    {QStringLiteral("欧阳修"), u'O'},
    {QStringLiteral("朴正浩"), u'P'},
    {QStringLiteral("单田芳"), u'S'},
    {QStringLiteral("孙七"), u'S'},
    {QStringLiteral("王芳"), u'W'},
    {QStringLiteral("谢娜"), u'X'},
    {QStringLiteral("解晓东"), u'X'},
    {QStringLiteral("曾国藩"), u'Z'},
    {QStringLiteral("张伟"), u'Z'},
    {QStringLiteral("zoe"), u'Z'},
    {QStringLiteral("（无名）"), u'#'},
    {QStringLiteral("123 公司"), u'#'},
    {QString(), u'#'},
};

} // namespace

class TestPhoneList : public QObject
{
    Q_OBJECT

private slots:
    void initials_data();
    void initials();
    void printOrderAndHeadings();
    void deletedAndChosenCards();
};

void TestPhoneList::initials_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QChar>("initial");
    QTest::newRow("单 as a surname is shan") << QStringLiteral("单田芳") << QChar(u'S');
    QTest::newRow("曾 as a surname is zeng") << QStringLiteral("曾国藩") << QChar(u'Z');
    QTest::newRow("解 as a surname is xie") << QStringLiteral("解晓东") << QChar(u'X');
    QTest::newRow("单于 is chanyu") << QStringLiteral("单于南") << QChar(u'C');
    QTest::newRow("朴 as a surname is piao") << QStringLiteral("朴正浩") << QChar(u'P');
    QTest::newRow("欧阳") << QStringLiteral("欧阳修") << QChar(u'O');
    QTest::newRow("吕 (lü)") << QStringLiteral("吕布") << QChar(u'L');
    QTest::newRow("traditional characters") << QStringLiteral("陳靜") << QChar(u'C');
    QTest::newRow("leading spaces") << QStringLiteral("  王芳") << QChar(u'W');
    QTest::newRow("Latin") << QStringLiteral("David Li") << QChar(u'D');
    QTest::newRow("Latin, small") << QStringLiteral("anna") << QChar(u'A');
    QTest::newRow("Latin with an accent") << QStringLiteral("Émile") << QChar(u'E');
    QTest::newRow("full-width Latin") << QStringLiteral("Ｔｏｍ") << QChar(u'T');
    QTest::newRow("a digit") << QStringLiteral("3M 公司") << QChar(u'#');
    QTest::newRow("a bracket") << QStringLiteral("（无名）") << QChar(u'#');
    QTest::newRow("Greek") << QStringLiteral("Ωmega") << QChar(u'#');
    QTest::newRow("empty") << QString() << QChar(u'#');
}

void TestPhoneList::initials()
{
    QFETCH(QString, name);
    QFETCH(QChar, initial);
    QCOMPARE(cardfind::nameInitial(name), initial);
}

// The cards of a file, added in a random order, come out in print order with
// their headings.
void TestPhoneList::printOrderAndHeadings()
{
    QList<std::pair<QString, QChar>> shuffled = printOrder;
    std::shuffle(shuffled.begin(), shuffled.end(), *QRandomGenerator::global());
    std::vector<cardfile::Card> cards;
    for (const auto &[name, initial] : shuffled)
        cards.push_back(card({{QStringLiteral("Name"), name}, {QStringLiteral("Del"), "否"}}));
    const TempCardFile file(cards);

    const cardprint::PrintCards printed(file.path(), {});
    QList<std::pair<QString, QChar>> order;
    for (int i = 0; i < printed.count(); ++i)
        order.append({printed.value(i, cardfile::column::Name), printed.initial(i)});
    QCOMPARE(order, printOrder);
}

// Only the live cards unless the deleted ones are wanted; only the chosen
// keys when given.
void TestPhoneList::deletedAndChosenCards()
{
    const TempCardFile file({card({{"Name", "张三"}, {"Del", "否"}}),
                             card({{"Name", "李四"}, {"Del", "是"}}),
                             card({{"Name", "王五"}, {"Del", "否"}})});
    const auto names = [&file](const cardprint::CardChoice &choice) {
        const cardprint::PrintCards printed(file.path(), choice);
        QStringList list;
        for (int i = 0; i < printed.count(); ++i)
            list.append(printed.value(i, cardfile::column::Name));
        return list;
    };
    QCOMPARE(names({}), QStringList({"王五", "张三"}));
    QCOMPARE(names({std::nullopt, true}), QStringList({"李四", "王五", "张三"}));
    QCOMPARE(names({std::vector<long long>{1, 2}, false}), QStringList({"张三"}));
    QCOMPARE(names({std::vector<long long>{}, false}), QStringList());
}

QTEST_GUILESS_MAIN(TestPhoneList)
#include "tst_phonelist.moc"
