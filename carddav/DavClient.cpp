/*
 * Sends the sync's HTTP requests through one QNetworkAccessManager and waits for them in a local
 * event loop. sendAll queues request indices and start builds each request. On each finished
 * reply, learnScheme first takes the server's first 401 challenge, which sets m_scheme and puts
 * the request back at the front of the queue; otherwise finish turns the reply into a DavResponse
 * or a DavError. m_scheme is shared by every request of the client, so the scheme is learnt once.
 */
#include "DavClient.h"

#include "DavError.h"
#include "Progress.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <exception>
#include <memory>

namespace carddav {

namespace {

// How often a request under way looks at the cancel flag.
constexpr int cancelPollMs = 50;

// Property set on a reply once the authentication handler has given it the login, so a second
// challenge to that reply goes unanswered and ends in a 401.
const char triedLogin[] = "namecardsTriedLogin";

// The host, with the port added only when the URL names one (port() is -1 otherwise): port 8443
// gives host:8443.
QString serverOf(const QUrl &url)
{
    return url.port() < 0 ? url.host() : QStringLiteral("%1:%2").arg(url.host()).arg(url.port());
}

} // namespace

DavClient::DavClient(const QString &user, const QString &password,
                     const std::function<bool()> &cancelled, int timeoutMs)
    : m_user(user), m_password(password), m_cancelled(cancelled), m_timeoutMs(timeoutMs)
{
    // Only Digest is answered here. Basic logins travel in the header that start writes, so a
    // challenge to a Basic request, like one while the scheme is unknown, goes unanswered and ends
    // as a 401.
    QObject::connect(&m_manager, &QNetworkAccessManager::authenticationRequired, &m_manager,
                     [this](QNetworkReply *reply, QAuthenticator *authenticator) {
                         // The first challenge goes unanswered: its reply tells
                         // the scheme. A second challenge for one request: the
                         // login was refused.
                         if (m_scheme != Scheme::Digest || reply->property(triedLogin).toBool())
                             return;
                         reply->setProperty(triedLogin, true);
                         authenticator->setUser(m_user);
                         authenticator->setPassword(m_password);
                     });
}

DavClient::~DavClient() = default;

QNetworkReply *DavClient::start(const DavRequest &request)
{
    QNetworkRequest http(request.url);
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                      QNetworkRequest::ManualRedirectPolicy);
    http.setTransferTimeout(m_timeoutMs);
    http.setRawHeader("User-Agent", "namecards");
    for (const auto &[name, value] : request.headers)
        http.setRawHeader(name, value);
    // Sent before any challenge once the scheme is Basic; set after the request's own headers, so
    // it replaces any Authorization among them.
    if (m_scheme == Scheme::Basic)
        http.setRawHeader("Authorization",
                          "Basic " + (m_user + QLatin1Char(':') + m_password).toUtf8().toBase64());
    return m_manager.sendCustomRequest(http, request.verb, request.body);
}

DavResponse DavClient::finish(QNetworkReply *reply)
{
    const QUrl url = reply->url();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Every real HTTP status except 401 is an answer, error statuses such as 404 or 500 included;
    // only 401 and replies with no status go on below.
    if (status.isValid() && status.toInt() > 0 && status.toInt() != 401) {
        DavResponse response;
        response.status = status.toInt();
        response.body = reply->readAll();
        response.etag = reply->rawHeader("ETag");
        const QByteArray location = reply->rawHeader("Location");
        if (!location.isEmpty())
            response.location = url.resolved(QUrl::fromEncoded(location));
        response.wwwAuthenticate = reply->rawHeader("WWW-Authenticate");
        return response;
    }
    // A 401 here means a refused login, since the first 401 of an unknown scheme never reaches
    // finish: learnScheme takes it and the request goes again.
    if (status.toInt() == 401 || error == QNetworkReply::AuthenticationRequiredError)
        throw DavError(
            DavError::Kind::Login,
            QStringLiteral("服务器 %1 拒绝了登录：用户名或密码不对。").arg(serverOf(url)));
    // Checked before the network errors, so a reply without an answer that ended after the user
    // cancelled reports cancellation rather than a timeout or a connection failure.
    if (m_cancelled && m_cancelled())
        throw cardfile::Cancelled();
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        throw DavError(DavError::Kind::Timeout, QStringLiteral("服务器 %1 在 %2 秒内没有回答。")
                                                    .arg(serverOf(url))
                                                    .arg(m_timeoutMs / 1000));
    // Errors whose enum values lie from the SSL handshake failure up to the unknown network error
    // get the encrypted-connection text; the rest, host not found and refused connections among
    // them, fall to the general message.
    if (error >= QNetworkReply::SslHandshakeFailedError &&
        error <= QNetworkReply::UnknownNetworkError && error != QNetworkReply::HostNotFoundError &&
        error != QNetworkReply::ConnectionRefusedError &&
        error != QNetworkReply::RemoteHostClosedError)
        throw DavError(DavError::Kind::Unreachable,
                       QStringLiteral("和服务器 %1 的加密连接没有建立（%2）。")
                           .arg(serverOf(url), reply->errorString()));
    throw DavError(DavError::Kind::Unreachable,
                   QStringLiteral("无法连接到服务器 %1（%2）。请检查地址和网络。")
                       .arg(serverOf(url), reply->errorString()));
}

