// The groups of a card file (cardfile/CardGroups.h) and the deletion of many
// cards at once, on a card file and on a server.

#include "CardGroups.h"
#include "Connection.h"
#include "Deleted.h"
#include "Error.h"
#include "OpenCardFile.h"
#include "Query.h"
#include "TempCardStore.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QtTest>

using cardfile::Error;
using testsupport::card;
using testsupport::TempCardStore;

namespace {

// Cards 1 to 5: four live ones and 李四, deleted.
std::vector<cardfile::Card> fiveCards()
{
    // The live count of 4, shown as "全部 4" in the listings below, comes from this list, because 李四
    // at key 2 is deleted.
    return {card({{"Name", "张三"}, {"Del", "否"}}), card({{"Name", "李四"}, {"Del", "是"}}),
            card({{"Name", "王五"}, {"Del", "否"}}), card({{"Name", "赵六"}, {"Del", "否"}}),
            card({{"Name", "钱七"}, {"Del", "否"}})};
}

// Every row of table CardGroup, "ID Name" (ID <NULL> for a group's own row),
// by name and key; empty when there is no table.
QStringList groupRows(const TempCardStore &store)
{
    // PostgreSQL folds unquoted names to lower case, so the server catalog is searched for
    // "cardgroup". SQLite keeps the name as written.
    const QString exists = store.isServer()
                               ? QStringLiteral("select count(*) from pg_class where relname = "
                                                "'cardgroup'")
                               : QStringLiteral("select count(*) from sqlite_master where name = "
                                                "'CardGroup'");
    // The first column of the first row is the count as text, so "0" means the table is missing.
    if (store.rows(exists).value(0).value(0) == QLatin1String("0"))
        return {};
    QStringList rows;
    // Ordering by "ID is not null" puts the group's own row (false) before its memberships within
    // each name, for example "<NULL> VIP" before "1 VIP".
    for (const QStringList &row : store.rows(
             QStringLiteral("select ID, Name from CardGroup order by Name, ID is not null, ID")))
        rows.append(row.join(QLatin1Char(' ')));
    return rows;
}

QStringList counts(const cardfile::GroupList &list)
{
    // The first entry is always the live-card total, and each group follows as "name count", for
    // example "客户 3".
    QStringList result{QStringLiteral("全部 %1").arg(list.liveCards)};
    for (const cardfile::GroupCount &group : list.groups)
        result.append(QStringLiteral("%1 %2").arg(group.name).arg(group.cards));
    return result;
}

// A call that throws nothing gives Kind(-1), which matches no real kind, so the comparison fails.
// Exceptions other than Error pass through.
Error::Kind errorKind(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Error &error) {
        return error.kind;
    }
    return Error::Kind(-1);
}

} // namespace

class TestGroups : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();

    void groupsAndTheirLiveCards_data() { storetest::addStoreRows(); }
    void groupsAndTheirLiveCards();
    void namesAreUniqueWithoutLetterCase_data() { storetest::addStoreRows(); }
    void namesAreUniqueWithoutLetterCase();
    void renameAndDelete_data() { storetest::addStoreRows(); }
    void renameAndDelete();
    void listingStatementListsLiveMembers_data() { storetest::addStoreRows(); }
    void listingStatementListsLiveMembers();
    void groupsOfCards_data() { storetest::addStoreRows(); }
    void groupsOfCards();
    void tableMadeAtTheFirstWrite_data() { storetest::addStoreRows(); }
    void tableMadeAtTheFirstWrite();
    void cancelWritesNothing_data() { storetest::addStoreRows(); }
    void cancelWritesNothing();
    void readOnlyAndDamagedFilesRefuseWrites_data();
    void readOnlyAndDamagedFilesRefuseWrites();

    void markManyCardsDeleted_data() { storetest::addStoreRows(); }
    void markManyCardsDeleted();
};

