// Syncs of a card file and of a team store with an address book on the test
// run's Radicale server: a phone's card through a round trip, the first
// sync's three ways, a conflict, deletions both ways, a refused sync token
// and a cancelled sync.

#include "CardSync.h"
#include "CardVCard.h"
#include "DavError.h"
#include "PhoneCard.h"
#include "TempCardStore.h"
#include "TestBook.h"
#include "TestSupport.h"

#include <QtTest>

using namespace carddav;
using testsupport::card;
using testsupport::TempCardStore;

namespace {

SyncAccount accountOf(const TestBook &book)
{
    return {book.book(), book.user(), book.password(), 30000};
}

SyncReport sync(const TempCardStore &store, const TestBook &book,
                FirstSync first = FirstSync::Unchosen)
{
    return syncCards(store.path(), accountOf(book), first);
}

// The names of the cards listed, sorted; and of those marked deleted.
QString liveNames(const TempCardStore &store)
{
    return store.select(QStringLiteral("select Name from Dept where Del = '否' order by Name"));
}
QString deletedNames(const TempCardStore &store)
{
    return store.select(QStringLiteral("select Name from Dept where Del = '是' order by Name"));
}

// The names on the server's cards, sorted.
QStringList serverNames(const TestBook &book)
{
    QStringList names;
    for (const QByteArray &vcard : book.vcards())
        names.append(readServerCard(vcard).card[cardfile::column::Name].value_or(QString()));
    names.sort();
    return names;
}

QByteArray simpleCard(const QString &uid, const QString &name, const QString &extra = QString())
{
    return QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nFN:%2\r\nN:%2;;;;\r\n%3"
                          "END:VCARD\r\n")
        .arg(uid, name, extra)
        .toUtf8();
}

} // namespace

class TestSync : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void phonesCardRoundTrip_data();
    void phonesCardRoundTrip();
    void firstSync_data();
    void firstSync();
    void changedOnBothSides();
    void deletionsBothWays_data();
    void deletionsBothWays();
    void refusedTokenFallsBackToAFullListing();
    void cancelledSyncStaysPaired();
    void firstSyncMustBeChosen();

private:
    std::optional<TestBook> m_book;
};

void TestSync::init()
{
    m_book = TestBook::make();
    if (!m_book)
        QSKIP("no CardDAV test server (NAMECARDS_CARDDAV_SERVER, scripts/carddav-server.sh)");
}

void TestSync::phonesCardRoundTrip_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    for (const QString &store : storetest::stores) {
        storetest::newRow(store, "nothing changed")
            << store << QString() << QByteArray() << QByteArray();
        storetest::newRow(store, "title")
            << store << QStringLiteral("update Dept set Job = '总经理' where ID = 1")
            << QByteArray("TITLE:经理\r\n") << QByteArray("TITLE:总经理\r\n");
        storetest::newRow(store, "name")
            << store << QStringLiteral("update Dept set Name = '张伟明' where ID = 1")
            << QByteArray("FN:张伟\r\nN:张;伟;;;\r\n")
            << QByteArray("FN:张伟明\r\nN:张;伟明;;;\r\n");
        storetest::newRow(store, "a group left")
            << store << QStringLiteral("delete from CardGroup where ID = 1 and Name = '朋友'")
            << QByteArray("CATEGORIES:客户,朋友\r\n") << QByteArray("CATEGORIES:客户\r\n");
    }
}

