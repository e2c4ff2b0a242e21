/*
 * Times carddav::syncCards uploading every live card of the bench file to an empty address book
 * against a bare client sending the same PUTs, then times a second sync that must find nothing.
 * BenchServer is a small CardDAV server kept on its own QThread; the bench thread reaches it only
 * through onServer, which blocks until the work has run there. In each of three runs the server is
 * cleared, the bare client uploads, the server is cleared again, and the sync runs twice on a
 * fresh copy of the card file. At the end the cards on the server must equal the cards sent.
 */
#include "BenchSync.h"

#include "BenchSupport.h"
#include "CardSync.h"
#include "CardVCard.h"
#include "Connection.h"
#include "OpenCardFile.h"
#include "StoreStatement.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

// A CardDAV address book in memory, for one client at a time: PUT, DELETE,
// GET, PROPFIND (getctag, sync-token, getetag), sync-collection and
// addressbook-multiget, over kept-alive HTTP/1.1.
class BenchServer : public QObject
{
public:
    BenchServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Takes every pending connection; each socket is served from its own buffer in
            // m_buffers and deletes itself when the peer disconnects.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
        // With no port given the system picks a free one on the loopback address; port() reports
        // it and the bench builds the book URL from it.
        m_server.listen(QHostAddress::LocalHost);
    }

    quint16 port() const { return m_server.serverPort(); }
    // With m_version back to 0, the ETags and sync tokens of the next run start again from 1.
    void clear()
    {
        m_cards.clear();
        m_log.clear();
        m_version = 0;
    }
    int cards() const { return int(m_cards.size()); }

