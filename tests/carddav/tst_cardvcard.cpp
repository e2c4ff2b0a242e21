// The vCards a sync sends: a server's card written back with the card's
// changes, every other byte as the server had it; a card the server has not
// seen; and what a server's vCard gives the card.

#include "CardVCard.h"
#include "PhoneCard.h"
#include "TestSupport.h"

#include <QtTest>

using namespace carddav;
namespace column = cardfile::column;

// Checks the vCard conversions against the phone's card: reading it, writing it back with one
// change at a time, writing a new card, and a value too long for its column.
class TestCardVCard : public QObject
{
    Q_OBJECT

private slots:
    void readsThePhonesCard();
    void writesBackOnlyWhatChanged_data();
    void writesBackOnlyWhatChanged();
    void newCardReadsBackTheSame();
    void longValuesAreCutHereAndKeptThere();
};

void TestCardVCard::readsThePhonesCard()
{
    const ServerCard server = readServerCard(phonecard::vcard(QStringLiteral("u-1")));
    QCOMPARE(server.uid, QStringLiteral("u-1"));
    QCOMPARE(server.card[column::Name], QStringLiteral("张伟"));
    QCOMPARE(server.card[column::Dept], QStringLiteral("北方仪器有限公司"));
    QCOMPARE(server.card[column::Part], QStringLiteral("销售部"));
    // The preferred of the two work numbers, its spaces dropped to fit; the
    // other stays in the vCard.
    QCOMPARE(server.card[column::JPhone], QStringLiteral("+8613800138000"));
    QCOMPARE(server.card[column::Moblio], QStringLiteral("139 0000 1111"));
    QCOMPARE(server.card[column::City], QStringLiteral("北京"));
    QVERIFY(server.card[column::Des]->startsWith(QStringLiteral("第一次见面")));
    // The photo, whose base64 runs over many folded lines, comes back as the exact JPEG bytes.
    QCOMPARE(server.jpeg, phonecard::jpeg());
    QCOMPARE(server.categories, (QStringList{QStringLiteral("客户"), QStringLiteral("朋友")}));
    QVERIFY(!server.group);
}

namespace {

// The changed column of a row that changes the card's groups instead: the
// value names them, joined by commas.
constexpr int groupsChanged = -2;

} // namespace

void TestCardVCard::writesBackOnlyWhatChanged_data()
{
    // Each row changes one column, or the groups, and names the bytes of the served vCard that
    // must change.
    QTest::addColumn<int>("changed");
    QTest::addColumn<QString>("value");
    // The original's bytes that go, and those that take their place ("" for
    // a line added before END).
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    // -1 changes nothing, so the written vCard must equal the served one byte for byte.
    QTest::newRow("nothing") << -1 << QString() << QByteArray() << QByteArray();
    // Only the changed category is rewritten, and 客户 keeps its place.
    QTest::newRow("groups") << groupsChanged << QStringLiteral("客户,同事")
                            << QByteArray("CATEGORIES:客户,朋友\r\n")
                            << QByteArray("CATEGORIES:客户,同事\r\n");
    QTest::newRow("title") << int(column::Job) << QStringLiteral("总经理")
                           << QByteArray("TITLE:经理\r\n") << QByteArray("TITLE:总经理\r\n");
    QTest::newRow("the preferred phone keeps its group and parameters")
        << int(column::JPhone) << QStringLiteral("010-8888 9999")
        << QByteArray("item1.TEL;type=pref:+86 138 0013 8000\r\n")
        << QByteArray("item1.TEL;type=pref:010-8888 9999\r\n");
    // The family name stays in N, while the given name takes the rest of the new full name, 伟明.
    QTest::newRow("name: FN and N, the family name kept")
        << int(column::Name) << QStringLiteral("张伟明") << QByteArray("N:张;伟;;;\r\nFN:张伟\r\n")
        << QByteArray("N:张;伟明;;;\r\nFN:张伟明\r\n");
    QTest::newRow("department: the company stays") << int(column::Part) << QStringLiteral("市场部")
                                                   << QByteArray("ORG:北方仪器有限公司;销售部\r\n")
                                                   << QByteArray("ORG:北方仪器有限公司;市场部\r\n");
    QTest::newRow("city: the rest of the address stays")
        << int(column::City) << QStringLiteral("天津")
        << QByteArray("ADR;type=WORK:;;中关村大街1号;北京;;100080;中国\r\n")
        << QByteArray("ADR;type=WORK:;;中关村大街1号;天津;;100080;中国\r\n");
    // Both physical lines of the folded NOTE go, and no empty NOTE is left behind.
    QTest::newRow("a folded note emptied")
        << int(column::Des) << QString()
        << phonecard::folded(
               QStringLiteral("NOTE:第一次见面是在北京的展会上，他负责华北地区的销售，"
                              "喜欢喝茶，下次带些龙井。")
                   .toUtf8())
        << QByteArray();
    // The card has no URL line, so one is added just before END:VCARD.
    QTest::newRow("a value the card did not have")
        << int(column::WWW) << QStringLiteral("https://example.com/") << QByteArray()
        << QByteArray("URL:https://example.com/\r\n");
}

