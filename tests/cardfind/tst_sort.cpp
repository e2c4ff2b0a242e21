#include "CardRows.h"
#include "CardSort.h"
#include "FindFields.h"
#include "PinyinCollation.h"
#include "Utf8.h"

#include <QRandomGenerator>
#include <QTest>
#include <atomic>

using cardfind::CardSort;
using cardfind::FindFields;

namespace {

const std::atomic<bool> never{false};

// The names in the order they are added; "" is an empty value, "-" NULL.
const QStringList names{"王建国",    "单田芳", "朴正浩",   "覃海燕", "缪建华", "宓小兰",
                        "阚卫东",    "单于南", "澹台明月", "曾国藩", "李明",   "张伟",
                        "-",         "陈静",   "刘洋",     "欧阳修", "安娜",   "David Li",
                        "anna chen", "",       "Bob",      "白云",   "王芳"};

// Pinyin order, written out by hand: 单于 chan before 陈 chen, 宓 fu, 阚
// kan, 缪 miao, 朴 piao, 覃 qin, 单 shan, 澹台 tantai, 曾 zeng; Chinese
// before Latin, Latin without regard to case, the empty values last in the
// order of the rows.
const QStringList ascending{"安娜",      "白云",     "单于南",   "陈静",   "宓小兰", "阚卫东",
                            "李明",      "刘洋",     "缪建华",   "欧阳修", "朴正浩", "覃海燕",
                            "单田芳",    "澹台明月", "王芳",     "王建国", "曾国藩", "张伟",
                            "anna chen", "Bob",      "David Li", "-",      ""};

void addNames(CardRows &cards, const QStringList &list, const char *field)
{
    for (const QString &name : list) {
        if (name == QLatin1String("-"))
            cards.add({});
        else
            cards.add({{field, name}});
    }
}

QStringList values(const CardRows &cards, const std::vector<int> &rows, int column)
{
    QStringList out;
    for (const int row : rows) {
        const dataset::RawValue value = cards.rows().value(row, column);
        out.append(value.isNull
                       ? QStringLiteral("-")
                       : QString::fromUtf8(value.text.data(), qsizetype(value.text.size())));
    }
    return out;
}

// A long list adds many equal names, which the sort then orders once (see
// CardSort); they sort as 某某 mou mou, between miao and ou.
QStringList withFiller(QStringList list, int filler)
{
    if (filler > 0) {
        const qsizetype at = list.indexOf(QStringLiteral("欧阳修"));
        for (int i = 0; i < filler; ++i)
            list.insert(at, QStringLiteral("某某"));
    }
    return list;
}

} // namespace

class TestSort : public QObject
{
    Q_OBJECT

private slots:
    void pinyinOrder_data()
    {
        QTest::addColumn<int>("filler");
        QTest::newRow("each value sorted") << 0;
        QTest::newRow("repeating values sorted once") << 6000;
    }
    void pinyinOrder()
    {
        QFETCH(int, filler);
        CardRows cards;
        addNames(cards, names, "Name");
        addNames(cards, QStringList(filler, QStringLiteral("某某")), "Name");
        CardSort sort(cards.rows(), FindFields::afterKey());
        const auto order = sort.order(FindFields::name, false, never);
        QVERIFY(order);
        QCOMPARE(values(cards, *order, 1), withFiller(ascending, filler));
    }

    // Descending reverses the values but keeps equal ones in the rows' order
    // and the empty values last; ascending again gives the first order.
    void bothWays()
    {
        CardRows cards;
        addNames(cards, {"李明", "Bob", "李明", "", "bob", "-", "白云"}, "Name");
        CardSort sort(cards.rows(), FindFields::afterKey());
        const auto up = sort.order(FindFields::name, false, never);
        QCOMPARE(*up, (std::vector<int>{6, 0, 2, 1, 4, 3, 5}));
        QCOMPARE(*sort.order(FindFields::name, true, never),
                 (std::vector<int>{1, 4, 0, 2, 6, 3, 5}));
        QCOMPARE(*sort.order(FindFields::name, false, never), *up);
    }

