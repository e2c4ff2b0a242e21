// cardfile::mergeCards, filledFieldCounts with defaultKeptCard, writeMerge and
// purgeCards; the ones that read or write run on a card file and on a server.

#include "Deleted.h"
#include "Merge.h"
#include "Purge.h"
#include "TempCardStore.h"
#include "TestSupport.h"

#include <QtTest>

using cardfile::KeyedCard;
using testsupport::card;
using testsupport::TempCardStore;

namespace {

using Choices = std::map<int, std::size_t>;

// A card as "Name|Dept|JPhone|Moblio|E_Mail", NULL as "-", the other columns NULL.
cardfile::Card shortCard(const QString &text)
{
    // Splits on '|' and fills only the five listed columns; "-" leaves a column NULL, and a text
    // with fewer than five parts gives the missing columns an empty string rather than NULL,
    // because QStringList::value returns an empty QString past the end.
    const QStringList values = text.split(u'|');
    const int columns[] = {cardfile::column::Name, cardfile::column::Dept, cardfile::column::JPhone,
                           cardfile::column::Moblio, cardfile::column::E_Mail};
    // Sized to column::Count so every column index is valid, with each column starting NULL until
    // a value is assigned.
    cardfile::Card result(cardfile::column::Count);
    for (int i = 0; i < int(std::size(columns)); ++i)
        if (values.value(i) != QStringLiteral("-"))
            result[std::size_t(columns[i])] = values.value(i);
    return result;
}

// The reverse of shortCard, writing NULL as "-", so a merged card can be compared as one string
// such as "张三|甲|1|2|-".
QString shortText(const cardfile::Card &card)
{
    QStringList values;
    for (const int c : {cardfile::column::Name, cardfile::column::Dept, cardfile::column::JPhone,
                        cardfile::column::Moblio, cardfile::column::E_Mail})
        values.append(card[std::size_t(c)].value_or(QStringLiteral("-")));
    return values.join(u'|');
}

// Key i + 1 goes to the card at index i, so choices and keep indexes in merge_data count from 0 in
// list order.
std::vector<KeyedCard> group(const QStringList &cards)
{
    std::vector<KeyedCard> result;
    for (qsizetype i = 0; i < cards.size(); ++i)
        result.push_back({i + 1, shortCard(cards[i])});
    return result;
}

} // namespace

// Needed so addColumn and QFETCH can carry the Choices map and the key set as test data.
Q_DECLARE_METATYPE(Choices)
Q_DECLARE_METATYPE(std::set<long long>)

class TestMerge : public QObject
{
    Q_OBJECT

private slots:
    void defaultKept_data();
    void defaultKept();
    void countsCancel_data() { storetest::addStoreRows(); }
    void countsCancel();
    void merge_data();
    void merge();
    void writeMarksTheOthersDeleted_data() { storetest::addStoreRows(); }
    void writeMarksTheOthersDeleted();
    void writeRefusesCardsGone_data() { storetest::addStoreRows(); }
    void writeRefusesCardsGone();
    void purge_data();
    void purge();
};

// Counts in these rows ignore Name, which every card shares. In "most filled", key 2 fills four
// fields against two for keys 1 and 3. In the tie, keys 1 and 2 each fill two, so the lowest key
// wins although it is listed second. Fields of spaces do not count, so key 1 counts 1 and key 2
// counts 2. Key 7 has no card and counts 0.
void TestMerge::defaultKept_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QStringList>("cards");    // keys 1, 2, ...
    QTest::addColumn<QList<long long>>("ids"); // the group's keys in the order given
    QTest::addColumn<long long>("kept");

    // name stays alive for the whole iteration because on points into it while addRow formats the
    // row name.
    for (const QString &store : storetest::stores) {
        const QByteArray name = store.toUtf8();
        const char *on = name.constData();
        QTest::addRow("most filled, %s", on)
            << store << QStringList{"张三|-|1|-|-", "张三|甲|1|2|-", "张三|甲|-|-|-"}
            << QList<long long>{1, 2, 3} << 2LL;
        QTest::addRow("tie: lowest key, not first, %s", on)
            << store << QStringList{"张三|甲|-|-|-", "张三|-|1|-|-"} << QList<long long>{2, 1}
            << 1LL;
        QTest::addRow("spaces are not filled, %s", on)
            << store << QStringList{"张三| |  |-|-", "张三|甲|-|-|-"} << QList<long long>{1, 2}
            << 2LL;
        QTest::addRow("a key no card has counts nothing, %s", on)
            << store << QStringList{"张三|-|-|-|-"} << QList<long long>{7, 1} << 1LL;
    }
}

