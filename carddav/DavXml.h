#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <vector>

namespace carddav {

// The names of the WebDAV and CardDAV elements a sync reads, as
// "namespace local-name".
namespace dav {
inline const QString ns = QStringLiteral("DAV:");
inline const QString carddavNs = QStringLiteral("urn:ietf:params:xml:ns:carddav");
inline const QString calendarServerNs = QStringLiteral("http://calendarserver.org/ns/");
QString name(const QString &ns, const QString &local);
} // namespace dav

// One property of a multistatus answer: its HTTP status, its text (the
// concatenated text of the element and its children, as sent), the DAV:href
// values inside it and the names of its child elements.
struct DavProperty
{
    int status = 0;
    QString text;
    QStringList hrefs;
    QStringList children;
};

// One response of a multistatus answer: the resource, its own status (a
// resource that is gone, in a sync or a multiget) and its properties by name.
struct DavResource
{
    // The href resolved against the request's address.
    QUrl url;
    // 0 when the response gives its properties' statuses only.
    int status = 0;
    QHash<QString, DavProperty> properties;

    // The property with status 200, or nullptr.
    const DavProperty *found(const QString &name) const;
};

struct Multistatus
{
    std::vector<DavResource> resources;
    // RFC 6578's sync-token of a sync-collection report; empty for other
    // answers.
    QString syncToken;
};

// Reads a 207 Multi-Status body, hrefs resolved against base. Throws
// DavError BadAnswer, naming the server, for a body that is not well-formed
// XML or not a multistatus.
Multistatus readMultistatus(const QByteArray &body, const QUrl &base);

// The precondition of an XML error body (RFC 4918 16): the name of the
// DAV:error element's first child, as dav::name gives it; empty when the body
// holds none.
QString errorCondition(const QByteArray &body);

// The status code of an HTTP status line ("HTTP/1.1 404 Not Found" gives 404).
int statusOfLine(const QString &line);

// Request bodies.
// PROPFIND of the named properties (dav::name form).
QByteArray propfindBody(const QStringList &properties);
// RFC 6578's sync-collection with a token (empty: the first), asking each
// changed card's ETag.
QByteArray syncCollectionBody(const QString &token);
// RFC 6352's addressbook-multiget of the cards at these paths: ETag and
// vCard of each.
QByteArray multigetBody(const QStringList &paths);

// The key a resource is known by: its path, percent-decoded.
QString resourceKey(const QUrl &url);

} // namespace carddav
