// The groups travel with the cards: CSV and vCard in and out, the merge of
// duplicates, a copy, the check and the recovery of a file, and the removal
// of deleted cards for good; on a card file and on a server where both have
// the operation.

#include "CardCheck.h"
#include "CardGroups.h"
#include "CardRecovery.h"
#include "Copy.h"
#include "Error.h"
#include "Export.h"
#include "Import.h"
#include "Merge.h"
#include "Purge.h"
#include "TempCardStore.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

using cardfile::ExportOptions;
using cardfile::ImportOptions;
using testsupport::card;
using testsupport::TempCardStore;

namespace {

// Cards 1 to 4: 张三, 李四 (deleted), 王五, 赵六.
std::vector<cardfile::Card> fourCards()
{
    // The order fixes the keys 1 to 4 that every test here relies on, so cards added by an import
    // or an append take keys from 5 on.
    return {card({{"Name", "张三"}, {"Del", "否"}}), card({{"Name", "李四"}, {"Del", "是"}}),
            card({{"Name", "王五"}, {"Del", "否"}}), card({{"Name", "赵六"}, {"Del", "否"}})};
}

// Every membership, "ID Name", by key and name.
QStringList memberships(const storetest::CardStoreFixture &store)
{
    // Rows with a null ID are a group's own row, not a membership, so a group without cards never
    // shows here; each row is joined as "ID Name", for example "5 VIP".
    QStringList rows;
    for (const QStringList &row : store.rows(QStringLiteral(
             "select ID, Name from CardGroup where ID is not null order by ID, Name")))
        rows.append(row.join(QLatin1Char(' ')));
    return rows;
}

// The export is written to an in-memory buffer, so the tests can compare every byte, the leading
// BOM included.
QByteArray exported(const QString &path, const ExportOptions &options)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    cardfile::exportCards(path, buffer, options);
    return buffer.data();
}

// The file lives inside the temporary folder, so the returned path is usable only while that
// folder exists.
QString writeSource(const QTemporaryDir &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = folder.filePath(name);
    testsupport::writeFile(path, bytes);
    return path;
}

} // namespace

class TestGroupCards : public QObject
{
    Q_OBJECT

private slots:
    void csvImport_data();
    void csvImport();
    void vCardImport_data() { storetest::addStoreRows(); }
    void vCardImport();
    void exportWritesGroupsOnlyWhenACardHasOne_data();
    void exportWritesGroupsOnlyWhenACardHasOne();
    void roundTrip_data() { storetest::addStoreRows(); }
    void roundTrip();
    void mergeKeepsEveryGroup_data() { storetest::addStoreRows(); }
    void mergeKeepsEveryGroup();
    void purgeTakesTheMemberships_data() { storetest::addStoreRows(); }
    void purgeTakesTheMemberships();
    void copyCarriesTheGroups_data();
    void copyCarriesTheGroups();
    void checkReportsAndRecoverLeavesOutCardlessMemberships();
};

// Three spellings of the groups column, one padded with spaces, are each run on every store; the
// test checks that column 1 is taken as the groups.
void TestGroupCards::csvImport_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("header");
    for (const QString &store : storetest::stores)
        for (const char *header : {"分组", "Categories", " groups "})
            QTest::addRow("%s, %s", qPrintable(store), header)
                << store << QString::fromUtf8(header);
}

