/*
 * Accepts local connections, gathers each client's bytes until one whole request (headers plus a
 * Content-Length body) has arrived, optionally checks a Digest login, then counts and records the
 * request and asks the rule what to do. forward carries out that decision: it drops the
 * connection, keeps it open without answering, answers by itself, or opens a fresh upstream
 * connection and relays the reply once the server closes, with the ETag or half the body taken out
 * where asked. Each client's bytes live in m_buffers until its socket is destroyed, while m_counts
 * and seen grow for the proxy's whole life.
 */
#include "FaultProxy.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>

namespace {

// Both go into the 401 challenge and into the expected Digest response, so the two always agree.
const char realm[] = "namecards test";
const char nonce[] = "0a4f113b";

QByteArray md5(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// Both answers the proxy writes by itself, the 401 and a rule's Answer, say Connection: close and
// are followed by disconnectFromHost, so each connection carries one exchange.
QByteArray statusLine(int status)
{
    return "HTTP/1.0 " + QByteArray::number(status) + " Test\r\nConnection: close\r\n";
}

} // namespace

FaultProxy::FaultProxy(const QUrl &upstream, QObject *parent)
    : QObject(parent), m_upstream(upstream)
{
    // One newConnection signal may stand for several waiting connections, so every pending one is
    // taken.
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *client = m_server.nextPendingConnection())
            serve(client);
    });
    listen();
}

void FaultProxy::listen()
{
    // The first call asks for port 0 and the system picks one; after that m_port holds it, so a
    // listen() after a Stop asks for the same port again and url() still points here.
    m_server.listen(QHostAddress::LocalHost, m_port);
    m_port = m_server.serverPort();
}

QUrl FaultProxy::url() const
{
    // Scheme, host and path stay the upstream's; only the port is swapped.
    QUrl url = m_upstream;
    url.setPort(m_port);
    return url;
}

void FaultProxy::requireDigest(const QString &user, const QString &password)
{
    m_digestUser = user;
    m_digestPassword = password;
}

