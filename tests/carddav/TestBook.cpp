/*
 * Sets up a fresh user and address book on the test server and speaks plain HTTP to it, with each
 * call blocking on a local event loop until its reply finishes. make registers the user by
 * appending to the server folder's users file and creates the book with MKCOL. get, put, remove
 * and names build on request with paths under the book, and vcards builds on names and get.
 */
#include "TestBook.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUuid>

std::optional<TestBook> TestBook::make(const QString &password)
{
    // The variable names a folder that holds a url file with the server's address and a users
    // file.
    const QString folder = qEnvironmentVariable("NAMECARDS_CARDDAV_SERVER");
    QFile url(folder + QStringLiteral("/url"));
    if (folder.isEmpty() || !url.open(QIODevice::ReadOnly))
        return std::nullopt;
    TestBook book;
    book.m_server = QUrl(QString::fromUtf8(url.readAll().trimmed()));
    // "u" and 12 hex digits of a new UUID, so each test gets a user and a book that no other test
    // touches.
    book.m_user = QStringLiteral("u") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    book.m_password = password;
    QFile users(folder + QStringLiteral("/users"));
    if (!users.open(QIODevice::Append))
        return std::nullopt;
    users.write((book.m_user + QLatin1Char(':') + book.m_password + QLatin1Char('\n')).toUtf8());
    users.close();
    book.m_book = book.m_server.resolved(QUrl(book.m_user + QStringLiteral("/cards/")));
    const int made = book.request(
        "MKCOL", book.m_book,
        "<?xml version=\"1.0\"?><mkcol xmlns=\"DAV:\" "
        "xmlns:CR=\"urn:ietf:params:xml:ns:carddav\"><set><prop><resourcetype><collection/>"
        "<CR:addressbook/></resourcetype><displayname>名片</displayname></prop></set></mkcol>",
        nullptr, {{"Content-Type", "application/xml"}});
    // Any other status gives nothing, so the caller skips the test.
    if (made != 201)
        return std::nullopt;
    return book;
}

int TestBook::request(const QByteArray &verb, const QUrl &url, const QByteArray &payload,
                      QByteArray *body, const QList<QPair<QByteArray, QByteArray>> &headers) const
{
    QNetworkAccessManager manager;
    QNetworkRequest http(url);
    // Every request logs in with Basic; a Basic Authorization line among the headers would replace
    // this one.
    http.setRawHeader("Authorization",
                      "Basic " + (m_user + QLatin1Char(':') + m_password).toUtf8().toBase64());
    for (const auto &[name, value] : headers)
        http.setRawHeader(name, value);
    QNetworkReply *reply = manager.sendCustomRequest(http, verb, payload);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    if (body)
        *body = reply->readAll();
    // This is 0 when the reply has no HTTP status, as when the connection fails.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

QByteArray TestBook::get(const QString &name) const
{
    QByteArray body;
    // Any status but 200, a 404 included, gives empty bytes.
    return request("GET", m_book.resolved(QUrl(name + QStringLiteral(".vcf"))), {}, &body) == 200
               ? body
               : QByteArray();
}

int TestBook::put(const QString &name, const QByteArray &vcard) const
{
    return request("PUT", m_book.resolved(QUrl(name + QStringLiteral(".vcf"))), vcard, nullptr,
                   {{"Content-Type", "text/vcard; charset=utf-8"}});
}

int TestBook::remove(const QString &name) const
{
    return request("DELETE", m_book.resolved(QUrl(name + QStringLiteral(".vcf"))));
}

QStringList TestBook::names() const
{
    QByteArray body;
    request("PROPFIND", m_book,
            "<?xml version=\"1.0\"?><propfind xmlns=\"DAV:\"><prop><getetag/></prop></propfind>",
            &body, {{"Depth", "1"}});
    QStringList names;
    // Takes the last path segment of each href that ends in .vcf, so the book's own href is left
    // out: "/u1/cards/a%20b.vcf</" gives "a b".
    static const QRegularExpression href(QStringLiteral("/([^/<]+)\\.vcf</"));
    for (auto match = href.globalMatch(QString::fromUtf8(body)); match.hasNext();)
        names.append(QUrl::fromPercentEncoding(match.next().captured(1).toUtf8()));
    names.sort();
    return names;
}

QList<QByteArray> TestBook::vcards() const
{
    QList<QByteArray> cards;
    // One GET per card, in name order; a card removed in the meantime gives an empty entry.
    for (const QString &name : names())
        cards.append(get(name));
    return cards;
}