// The names are separated by ";" (a full-width one too) and trimmed; a group
// that exists is joined under its own spelling, a new one made; a name that
// cannot be a group's is left out with a note; --group puts every card in.
void TestGroupCards::csvImport()
{
    // Trace of the import: 孙八, 周九 and 吴十 become cards 5, 6 and 7. " 客户 ; vip;;" gives 客户 and vip,
    // and the empty pieces are dropped. 吴十's names are split on the full-width "；". Its
    // 33-character name is dropped. Every card also joins the trimmed --group 广交会, which makes 3 +
    // 1 + 2 = 6 memberships.
    QFETCH(QString, store);
    QFETCH(QString, header);
    TempCardStore file(store, fourCards());
    // The group exists before the import, so the piece "vip" joins it under the spelling "VIP" and
    // does not make a second group.
    cardfile::createGroup(file.path(), QStringLiteral("VIP"));
    QTemporaryDir folder;
    const QString source =
        writeSource(folder, QStringLiteral("cards.csv"),
                    (QStringLiteral("姓名,%1\n孙八,\" 客户 ; vip;;\"\n周九,\n吴十,同行；%2\n")
                         .arg(header, QString(33, QLatin1Char('x'))))
                        .toUtf8());
    ImportOptions options;
    options.group = QStringLiteral(" 广交会 ");
    const cardfile::ImportResult result = cardfile::importCards(file.path(), {source}, options);
    QVERIFY(result.imported);
    QCOMPARE(result.memberships, 6);
    QCOMPARE(memberships(file),
             (QStringList{"5 VIP", "5 客户", "5 广交会", "6 广交会", "7 同行", "7 广交会"}));
    // Only one source was given, so its result is the first one.
    const cardfile::SourceResult &read = result.sources.front();
    QCOMPARE(read.columns.at(1).target, cardfile::SourceColumn::Target::Groups);
    const auto bad = std::find_if(read.notes.begin(), read.notes.end(), [](const auto &note) {
        return note.kind == cardfile::ImportNote::Kind::BadGroupName;
    });
    QVERIFY(bad != read.notes.end());
    // The note carries the number 3 for 吴十, the third card of the source, and carries the rejected
    // name as its value.
    QCOMPARE(bad->number, 3);
    QCOMPARE(bad->value, QString(33, QLatin1Char('x')));

    // A group name that cannot be one refuses the import before it reads.
    options.group = QStringLiteral("a;b");
    try {
        cardfile::importCards(file.path(), {source}, options);
        QFAIL("the import took a group that cannot be one");
    } catch (const cardfile::Error &error) {
        QCOMPARE(error.kind, cardfile::Error::Kind::GroupNameCharacter);
    }
    // Seven cards means the first import added three and the refused one added none.
    QCOMPARE(file.cards().size(), std::size_t(7));
}

// The "\," inside CATEGORIES is an escaped comma that stays in the name "VIP,Gold". " 政府 " is
// trimmed. 周九 has no CATEGORIES, so card 6 has no memberships.
void TestGroupCards::vCardImport()
{
    QFETCH(QString, store);
    TempCardStore file(store, fourCards());
    QTemporaryDir folder;
    const QString source = writeSource(
        folder, QStringLiteral("cards.vcf"),
        QByteArrayLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:孙八\r\nCATEGORIES:客户,VIP\\,Gold,"
                          " 政府 \r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nFN:周九\r\n"
                          "END:VCARD\r\n"));
    const cardfile::ImportResult result = cardfile::importCards(file.path(), {source}, {});
    QVERIFY(result.imported);
    QCOMPARE(memberships(file), (QStringList{"5 VIP,Gold", "5 客户", "5 政府"}));
}

// Every row is run on each store. The deleted 李四 is missing from every expected CSV, so only live
// cards are exported when no keys are given.
void TestGroupCards::exportWritesGroupsOnlyWhenACardHasOne_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("groups"); // statements run before the export
    QTest::addColumn<QString>("ids");    // the cards exported; empty: all live ones
    QTest::addColumn<QByteArray>("expected");

    const QByteArray header =
        "\xEF\xBB\xBF姓名,单位名称,部门,职务,办公电话,传真,单位地址,城市,网址,"
        "E_mail,住宅电话,移动电话,家庭地址,经营范围";
    const QByteArray noGroups =
        header + "\r\n张三,,,,,,,,,,,,,\r\n王五,,,,,,,,,,,,,\r\n赵六,,,,,,,,,,,,,\r\n";
    // Card 1 is in 客户 and "b,VIP", and the deleted card 2 is in 同行. The rows with a null ID are
    // the groups' own rows.
    const QString inGroups = QStringLiteral(
        "insert into CardGroup (ID, Name) values (null, '客户'), (1, '客户'), (1, 'b,VIP'), "
        "(null, 'b,VIP'), (2, '同行'), (null, '同行')");
    for (const QString &store : storetest::stores) {
        const QByteArray on = store.toUtf8();
        QTest::addRow("no groups, %s", on.constData())
            << store << "csv" << QString() << QString() << noGroups;
        QTest::addRow("only a deleted card in a group, %s", on.constData())
            << store << "csv"
            << QStringLiteral("insert into CardGroup (ID, Name) values (2, '同行')") << QString()
            << noGroups;
        // The 分组 column appears because card 1 has groups. Its names are joined with ";", and the
        // field is quoted because "b,VIP" holds a comma. Cards without groups get an empty field.
        QTest::addRow("a listed card in groups, %s", on.constData())
            << store << "csv" << inGroups << QString()
            << header + ",分组\r\n张三,,,,,,,,,,,,,,\"b,VIP;客户\"\r\n王五,,,,,,,,,,,,,,\r\n"
                        "赵六,,,,,,,,,,,,,,\r\n";
        // Groups exist, but cards 3 and 4 are in none, so the header has no 分组 column.
        QTest::addRow("the cards exported in none, %s", on.constData())
            << store << "csv" << inGroups << QStringLiteral("3,4")
            << header + "\r\n王五,,,,,,,,,,,,,\r\n赵六,,,,,,,,,,,,,\r\n";
        // In vCard the comma inside "b,VIP" is escaped as "\,", and the names are separated by a
        // plain comma.
        QTest::addRow("vCard, %s", on.constData())
            << store << "vcard" << inGroups << QStringLiteral("1")
            << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:张三;;;;\r\nFN:张三\r\n"
                          "CATEGORIES:b\\,VIP,客户\r\nEND:VCARD\r\n");
    }
}

