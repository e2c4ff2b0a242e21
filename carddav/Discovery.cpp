/*
 * Finds the address books reachable from an address the user typed. checkedAddress normalises the
 * typed text and refuses unencrypted addresses to other machines. propfind sends one PROPFIND and
 * follows redirections, passing every redirect target through checkedAddress again.
 * findAddressBooks tries four sources in order: the address itself, its home sets (named directly
 * or through the user's principal), the same lookup at /.well-known/carddav, and finally a depth-1
 * listing of each home set. Failures are thrown as DavError.
 */
#include "Discovery.h"

#include "DavClient.h"
#include "DavError.h"
#include "DavXml.h"

#include <QHostAddress>
#include <optional>

namespace carddav {

namespace {

// How many redirections one step follows.
constexpr int maxRedirections = 5;

// Property names in dav::name form, the keys that DavResource::properties and
// DavProperty::children use.
const QString resourceType = dav::name(dav::ns, QStringLiteral("resourcetype"));
const QString displayName = dav::name(dav::ns, QStringLiteral("displayname"));
const QString principal = dav::name(dav::ns, QStringLiteral("current-user-principal"));
const QString homeSet = dav::name(dav::carddavNs, QStringLiteral("addressbook-home-set"));
const QString addressbookType = dav::name(dav::carddavNs, QStringLiteral("addressbook"));

// Thrown by findAddressBooks when no source yields an address book; names the address as the user
// gave it.
DavError noAddressBook(const QUrl &address)
{
    return DavError(DavError::Kind::NoAddressBook,
                    QStringLiteral("在 %1 没有找到通讯录。请检查地址，或者输入通讯录的完整地址。")
                        .arg(address.toDisplayString()));
}

// A PROPFIND that follows redirections; the answer's first resource, or none
// when the server answered other than 207.
std::optional<DavResource> propfind(DavClient &client, QUrl url, int depth,
                                    const QStringList &properties,
                                    std::vector<DavResource> *all = nullptr)
{
    // After maxRedirections redirected hops, a further 3xx answer falls through to the status
    // checks. It is neither 5xx nor 207, so the result is none; for example, a sixth 301 gives
    // none.
    for (int hop = 0;; ++hop) {
        const DavResponse response =
            client.send({"PROPFIND",
                         url,
                         propfindBody(properties),
                         {{"Depth", QByteArray::number(depth)},
                          {"Content-Type", "application/xml; charset=utf-8"}}});
        // A 3xx answer without a valid Location is also not followed and returns none.
        if (response.status >= 300 && response.status < 400 && response.location.isValid() &&
            hop < maxRedirections) {
            url = checkedAddress(response.location.toString());
            continue;
        }
        // Only 5xx is an error; any other non-207 answer (404, 403 and so on) just means this step
        // found nothing, and the caller tries the next source.
        if (response.status >= 500)
            throw DavError(DavError::Kind::Refused,
                           QStringLiteral("服务器 %1 出错（HTTP %2）。请稍后再试。")
                               .arg(url.host())
                               .arg(response.status));
        if (response.status != 207)
            return std::nullopt;
        // Hrefs are resolved against the address that finally answered, which after redirects
        // differs from the one asked.
        Multistatus answer = readMultistatus(response.body, url);
        if (answer.resources.empty())
            return std::nullopt;
        // At depth 1 this hands back the collection itself as well as its members; the caller
        // filters by resourcetype.
        if (all)
            *all = answer.resources;
        return answer.resources.front();
    }
}

// The address-book home sets a resource names, directly or through its
// principal.
QList<QUrl> homesOf(DavClient &client, const DavResource &resource)
{
    QList<QUrl> homes;
    // A home set named on the resource itself wins; the principal is consulted only without one.
    const DavProperty *home = resource.found(homeSet);
    if (!home) {
        const DavProperty *user = resource.found(principal);
        if (!user || user->hrefs.isEmpty())
            return homes;
        // Only the principal's first href is used; it is resolved against the resource and vetted
        // before the depth-0 PROPFIND.
        const std::optional<DavResource> found = propfind(
            client, checkedAddress(resource.url.resolved(QUrl(user->hrefs.first())).toString()), 0,
            {homeSet});
        if (!found || !(home = found->found(homeSet)))
            return homes;
        // Home hrefs are resolved against the principal's final address, not the starting
        // resource.
        for (const QString &href : home->hrefs)
            homes.append(found->url.resolved(QUrl(href)));
        return homes;
    }
    for (const QString &href : home->hrefs)
        homes.append(resource.url.resolved(QUrl(href)));
    return homes;
}

} // namespace

// A host name other than localhost parses as a null QHostAddress and counts as another machine,
// even if it would resolve to 127.0.0.1.
bool isThisMachine(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QUrl checkedAddress(const QString &typed)
{
    QString text = typed.trimmed();
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("https://"));
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        throw DavError(DavError::Kind::Address,
                       QStringLiteral("“%1”不是服务器的地址。请输入 https:// 开头的地址。")
                           .arg(typed.trimmed()));
    if (scheme == QLatin1String("http") && !isThisMachine(url.host()))
        throw DavError(DavError::Kind::Address,
                       QStringLiteral("不加密的地址 %1 只能用于本机上的服务器：用户名、密码和名片"
                                      "会以明文经过网络。请改用 https:// 开头的地址。")
                           .arg(url.toDisplayString()));
    return url;
}

std::vector<AddressBook> findAddressBooks(DavClient &client, const QUrl &address)
{
    const QStringList asked{resourceType, displayName, principal, homeSet};
    std::optional<DavResource> start = propfind(client, address, 0, asked);
    if (start) {
        const DavProperty *type = start->found(resourceType);
        // The address is itself an address book: it is the only result, under its resolved URL,
        // with an empty name when it has no displayname.
        if (type && type->children.contains(addressbookType)) {
            const DavProperty *name = start->found(displayName);
            return {{start->url, name ? name->text.trimmed() : QString()}};
        }
    }
    QList<QUrl> homes;
    if (start)
        homes = homesOf(client, *start);
    // /.well-known/carddav is asked only when the address gave no home set.
    if (homes.isEmpty()) {
        const QUrl wellKnown = address.resolved(QUrl(QStringLiteral("/.well-known/carddav")));
        if (wellKnown.path() != address.path())
            if (const std::optional<DavResource> known = propfind(client, wellKnown, 0, asked))
                homes = homesOf(client, *known);
    }
    std::vector<AddressBook> books;
    for (const QUrl &home : homes) {
        std::vector<DavResource> children;
        // A home set whose listing fails is skipped, not fatal.
        if (!propfind(client, home, 1, {resourceType, displayName}, &children))
            continue;
        for (const DavResource &child : children) {
            const DavProperty *type = child.found(resourceType);
            if (!type || !type->children.contains(addressbookType))
                continue;
            const DavProperty *name = child.found(displayName);
            books.push_back({child.url, name ? name->text.trimmed() : QString()});
        }
    }
    // Throws even if some home sets existed but none held an address book.
    if (books.empty())
        throw noAddressBook(address);
    return books;
}

} // namespace carddav