void TestGroups::names_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("error"); // -1: none
    // This is the number the error must carry, and it is checked only when above zero.
    QTest::addColumn<qint64>("length");

    const int none = -1;
    QTest::newRow("Chinese") << "客户"
                             << "客户" << none << qint64(0);
    QTest::newRow("spaces at the ends trimmed") << "  广交会 2024 "
                                                << "广交会 2024" << none << qint64(0);
    QTest::newRow("full-width space trimmed") << "\u3000同行\u3000"
                                              << "同行" << none << qint64(0);
    QTest::newRow("empty") << ""
                           << "" << int(Error::Kind::GroupNameEmpty) << qint64(0);
    QTest::newRow("spaces only") << "   "
                                 << "" << int(Error::Kind::GroupNameEmpty) << qint64(0);
    // 32 is the longest name accepted, and 33 fails with the number 33.
    QTest::newRow("32 characters")
        << QString(32, QChar(u'政')) << QString(32, QChar(u'政')) << none << qint64(0);
    QTest::newRow("33 characters") << QString(33, QChar(u'a')) << QString(33, QChar(u'a'))
                                   << int(Error::Kind::GroupNameTooLong) << qint64(33);
    // A character beyond the BMP is one character, two UTF-16 units.
    const QString astral = QString::fromUcs4(U"\U00020000");
    // 32 of these characters are 64 UTF-16 units and still pass, so the length is counted in
    // characters.
    QTest::newRow("32 characters beyond the BMP")
        << astral.repeated(32) << astral.repeated(32) << none << qint64(0);
    // Only the ends are trimmed, so the kept name still holds the ";" or line break that the check
    // then refuses.
    QTest::newRow("semicolon") << "客户;供应商"
                               << "客户;供应商" << int(Error::Kind::GroupNameCharacter)
                               << qint64(0);
    QTest::newRow("line break inside")
        << "客户\n供应商"
        << "客户\n供应商" << int(Error::Kind::GroupNameCharacter) << qint64(0);
}

void TestGroups::names()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(int, error);
    QFETCH(qint64, length);
    // The check runs on the trimmed name. If a row expects an error but none is thrown, the
    // comparison with -1 fails.
    QCOMPARE(cardfile::keptGroupName(typed), kept);
    try {
        cardfile::checkGroupName(kept);
        QCOMPARE(-1, error);
    } catch (const Error &failure) {
        QCOMPARE(int(failure.kind), error);
        if (length > 0)
            QCOMPARE(failure.number, length);
    }
}

void TestGroups::groupsAndTheirLiveCards()
{
    QFETCH(QString, store);
    TempCardStore file(store, fiveCards());
    // The name comes back trimmed.
    QCOMPARE(cardfile::createGroup(file.path(), QStringLiteral(" 供应商 ")),
             QStringLiteral("供应商"));
    // A card may be in several groups; a deleted card counts in none, and a
    // key that no card has is left out.
    QCOMPARE(cardfile::addToGroups(file.path(), {QStringLiteral("客户")}, {1, 2, 3, 99}), 3);
    // VIP gains 1, 3 and 4, and 客户 gains only 4 because 1 and 3 are in it already, so 3 + 1 = 4.
    // Rows that already exist are not counted again.
    QCOMPARE(cardfile::addToGroups(file.path(), {QStringLiteral("VIP"), QStringLiteral("客户")},
                                   {1, 3, 4}),
             4);
    // 客户 holds 1, 2, 3 and 4, but the deleted card 2 is not counted, so it shows 3. The names are
    // listed in the order VIP, 供应商, 客户.
    QCOMPARE(counts(cardfile::listGroups(file.path())),
             (QStringList{"全部 4", "VIP 3", "供应商 0", "客户 3"}));
    QCOMPARE(cardfile::groupNames(file.path()), (QStringList{"VIP", "供应商", "客户"}));
    QCOMPARE(cardfile::groupCardIds(file.path(), QStringLiteral("客户")),
             (std::vector<long long>{1, 3, 4}));
    QCOMPARE(cardfile::groupCardCount(file.path(), QStringLiteral("VIP")), 3);
    // An unknown group counts 0 here and does not throw.
    QCOMPARE(cardfile::groupCardCount(file.path(), QStringLiteral("没有")), 0);

    // Only card 3 was in 客户, so one membership is removed.
    QCOMPARE(cardfile::removeFromGroups(file.path(), {QStringLiteral("客户")}, {3, 5}), 1);
    QCOMPARE(counts(cardfile::listGroups(file.path())),
             (QStringList{"全部 4", "VIP 3", "供应商 0", "客户 2"}));
    QCOMPARE(
        errorKind([&] { cardfile::removeFromGroups(file.path(), {QStringLiteral("没有")}, {1}); }),
        Error::Kind::NoSuchGroup);
    // No group operation touched the deletion flags.
    QCOMPARE(file.flags(), (QStringList{"否", "是", "否", "否", "否"}));
}

