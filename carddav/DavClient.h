#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <vector>

class QNetworkReply;

namespace carddav {

// One request to the server: its method (PROPFIND, REPORT and PUT alike),
// address, body and headers beyond those every request carries.
struct DavRequest
{
    QByteArray verb;
    QUrl url;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// The server's answer to a request: its HTTP status, body, and the headers
// a sync reads.
struct DavResponse
{
    int status = 0;
    QByteArray body;
    QByteArray etag;
    // Where a redirection points, resolved against the request's address.
    QUrl location;
    QByteArray wwwAuthenticate;
};

// The HTTP client of a sync, on Qt's network access: requests are sent and
// waited for on the calling thread, whose event loop runs meanwhile, so a
// sync off the UI thread makes and uses its own client. The user and
// password answer Basic and Digest challenges: the first challenge tells the
// server's scheme, and once it is Basic every request carries the login at
// once instead of being refused first.
// Redirections are not followed: the caller decides where to go.
//
// A request that cannot reach the server, that the server leaves without an
// answer for timeoutMs, or whose login the server refuses throws DavError;
// any other answer, an HTTP error status included, is returned. A request
// under way when cancelled() turns true is broken off and throws
// cardfile::Cancelled.
class DavClient
{
public:
    static constexpr int defaultTimeoutMs = 30000;

    DavClient(const QString &user, const QString &password,
              const std::function<bool()> &cancelled = {}, int timeoutMs = defaultTimeoutMs);
    ~DavClient();
    DavClient(const DavClient &) = delete;
    DavClient &operator=(const DavClient &) = delete;

    DavResponse send(const DavRequest &request);
    // Sends the requests with up to parallel of them under way at once, and
    // hands each answer to done as it comes, in any order. When done throws,
    // or a request fails as send() would, the requests still under way are
    // broken off and the failure passes on.
    void sendAll(const std::vector<DavRequest> &requests, int parallel,
                 const std::function<void(std::size_t index, const DavResponse &response)> &done);

private:
    enum class Scheme
    {
        Unknown,
        Basic,
        Digest
    };

    QNetworkReply *start(const DavRequest &request);
    DavResponse finish(QNetworkReply *reply);
    // Whether the reply is the server's first challenge: its scheme is
    // learnt, and the request goes again.
    bool learnScheme(QNetworkReply *reply);

    QNetworkAccessManager m_manager;
    QString m_user;
    QString m_password;
    std::function<bool()> m_cancelled;
    int m_timeoutMs;
    Scheme m_scheme = Scheme::Unknown;
};

} // namespace carddav