// A phone's card comes here whole, picture too; a change made here goes back
// as one changed line, every other byte as the server had it.
void TestSync::phonesCardRoundTrip()
{
    QFETCH(QString, store);
    QFETCH(QString, change);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);

    const TestBook &book = *m_book;
    QCOMPARE(book.put(QStringLiteral("phone"), phonecard::vcard(QStringLiteral("phone-1"))), 201);
    const QByteArray served = book.get(QStringLiteral("phone"));
    TempCardStore cards(store);
    SyncReport report = sync(cards, book, FirstSync::Download);
    QCOMPARE(report.received, 1);
    QCOMPARE(cards.select(QStringLiteral("select Name, Job, Moblio, Del from Dept")),
             QStringLiteral("张伟|经理|139 0000 1111|否"));
    QCOMPARE(cards.select(QStringLiteral("select length(Picture) from CardImage")),
             QString::number(phonecard::jpeg().size()));
    QCOMPARE(cards.select(QStringLiteral("select ID, UID, Href from CardSync")),
             QStringLiteral("1|phone-1|/%1/cards/phone.vcf").arg(book.user()));
    QCOMPARE(cards.select(QStringLiteral("select Name from CardGroup where ID = 1 order by Name")),
             QStringLiteral("客户\n朋友"));

    if (!change.isEmpty())
        cards.exec(change);
    report = sync(cards, book);
    QCOMPARE(report.sent, change.isEmpty() ? 0 : 1);
    QCOMPARE(report.received, 0);
    QByteArray expected = served;
    if (!before.isEmpty()) {
        QCOMPARE(expected.count(before), 1);
        expected.replace(before, after);
    }
    QCOMPARE(QString::fromUtf8(book.get(QStringLiteral("phone"))), QString::fromUtf8(expected));
    // Nothing changed since: the next sync finds nothing to do.
    report = sync(cards, book);
    QCOMPARE(report.sent + report.received + report.deletedHere + report.deletedThere, 0);
}

void TestSync::firstSync_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<QString>("live");
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QStringList>("onServer");
    QTest::addColumn<QString>("zhangsTitle");
    QTest::addColumn<int>("conflicts");

    // Here: 张三 (the server's mobile number), 李四 (the server's UID from
    // an earlier sync), 王五. There: 张三, 李四 and 赵六.
    QTest::newRow("upload") << int(FirstSync::Upload) << QStringLiteral("张三\n李四\n王五")
                            << QString()
                            << QStringList{QStringLiteral("张三"), QStringLiteral("李四"),
                                           QStringLiteral("王五"), QStringLiteral("赵六")}
                            << QStringLiteral("经理") << 0;
    QTest::newRow("download") << int(FirstSync::Download)
                              << QStringLiteral("张三\n李四\n王五\n赵六") << QString()
                              << QStringList{QStringLiteral("张三"), QStringLiteral("李四"),
                                             QStringLiteral("赵六")}
                              << QStringLiteral("主任") << 0;
    QTest::newRow("both") << int(FirstSync::Both) << QStringLiteral("张三\n李四\n王五\n赵六")
                          << QStringLiteral("张三")
                          << QStringList{QStringLiteral("张三"), QStringLiteral("李四"),
                                         QStringLiteral("王五"), QStringLiteral("赵六")}
                          << QStringLiteral("主任") << 1;
}