private:
    struct Stored
    {
        QByteArray etag;
        QByteArray vcard;
    };

    void serve(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        // Answers every complete request in the buffer, as a kept-alive client may send several
        // before reading; a partial head or body stays buffered until more bytes arrive.
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer.left(end);
            static const QRegularExpression lengthHeader(
                QStringLiteral("\r\ncontent-length:\\s*(\\d+)"),
                QRegularExpression::CaseInsensitiveOption);
            const auto length = lengthHeader.match(QString::fromLatin1(head));
            // Without a Content-Length the body is empty. end + 4 skips the blank line: a head
            // ending at 100 with a length of 50 needs 154 bytes in the buffer.
            const qsizetype size = length.hasMatch() ? length.captured(1).toLongLong() : 0;
            if (buffer.size() < end + 4 + size)
                return;
            const QByteArray body = buffer.mid(end + 4, size);
            buffer.remove(0, end + 4 + size);
            socket->write(answer(head, body));
        }
    }

    static QByteArray header(const QByteArray &head, const char *name)
    {
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            // The name is lower-cased before comparing, so callers must pass it in lower case;
            // trimmed() also drops the carriage return that split('\n') leaves on the value.
            if (colon > 0 && line.left(colon).trimmed().toLower() == name)
                return line.mid(colon + 1).trimmed();
        }
        return QByteArray();
    }

    static QByteArray reply(int status, const QByteArray &body = QByteArray(),
                            const QByteArray &etag = QByteArray())
    {
        // Content-Length is sent even for an empty body, so the client can find where each answer
        // ends on the kept-alive connection; the reason phrase is a fixed word.
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) +
                         " X\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
        if (!etag.isEmpty())
            out += "ETag: " + etag + "\r\n";
        if (status == 207)
            out += "Content-Type: application/xml; charset=utf-8\r\n";
        return out + "\r\n" + body;
    }

    static QByteArray multistatus(const QByteArray &responses, const QByteArray &token = {})
    {
        return "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" "
               "xmlns:card=\"urn:ietf:params:xml:ns:carddav\" "
               "xmlns:cs=\"http://calendarserver.org/ns/\">" +
               responses +
               (token.isEmpty() ? QByteArray() : "<d:sync-token>" + token + "</d:sync-token>") +
               "</d:multistatus>";
    }

    static QByteArray found(const QByteArray &path, const QByteArray &props)
    {
        return "<d:response><d:href>" + path + "</d:href><d:propstat><d:prop>" + props +
               "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
    }

    // The sync token carries the version number, so the REPORT handler can read back how many
    // changes the client has already seen.
    QByteArray token() const { return "tok-" + QByteArray::number(m_version); }

    // Each PUT or DELETE bumps the version and appends the path, so m_log stays in increasing
    // version order.
    void changed(const QByteArray &path)
    {
        ++m_version;
        m_log.push_back({m_version, path});
    }

    QByteArray answer(const QByteArray &head, const QByteArray &body)
    {
        const QList<QByteArray> request = head.left(head.indexOf('\r')).split(' ');
        const QByteArray verb = request.value(0);
        const QByteArray path = request.value(1);
        const auto stored = m_cards.find(path);
        if (verb == "PUT") {
            const QByteArray ifMatch = header(head, "if-match");
            // If-None-Match: * refuses a card that already exists; If-Match refuses a missing card
            // or one whose ETag differs. Either way the answer is 412 and nothing changes.
            if ((header(head, "if-none-match") == "*" && stored != m_cards.end()) ||
                (!ifMatch.isEmpty() && (stored == m_cards.end() || stored->etag != ifMatch)))
                return reply(412);
            changed(path);
            // The ETag is the new version in quotes, so every write gives the card a new one: the
            // third change gives "3".
            const QByteArray etag = "\"" + QByteArray::number(m_version) + "\"";
            m_cards.insert(path, {etag, body});
            // 201 when the path had no card before this PUT, 204 when one was replaced.
            return reply(stored == m_cards.end() ? 201 : 204, {}, etag);
        }
        if (verb == "DELETE") {
            if (stored == m_cards.end())
                return reply(404);
            m_cards.erase(stored);
            changed(path);
            return reply(204);
        }
        if (verb == "GET")
            return stored == m_cards.end() ? reply(404) : reply(200, stored->vcard, stored->etag);
        if (verb == "PROPFIND") {
            // Depth 0 asks only for the collection's ctag and sync token, which tell a client
            // whether anything changed; any other depth lists the collection and each card's ETag.
            if (header(head, "depth") == "0")
                return reply(
                    207, multistatus(found(path, "<cs:getctag>" + QByteArray::number(m_version) +
                                                     "</cs:getctag><d:sync-token>" + token() +
                                                     "</d:sync-token>")));
            QByteArray responses = found(path, "<d:resourcetype><d:collection/>"
                                               "<card:addressbook/></d:resourcetype>");
            for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
                responses += found(it.key(), "<d:getetag>" + it->etag + "</d:getetag>");
            return reply(207, multistatus(responses));
        }
        if (verb == "REPORT" && body.contains("sync-collection")) {
            static const QRegularExpression given(QStringLiteral("tok-(\\d+)"));
            const auto match = given.match(QString::fromLatin1(body));
            // A body without a token of the form this server hands out is refused with 403.
            if (!match.hasMatch())
                return reply(403);
            const int since = match.captured(1).toInt();
            QHash<QByteArray, bool> seen;
            QByteArray responses;
            // Walks the log from the newest change back to the first one after the client's token,
            // reporting each path once with its present state: its ETag if the card exists, 404 if
            // it was deleted. With changes 1 to 5 and tok-3, only entries 5 and 4 are looked at.
            for (auto it = m_log.crbegin(); it != m_log.crend() && it->first > since; ++it) {
                if (seen.contains(it->second))
                    continue;
                seen.insert(it->second, true);
                const auto card = m_cards.find(it->second);
                responses += card == m_cards.end()
                                 ? "<d:response><d:href>" + it->second +
                                       "</d:href><d:status>HTTP/1.1 404 Not Found</d:status>"
                                       "</d:response>"
                                 : found(it->second, "<d:getetag>" + card->etag + "</d:getetag>");
            }
            return reply(207, multistatus(responses, token()));
        }
        if (verb == "REPORT") {
            static const QRegularExpression href(QStringLiteral("<d:href>([^<]*)</d:href>"));
            QByteArray responses;
            // addressbook-multiget: each href asked for is answered with its ETag and vCard,
            // HTML-escaped so it stays valid inside the XML; hrefs with no card are left out.
            for (auto it = href.globalMatch(QString::fromUtf8(body)); it.hasNext();) {
                const QByteArray wanted = it.next().captured(1).toUtf8();
                const auto card = m_cards.find(wanted);
                if (card != m_cards.end())
                    responses += found(
                        wanted, "<d:getetag>" + card->etag + "</d:getetag><card:address-data>" +
                                    QString::fromUtf8(card->vcard).toHtmlEscaped().toUtf8() +
                                    "</card:address-data>");
            }
            return reply(207, multistatus(responses));
        }
        // Any other method is answered 405.
        return reply(405);
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QByteArray, Stored> m_cards;
    std::vector<std::pair<int, QByteArray>> m_log;
    int m_version = 0;
};