void FaultProxy::serve(QTcpSocket *client)
{
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    // The socket is destroyed through deleteLater once it disconnects, and its buffer entry goes
    // with it.
    connect(client, &QObject::destroyed, this, [this, client] { m_buffers.remove(client); });
    connect(client, &QTcpSocket::readyRead, this, [this, client] {
        if (!client->isOpen())
            return;
        QByteArray &raw = m_buffers[client];
        raw += client->readAll();
        const qsizetype end = raw.indexOf("\r\n\r\n");
        // Once a request has been taken from this connection, later bytes are buffered but never
        // parsed: one request per connection.
        if (end < 0 || client->property("taken").toBool())
            return;
        Request request;
        const QList<QByteArray> lines = raw.left(end).split('\n');
        // The request line "PUT /u/cards/a.vcf HTTP/1.1" gives verb PUT and path /u/cards/a.vcf;
        // value() gives empty bytes where a part is missing.
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        request.verb = first.value(0);
        request.path = first.value(1);
        // After the split on '\n' each header line still ends in '\r', which trimmed() removes; a
        // repeated header keeps its last value.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        // A missing Content-Length reads as 0, so a bodiless request is whole as soon as its
        // headers are.
        const qsizetype length = request.headers.value("content-length").toLongLong();
        // Headers ending at offset 100 with Content-Length 20 need 124 bytes: the 100, the four of
        // the blank line, and the body.
        if (raw.size() < end + 4 + length)
            return;
        client->setProperty("taken", true);
        request.body = raw.mid(end + 4, length);
        // A request without a valid login gets the challenge and a closed connection; it is
        // neither counted, nor seen, nor shown to the rule.
        if (!m_digestUser.isEmpty() && !digestAccepted(request)) {
            client->write(statusLine(401) + "WWW-Authenticate: Digest realm=\"" + realm +
                          "\", nonce=\"" + nonce +
                          "\", qop=\"auth\", algorithm=MD5\r\nContent-Length: 0\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        // The count before the increment: the first PUT has number 0, the third 2.
        request.number = m_counts[request.verb]++;
        seen.append(request.verb + ' ' + request.path);
        // With no rule the default Decision, Fault::None, forwards the request unchanged.
        const Decision decision = rule ? rule(request) : Decision();
        forward(client, raw.left(end + 4 + length), decision);
    });
}

bool FaultProxy::digestAccepted(const Request &request) const
{
    const QByteArray header = request.headers.value("authorization");
    if (!header.startsWith("Digest "))
        return false;
    QHash<QByteArray, QByteArray> fields;
    // A field is name=value, with the value either quoted or a bare token; captured(3) is null
    // when the bare form matched, as for qop=auth.
    static const QRegularExpression field(QStringLiteral("(\\w+)=(\"([^\"]*)\"|([^,\\s]*))"));
    for (auto match = field.globalMatch(QString::fromUtf8(header.mid(7))); match.hasNext();) {
        const auto m = match.next();
        fields.insert(m.captured(1).toUtf8(),
                      (m.captured(3).isNull() ? m.captured(4) : m.captured(3)).toUtf8());
    }
    // The qop=auth response is the MD5 of HA1, nonce, nc, cnonce, qop and HA2 joined by colons,
    // where HA1 covers user, realm and password and HA2 covers the method and the uri field.
    const QByteArray ha1 =
        md5(m_digestUser.toUtf8() + ':' + realm + ':' + m_digestPassword.toUtf8());
    const QByteArray ha2 = md5(request.verb + ':' + fields.value("uri"));
    const QByteArray expected = md5(ha1 + ':' + nonce + ':' + fields.value("nc") + ':' +
                                    fields.value("cnonce") + ':' + fields.value("qop") + ':' + ha2);
    return fields.value("username") == m_digestUser.toUtf8() &&
           fields.value("response") == expected;
}

void FaultProxy::forward(QTcpSocket *client, const QByteArray &raw, const Decision &decision)
{
    if (decision.fault == Fault::Stop) {
        m_server.close();
        client->abort();
        return;
    }
    // Nothing is written and the client socket stays open, so the client waits until it gives up
    // by itself.
    if (decision.fault == Fault::Hold)
        return;
    if (decision.fault == Fault::Answer) {
        client->write(statusLine(decision.status) +
                      "Content-Type: application/xml; charset=utf-8\r\nContent-Length: " +
                      QByteArray::number(decision.body.size()) + "\r\n\r\n" + decision.body);
        client->disconnectFromHost();
        return;
    }
    QByteArray sent = raw;
    // The client's Digest Authorization line is swapped for Basic with the same user and password;
    // a request without that line goes on as it is.
    if (!m_digestUser.isEmpty()) {
        // The server itself takes Basic.
        static const QRegularExpression authorization(
            QStringLiteral("\r\n[Aa]uthorization:[^\r]*"));
        sent = QString::fromUtf8(sent)
                   .replace(
                       authorization,
                       QStringLiteral("\r\nAuthorization: Basic ") +
                           QString::fromLatin1((m_digestUser + QLatin1Char(':') + m_digestPassword)
                                                   .toUtf8()
                                                   .toBase64()))
                   .toUtf8();
    }
    // Parented to the client, the upstream socket is destroyed with it; answerTo tells the
    // disconnect handler whether the client still exists.
    auto *upstream = new QTcpSocket(client);
    QPointer<QTcpSocket> answerTo(client);
    // Both handlers share it, and the disconnect one deletes it, because only there is the reply
    // known to be whole: the server answers HTTP/1.0 and closes.
    auto *answer = new QByteArray;
    connect(upstream, &QTcpSocket::readyRead, upstream,
            [upstream, answer] { *answer += upstream->readAll(); });
    // [=] copies decision, which matters because forward's argument is a local of serve's handler
    // and is gone by the time the server answers.
    connect(upstream, &QTcpSocket::disconnected, upstream, [=] {
        if (upstream->isOpen())
            *answer += upstream->readAll();
        QByteArray reply = *answer;
        delete answer;
        upstream->deleteLater();
        if (!answerTo)
            return;
        const qsizetype end = reply.indexOf("\r\n\r\n");
        // head keeps the CRLF of its last header, so every header line, the last included, starts
        // with "\r\n" for the patterns below; the blank line is written back on sending.
        QByteArray head = reply.left(end + 2);
        QByteArray body = reply.mid(end + 4);
        if (decision.fault == Fault::DropETag) {
            static const QRegularExpression etag(QStringLiteral("\r\nETag:[^\r]*"),
                                                 QRegularExpression::CaseInsensitiveOption);
            head = QString::fromUtf8(head).remove(etag).toUtf8();
        }
        if (decision.fault == Fault::BreakBody) {
            // A 1000-byte body goes on as its first 500 bytes with Content-Length: 500, so the
            // client gets a complete answer whose XML is cut off.
            body = body.left(body.size() / 2);
            static const QRegularExpression length(QStringLiteral("\r\nContent-Length:[^\r]*"),
                                                   QRegularExpression::CaseInsensitiveOption);
            head = QString::fromUtf8(head)
                       .replace(length, QStringLiteral("\r\nContent-Length: %1").arg(body.size()))
                       .toUtf8();
        }
        answerTo->write(head + "\r\n" + body);
        answerTo->disconnectFromHost();
    });
    // The request is written before the connection is made; QTcpSocket holds it until connected.
    upstream->connectToHost(m_upstream.host(), quint16(m_upstream.port()));
    upstream->write(sent);
}