void TestGroupCards::exportWritesGroupsOnlyWhenACardHasOne()
{
    QFETCH(QString, store);
    QFETCH(QString, format);
    QFETCH(QString, groups);
    QFETCH(QString, ids);
    QFETCH(QByteArray, expected);
    TempCardStore file(store, fourCards());
    // The table is made if the store lacks it, so the insert works on either store.
    if (!groups.isEmpty())
        file.exec(QStringLiteral("create table if not exists CardGroup (ID bigint, Name text not "
                                 "null); ") +
                  groups);
    ExportOptions options;
    if (format == QLatin1String("vcard"))
        options.format = ExportOptions::Format::VCard;
    // Without keys, options.ids stays empty, which the export takes as all live cards. Emplacing
    // it narrows the export to the listed keys.
    if (!ids.isEmpty()) {
        options.ids.emplace();
        for (const QString &id : ids.split(QLatin1Char(',')))
            options.ids->push_back(id.toLongLong());
    }
    QCOMPARE(exported(file.path(), options), expected);
}

// What an export writes, an import into another store reads back.
void TestGroupCards::roundTrip()
{
    QFETCH(QString, store);
    TempCardStore from(store, fourCards());
    cardfile::addToGroups(from.path(), {QStringLiteral("客户"), QStringLiteral("a,b")}, {1, 3});
    cardfile::addToGroups(from.path(), {QStringLiteral("政府")}, {4});
    for (const ExportOptions::Format format :
         {ExportOptions::Format::Csv, ExportOptions::Format::VCard}) {
        ExportOptions options;
        options.format = format;
        QTemporaryDir folder;
        // The source has no extension in either format, so the import is expected to tell CSV from
        // vCard without one.
        const QString source =
            writeSource(folder, QStringLiteral("cards"), exported(from.path(), options));
        // A new empty store for each format keeps one pass's memberships out of the other's check.
        TempCardStore to(store);
        QVERIFY(cardfile::importCards(to.path(), {source}, {}).imported);
        QCOMPARE(memberships(to), (QStringList{"1 a,b", "1 客户", "2 a,b", "2 客户", "3 政府"}));
    }
}

// The kept card joins every group of the merged ones, which keep theirs.
void TestGroupCards::mergeKeepsEveryGroup()
{
    // Before the merge, card 1 is in 客户, card 3 in 客户 and VIP, and card 4 in 同行. Card 1 then gains
    // VIP and 同行 without a second 客户 row, and cards 3 and 4 keep their rows.
    QFETCH(QString, store);
    TempCardStore file(store, fourCards());
    cardfile::addToGroups(file.path(), {QStringLiteral("客户")}, {1, 3});
    cardfile::addToGroups(file.path(), {QStringLiteral("VIP")}, {3});
    cardfile::addToGroups(file.path(), {QStringLiteral("同行")}, {4});
    QVERIFY(
        cardfile::writeMerge(file.path(), 1, cardfile::readCards(file.path(), {1})[0].card, {3, 4})
            .empty());
    QCOMPARE(memberships(file),
             (QStringList{"1 VIP", "1 同行", "1 客户", "3 VIP", "3 客户", "4 同行"}));
}