// Runs work on the server's thread and waits for it.
template <typename Work> void onServer(BenchServer &server, Work work)
{
    // The caller waits until work has run on the server's thread; called from that thread itself,
    // a blocking queued call would deadlock.
    QMetaObject::invokeMethod(&server, work, Qt::BlockingQueuedConnection);
}

// The floor: the PUTs, one after another on one connection, each waiting for
// its answer.
void minimalUpload(quint16 port, const QByteArray &book, const std::vector<QByteArray> &names,
                   const std::vector<QByteArray> &vcards)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected())
        throw std::runtime_error("the minimal client could not connect");
    QByteArray buffer;
    for (std::size_t i = 0; i < vcards.size(); ++i) {
        // Each request is written whole and its answer awaited before the next, so this client
        // adds one round trip per card over the same connection and nothing more.
        socket.write("PUT " + book + names[i] +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/vcard; "
                     "charset=utf-8\r\nIf-None-Match: *\r\nContent-Length: " +
                     QByteArray::number(vcards[i].size()) + "\r\n\r\n" + vcards[i]);
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            // Only 201 counts: the book is cleared before this upload, so each If-None-Match PUT
            // must create a card, and any other complete answer throws.
            if (end >= 0 && buffer.startsWith("HTTP/1.1 201")) {
                // The server's answers to PUT have no body.
                buffer.remove(0, end + 4);
                break;
            }
            if (end >= 0)
                throw std::runtime_error("the server refused a PUT of the minimal client");
            // Answers already handled were removed from buffer, so the head of the one awaited
            // starts at its front; more bytes are awaited for up to 30 seconds.
            if (!socket.waitForReadyRead(30000))
                throw std::runtime_error("the server did not answer the minimal client");
            buffer += socket.readAll();
        }
    }
}

} // namespace