// The cards go into the file as keys 1, 2, ... in list order, and filledFieldCounts is read for
// keys in the order ids gives them.
void TestMerge::defaultKept()
{
    QFETCH(QString, store);
    QFETCH(QStringList, cards);
    QFETCH(QList<long long>, ids);
    QFETCH(long long, kept);
    std::vector<cardfile::Card> fileCards;
    for (const QString &text : cards)
        fileCards.push_back(shortCard(text));
    TempCardStore file(store, fileCards);
    const std::vector<long long> keys(ids.begin(), ids.end());
    const std::vector<int> filled = cardfile::filledFieldCounts(file.path(), keys);
    // defaultKeptCard returns an index into keys, not a key, so the index is turned back into a
    // key before comparing.
    QCOMPARE(keys[cardfile::defaultKeptCard(keys, filled)], kept);
}

// A progress callback that returns false cancels the count, which must end in Cancelled rather
// than in counts for only some cards.
void TestMerge::countsCancel()
{
    QFETCH(QString, store);
    TempCardStore file(store, {shortCard("张三|-|-|-|-"), shortCard("李四|-|-|-|-")});
    QVERIFY_THROWS_EXCEPTION(
        cardfile::Cancelled,
        cardfile::filledFieldCounts(file.path(), {1, 2}, [](qint64, qint64) { return false; }));
}

// keep is the index of the kept card. choices maps a column to the index of the card whose value
// wins. differing lists the columns where two filled values disagree. In the first row, card 0
// lacks Dept and Moblio, so it takes 甲 from card 1 and 2 from card 2. Dept differs (甲 against 乙),
// while JPhone and Moblio are filled only once.
void TestMerge::merge_data()
{
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<int>("keep");
    QTest::addColumn<Choices>("choices");
    QTest::addColumn<QString>("merged");
    QTest::addColumn<QList<int>>("differing");

    using namespace cardfile::column;
    QTest::newRow("empty fields take the first value found")
        << QStringList{"张三|-|1|-|-", "张三|甲|-|-|-", "张三|乙|-|2|-"} << 0 << Choices{}
        << "张三|甲|1|2|-" << QList<int>{Dept};
    QTest::newRow("a filled field stays without a choice")
        << QStringList{"张三|甲|1|-|-", "张三|乙|-|-|a@b"} << 0 << Choices{} << "张三|甲|1|-|a@b"
        << QList<int>{Dept};
    QTest::newRow("choices take the chosen card's value")
        << QStringList{"张三|甲|1|-|-", "张三|乙|2|-|-", "张三|丙|-|-|-"} << 0
        << Choices{{Dept, 2}, {JPhone, 1}} << "张三|丙|2|-|-" << QList<int>{Dept, JPhone};
    // The kept card 1 lacks Dept and takes 甲 from card 0; nothing differs because no field is
    // filled by both cards.
    QTest::newRow("keeping another card") << QStringList{"张三|甲|-|-|-", "张三|-|2|-|-"} << 1
                                          << Choices{} << "张三|甲|2|-|-" << QList<int>{};
    // Card 1 has Dept NULL, so choosing it clears 甲; Dept is not listed as differing because only
    // one card fills it.
    QTest::newRow("a choice of an empty value empties the field")
        << QStringList{"张三|甲|-|-|-", "张三|-|-|-|-"} << 0 << Choices{{Dept, 1}} << "张三|-|-|-|-"
        << QList<int>{};
    QTest::newRow("equal values do not differ")
        << QStringList{"张三|甲|1|-|-", "张三|甲|1|-|-"} << 1 << Choices{} << "张三|甲|1|-|-"
        << QList<int>{};
}

void TestMerge::merge()
{
    QFETCH(QStringList, cards);
    QFETCH(int, keep);
    QFETCH(Choices, choices);
    QFETCH(QString, merged);
    QFETCH(QList<int>, differing);

    const cardfile::MergeResult result =
        cardfile::mergeCards(group(cards), std::size_t(keep), choices);
    QCOMPARE(shortText(result.card), merged);
    // The differing columns are compared as a list, so their order matters as well as their set.
    QCOMPARE(QList<int>(result.differing.begin(), result.differing.end()), differing);
}