// Card 2 is the deleted one. Purging it removes its 客户 membership, but the group stays because
// card 1 is still in it and groupNames still lists it.
void TestGroupCards::purgeTakesTheMemberships()
{
    QFETCH(QString, store);
    TempCardStore file(store, fourCards());
    cardfile::addToGroups(file.path(), {QStringLiteral("客户")}, {1, 2});
    QCOMPARE(cardfile::purgeCards(file.path(), {2}).purged, 1);
    QCOMPARE(memberships(file), QStringList{"1 客户"});
    QCOMPARE(cardfile::groupNames(file.path()), QStringList{"客户"});
}

void TestGroupCards::copyCarriesTheGroups_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("append");
    QTest::addColumn<QStringList>("expected");
    // Without appending, the keys are kept. The deleted card 乙 (2) is copied with its membership,
    // and the membership of the missing card 99 is dropped.
    const QStringList kept{"1 VIP", "2 VIP", "3 客户"};
    // Appended after the target's four cards, into its own group vip.
    const QStringList appended{"1 vip", "5 vip", "6 vip", "7 客户"};
    for (const QString &from : storetest::stores)
        for (const QString &to : storetest::stores) {
            QTest::addRow("%s to %s", qPrintable(from), qPrintable(to))
                << from << to << false << kept;
            QTest::addRow("%s appended to %s", qPrintable(from), qPrintable(to))
                << from << to << true << appended;
        }
}

void TestGroupCards::copyCarriesTheGroups()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, append);
    QFETCH(QStringList, expected);
    TempCardStore source(from, {card({{"Name", "甲"}, {"Del", "否"}}),
                                card({{"Name", "乙"}, {"Del", "是"}}),
                                card({{"Name", "丙"}, {"Del", "否"}})});
    cardfile::addToGroups(source.path(), {QStringLiteral("VIP")}, {1, 2});
    cardfile::addToGroups(source.path(), {QStringLiteral("客户")}, {3});
    // 空 has no cards, so it appears in groupNames but not in memberships.
    cardfile::createGroup(source.path(), QStringLiteral("空"));
    // A membership of a card that is not there stays behind.
    source.exec(QStringLiteral("insert into CardGroup (ID, Name) values (99, 'VIP')"));
    // A non-append copy goes into an empty target.
    TempCardStore target(to, append ? fourCards() : std::vector<cardfile::Card>());
    if (append)
        cardfile::addToGroups(target.path(), {QStringLiteral("vip")}, {1});
    cardfile::copyCards(source.path(), target.path(), append);
    QCOMPARE(memberships(target), expected);
    QCOMPARE(cardfile::groupNames(target.path()),
             (QStringList{append ? "vip" : "VIP", "客户", "空"}));
}

// Cards 1 and 2 are both in 客户, and row 7 has no card. Deleting card 2 from Dept leaves two
// memberships without a card, which the check must report by key.
void TestGroupCards::checkReportsAndRecoverLeavesOutCardlessMemberships()
{
    testsupport::TempCardFile file(
        {card({{"Name", "甲"}, {"Del", "否"}}), card({{"Name", "乙"}, {"Del", "否"}})});
    cardfile::addToGroups(file.path(), {QStringLiteral("客户")}, {1, 2});
    testsupport::exec(file.path(), QStringLiteral("insert into CardGroup (ID, Name) values (7, "
                                                  "'客户'); delete from Dept where ID = 2"));
    const cardfile::CheckResult checked = cardfile::checkCardFile(QFile::encodeName(file.path()));
    QStringList problems;
    for (const cardfile::CheckProblem &problem : checked.problems)
        problems.append(
            QStringLiteral("%1 %2 %3").arg(int(problem.kind)).arg(problem.key).arg(problem.text));
    const int orphan = int(cardfile::CheckProblem::Kind::GroupWithoutCard);
    QCOMPARE(problems, (QStringList{QStringLiteral("%1 2 客户").arg(orphan),
                                    QStringLiteral("%1 7 客户").arg(orphan)}));

    QTemporaryDir folder;
    const QString out = folder.filePath(QStringLiteral("recovered.mdb"));
    // The recovered file keeps the group's own row and card 1's membership, and leaves out the
    // rows for 2 and 7.
    QCOMPARE(cardfile::recoverCardFile(QFile::encodeName(file.path()), QFile::encodeName(out)), 1);
    QCOMPARE(testsupport::rows(out, QStringLiteral("select ID, Name from CardGroup order by ID")),
             (QList<QStringList>{{testsupport::null, "客户"}, {"1", "客户"}}));
}

QTEST_GUILESS_MAIN(TestGroupCards)
#include "tst_groupcards.moc"
