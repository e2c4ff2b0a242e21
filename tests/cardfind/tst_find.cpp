/*
 * Checks what CardFind finds for typed text over a fixed set of 13 cards, sometimes followed by
 * 6000 filler rows. The texts cover pinyin, surname readings, full and half width, simplified and
 * traditional characters, and phone numbers. Other tests check that narrowing while typing agrees
 * with a fresh find, that a cancelled find keeps the old result, and that row edits reach the
 * index. Each test builds its own CardRows and then a CardFind over cards.rows(). Every row is
 * added before the engine is built. Edits are written to the store first, and only then is the
 * engine told.
 */
#include "CardFind.h"
#include "CardRows.h"
#include "FindFields.h"

#include <QTest>
#include <atomic>
#include <memory>

using cardfind::CardFind;
using cardfind::FindFields;

namespace {

// Passed as both stop flags, so every find it takes part in runs to the end.
const std::atomic<bool> never{false};

// The cards every find test looks through.
void addCards(CardRows &cards)
{
    // The first card fills many fields, so terms can match its company, city, phone, mobile,
    // e-mail and address. The rows keep the order added here: 王建国 is row 0 and 曾国藩 row 12.
    cards.add({{"Name", "王建国"},
               {"Dept", "北京澄岚软件技术有限公司"},
               {"Part", "技术部"},
               {"City", "北京"},
               {"JPhone", "010-6275 1234"},
               {"Moblio", "13901012345"},
               {"E_Mail", "WANG@Example.com"},
               {"JAddress", "北京市海淀区中关村大街27号"}});
    // 单 reads shan as a surname and dan elsewhere; the cases expect both "stf" and "dantianfang"
    // to find this card.
    cards.add({{"Name", "单田芳"},
               {"Dept", "上海评书艺术团"},
               {"City", "上海"},
               {"JPhone", "021-5555 0101"}});
    cards.add({{"Name", "朴正浩"}, {"Dept", "延边朝鲜族歌舞团"}, {"City", "延吉"}});
    cards.add({{"Name", "覃海燕"}, {"City", "南宁"}});
    cards.add({{"Name", "缪建华"}, {"City", "苏州"}});
    cards.add({{"Name", "宓小兰"}, {"City", "杭州"}});
    cards.add({{"Name", "阚卫东"}, {"City", "合肥"}});
    cards.add({{"Name", "单于南"}, {"City", "呼和浩特"}});
    cards.add({{"Name", "澹台明月"}, {"City", "成都"}});
    // Written in traditional characters, so a simplified text such as 邓小红 must still find it.
    cards.add({{"Name", "鄧小紅"}, {"Dept", "臺灣資訊公司"}, {"City", "臺北"}});
    // Full-width letters and digits in the company, plus a fax number that a digit search must
    // reach.
    cards.add({{"Name", "李明"},
               {"Dept", "ＡＢＣ１２３贸易公司"},
               {"City", "广州"},
               {"Fax", "020-3888 9999"}});
    // The e-mail holds "abc", which is why full-width ａｂｃ finds this card as well as 李明.
    cards.add({{"Name", "David Li"}, {"E_Mail", "david@abc.com"}});
    cards.add({{"Name", "曾国藩"}, {"City", "长沙"}});
}

// A false return from find becomes the single entry "(cancelled)", so any comparison fails with a
// readable list. Otherwise cards.names turns the shared row list into names, in the order the
// engine returned them.
QStringList find(CardFind &engine, const CardRows &cards, const QString &text)
{
    CardFind::Rows found;
    if (!engine.find(text, found, never, never))
        return {QStringLiteral("(cancelled)")};
    return cards.names(*found);
}

} // namespace

