/*
 * Reads WebDAV multistatus answers into DavResource records and writes the XML bodies of PROPFIND,
 * sync-collection and addressbook-multiget requests. Element names travel as one string, namespace
 * and local name joined by a space, which dav::name builds, nameOf reads from the parser and
 * writeProp splits again. readResponse, readPropstat and readProperty each consume their element
 * up to its end tag.
 */
#include "DavXml.h"

#include "DavError.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace carddav {

// The namespace URI and local name joined by one space: DAV: and getetag give "DAV: getetag".
// writeProp splits at the first space, so the namespace must hold none.
QString dav::name(const QString &ns, const QString &local)
{
    return ns + QLatin1Char(' ') + local;
}

namespace {

QString nameOf(const QXmlStreamReader &xml)
{
    return dav::name(xml.namespaceUri().toString(), xml.name().toString());
}

bool is(const QXmlStreamReader &xml, const char *local)
{
    return xml.namespaceUri() == dav::ns && xml.name() == QLatin1String(local);
}

DavError badAnswer(const QUrl &base, const QString &why)
{
    return DavError(DavError::Kind::BadAnswer,
                    QStringLiteral("服务器 %1 的回答无法读懂：%2。").arg(base.host(), why));
}

// Reads the element the reader stands on, up to its end, into a property.
DavProperty readProperty(QXmlStreamReader &xml)
{
    DavProperty property;
    // Depth 1 is the property element itself; the loop stops on its end tag, leaving the reader
    // where the callers' readNextStartElement expects it.
    int depth = 1;
    bool inHref = false;
    QString href;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            // Only direct children are listed, such as the elements inside a resourcetype.
            if (depth == 2)
                property.children.append(nameOf(xml));
            if (is(xml, "href")) {
                inHref = true;
                href.clear();
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            if (inHref && is(xml, "href")) {
                inHref = false;
                // A DAV href at any depth is collected, trimmed; its text also goes into the
                // property's text, which gathers character data at every depth, whitespace
                // included.
                property.hrefs.append(href.trimmed());
            }
            break;
        case QXmlStreamReader::Characters:
            property.text += xml.text();
            if (inHref)
                href += xml.text();
            break;
        default:
            break;
        }
    }
    return property;
}

void readPropstat(QXmlStreamReader &xml, DavResource &resource)
{
    // Held back until the propstat ends, so its status applies to every property in it whether
    // status comes before or after prop.
    std::vector<std::pair<QString, DavProperty>> properties;
    int status = 0;
    while (xml.readNextStartElement()) {
        if (is(xml, "prop")) {
            while (xml.readNextStartElement()) {
                const QString name = nameOf(xml);
                properties.emplace_back(name, readProperty(xml));
            }
        } else if (is(xml, "status")) {
            status = statusOfLine(xml.readElementText());
        } else {
            xml.skipCurrentElement();
        }
    }
    for (auto &[name, property] : properties) {
        property.status = status;
        resource.properties.insert(name, property);
    }
}

DavResource readResponse(QXmlStreamReader &xml, const QUrl &base)
{
    DavResource resource;
    while (xml.readNextStartElement()) {
        // The href is resolved against the address asked, so a server's relative path becomes a
        // full URL.
        if (is(xml, "href"))
            resource.url = base.resolved(QUrl(xml.readElementText().trimmed()));
        else if (is(xml, "status"))
            resource.status = statusOfLine(xml.readElementText());
        else if (is(xml, "propstat"))
            readPropstat(xml, resource);
        else
            xml.skipCurrentElement();
    }
    return resource;
}

} // namespace

const DavProperty *DavResource::found(const QString &name) const
{
    const auto it = properties.constFind(name);
    // Only a property the server returned with status 200 counts; one reported with another
    // status, or absent, gives null.
    return it != properties.constEnd() && it->status == 200 ? &*it : nullptr;
}

int statusOfLine(const QString &line)
{
    // "HTTP/1.1 200 OK" gives 200; a line of fewer than two words, or whose second word is not a
    // number, gives 0.
    const QStringList parts = line.simplified().split(QLatin1Char(' '));
    return parts.size() >= 2 ? parts.at(1).toInt() : 0;
}