void TestSync::firstSync()
{
    QFETCH(int, first);
    QFETCH(QString, live);
    QFETCH(QString, deleted);
    QFETCH(QStringList, onServer);
    QFETCH(QString, zhangsTitle);
    QFETCH(int, conflicts);

    const TestBook &book = *m_book;
    book.put(QStringLiteral("a"), simpleCard(QStringLiteral("u-a"), QStringLiteral("张三"),
                                             QStringLiteral("TITLE:主任\r\nTEL;TYPE=CELL:+86 "
                                                            "138 0013 8000\r\n")));
    book.put(QStringLiteral("b"), simpleCard(QStringLiteral("u-b"), QStringLiteral("李四")));
    book.put(QStringLiteral("d"), simpleCard(QStringLiteral("u-d"), QStringLiteral("赵六")));
    TempCardStore cards(
        storetest::sqlite,
        {card({{"Name", "张三"}, {"Job", "经理"}, {"Moblio", "13800138000"}, {"Del", "否"}}),
         card({{"Name", "李四"}, {"Del", "否"}}), card({{"Name", "王五"}, {"Del", "否"}})});
    cards.exec(QStringLiteral("create table CardSync (ID bigint, UID text, Href text, ETag text, "
                              "Hash text); insert into CardSync (ID, UID) values (2, 'u-b')"));

    const SyncReport report = sync(cards, book, FirstSync(first));
    QCOMPARE(liveNames(cards), live);
    QCOMPARE(deletedNames(cards), deleted);
    QCOMPARE(serverNames(book), onServer);
    QCOMPARE(cards.select(QStringLiteral("select Job from Dept where ID = 1")), zhangsTitle);
    QCOMPARE(int(report.conflicts.size()), conflicts);
    // Each pair is one card on each side: its card here has the server's UID.
    QCOMPARE(
        cards.select(QStringLiteral("select UID from CardSync where ID in (1, 2) order by ID")),
        QStringLiteral("u-a\nu-b"));
    // The server's version of 张三 follows the choice.
    const ServerCard zhang = readServerCard(book.get(QStringLiteral("a")));
    QCOMPARE(zhang.card[cardfile::column::Job],
             first == int(FirstSync::Upload) ? QStringLiteral("经理") : QStringLiteral("主任"));
    // A second sync moves nothing and doubles nothing.
    const SyncReport again = sync(cards, book);
    QCOMPARE(again.sent + again.received + again.deletedHere + again.deletedThere, 0);
    QCOMPARE(serverNames(book), onServer);
}

// Changed here and on the phone: the phone's version is the card, this
// file's is kept beside it as a deleted card, and the report names both.
void TestSync::changedOnBothSides()
{
    const TestBook &book = *m_book;
    TempCardStore cards(storetest::sqlite,
                        {card({{"Name", "张三"}, {"Job", "经理"}, {"Del", "否"}})});
    sync(cards, book, FirstSync::Upload);
    const QString name = book.names().value(0);
    QByteArray phone = book.get(name);
    phone.replace("TITLE:经理", "TITLE:主任");
    QCOMPARE(book.put(name, phone), 201);
    const QByteArray onServer = book.get(name);
    cards.exec(QStringLiteral("update Dept set Job = '总监' where ID = 1"));

    const SyncReport report = sync(cards, book);
    QCOMPARE(int(report.conflicts.size()), 1);
    QCOMPARE(report.conflicts.front().card, 1);
    QCOMPARE(report.conflicts.front().name, QStringLiteral("张三"));
    const long long copy = report.conflicts.front().keptCopy;
    QCOMPARE(cards.select(QStringLiteral("select ID, Job, Del from Dept order by ID")),
             QStringLiteral("1|主任|否\n%1|总监|是").arg(copy));
    QCOMPARE(book.get(name), onServer);
    QCOMPARE(book.names().size(), 1);
}

void TestSync::deletionsBothWays_data()
{
    storetest::addStoreRows();
}

// A card deleted here goes from the server; one removed there is marked
// deleted here, never removed.
void TestSync::deletionsBothWays()
{
    QFETCH(QString, store);
    const TestBook &book = *m_book;
    TempCardStore cards(store, {card({{"Name", "张三"}, {"Del", "否"}}),
                                card({{"Name", "李四"}, {"Del", "否"}}),
                                card({{"Name", "王五"}, {"Del", "否"}})});
    sync(cards, book, FirstSync::Upload);
    QCOMPARE(book.names().size(), 3);
    const QString lisi = cards.select(QStringLiteral("select Href from CardSync where ID = 2"));
    const QString wangwu = cards.select(QStringLiteral("select Href from CardSync where ID = 3"));
    cards.exec(QStringLiteral("update Dept set Del = '是' where ID = 2"));
    QCOMPARE(book.remove(QFileInfo(wangwu).completeBaseName()), 200);

    const SyncReport report = sync(cards, book);
    QCOMPARE(report.deletedThere, 1);
    QCOMPARE(report.deletedHere, 1);
    QCOMPARE(serverNames(book), QStringList{QStringLiteral("张三")});
    QCOMPARE(liveNames(cards), QStringLiteral("张三"));
    QCOMPARE(deletedNames(cards), QStringLiteral("李四\n王五"));
    QVERIFY(!lisi.isEmpty());
    QCOMPARE(cards.select(QStringLiteral("select count(*) from CardSync where Href is not null")),
             QStringLiteral("1"));
    // Restored here, a card deleted there goes back as a new card.
    cards.exec(QStringLiteral("update Dept set Del = '否' where ID = 3"));
    QCOMPARE(sync(cards, book).sent, 1);
    QCOMPARE(serverNames(book), (QStringList{QStringLiteral("张三"), QStringLiteral("王五")}));
}