class TestFind : public QObject
{
    Q_OBJECT

private slots:
    // Each text against a short list (every field read from the rows) and a
    // long one (the repeating fields in dictionaries); the long list's other
    // cards match none of the texts.
    void matching_data()
    {
        QTest::addColumn<bool>("longList");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        // Each expected list follows row order, since these tests set no order. For example, "12"
        // gives 王建国 (row 0) before 李明 (row 10).
        const struct
        {
            const char *name;
            const char *text;
            QStringList found;
        } cases[] = {
            {"pinyin initials", "wjg", {"王建国"}},
            {"pinyin initials, capitals", "WJG", {"王建国"}},
            {"pinyin mixed", "wangjg", {"王建国"}},
            {"pinyin in full", "wangjianguo", {"王建国"}},
            {"pinyin mid-name", "jianguo", {"王建国"}},
            {"pinyin, last syllable begun", "wangji", {"王建国"}},
            {"pinyin of the company", "bjcl", {"王建国"}},
            {"pinyin of the city", "nanning", {"覃海燕"}},
            {"polyphonic, one reading", "stf", {"单田芳"}},
            {"polyphonic, another reading", "dantianfang", {"单田芳"}},
            {"polyphonic, both readings of 曾", "zeng", {"曾国藩"}},
            {"polyphonic, usual reading of 曾", "ceng", {"曾国藩"}},
            {"surname 朴", "piaozh", {"朴正浩"}},
            {"surname 覃", "qin", {"覃海燕"}},
            {"surname 缪", "miao", {"缪建华"}},
            {"surname 宓", "fu", {"宓小兰"}},
            {"surname 阚", "kan", {"阚卫东"}},
            {"surname 单于", "chanyu", {"单于南"}},
            {"surname 澹台", "tantai", {"澹台明月"}},
            {"plain text", "北京", {"王建国"}},
            {"Latin in any case", "wang@example", {"王建国"}},
            {"full-width finds half-width", "ａｂｃ", {"李明", "David Li"}},
            {"half-width finds full-width", "abc123", {"李明"}},
            {"simplified finds traditional", "邓小红", {"鄧小紅"}},
            {"traditional finds traditional", "臺灣", {"鄧小紅"}},
            {"simplified company", "台湾资讯", {"鄧小紅"}},
            {"phone digits", "62751234", {"王建国"}},
            {"phone with a dash", "010-6275", {"王建国"}},
            {"phone typed with spaces", "6275 1234", {"王建国"}},
            {"phone with +86", "+86 139 0101 2345", {"王建国"}},
            {"fax", "38889999", {"李明"}},
            {"two digits are plain text", "12", {"王建国", "李明"}},
            {"digits in an address", "27号", {"王建国"}},
            {"several terms", "wjg 北京", {"王建国"}},
            {"several terms, one fails", "wjg 上海", {}},
            {"terms in any field", "单 上海", {"单田芳"}},
            {"nothing", "xyzzy", {}},
        };
        // Every case runs twice, once without and once with the long list, and the row name gets a
        // suffix for the second run.
        for (const bool longList : {false, true})
            for (const auto &each : cases)
                QTest::addRow("%s%s", each.name, longList ? ", long list" : "")
                    << longList << QString::fromUtf8(each.text) << each.found;
    }
    void matching()
    {
        QFETCH(bool, longList);
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        CardRows cards;
        addCards(cards);
        // The filler goes after the 13 cards, so their row numbers, and with them the expected
        // order, stay the same.
        if (longList)
            cards.addFiller(6000);
        CardFind engine(cards.rows(), FindFields::afterKey());
        QCOMPARE(find(engine, cards, text), found);
    }

    // The summaries of the fields without a dictionary (the long list's
    // phone number and address) rule out only cards that cannot match:
    // every piece of those fields still finds the card.
    void summaryKeepsEveryMatch()
    {
        CardRows cards;
        addCards(cards);
        cards.addFiller(6000);
        CardFind engine(cards.rows(), FindFields::afterKey());
        const QString phone = QStringLiteral("010-6275 1234");
        const QString address = QStringLiteral("北京市海淀区中关村大街27号");
        QStringList pieces;
        // Every substring of the phone number, trimmed: for example " 1" becomes "1" and "6275
        // 1234" stays as it is.
        for (int at = 0; at < phone.size(); ++at)
            for (int length = 1; at + length <= phone.size(); ++length)
                pieces.append(phone.mid(at, length).trimmed());
        // Substrings of the address are kept to at most three characters.
        for (int at = 0; at < address.size(); ++at)
            for (int length = 1; length <= 3 && at + length <= address.size(); ++length)
                pieces.append(address.mid(at, length));
        // A piece that was only a space trims to empty and is dropped here. QString() compares
        // equal to any empty string.
        pieces.removeAll(QString());
        pieces.removeAll(QStringLiteral("-"));
        // Uses contains rather than equality, because short pieces such as "1" or "北" also match
        // filler or other cards.
        for (const QString &piece : pieces)
            QVERIFY2(find(engine, cards, piece).contains(QStringLiteral("王建国")),
                     qPrintable(piece));
    }

    // A text without terms lists every card, in the listed order.
    void emptyTextListsAll()
    {
        CardRows cards;
        addCards(cards);
        CardFind engine(cards.rows(), FindFields::afterKey());
        const QStringList all = find(engine, cards, QString());
        // 13 is every card added by addCards.
        QCOMPARE(all.size(), 13);
        // A text of spaces holds no term either, so it must give the same full list.
        QCOMPARE(find(engine, cards, QStringLiteral("  ")), all);
        // Rows 12 down to 0. After setOrder, a find without terms must list the rows in this
        // order.
        auto reversed = std::make_shared<std::vector<int>>();
        for (int row = 12; row >= 0; --row)
            reversed->push_back(row);
        engine.setOrder(reversed);
        QStringList backwards = all;
        std::reverse(backwards.begin(), backwards.end());
        QCOMPARE(find(engine, cards, QString()), backwards);
    }

