/*
 * Checks FindRunner, which takes find requests for a CardFind and reports each result through its
 * found signal, with the text and the rows. A large filler list makes the finds slow, so the
 * requests arrive faster than they complete. The tests wait in the event loop with QTRY until the
 * reported text settles, then check the names.
 */
#include "CardFind.h"
#include "CardRows.h"
#include "FindFields.h"
#include "FindRunner.h"

#include <QSignalSpy>
#include <QTest>

using cardfind::CardFind;
using cardfind::FindFields;
using cardfind::FindRunner;

namespace {

// Cards whose names spell "wj..." in pinyin, and many more.
void addCards(CardRows &cards)
{
    cards.add({{"Name", "王建国"}});
    cards.add({{"Name", "吴佳"}});
    cards.add({{"Name", "王军"}});
    // The 20000 filler rows keep each find busy long enough for later requests to pile up.
    cards.addFiller(20000);
}

} // namespace

class TestFindRunner : public QObject
{
    Q_OBJECT

private slots:
    // Texts typed faster than the finds run: the last one's cards come back.
    void newestTextWins()
    {
        CardRows cards;
        addCards(cards);
        CardFind engine(cards.rows(), FindFields::afterKey());
        FindRunner runner(engine);
        QString lastText;
        FindRunner::Rows lastRows;
        connect(&runner, &FindRunner::found, this,
                [&](const QString &text, const FindRunner::Rows &rows) {
                    lastText = text;
                    lastRows = rows;
                });
        for (const char *text : {"w", "wj", "wan", "wang", "wangj"})
            runner.request(QString::fromUtf8(text));
        QTRY_COMPARE(lastText, QStringLiteral("wangj"));
        // "wangj" matches 王建国 and 王军 (wang jun), but not 吴佳.
        QCOMPARE(cards.names(*lastRows), (QStringList{"王建国", "王军"}));
    }

    // After stop() the worker is idle and the dropped text finds nothing.
    void stopDropsTheWaitingText()
    {
        CardRows cards;
        addCards(cards);
        CardFind engine(cards.rows(), FindFields::afterKey());
        FindRunner runner(engine);
        QSignalSpy found(&runner, &FindRunner::found);
        runner.request(QStringLiteral("wj"));
        // The "wj" find may already have run before stop, so its report may still arrive. The loop
        // below accepts either text.
        runner.stop();
        runner.request(QStringLiteral("wujia"));
        QTRY_VERIFY(!found.isEmpty());
        QTRY_COMPARE(found.last().at(0).toString(), QStringLiteral("wujia"));
        for (const QList<QVariant> &each : found)
            QVERIFY(each.at(0).toString() == QLatin1String("wujia") ||
                    each.at(0).toString() == QLatin1String("wj"));
        // "wujia" matches only 吴佳.
        QCOMPARE(cards.names(*found.last().at(1).value<FindRunner::Rows>()), QStringList{"吴佳"});
    }
};

// The tests need an event loop so that found can be delivered while QTRY waits, but no widgets.
QTEST_GUILESS_MAIN(TestFindRunner)
#include "tst_findrunner.moc"
