// cardfile::deletedCards, restoreCards and restoreAllCards, on a card file
// and on a server.

#include "Deleted.h"
#include "Error.h"
#include "TempCardStore.h"
#include "TestSupport.h"

#include <QtTest>

using cardfile::RestoreProblem;
using testsupport::card;
using testsupport::TempCardStore;

namespace {

QList<QStringList> listed(const cardfile::CardRows &cards)
{
    QList<QStringList> result;
    for (std::size_t row = 0; row < cards.rowCount(); ++row) {
        QStringList values;
        for (int column = 0; column < cards.columnCount(); ++column) {
            const std::string_view cell = cards.cell(row, column);
            values.append(QString::fromUtf8(cell.data(), qsizetype(cell.size())));
        }
        result.append(values);
    }
    return result;
}

// Cards 1 to 5: live, deleted, deleted, an empty mark, an odd mark.
std::vector<cardfile::Card> fiveCards()
{
    return {card({{"Name", "张三"}, {"Del", "否"}}), card({{"Name", "李四"}, {"Del", "是"}}),
            card({{"Name", "王五"}, {"Del", "是"}}), card({{"Name", "赵六"}, {"Del", ""}}),
            card({{"Name", "钱七"}, {"Del", "x"}})};
}

} // namespace

Q_DECLARE_METATYPE(std::set<long long>)

class TestDeleted : public QObject
{
    Q_OBJECT

private slots:
    void listsEveryCardNotShown_data() { storetest::addStoreRows(); }
    void listsEveryCardNotShown();
    void restore_data();
    void restore();
    void restoreAllTakesTheDeletedMarkOnly_data() { storetest::addStoreRows(); }
    void restoreAllTakesTheDeletedMarkOnly();
};

void TestDeleted::listsEveryCardNotShown()
{
    QFETCH(QString, store);
    TempCardStore file(store, testsupport::cardsNotShown());
    const QByteArray before = file.digest();
    QCOMPARE(listed(cardfile::deletedCards(file.path())),
             (QList<QStringList>{
                 {"2", "李四", "华信, \"东方\"\n北京", "010-6275 1234", "13800138000", "是"},
                 {"3", "王五", "", "", "", ""},
                 {"4", "赵六", "", "", "", ""},
                 {"5", "钱七", "", "", "", "x"}}));
    QCOMPARE(file.digest(), before);
}

void TestDeleted::restore_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<std::set<long long>>("ids");
    QTest::addColumn<QStringList>("flags"); // Del of cards 1 to 5 afterwards
    QTest::addColumn<QStringList>("problems");

    const QStringList unchanged{"否", "是", "是", "", "x"};
    for (const QString &store : storetest::stores) {
        const QByteArray name = store.toUtf8();
        const char *on = name.constData();
        QTest::addRow("one, %s", on) << store << std::set<long long>{2}
                                     << QStringList{"否", "否", "是", "", "x"} << QStringList();
        QTest::addRow("several, any mark, %s", on)
            << store << std::set<long long>{5, 2, 4} << QStringList{"否", "否", "是", "否", "否"}
            << QStringList();
        QTest::addRow("missing ID, %s", on)
            << store << std::set<long long>{2, 9} << unchanged << QStringList{"none 9"};
        QTest::addRow("already live, missing, %s", on)
            << store << std::set<long long>{1, 3, 0} << unchanged
            << QStringList{"none 0", "live 1"};
    }
}

void TestDeleted::restore()
{
    QFETCH(QString, store);
    QFETCH(std::set<long long>, ids);
    QFETCH(QStringList, flags);
    QFETCH(QStringList, problems);
    TempCardStore file(store, fiveCards());
    const QByteArray before = file.digest();

    const cardfile::RestoreResult result = cardfile::restoreCards(file.path(), ids);
    QStringList found;
    for (const RestoreProblem &problem : result.problems)
        found.append(QStringLiteral("%1 %2")
                         .arg(problem.kind == RestoreProblem::Kind::NoSuchCard ? "none" : "live")
                         .arg(problem.id));
    QCOMPARE(found, problems);
    QCOMPARE(result.restored, problems.isEmpty() ? int(ids.size()) : 0);
    QCOMPARE(file.flags(), flags);
    if (!problems.isEmpty())
        QCOMPARE(file.digest(), before);
}

void TestDeleted::restoreAllTakesTheDeletedMarkOnly()
{
    QFETCH(QString, store);
    TempCardStore file(store, fiveCards());
    QCOMPARE(cardfile::restoreAllCards(file.path()), 2);
    QCOMPARE(file.flags(), (QStringList{"否", "否", "否", "", "x"}));
    QCOMPARE(cardfile::restoreAllCards(file.path()), 0);
}

QTEST_GUILESS_MAIN(TestDeleted)
#include "tst_deleted.moc"