DavResponse DavClient::send(const DavRequest &request)
{
    DavResponse response;
    sendAll({request}, 1, [&response](std::size_t, const DavResponse &got) { response = got; });
    return response;
}

bool DavClient::learnScheme(QNetworkReply *reply)
{
    if (m_scheme != Scheme::Unknown ||
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 401)
        return false;
    const QByteArray challenge = reply->rawHeader("WWW-Authenticate").toLower();
    // Any mention of basic in the lowercased challenge picks Basic, even beside other schemes; a
    // challenge without it counts as Digest.
    m_scheme = challenge.contains("basic") ? Scheme::Basic : Scheme::Digest;
    return true;
}

void DavClient::sendAll(
    const std::vector<DavRequest> &requests, int parallel,
    const std::function<void(std::size_t index, const DavResponse &response)> &done)
{
    if (requests.empty())
        return;
    QEventLoop loop;
    std::exception_ptr failure;
    std::deque<std::size_t> waiting;
    for (std::size_t i = 0; i < requests.size(); ++i)
        waiting.push_back(i);
    std::size_t finished = 0;
    std::vector<QNetworkReply *> running;
    // Each reply is disconnected before it is aborted, so the finished signal that abort emits
    // does not run the handler for a reply whose outcome no longer matters.
    const auto stopAll = [&] {
        for (QNetworkReply *reply : running) {
            QObject::disconnect(reply, nullptr, &loop, nullptr);
            reply->abort();
            reply->deleteLater();
        }
        running.clear();
        loop.quit();
    };
    std::function<void()> startNext;
    startNext = [&] {
        while (!failure && !waiting.empty() && int(running.size()) < parallel) {
            const std::size_t index = waiting.front();
            waiting.pop_front();
            QNetworkReply *reply = start(requests[index]);
            running.push_back(reply);
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, index] {
                running.erase(std::find(running.begin(), running.end(), reply));
                // Deletes the reply later on every path out of the handler, retry and failure
                // included.
                const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(
                    reply, [](QNetworkReply *r) { r->deleteLater(); });
                if (learnScheme(reply)) {
                    // The retried request goes ahead of those not yet started and takes the slot
                    // it just freed.
                    waiting.push_front(index);
                    startNext();
                    return;
                }
                try {
                    done(index, finish(reply));
                } catch (...) {
                    failure = std::current_exception();
                    stopAll();
                    return;
                }
                // Only answers handed to done count, so a retried challenge does not end the loop
                // early.
                if (++finished == requests.size())
                    loop.quit();
                else
                    startNext();
            });
        }
    };
    QTimer cancelPoll;
    if (m_cancelled) {
        QObject::connect(&cancelPoll, &QTimer::timeout, &loop, [&] {
            if (!m_cancelled())
                return;
            failure = std::make_exception_ptr(cardfile::Cancelled());
            stopAll();
        });
        cancelPoll.start(cancelPollMs);
    }
    startNext();
    // A failure recorded while starting would have called quit on a loop not yet running, which
    // exec would not see, so the loop is skipped then.
    if (!failure)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace carddav
