// Syncs through a proxy that breaks the test server's answers: the server
// stopping in the middle, no answer, broken XML, a vCard stored otherwise
// than sent, a card removed between listing and fetching, a refused sync
// token, a write refused because the card changed there, and Digest logins.
// Each fault leaves both sides consistent, and the next sync completes.

#include "CardSync.h"
#include "CardVCard.h"
#include "DavError.h"
#include "FaultProxy.h"
#include "TestBook.h"
#include "TestSupport.h"

#include <QtTest>

using namespace carddav;
using Fault = FaultProxy::Fault;

namespace {

// Six cards, which digestLogin expects to see sent and then listed on the server.
const QString names[] = {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"),
                         QStringLiteral("赵六"), QStringLiteral("钱七"), QStringLiteral("孙八")};

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void faultLeavesBothSidesConsistent_data();
    void faultLeavesBothSidesConsistent();
    void digestLogin();

private:
    SyncReport sync(FirstSync first = FirstSync::Unchosen, int timeoutMs = 30000);
    // The live cards here and the server's cards, by name, match, and every
    // live card is paired with a resource of its own.
    void verifyConsistent();
    // The rows of a select: values joined by "|", rows by "\n".
    QString sql(const QString &statement) const
    {
        QStringList lines;
        for (const QStringList &row : testsupport::rows(m_file->path(), statement))
            lines.append(row.join(QLatin1Char('|')));
        return lines.join(QLatin1Char('\n'));
    }

    std::optional<TestBook> m_book;
    std::unique_ptr<testsupport::TempCardFile> m_file;
    std::unique_ptr<FaultProxy> m_proxy;
};

void TestFaults::init()
{
    // Each test gets a new user and book, or the test is skipped.
    m_book = TestBook::make();
    if (!m_book)
        QSKIP("no CardDAV test server (NAMECARDS_CARDDAV_SERVER, scripts/carddav-server.sh)");
    std::vector<cardfile::Card> cards;
    for (const QString &name : names)
        cards.push_back(testsupport::card({{"Name", name}, {"Job", "经理"}, {"Del", "否"}}));
    m_file = std::make_unique<testsupport::TempCardFile>(cards);
    m_proxy = std::make_unique<FaultProxy>(m_book->server());
}

void TestFaults::cleanup()
{
    m_proxy.reset();
    m_file.reset();
}

SyncReport TestFaults::sync(FirstSync first, int timeoutMs)
{
    // The proxy's scheme, host and port with the book's path, so every sync request passes the
    // rule.
    QUrl book = m_proxy->url();
    book.setPath(m_book->book().path());
    return syncCards(m_file->path(), {book, m_book->user(), m_book->password(), timeoutMs}, first);
}

void TestFaults::verifyConsistent()
{
    QStringList server;
    for (const QByteArray &vcard : m_book->vcards())
        server.append(readServerCard(vcard).card[cardfile::column::Name].value_or(QString()));
    server.sort();
    QCOMPARE(server.join(QLatin1Char('\n')),
             sql(QStringLiteral("select Name from Dept where Del = '否' order by Name")));
    // The live cards that have an ETag, counted by distinct Href, must equal the server's card
    // count, so no two live cards share one resource.
    QCOMPARE(sql(QStringLiteral("select count(distinct Href) from CardSync join Dept using (ID) "
                                "where Del = '否' and ETag is not null")),
             QString::number(server.size()));
}

void TestFaults::faultLeavesBothSidesConsistent_data()
{
    // syncedBefore runs an Upload sync first so that the phone can change a known card; error is
    // the DavError kind the faulted sync must throw, or -1 when it must complete.
    QTest::addColumn<bool>("syncedBefore");
    QTest::addColumn<int>("error");
    QTest::newRow("the server stops while cards are sent")
        << false << int(DavError::Kind::Unreachable);
    QTest::newRow("no answer") << false << int(DavError::Kind::Timeout);
    QTest::newRow("broken XML") << true << int(DavError::Kind::BadAnswer);
    QTest::newRow("vCards stored otherwise than sent, no ETag") << false << -1;
    QTest::newRow("a card removed between listing and fetching") << true << -1;
    QTest::newRow("403 valid-sync-token") << true << -1;
    QTest::newRow("507 on the sync token") << true << -1;
    QTest::newRow("412: changed there while sending") << true << -1;
}