    // Typing narrows the last result when it can; each step must find what a
    // fresh find of the same text finds, in the listed order. A short list
    // reads every field from the rows, a long one keeps the repeating fields
    // in dictionaries.
    void narrowing_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::newRow("pinyin") << QStringList{"w", "wa", "wan", "wang", "wangj", "wangjg"};
        QTest::newRow("a number grows into a phone number")
            << QStringList{"0", "01", "010", "010 ", "010 6", "010 62", "010 627"};
        // The trailing space in "北京 " starts a second, still empty, term before "w" is typed.
        QTest::newRow("a term added") << QStringList{"北", "北京", "北京 ", "北京 w", "北京 wj"};
        // The text shrinks here as well as grows, so the engine cannot always narrow its last
        // result.
        QTest::newRow("back and forth") << QStringList{"ji", "jia", "ji", "jian", "j", "jianguo"};
        QTest::newRow("plus") << QStringList{"+", "+8", "+86", "+86 1", "+86 13", "+86 139"};
        QTest::newRow("given name in full")
            << QStringList{"m", "mi", "min", "ming", "mingy", "mingyu", "mingyue"};
        QTest::newRow("two-character surname in full")
            << QStringList{"t", "ta", "tan", "tant", "tanta", "tantai"};
        // Each step jumps to an unrelated text, so the last result cannot be narrowed.
        QTest::newRow("steps skipped") << QStringList{"q", "qhy", "k", "kwd",  "m", "mingyue",
                                                      "w", "wjg", "p", "piao", "c", "chanyu"};
    }
    void narrowing()
    {
        QFETCH(QStringList, typed);
        // Both store shapes: all fields read from rows, and with filler, repeating fields kept in
        // dictionaries.
        for (const int filler : {0, 6000}) {
            CardRows cards;
            addCards(cards);
            cards.addFiller(filler);
            // Reverse row order, so the test also catches a narrowed result that falls back to row
            // order.
            auto order = std::make_shared<std::vector<int>>();
            for (int row = cards.rows().rowCount() - 1; row >= 0; --row)
                order->push_back(row);
            // One engine sees every text in turn, as typing would. The fresh engine built for each
            // text gives the expected answer.
            CardFind typing(cards.rows(), FindFields::afterKey());
            typing.setOrder(order);
            for (const QString &text : typed) {
                CardFind fresh(cards.rows(), FindFields::afterKey());
                fresh.setOrder(order);
                QCOMPARE(find(typing, cards, text), find(fresh, cards, text));
            }
        }
    }

    void cancelled()
    {
        CardRows cards;
        addCards(cards);
        CardFind engine(cards.rows(), FindFields::afterKey());
        // Row 42 lies beyond the 13 cards, so no find could produce this list.
        const auto before = std::make_shared<const std::vector<int>>(1, 42);
        CardFind::Rows found = before;
        const std::atomic<bool> set{true};
        // Each stop flag is set alone in turn. Either one must make find return false.
        QVERIFY(!engine.find(QStringLiteral("wjg"), found, set, never));
        QVERIFY(!engine.find(QStringLiteral("wjg"), found, never, set));
        // QCOMPARE on the shared pointers compares the pointers, so found must still point at the
        // very same list.
        QCOMPARE(found, before);
        // A cancelled find must not spoil the next one.
        QCOMPARE(find(engine, cards, QStringLiteral("wjg")), QStringList{"王建国"});
    }

    // The index follows rows written, added and dropped between finds.
    void rowChanges()
    {
        CardRows cards;
        addCards(cards);
        cards.addFiller(6000);
        // cards.rows() is const, and the store has to be written directly here.
        auto &rows = const_cast<dataset::RowStore &>(cards.rows());
        CardFind engine(rows, FindFields::afterKey());
        QCOMPARE(find(engine, cards, QStringLiteral("wjg")), QStringList{"王建国"});

        // Sixteen values hold one whole row. The name is at index 1, and the row read is 3 (覃海燕).
        std::vector<dataset::RawValue> values(16);
        rows.values(3, values);
        const std::string name = "王家工";
        values[1] = {name, false};
        // The store changes first, then rowChanged(3) tells the engine. The new name 王家工 (wang jia
        // gong) matches "wjg" and follows 王建国 in row order.
        rows.replace(3, values.data());
        engine.rowChanged(3);
        QCOMPARE(find(engine, cards, QStringLiteral("wjg")), (QStringList{"王建国", "王家工"}));

        const std::string added = "吴吉高";
        values[1] = {added, false};
        // Appends a copy of row 3 with another name. The new row's index is rowCount() - 1.
        rows.append(values.data());
        engine.rowInserted(rows.rowCount() - 1);
        QCOMPARE(find(engine, cards, QStringLiteral("wjg")),
                 (QStringList{"王建国", "王家工", "吴吉高"}));

        // Removing row 0 drops 王建国, and every later row moves down by one.
        rows.remove(0);
        engine.rowRemoved(0);
        QCOMPARE(find(engine, cards, QStringLiteral("wjg")), (QStringList{"王家工", "吴吉高"}));

        // After reset the engine starts over from the store as it now stands, and "wj" still finds
        // both edited rows.
        engine.reset();
        QCOMPARE(find(engine, cards, QStringLiteral("wj")), (QStringList{"王家工", "吴吉高"}));
    }
};

QTEST_APPLESS_MAIN(TestFind)
#include "tst_find.moc"