void TestCardVCard::writesBackOnlyWhatChanged()
{
    QFETCH(int, changed);
    QFETCH(QString, value);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);

    const QByteArray served = phonecard::vcard(QStringLiteral("u-1"));
    cardfile::Card card = readServerCard(served).card;
    // The groups here are in the opposite order to the vCard's CATEGORIES, yet the "nothing" row
    // still expects the served bytes: order alone counts as no change.
    QStringList groups{QStringLiteral("朋友"), QStringLiteral("客户")};
    if (changed == groupsChanged)
        groups = value.split(QLatin1Char(','));
    else if (changed >= 0)
        card[std::size_t(changed)] = value;
    const QByteArray written = changedVCard(served, card, phonecard::jpeg(), groups);

    QByteArray expected = served;
    if (!before.isEmpty()) {
        // before must occur exactly once, or the replace would change other lines too and the row
        // would prove less.
        QCOMPARE(expected.count(before), 1);
        expected.replace(before, after);
    } else if (!after.isEmpty()) {
        expected.replace("END:VCARD\r\n", after + "END:VCARD\r\n");
    }
    // Compared as text first, so a failure prints readable vCards; the byte compare then holds the
    // exact result.
    QCOMPARE(QString::fromUtf8(written), QString::fromUtf8(expected));
    QCOMPARE(written, expected);
    // Read back, the card is the changed card.
    QVERIFY(sameGroups(readServerCard(written).categories, groups));
    const cardfile::Card read = readServerCard(written).card;
    // Every column before Del is checked, and an absent value counts the same as an empty one.
    for (int c = 0; c < column::Del; ++c)
        QCOMPARE(read[std::size_t(c)].value_or(QString()),
                 card[std::size_t(c)].value_or(QString()));
}

void TestCardVCard::newCardReadsBackTheSame()
{
    cardfile::Card card = testsupport::card({{"Name", "李四"},
                                             {"Dept", "南方电子公司"},
                                             {"Part", "研发部"},
                                             {"Job", "工程师"},
                                             {"JPhone", "020-1234 5678"},
                                             {"Fax", "020-1234 5679"},
                                             {"JAddress", "天河路 1 号"},
                                             {"City", "广州"},
                                             {"WWW", "https://example.cn/"},
                                             {"E_Mail", "lisi@example.cn"},
                                             {"HPhone", "020-8765 4321"},
                                             {"Moblio", "13912345678"},
                                             {"HAddress", "越秀区, 某路; 2 号"},
                                             {"Des", "第一行\n第二行"},
                                             {"Del", "否"}});
    // A group with a comma and a space in it must come back as one group.
    const QStringList groups{QStringLiteral("同事"), QStringLiteral("广州, 客户")};
    const QByteArray vcard = newVCard(card, QStringLiteral("u-2"), phonecard::jpeg(), groups);
    const ServerCard server = readServerCard(vcard);
    // Del does not come back from the vCard, so the expected card drops it.
    card[column::Del].reset();
    QCOMPARE(server.card, card);
    QCOMPARE(server.categories, groups);
    QCOMPARE(server.uid, QStringLiteral("u-2"));
    QCOMPARE(server.jpeg, phonecard::jpeg());
    // Written back unchanged, it stays as it was.
    QCOMPARE(changedVCard(vcard, server.card, server.jpeg, server.categories), vcard);
    // A picture changed here replaces the PHOTO.
    const QByteArray red = phonecard::jpeg(Qt::red);
    // Only the picture differs, and the PHOTO that is read back is the new one.
    QCOMPARE(readServerCard(changedVCard(vcard, server.card, red, groups)).jpeg, red);
}

void TestCardVCard::longValuesAreCutHereAndKeptThere()
{
    const QString title = QStringLiteral("华北地区销售部高级客户经理");
    QByteArray served = phonecard::vcard(QStringLiteral("u-3"));
    // The title grows to 13 characters, more than the column holds.
    served.replace("TITLE:经理", "TITLE:" + title.toUtf8());
    const ServerCard server = readServerCard(served);
    // 职务 holds 10 bytes of GB18030: five characters.
    QCOMPARE(server.card[column::Job], title.left(5));
    // Unchanged here, the whole title stays on the server.
    QCOMPARE(changedVCard(served, server.card, server.jpeg, server.categories), served);
}

QTEST_GUILESS_MAIN(TestCardVCard)
#include "tst_cardvcard.moc"