void TestFaults::faultLeavesBothSidesConsistent()
{
    QFETCH(bool, syncedBefore);
    QFETCH(int, error);
    // The row's tag names the fault, and the rule tells rows apart by how the tag starts.
    const QString fault = QString::fromLatin1(QTest::currentDataTag());
    const TestBook &book = *m_book;
    if (syncedBefore) {
        sync(FirstSync::Upload);
        // The phone changes 张三.
        const QString zhang =
            QFileInfo(sql(QStringLiteral("select Href from CardSync where ID = 1")))
                .completeBaseName();
        QByteArray vcard = book.get(zhang);
        vcard.replace("TITLE:经理", "TITLE:主任");
        QCOMPARE(book.put(zhang, vcard), 201);
    }
    // 李四 is ID 2; without an earlier sync it has no Href yet.
    const QString li =
        syncedBefore ? QFileInfo(sql(QStringLiteral("select Href from CardSync where ID = 2")))
                           .completeBaseName()
                     : QString();
    int timeoutMs = 30000;
    bool changedThere = false;
    // The rule captures fault, li and changedThere by reference, and it is cleared before they go
    // out of scope.
    m_proxy->rule = [&](const FaultProxy::Request &request) -> FaultProxy::Decision {
        const bool put = request.verb == "PUT";
        // number counts from 0, so this is the third PUT: two cards reach the server before it
        // stops.
        if (fault.startsWith(QLatin1String("the server stops")) && put && request.number == 2)
            return {Fault::Stop, 0, {}};
        // The second PUT hangs, and the 1 s timeout set below makes the sync give up quickly.
        if (fault == QLatin1String("no answer") && put && request.number == 1)
            return {Fault::Hold, 0, {}};
        if (fault == QLatin1String("broken XML") && request.verb == "REPORT")
            return {Fault::BreakBody, 0, {}};
        if (fault.startsWith(QLatin1String("vCards stored otherwise")) && put)
            return {Fault::DropETag, 0, {}};
        // The server loses 张三 after the listing but before the multiget fetches it; the request
        // itself still goes on.
        if (fault.startsWith(QLatin1String("a card removed")) && request.verb == "REPORT" &&
            request.body.contains("addressbook-multiget"))
            m_book->remove(QFileInfo(sql(QStringLiteral("select Href from CardSync where ID = 1")))
                               .completeBaseName());
        if ((fault.startsWith(QLatin1String("403")) || fault.startsWith(QLatin1String("507"))) &&
            request.body.contains("sync-collection"))
            return {
                Fault::Answer, fault.left(3).toInt(),
                "<?xml version=\"1.0\"?><d:error xmlns:d=\"DAV:\"><d:valid-sync-token/></d:error>"};
        // Only the first PUT triggers this, and changedThere keeps the phone's edit to one.
        if (fault.startsWith(QLatin1String("412")) && put && !changedThere) {
            // The phone changes 李四 just before this file's change of it
            // arrives.
            changedThere = true;
            QByteArray vcard = m_book->get(li);
            vcard.replace("TITLE:经理", "TITLE:董事");
            m_book->put(li, vcard);
        }
        return {};
    };
    if (fault == QLatin1String("no answer"))
        timeoutMs = 1000;
    // This file's edit of 李四, which meets the phone's edit there.
    if (fault.startsWith(QLatin1String("412")))
        testsupport::exec(m_file->path(),
                          QStringLiteral("update Dept set Job = '总监' where ID = 2"));

    try {
        const SyncReport report = sync(FirstSync::Upload, timeoutMs);
        // Reaching this point when a fault was expected fails the row.
        QVERIFY2(error < 0, "the sync did not fail");
        if (fault.startsWith(QLatin1String("a card removed"))) {
            QCOMPARE(report.deletedHere, 1);
            QCOMPARE(sql(QStringLiteral("select Del from Dept where ID = 1")),
                     QStringLiteral("是"));
        }
        if (fault.startsWith(QLatin1String("412"))) {
            QCOMPARE(int(report.conflicts.size()), 1);
            // 李四 keeps the phone's 董事, and this file's 总监 survives in the kept copy, marked
            // deleted.
            QCOMPARE(sql(QStringLiteral("select Job, Del from Dept where ID in (2, %1) order by ID")
                             .arg(report.conflicts.front().keptCopy)),
                     QStringLiteral("董事|否\n总监|是"));
        }
        if (fault.startsWith(QLatin1String("403")) || fault.startsWith(QLatin1String("507"))) {
            // A refused sync token falls back to a full listing, which still brings in the phone's
            // 主任.
            QVERIFY(report.fullListing);
            QCOMPARE(sql(QStringLiteral("select Job from Dept where ID = 1")),
                     QStringLiteral("主任"));
        }
    } catch (const DavError &failure) {
        // A thrown DavError must be of the row's kind; a row expecting success with -1 fails here.
        QCOMPARE(int(failure.kind), error);
    }
    // The next syncs run unfaulted, and a proxy stopped by the fault listens again on the same
    // port.
    m_proxy->rule = nullptr;
    if (!m_proxy->listening())
        m_proxy->listen();
    sync(FirstSync::Upload);
    verifyConsistent();
    // The phone's edit of 张三 survives every fault except the one that removes him.
    if (syncedBefore && !fault.startsWith(QLatin1String("a card removed")))
        QCOMPARE(sql(QStringLiteral("select Job from Dept where ID = 1")), QStringLiteral("主任"));
    const SyncReport idle = sync();
    // A sync with nothing changed on either side moves nothing.
    QCOMPARE(idle.sent + idle.received + idle.deletedHere + idle.deletedThere, 0);
    verifyConsistent();
}

void TestFaults::digestLogin()
{
    // Digest hashes the password as Latin-1 text.
    m_book = TestBook::make(QStringLiteral("digest-pass"));
    // A fresh proxy that demands Digest replaces the one init made.
    m_proxy = std::make_unique<FaultProxy>(m_book->server());
    m_proxy->requireDigest(m_book->user(), m_book->password());
    try {
        QCOMPARE(sync(FirstSync::Upload).sent, 6);
    } catch (const DavError &failure) {
        QFAIL(qPrintable(failure.text));
    }
    QCOMPARE(m_book->names().size(), 6);
    QUrl book = m_proxy->url();
    book.setPath(m_book->book().path());
    try {
        // A wrong password fails the proxy's check, which answers 401 again, so the sync must
        // throw a Login error.
        syncCards(m_file->path(), {book, m_book->user(), QStringLiteral("wrong"), 30000},
                  FirstSync::Unchosen);
        QFAIL("a wrong password was taken");
    } catch (const DavError &failure) {
        QCOMPARE(failure.kind, DavError::Kind::Login);
    }
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