void TestGroups::namesAreUniqueWithoutLetterCase()
{
    QFETCH(QString, store);
    TempCardStore file(store, fiveCards());
    cardfile::createGroup(file.path(), QStringLiteral("VIP"));
    try {
        // The name is trimmed and matched without regard to letter case. The error's reason holds
        // the existing spelling.
        cardfile::createGroup(file.path(), QStringLiteral(" vip"));
        QFAIL("a second group of the same name was made");
    } catch (const Error &error) {
        QCOMPARE(error.kind, Error::Kind::GroupExists);
        QCOMPARE(error.reason, QStringLiteral("VIP"));
    }
    // Cards added by another spelling join the group as it is spelled.
    cardfile::addToGroups(file.path(), {QStringLiteral("vip")}, {1});
    QCOMPARE(cardfile::existingGroupName(file.path(), QStringLiteral("Vip ")),
             QStringLiteral("VIP"));
    QCOMPARE(groupRows(file), (QStringList{"<NULL> VIP", "1 VIP"}));
    // addToGroups refuses a name of 33 characters, just as creating a group does.
    QCOMPARE(
        errorKind([&] { cardfile::addToGroups(file.path(), {QString(33, QChar(u'x'))}, {1}); }),
        Error::Kind::GroupNameTooLong);
}

void TestGroups::renameAndDelete()
{
    QFETCH(QString, store);
    TempCardStore file(store, fiveCards());
    cardfile::addToGroups(file.path(), {QStringLiteral("客户")}, {1, 2, 3});
    cardfile::addToGroups(file.path(), {QStringLiteral("vip")}, {1});

    // A change of letter case alone is a rename; another group's name is not.
    QCOMPARE(cardfile::renameGroup(file.path(), QStringLiteral("vip"), QStringLiteral(" VIP ")),
             QStringLiteral("VIP"));
    try {
        cardfile::renameGroup(file.path(), QStringLiteral("VIP"), QStringLiteral("客户"));
        QFAIL("a group took another group's name");
    } catch (const Error &error) {
        QCOMPARE(error.kind, Error::Kind::GroupExists);
        QCOMPARE(error.reason, QStringLiteral("客户"));
    }
    QCOMPARE(errorKind([&] {
                 cardfile::renameGroup(file.path(), QStringLiteral("没有"), QStringLiteral("有"));
             }),
             Error::Kind::NoSuchGroup);
    // The rename moves the group row and every membership, the deleted card 2 included.
    QCOMPARE(cardfile::renameGroup(file.path(), QStringLiteral("客户"), QStringLiteral("老客户")),
             QStringLiteral("老客户"));
    QCOMPARE(groupRows(file), (QStringList{"<NULL> VIP", "1 VIP", "<NULL> 老客户", "1 老客户",
                                           "2 老客户", "3 老客户"}));

    // The group goes; its cards stay, in their other groups. The number is
    // of the live cards that lost it.
    QCOMPARE(cardfile::deleteGroup(file.path(), QStringLiteral("老客户")), 2);
    QCOMPARE(groupRows(file), (QStringList{"<NULL> VIP", "1 VIP"}));
    QCOMPARE(file.flags(), (QStringList{"否", "是", "否", "否", "否"}));
    QCOMPARE(errorKind([&] { cardfile::deleteGroup(file.path(), QStringLiteral("老客户")); }),
             Error::Kind::NoSuchGroup);
}