int syncBench(int count, const QString &path)
{
    ensureBenchFile(count, path);
    // QCoreApplication needs argc and argv to stay valid while it exists; these locals last until
    // the function returns.
    int argc = 1;
    char name[] = "namecards-bench";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    // The server lives on its own thread, made and ended there, however the
    // bench ends.
    std::unique_ptr<BenchServer> server;
    // The destructor quits the thread's event loop and waits for the thread, so it is stopped even
    // when the bench leaves by an exception.
    struct ServerThread : QThread
    {
        ~ServerThread() override
        {
            quit();
            wait();
        }
    } serverThread;
    QObject home;
    // Moving home to the server thread makes the lambda invoked on it run there, so the
    // BenchServer and its QTcpServer belong to that thread.
    home.moveToThread(&serverThread);
    serverThread.start();
    // Blocks until the server exists, so port() below reads a server that is already listening.
    QMetaObject::invokeMethod(
        &home, [&server] { server = std::make_unique<BenchServer>(); },
        Qt::BlockingQueuedConnection);
    QObject::connect(
        &serverThread, &QThread::finished, &home, [&server] { server.reset(); },
        Qt::DirectConnection);
    const quint16 port = server->port();
    const QByteArray book = "/cards/";

    // The floor's PUTs: each live card's vCard as the sync makes it.
    std::vector<QByteArray> names;
    std::vector<QByteArray> vcards;
    {
        dataset::Connection store;
        cardfile::openCardTable(store, path, cardfile::Access::ReadOnly);
        dataset::StoreStatement read(
            store, QStringLiteral("SELECT %1 FROM Dept WHERE Del = '否' ORDER BY ID")
                       .arg(cardfile::cardColumnNames().join(QStringLiteral(", "))));
        read.forEachRow([&] {
            cardfile::Card card(cardfile::column::Count);
            for (int c = 0; c < cardfile::column::Count; ++c)
                if (!read.isNull(c))
                    card[std::size_t(c)] = read.text(c);
            // Each card gets a new UUID, used for its resource name and passed to newVCard.
            const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            names.push_back((uid + QStringLiteral(".vcf")).toUtf8());
            vcards.push_back(carddav::newVCard(card, uid, QByteArray(), QStringList()));
        });
    }

    carddav::SyncAccount account;
    account.book = QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QLatin1String(book)));
    // Wall time, and the processor time of the process (the server's thread
    // included, which does the same for both clients).
    std::vector<double> floorMs;
    std::vector<double> firstMs;
    std::vector<double> idleMs;
    std::vector<double> floorCpuMs;
    std::vector<double> firstCpuMs;
    int sent = 0;
    // The server is emptied before each upload, so the minimal client and the first sync both
    // start from an empty book.
    for (int run = 0; run < 3; ++run) {
        onServer(*server, [&] { server->clear(); });
        double cpu = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        auto start = std::chrono::steady_clock::now();
        minimalUpload(port, book, names, vcards);
        floorMs.push_back(msSince(start));
        floorCpuMs.push_back(cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpu);

        onServer(*server, [&] { server->clear(); });
        // Each run syncs a fresh copy in a temporary folder, so whatever a sync writes into its
        // card file stays in the copy and every first sync starts from the untouched bench file.
        QTemporaryDir folder;
        const QString copy = folder.filePath(QStringLiteral("sync.mdb"));
        if (!QFile::copy(path, copy))
            throw std::runtime_error("cannot copy the bench file");
        cpu = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        start = std::chrono::steady_clock::now();
        sent = carddav::syncCards(copy, account, carddav::FirstSync::Upload).sent;
        firstMs.push_back(msSince(start));
        firstCpuMs.push_back(cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpu);
        start = std::chrono::steady_clock::now();
        // The second sync is timed only for wall time and must change nothing in either direction;
        // any count above zero throws.
        const carddav::SyncReport idle =
            carddav::syncCards(copy, account, carddav::FirstSync::Upload);
        idleMs.push_back(msSince(start));
        if (idle.sent + idle.received + idle.deletedHere + idle.deletedThere != 0)
            throw std::runtime_error("the second sync found changes");
    }
    int stored = 0;
    onServer(*server, [&] { stored = server->cards(); });
    // sent comes from the last run's first sync and stored from the server after its second; both
    // must equal the number of live cards read.
    if (sent != int(vcards.size()) || stored != sent)
        throw std::runtime_error("the sync did not send every card");

    std::printf("cards: %d, live cards sent: %d\n", count, sent);
    for (int run = 0; run < 3; ++run)
        std::printf("run %d: minimal client %.1f ms (cpu %.1f), first sync %.1f ms (cpu %.1f), "
                    "second sync %.1f ms\n",
                    run + 1, floorMs[std::size_t(run)], floorCpuMs[std::size_t(run)],
                    firstMs[std::size_t(run)], firstCpuMs[std::size_t(run)],
                    idleMs[std::size_t(run)]);
    // Medians of the three runs; a ratio above 1 means the sync took more than the minimal client.
    std::printf("sync first cpu ratio: %.2f\n", median(firstCpuMs) / median(floorCpuMs));
    std::printf("sync first ratio: %.2f\n", median(firstMs) / median(floorMs));
    std::printf("sync idle ms: %.1f\n", median(idleMs));
    return 0;
}

} // namespace bench