    // The readings of surnames hold for 姓名 only: elsewhere 单 reads dan.
    void surnamesInNamesOnly_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("name") << "Name" << QStringList{"大连", "山东", "单田芳"};
        QTest::newRow("company") << "Dept" << QStringList{"大连", "单田芳", "山东"};
    }
    void surnamesInNamesOnly()
    {
        QFETCH(QString, field);
        QFETCH(QStringList, sorted);
        CardRows cards;
        addNames(cards, {"山东", "单田芳", "大连"}, field.toUtf8().constData());
        CardSort sort(cards.rows(), FindFields::afterKey());
        const int index = field == QLatin1String("Name") ? 0 : 1;
        QCOMPARE(values(cards, *sort.order(index, false, never), index + 1), sorted);
    }

    // Beyond a fixed list: the order of many values is ICU's, with equal
    // values in the rows' order. The sort packs as many weights in a key as
    // their count allows while a field holds fewer than 65535 different ones,
    // else one: long texts of few characters (phone numbers) fill many keys.
    // It numbers the weights of the first values it reads; a character met
    // only later, in a key or beyond, makes it number them again.
    void orderFollowsIcu_data()
    {
        QTest::addColumn<QStringList>("texts");
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        const auto randomTexts = [&random](const QString &pool, int longest) {
            QStringList texts;
            for (int i = 0; i < 5000; ++i) {
                QString text;
                for (int n = random.bounded(longest); n >= 0; --n)
                    text += pool[random.bounded(int(pool.size()))];
                texts.append(text);
            }
            return texts;
        };
        QTest::newRow("random texts")
            << randomTexts(QStringLiteral("北京市海淀区中关村重庆沈阳单朴Ll·aAbB01.　（"), 6);
        QTest::newRow("long texts of few characters") << randomTexts(QStringLiteral("0123."), 40);

        // Late rows, in pairs that begin alike for more than a key, then
        // differ by a character that no earlier row has.
        QStringList late = randomTexts(QStringLiteral("北京市海淀区中关村"), 12);
        const QString rare = QStringLiteral("鑫淼犇骉");
        for (int i = 0; i < 200; ++i) {
            QString prefix;
            while (prefix.size() < 18 + random.bounded(10))
                prefix += late[random.bounded(int(late.size()))];
            late.append(prefix + rare[random.bounded(int(rare.size()))] + late[i]);
            late.append(prefix + late[i]);
        }
        QTest::newRow("characters met late") << late;

        // Few values over many rows, sorted once each; three of them longer
        // than the 64 KiB the sort copies the values into at a time.
        QStringList pool = randomTexts(QStringLiteral("北京市海淀区中关村Ll·aAbB01"), 8).mid(0, 47);
        for (const QString &first :
             {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")})
            pool.append(first + QString(30000, QChar(u'市')));
        QStringList repeating;
        for (int i = 0; i < 3000; ++i)
            repeating.append(pool[random.bounded(int(pool.size()))]);
        QTest::newRow("repeating values, some long") << repeating;

        QStringList every;
        for (char32_t c = 0x3400; c < 0x4DC0; ++c)
            every.append(QString::fromUcs4(&c, 1));
        for (char32_t c = 0x4E00; c < 0x9FFF; ++c)
            every.append(QString::fromUcs4(&c, 1));
        for (char32_t c = 0x20000; c < 0x2A6E0; ++c)
            every.append(QString::fromUcs4(&c, 1));
        QTest::newRow("every Chinese character of planes 0 and 2") << every;
    }
    void orderFollowsIcu()
    {
        QFETCH(QStringList, texts);
        CardRows cards;
        addNames(cards, texts, "Dept");
        CardSort sort(cards.rows(), FindFields::afterKey());
        const auto order = sort.order(1, false, never);
        const QStringList sorted = values(cards, *order, 2);
        const cardfind::PinyinCollation collation;
        for (qsizetype i = 1; i < sorted.size(); ++i) {
            const int icu = collation.compare(sorted[i - 1].toStdString(), sorted[i].toStdString());
            if (icu > 0 || (icu == 0 && (*order)[std::size_t(i - 1)] > (*order)[std::size_t(i)]))
                QFAIL(qPrintable(
                    QStringLiteral("\"%1\" before \"%2\"").arg(sorted[i - 1], sorted[i])));
        }
        // Descending: the same runs of equal values in reverse, each in the
        // rows' order.
        const auto down = sort.order(1, true, never);
        const QStringList reversed = values(cards, *down, 2);
        for (qsizetype i = 1; i < reversed.size(); ++i) {
            const int icu =
                collation.compare(reversed[i - 1].toStdString(), reversed[i].toStdString());
            if (icu < 0 || (icu == 0 && (*down)[std::size_t(i - 1)] > (*down)[std::size_t(i)]))
                QFAIL(qPrintable(QStringLiteral("descending: \"%1\" before \"%2\"")
                                     .arg(reversed[i - 1], reversed[i])));
        }
    }

    void stopped()
    {
        CardRows cards;
        addNames(cards, names, "Name");
        CardSort sort(cards.rows(), FindFields::afterKey());
        const std::atomic<bool> stop{true};
        QVERIFY(!sort.order(FindFields::name, false, stop));
        QVERIFY(sort.order(FindFields::name, false, never));
    }
};

QTEST_APPLESS_MAIN(TestSort)
#include "tst_sort.moc"