void TestGroups::listingStatementListsLiveMembers()
{
    QFETCH(QString, store);
    TempCardStore file(store, fiveCards());
    cardfile::addToGroups(file.path(), {QStringLiteral("客户")}, {5, 2, 1});
    cardfile::addToGroups(file.path(), {QStringLiteral("客户2")}, {3});
    dataset::Connection connection;
    connection.ConnectionString = file.connectionString();
    dataset::Query query(QStringLiteral("q"), &connection);
    // The statement takes one parameter, the group name.
    query.SQL->Add(cardfile::groupCardsStatement());
    query.Parameters = QStringList{QStringLiteral("客户")};
    query.Open();
    const int key = query.columnIndex(QStringLiteral("ID"));
    QVERIFY(key >= 0);
    QStringList ids;
    for (int row = 0; row < query.rowCount(); ++row)
        ids.append(QString::fromUtf8(query.rowStore().value(row, key).text.data(),
                                     qsizetype(query.rowStore().value(row, key).text.size())));
    // 客户 holds 5, 2 and 1. The deleted 2 is dropped, the rest come back in ascending key order,
    // and 客户2 is a different group whose card 3 does not match.
    QCOMPARE(ids, (QStringList{"1", "5"}));
}

void TestGroups::groupsOfCards()
{
    QFETCH(QString, store);
    TempCardStore file(store, fiveCards());
    cardfile::addToGroups(file.path(), {QStringLiteral("客户"), QStringLiteral("北京")}, {1, 3});
    cardfile::addToGroups(file.path(), {QStringLiteral("Alpha")}, {3});
    // Cards 4 and 99 are in no group, so the map has no entry for them.
    const std::map<long long, QStringList> groups =
        cardfile::groupsOfCards(file.path(), {1, 3, 4, 99});
    QCOMPARE(groups.size(), std::size_t(2));
    QCOMPARE(groups.at(1), (QStringList{"北京", "客户"}));
    QCOMPARE(groups.at(3), (QStringList{"Alpha", "北京", "客户"}));
    QCOMPARE(cardfile::groupsOfCard(file.path(), 4), QStringList());
    // This is the union of the groups of any listed card, so card 4 adds nothing.
    QCOMPARE(cardfile::groupsHolding(file.path(), {4, 3}), (QStringList{"Alpha", "北京", "客户"}));
    QCOMPARE(cardfile::groupsHolding(file.path(), {4, 5}), QStringList());
}

void TestGroups::tableMadeAtTheFirstWrite()
{
    QFETCH(QString, store);
    TempCardStore file(store, fiveCards());
    // A store made before the groups were kept.
    file.exec(QStringLiteral("drop table if exists CardGroup"));
    // The reads below must leave the store unchanged, so none of them may create the table.
    const QByteArray before = file.digest();
    QCOMPARE(counts(cardfile::listGroups(file.path())), QStringList{"全部 4"});
    QCOMPARE(cardfile::groupsOfCard(file.path(), 1), QStringList());
    QCOMPARE(cardfile::existingGroupName(file.path(), QStringLiteral("客户")), QString());
    QCOMPARE(file.digest(), before);
    QCOMPARE(groupRows(file), QStringList());

    // The first write creates the table, with the group's own row and the membership.
    cardfile::addToGroups(file.path(), {QStringLiteral("客户")}, {1});
    QCOMPARE(groupRows(file), (QStringList{"<NULL> 客户", "1 客户"}));
}