// Keys 1, 3 and 4 are the three 张三 cards; key 2 must not be touched by the merge.
void TestMerge::writeMarksTheOthersDeleted()
{
    QFETCH(QString, store);
    TempCardStore file(store, {card({{"Name", "张三"}, {"JPhone", "1"}, {"Del", "否"}}),
                               card({{"Name", "李四"}, {"Del", "否"}}),
                               card({{"Name", "张三"}, {"Dept", "甲"}, {"Del", "否"}}),
                               card({{"Name", "张三"}, {"Moblio", "2"}, {"Del", "否"}})});
    // Key 8 has no card, so only three cards are read back, and index 0 is key 1.
    const std::vector<KeyedCard> cards = cardfile::readCards(file.path(), {1, 3, 4, 8});
    QCOMPARE(int(cards.size()), 3);
    // Keeping card 0 fills its empty Dept with 甲 from key 3 and its Moblio with 2 from key 4,
    // keeping its own JPhone 1.
    const cardfile::MergeResult result = cardfile::mergeCards(cards, 0);
    // An empty result means no key was refused, so the merged card is written to key 1 and keys 3
    // and 4 get the flag "是".
    QVERIFY(cardfile::writeMerge(file.path(), 1, result.card, {3, 4}).empty());

    // file.rows shows NULL as "<NULL>"; only the flags of 3 and 4 change, and their fields stay as
    // they were.
    QCOMPARE(file.rows(QStringLiteral(
                 "select ID, Name, Dept, JPhone, Moblio, Del from Dept order by ID")),
             (QList<QStringList>{{"1", "张三", "甲", "1", "2", "否"},
                                 {"2", "李四", "<NULL>", "<NULL>", "<NULL>", "否"},
                                 {"3", "张三", "甲", "<NULL>", "<NULL>", "是"},
                                 {"4", "张三", "<NULL>", "<NULL>", "2", "是"}}));
    // The merged cards come back as they were.
    QCOMPARE(cardfile::restoreAllCards(file.path()), 2);
    QCOMPARE(file.flags(), (QStringList{"否", "否", "否", "否"}));
}

// Key 2 is already marked "是" and key 7 has no card, so both are refused while key 3 is still
// live.
void TestMerge::writeRefusesCardsGone()
{
    QFETCH(QString, store);
    TempCardStore file(store, {card({{"Name", "张三"}, {"Del", "否"}}),
                               card({{"Name", "张三"}, {"Del", "是"}}),
                               card({{"Name", "张三"}, {"Del", "否"}})});
    // The digest is taken before the write so that any change to the file shows, even to key 1 or
    // key 3 alone.
    const QByteArray before = file.digest();
    cardfile::Card merged = shortCard("张三|甲|1|-|-");
    // The refused keys come back as a list, and refusing one key writes nothing at all.
    QCOMPARE(cardfile::writeMerge(file.path(), 1, merged, {2, 3, 7}),
             (std::vector<long long>{2, 7}));
    QCOMPARE(file.digest(), before);
}

// Key 1 is live ("否"), key 2 is marked "是", key 3 has an empty mark and key 4 the mark "x".
// Purging removes cards whose mark is anything but "否". One live or missing key refuses the whole
// set, and only that key is listed.
void TestMerge::purge_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<std::set<long long>>("ids");
    QTest::addColumn<QStringList>("left"); // the keys left afterwards
    QTest::addColumn<QList<long long>>("refused");

    const QStringList all{"1", "2", "3", "4"};
    for (const QString &store : storetest::stores) {
        const QByteArray name = store.toUtf8();
        const char *on = name.constData();
        QTest::addRow("deleted and empty marks, %s", on)
            << store << std::set<long long>{2, 3} << QStringList{"1", "4"} << QList<long long>{};
        QTest::addRow("an odd mark, %s", on)
            << store << std::set<long long>{4} << QStringList{"1", "2", "3"} << QList<long long>{};
        QTest::addRow("a live card refuses all, %s", on)
            << store << std::set<long long>{1, 2} << all << QList<long long>{1};
        QTest::addRow("a missing card refuses all, %s", on)
            << store << std::set<long long>{2, 9} << all << QList<long long>{9};
    }
}

void TestMerge::purge()
{
    QFETCH(QString, store);
    QFETCH(std::set<long long>, ids);
    QFETCH(QStringList, left);
    QFETCH(QList<long long>, refused);
    TempCardStore file(
        store, {card({{"Name", "张三"}, {"Del", "否"}}), card({{"Name", "李四"}, {"Del", "是"}}),
                card({{"Name", "王五"}, {"Del", ""}}), card({{"Name", "赵六"}, {"Del", "x"}})});
    const cardfile::PurgeResult result = cardfile::purgeCards(file.path(), ids);
    QCOMPARE(QList<long long>(result.refused.begin(), result.refused.end()), refused);
    // purged is the size of ids when nothing is refused and 0 otherwise, so a purge is all or
    // nothing.
    QCOMPARE(result.purged, refused.isEmpty() ? int(ids.size()) : 0);
    QStringList keys;
    // The keys left are read back from the table to show which rows the purge removed.
    for (const QStringList &row : file.rows(QStringLiteral("select ID from Dept order by ID")))
        keys.append(row.first());
    QCOMPARE(keys, left);
}

QTEST_GUILESS_MAIN(TestMerge)
#include "tst_merge.moc"