// A sync token the server no longer takes: the changes come through a full
// listing, nothing doubled.
void TestSync::refusedTokenFallsBackToAFullListing()
{
    const TestBook &book = *m_book;
    TempCardStore cards(storetest::sqlite, {card({{"Name", "张三"}, {"Del", "否"}}),
                                            card({{"Name", "李四"}, {"Del", "否"}})});
    sync(cards, book, FirstSync::Upload);
    QVERIFY(!sync(cards, book).fullListing);
    cards.exec(QStringLiteral("update CardSyncBook set Token = "
                              "'http://radicale.org/ns/sync/0000000000000000'"));
    book.put(QStringLiteral("new"), simpleCard(QStringLiteral("u-new"), QStringLiteral("赵六")));

    const SyncReport report = sync(cards, book);
    QVERIFY(report.fullListing);
    QCOMPARE(report.received, 1);
    QCOMPARE(report.sent, 0);
    QCOMPARE(liveNames(cards), QStringLiteral("张三\n李四\n赵六"));
    QCOMPARE(book.names().size(), 3);
    QVERIFY(!sync(cards, book).fullListing);
}

// Cancelled halfway through sending, the cards sent stay paired; the next
// sync sends the rest and doubles none.
void TestSync::cancelledSyncStaysPaired()
{
    const TestBook &book = *m_book;
    std::vector<cardfile::Card> many;
    for (int i = 0; i < 24; ++i)
        many.push_back(card({{"Name", QStringLiteral("客户%1").arg(i)}, {"Del", "否"}}));
    TempCardStore cards(storetest::sqlite, many);
    const cardfile::Progress cancelHalfway = [](qint64 done, qint64 total) {
        return total == 0 || done < total / 2;
    };
    QVERIFY_THROWS_EXCEPTION(cardfile::Cancelled, syncCards(cards.path(), accountOf(book),
                                                            FirstSync::Upload, cancelHalfway));
    // Every card the server took is paired here, with the ETag of its
    // answer or, for one broken off before its answer, waiting for it.
    const QStringList sent = book.names();
    QVERIFY2(!sent.isEmpty() && sent.size() < 24, qPrintable(sent.join(QLatin1Char(' '))));
    const QString paired = cards.select(QStringLiteral("select Href from CardSync"));
    for (const QString &name : sent)
        QVERIFY2(paired.contains(QStringLiteral("/%1.vcf").arg(name)), qPrintable(name));

    sync(cards, book, FirstSync::Upload);
    QCOMPARE(book.names().size(), 24);
    QCOMPARE(cards.select(QStringLiteral("select count(*) from Dept")), QStringLiteral("24"));
    QCOMPARE(cards.select(QStringLiteral("select count(distinct Href) from CardSync where ETag is "
                                         "not null")),
             QStringLiteral("24"));
}

void TestSync::firstSyncMustBeChosen()
{
    const TestBook &book = *m_book;
    TempCardStore cards(storetest::sqlite, {card({{"Name", "张三"}, {"Del", "否"}})});
    try {
        sync(cards, book);
        QFAIL("a first sync without a choice went on");
    } catch (const DavError &error) {
        QCOMPARE(error.kind, DavError::Kind::FirstSyncUnchosen);
    }
    QVERIFY(book.names().isEmpty());
}

QTEST_GUILESS_MAIN(TestSync)
#include "tst_sync.moc"