void TestGroups::cancelWritesNothing()
{
    QFETCH(QString, store);
    TempCardStore file(store, fiveCards());
    cardfile::createGroup(file.path(), QStringLiteral("客户"));
    const QStringList groups = groupRows(file);
    const QStringList flags = file.flags();
    // A progress callback that returns false cancels the operation.
    const cardfile::Progress cancel = [](qint64, qint64) { return false; };
    // The new group 新 would have been created, and 客户 filled. After the cancel neither change is
    // visible, and the flags are unchanged too.
    QVERIFY_THROWS_EXCEPTION(cardfile::Cancelled,
                             cardfile::addToGroups(file.path(),
                                                   {QStringLiteral("客户"), QStringLiteral("新")},
                                                   {1, 3, 4}, cancel));
    QVERIFY_THROWS_EXCEPTION(cardfile::Cancelled,
                             cardfile::markCardsDeleted(file.path(), {1, 3, 4}, cancel));
    QCOMPARE(groupRows(file), groups);
    QCOMPARE(file.flags(), flags);
}

void TestGroups::readOnlyAndDamagedFilesRefuseWrites_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::newRow("read-only folder") << false;
    QTest::newRow("damaged") << true;
}

void TestGroups::readOnlyAndDamagedFilesRefuseWrites()
{
    QFETCH(bool, damaged);
    // Only the SQLite store has a file whose folder can be made read-only or whose bytes can be
    // damaged.
    TempCardStore file(storetest::sqlite, fiveCards());
    cardfile::addToGroups(file.path(), {QStringLiteral("客户")}, {1});
    // Held in an optional, so only the read-only row constructs it.
    std::optional<testsupport::ReadOnlyFolder> readOnly;
    if (damaged)
        testsupport::damage(file.path());
    else
        readOnly.emplace(QFileInfo(file.path()).absolutePath());
    const QByteArray before = file.digest();
    dataset::Connection probe;
    // The probe opens the same file for writing, and its read-only or damaged error gives the
    // message every refused write must carry as its reason.
    cardfile::openCardFile(probe, file.path(), cardfile::Access::ReadWrite);
    const QString why = (damaged ? probe.damagedError() : probe.readOnlyError()).message();
    const std::function<void()> writes[] = {
        [&] { cardfile::createGroup(file.path(), QStringLiteral("新")); },
        [&] { cardfile::renameGroup(file.path(), QStringLiteral("客户"), QStringLiteral("新")); },
        [&] { cardfile::deleteGroup(file.path(), QStringLiteral("客户")); },
        [&] { cardfile::addToGroups(file.path(), {QStringLiteral("客户")}, {3}); },
        [&] { cardfile::removeFromGroups(file.path(), {QStringLiteral("客户")}, {1}); },
        [&] { cardfile::markCardsDeleted(file.path(), {1}); },
    };
    for (const auto &write : writes) {
        try {
            write();
            QFAIL("the write was not refused");
        } catch (const Error &error) {
            QCOMPARE(error.kind, Error::Kind::CannotUse);
            QCOMPARE(error.reason, why);
        }
    }
    // The refused writes left the file byte for byte as it was.
    QCOMPARE(file.digest(), before);
}

void TestGroups::markManyCardsDeleted()
{
    QFETCH(QString, store);
    TempCardStore file(store, fiveCards());
    qint64 lastDone = 0;
    // The callback goes on only while the total is 4, the number of keys given, so any other total
    // cancels the run.
    const cardfile::Progress progress = [&](qint64 done, qint64 total) {
        lastDone = done;
        return total == 4;
    };
    // 李四 is deleted already and 99 names no card: both are left as they are.
    QCOMPARE(cardfile::markCardsDeleted(file.path(), {5, 2, 99, 1}, progress), 2);
    // The last report covers all four keys.
    QCOMPARE(lastDone, 4);
    QCOMPARE(file.flags(), (QStringList{"是", "是", "否", "否", "是"}));
}

QTEST_GUILESS_MAIN(TestGroups)
#include "tst_groups.moc"
