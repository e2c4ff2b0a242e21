#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <functional>

class QTcpSocket;

// An HTTP proxy in front of the test server that breaks what a test asks
// it to: it reads each request whole, asks the test's rule what to do with
// it, forwards it (one connection per request, as the server answers
// HTTP/1.0), and hands the answer back, changed as the rule said. It runs
// on the test's thread: the sync's waiting event loop serves it.
class FaultProxy : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray verb;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        // How many requests of this verb came before it.
        int number = 0;
    };

    enum class Fault
    {
        None,
        // Closes the connection unanswered and stops listening, as a server
        // that stops does.
        Stop,
        // Never answers.
        Hold,
        // Cuts the answer's body in two, with a Content-Length to match.
        BreakBody,
        // Leaves the ETag out of the answer.
        DropETag,
        // Answers the rule's status and body itself, forwarding nothing.
        Answer
    };

    struct Decision
    {
        Fault fault = Fault::None;
        int status = 0;
        QByteArray body;
    };

    explicit FaultProxy(const QUrl &upstream, QObject *parent = nullptr);

    // Where the client goes instead of the server: the same paths.
    QUrl url() const;
    // Whether the proxy listens (not after a Stop, until listen()).
    bool listening() const { return m_server.isListening(); }
    void listen();

    // Decides each request; runs before it is forwarded and may change the
    // server meanwhile. None by default.
    std::function<Decision(const Request &request)> rule;
    // Demands Digest logins of the client, checked against these, and
    // forwards with Basic.
    void requireDigest(const QString &user, const QString &password);

    // The requests seen, verb and path, in order.
    QList<QByteArray> seen;

private:
    void serve(QTcpSocket *client);
    void forward(QTcpSocket *client, const QByteArray &raw, const Decision &decision);
    bool digestAccepted(const Request &request) const;

    QUrl m_upstream;
    QTcpServer m_server;
    quint16 m_port = 0;
    QHash<QByteArray, int> m_counts;
    // What each client has sent so far.
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QString m_digestUser;
    QString m_digestPassword;
};