Multistatus readMultistatus(const QByteArray &body, const QUrl &base)
{
    QXmlStreamReader xml(body);
    Multistatus answer;
    // The root must be DAV multistatus; broken XML before it gets the parser's message and line,
    // any other root the plain refusal.
    if (!xml.readNextStartElement() || !is(xml, "multistatus")) {
        if (xml.hasError())
            throw badAnswer(base, QStringLiteral("不是有效的 XML（%1，第 %2 行）")
                                      .arg(xml.errorString())
                                      .arg(xml.lineNumber()));
        throw badAnswer(base, QStringLiteral("没有 WebDAV 的 multistatus"));
    }
    while (xml.readNextStartElement()) {
        if (is(xml, "response"))
            answer.resources.push_back(readResponse(xml, base));
        else if (is(xml, "sync-token"))
            answer.syncToken = xml.readElementText().trimmed();
        else
            xml.skipCurrentElement();
    }
    // Reads the rest, so that broken XML after the last response counts.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        throw badAnswer(base, QStringLiteral("不是有效的 XML（%1，第 %2 行）")
                                  .arg(xml.errorString())
                                  .arg(xml.lineNumber()));
    return answer;
}

// The joined name of the first child of a DAV error root, such as a precondition element; any
// other body, or an error without a child, gives an empty string.
QString errorCondition(const QByteArray &body)
{
    QXmlStreamReader xml(body);
    if (!xml.readNextStartElement() || !is(xml, "error"))
        return QString();
    return xml.readNextStartElement() ? nameOf(xml) : QString();
}

namespace {

// Writes a request body whose root is DAV:root (or CardDAV's, with
// cardRoot) and whose content content writes.
template <typename Content>
QByteArray requestBody(const QString &rootNs, const char *root, const Content &content)
{
    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.writeStartDocument();
    // The prefixes are declared before the root starts, so they land on the root and serve every
    // element below it.
    xml.writeNamespace(dav::ns, QStringLiteral("d"));
    xml.writeNamespace(dav::carddavNs, QStringLiteral("card"));
    xml.writeNamespace(dav::calendarServerNs, QStringLiteral("cs"));
    xml.writeStartElement(rootNs, QLatin1String(root));
    content(xml);
    xml.writeEndElement();
    xml.writeEndDocument();
    return body;
}

void writeProp(QXmlStreamWriter &xml, const QStringList &properties)
{
    xml.writeStartElement(dav::ns, QStringLiteral("prop"));
    for (const QString &property : properties) {
        const qsizetype space = property.indexOf(QLatin1Char(' '));
        // Each entry must be in dav::name form; the part before the first space becomes the
        // namespace.
        xml.writeEmptyElement(property.left(space), property.mid(space + 1));
    }
    xml.writeEndElement();
}

} // namespace

QByteArray propfindBody(const QStringList &properties)
{
    return requestBody(dav::ns, "propfind",
                       [&](QXmlStreamWriter &xml) { writeProp(xml, properties); });
}

QByteArray syncCollectionBody(const QString &token)
{
    return requestBody(dav::ns, "sync-collection", [&](QXmlStreamWriter &xml) {
        xml.writeTextElement(dav::ns, QStringLiteral("sync-token"), token);
        // Level 1 asks only for members directly in the collection, each with its etag.
        xml.writeTextElement(dav::ns, QStringLiteral("sync-level"), QStringLiteral("1"));
        writeProp(xml, {dav::name(dav::ns, QStringLiteral("getetag"))});
    });
}

QByteArray multigetBody(const QStringList &paths)
{
    return requestBody(dav::carddavNs, "addressbook-multiget", [&](QXmlStreamWriter &xml) {
        writeProp(xml, {dav::name(dav::ns, QStringLiteral("getetag")),
                        dav::name(dav::carddavNs, QStringLiteral("address-data"))});
        for (const QString &path : paths)
            xml.writeTextElement(dav::ns, QStringLiteral("href"), path);
    });
}

QString resourceKey(const QUrl &url)
{
    // Fully decoded, so a path spelled with %20 and one with a space give the same key; scheme and
    // host are left out.
    return url.path(QUrl::FullyDecoded);
}

} // namespace carddav
