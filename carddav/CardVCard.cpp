/*
 * Translates between the card file's cards and the vCards an address book server holds.
 * readServerCard turns a server vCard into fitted card values, its UID, a group flag, a JPEG and
 * its group categories; newVCard writes a whole vCard for a card the server lacks; changedVCard
 * edits the server's own text. Parsing goes through readVCardLayouts, whose layout records each
 * property's byte range and which property filled each column (source). changedVCard compares the
 * card with the server's card as this file would store it and records only the differing columns
 * in a Rewrite, which splices new lines into the server text so that every line it does not touch
 * is copied byte for byte.
 */
#include "CardVCard.h"

#include "CardGroups.h"
#include "CardImage.h"
#include "CardTable.h"
#include "DavError.h"
#include "Error.h"
#include "TextSize.h"
#include "VCardLayout.h"
#include "VCardWriter.h"

#include <QRegularExpression>
#include <map>
#include <optional>

namespace carddav {

using cardfile::VCardLayout;
using cardfile::VCardProperty;
using cardfile::VCardWriter;
namespace column = cardfile::column;

namespace {

// Keeps only the first vCard of the text; a parse error and text holding no vCard both become a
// BadAnswer DavError, so callers meet one kind of failure for an unreadable server answer.
VCardLayout layoutOf(const QByteArray &text)
{
    std::vector<VCardLayout> layouts;
    try {
        layouts = cardfile::readVCardLayouts(text);
    } catch (const cardfile::Error &) {
        layouts.clear();
    }
    if (layouts.empty())
        throw DavError(DavError::Kind::BadAnswer, QStringLiteral("服务器给出的名片不是 vCard。"));
    return std::move(layouts.front());
}

bool isPhone(int col)
{
    return col == column::JPhone || col == column::Fax || col == column::HPhone ||
           col == column::Moblio;
}

// The values as the card file keeps them: each cut to fit its column, a
// phone number first written without its spaces, hyphens and brackets.
cardfile::Card fitted(cardfile::Card card)
{
    static const QRegularExpression separators(QStringLiteral("[\\s()\\-]"));
    for (int c = 0; c < column::Del; ++c) {
        std::optional<QString> &value = card[std::size_t(c)];
        if (!value)
            continue;
        const dataset::FieldDef &def = store::cardColumns()[std::size_t(c)];
        // Separators are dropped only when the number is too long as written, so it may then fit
        // whole where cutting alone would lose its last digits; the cut below still applies if it
        // is too long even without them.
        if (isPhone(c) && dataset::textSize(def.kind, *value) > def.size)
            value->remove(separators);
        *value = dataset::cutToSize(def.kind, *value, def.size);
    }
    // Columns from Del on are not fitted, and Del itself is always cleared, so a card read from a
    // vCard never comes out deleted.
    card[column::Del].reset();
    return card;
}

QString valueOf(const cardfile::Card &card, int col)
{
    return card[std::size_t(col)].value_or(QString());
}

// Returns the first property with exactly this name and stores its position in *index, or returns
// null with *index set to -1; some callers need only the index.
const VCardProperty *firstNamed(const VCardLayout &layout, const char *name, int *index)
{
    for (std::size_t i = 0; i < layout.properties.size(); ++i)
        if (layout.properties[i].name == name) {
            *index = int(i);
            return &layout.properties[i];
        }
    *index = -1;
    return nullptr;
}

// The picture of a PHOTO property: inline base64 (vCard 3.0) or a data: URI
// (vCard 4.0); empty for a link.
QByteArray photoBytes(const VCardProperty &photo)
{
    // The encoding is matched only as B or BASE64; a data: URI counts only with ;base64 just
    // before its first comma, e.g. data:image/jpeg;base64,AAAA gives the decoded bytes after the
    // comma.
    if (photo.encoding == "B" || photo.encoding == "BASE64")
        return QByteArray::fromBase64(photo.value);
    if (photo.value.startsWith("data:")) {
        const qsizetype comma = photo.value.indexOf(',');
        if (comma > 0 && photo.value.left(comma).endsWith(";base64"))
            return QByteArray::fromBase64(photo.value.mid(comma + 1));
    }
    return QByteArray();
}

// Pictures that fail this are neither brought into the card file nor removed from the server by
// changedVCard.
bool keepable(const QByteArray &picture)
{
    return cardfile::looksLikeJpeg(picture) && picture.size() <= cardfile::maxCardImageBytes;
}

// The components of a structured value (N, ORG, ADR), split at unescaped
// semicolons and left escaped.
QStringList rawComponents(const QString &value)
{
    QStringList parts;
    QString part;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar ch = value.at(i);
        // A backslash and the character after it stay together, so an escaped semicolon does not
        // split: Doe\;Jr;John gives Doe\;Jr and John. An empty value still gives one empty
        // component.
        if (ch == QLatin1Char('\\') && i + 1 < value.size()) {
            part.append(ch);
            part.append(value.at(++i));
        } else if (ch == QLatin1Char(';')) {
            parts.append(part);
            part.clear();
        } else {
            part.append(ch);
        }
    }
    parts.append(part);
    return parts;
}

// Undoes vCard text escaping: \n or \N becomes a line break, any other escaped character stands
// for itself, and a lone trailing backslash is kept.
QString unescaped(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            out.append(next == QLatin1Char('n') || next == QLatin1Char('N') ? QChar(u'\n') : next);
        } else {
            out.append(text.at(i));
        }
    }
    return out;
}

// The line's group, name and parameters, without those of an encoding the
// new value does not use (quoted-printable and its charset of vCard 2.1).
QString cleanPrefix(const QByteArray &prefix)
{
    // E.g. TEL;CHARSET=UTF-8;TYPE=WORK gives TEL;TYPE=WORK. Parts are compared in upper case but
    // kept in their own case.
    QStringList kept;
    for (const QByteArray &part : prefix.split(';')) {
        const QByteArray upper = part.trimmed().toUpper();
        if (upper.startsWith("ENCODING=") || upper.startsWith("CHARSET=") ||
            upper == "QUOTED-PRINTABLE")
            continue;
        kept.append(QString::fromUtf8(part));
    }
    return kept.join(QLatin1Char(';'));
}

// The rewriting of one vCard: lines replaced or removed by their index, and
// lines added before END.
class Rewrite
{
public:
    // Holds a reference to layout, which must outlive the Rewrite and describe the same text later
    // passed to apply.
    explicit Rewrite(const VCardLayout &layout) : m_layout(layout) {}

    // The value goes in as given after the cleaned prefix, so callers escape it themselves.
    void replaceValue(int index, const QString &value)
    {
        const VCardProperty &property = m_layout.properties[std::size_t(index)];
        replaceLine(index, cleanPrefix(property.prefix) + QLatin1Char(':') + value);
    }
    // A second change to the same index replaces the first; the map keeps changes sorted by index,
    // the order apply needs.
    void replaceLine(int index, const QString &line) { m_lines[index] = line; }
    void remove(int index) { m_lines[index] = std::nullopt; }
    void add(const QString &line) { m_added.append(line); }

    // Copies the text up to the vCard's first property, then walks the changed lines in index
    // order, copying the untouched bytes between them and writing each new line folded, or nothing
    // for a removed one. Added lines go just before the END line, and everything from END on is
    // copied. This relies on property offsets rising with their index.
    QByteArray apply(const QByteArray &text) const
    {
        QByteArray out = text.left(m_layout.begin);
        qsizetype at = m_layout.begin;
        for (const auto &[index, line] : m_lines) {
            const VCardProperty &property = m_layout.properties[std::size_t(index)];
            out += text.mid(at, property.begin - at);
            if (line)
                VCardWriter::appendFolded(out, *line);
            at = property.end;
        }
        out += text.mid(at, m_layout.endLine - at);
        for (const QString &line : m_added)
            VCardWriter::appendFolded(out, line);
        out += text.mid(m_layout.endLine);
        return out;
    }

private:
    const VCardLayout &m_layout;
    std::map<int, std::optional<QString>> m_lines;
    QStringList m_added;
};

// FN takes the whole name. N keeps the server's family name when the new name starts with it and
// differs from it, the rest going to the given name, and keeps its other components: N Doe;John;;;
// with name Doe Jane gives Doe;Jane;;;, while Smith Jane gives Smith Jane;;;;.
void writeName(const VCardLayout &layout, Rewrite &rewrite, const QString &name)
{
    int fn = -1;
    firstNamed(layout, "FN", &fn);
    if (fn >= 0)
        rewrite.replaceValue(fn, VCardWriter::escape(name));
    else
        rewrite.add(QStringLiteral("FN:") + VCardWriter::escape(name));
    int n = -1;
    const VCardProperty *structured = firstNamed(layout, "N", &n);
    if (!structured) {
        rewrite.add(QStringLiteral("N:%1;;;;").arg(VCardWriter::escape(name)));
        return;
    }
    QStringList parts = rawComponents(QString::fromUtf8(structured->value));
    // Short N values are padded to N's five components, so parts[1] exists.
    while (parts.size() < 5)
        parts.append(QString());
    const QString family = unescaped(parts[0]);
    const bool keepFamily = !family.isEmpty() && name.startsWith(family) && name != family;
    parts[0] = VCardWriter::escape(keepFamily ? family : name);
    parts[1] = keepFamily ? VCardWriter::escape(name.mid(family.size()).trimmed()) : QString();
    rewrite.replaceValue(n, parts.join(QLatin1Char(';')));
}

// A structured property holding card values in some of its components:
// rewritten where one of them changed, removed when every component is
// empty, added when the vCard had none.
void writeComponents(const VCardLayout &layout, const cardfile::Card &base,
                     const cardfile::Card &card, Rewrite &rewrite,
                     const std::vector<std::pair<int, int>> &columnsAt, int index,
                     const QString &added)
{
    // Nothing is written unless one of the given columns differs from the server's fitted value.
    bool changed = false;
    for (const auto &[col, at] : columnsAt)
        changed |= valueOf(base, col) != valueOf(card, col);
    if (!changed)
        return;
    // With no such property, the components go to their positions in a new line made from added,
    // and no line is added if all are empty: JAddress 1 Main and City Town with street 2 give
    // ADR;TYPE=WORK:;;1 Main;Town;;;.
    if (index < 0) {
        QStringList parts;
        for (const auto &[col, at] : columnsAt) {
            while (parts.size() <= at)
                parts.append(QString());
            parts[at] = VCardWriter::escape(valueOf(card, col));
        }
        if (!parts.join(QString()).isEmpty())
            rewrite.add(added.arg(parts.join(QLatin1Char(';'))));
        return;
    }
    // Only components whose column changed are replaced; the others, including those this file has
    // no column for, keep the server's escaped text.
    QStringList parts =
        rawComponents(QString::fromUtf8(layout.properties[std::size_t(index)].value));
    for (const auto &[col, at] : columnsAt) {
        while (parts.size() <= at)
            parts.append(QString());
        if (valueOf(base, col) != valueOf(card, col))
            parts[at] = VCardWriter::escape(valueOf(card, col));
    }
    // With every component empty the property is dropped rather than sent as bare semicolons.
    if (parts.join(QString()).isEmpty())
        rewrite.remove(index);
    else
        rewrite.replaceValue(index, parts.join(QLatin1Char(';')));
}

// The source of the first of the columns that has one.
int sourceOf(const VCardLayout &layout, std::initializer_list<int> columns)
{
    // layout.source gives, per column, the index of the property its value came from, or -1.
    for (const int col : columns)
        if (layout.source[std::size_t(col)] >= 0)
            return layout.source[std::size_t(col)];
    return -1;
}

// The categories of a CATEGORIES value: split at unescaped commas, each
// unescaped, as groups keep names.
QStringList categoriesOf(const QByteArray &value)
{
    // E.g. Work,Friends\,Old gives Work and Friends,Old before keptGroupName; names that come out
    // empty are dropped.
    QStringList names;
    QString name;
    const QString text = QString::fromUtf8(value);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\') && i + 1 < text.size()) {
            name.append(text.at(i));
            name.append(text.at(++i));
        } else if (text.at(i) == QLatin1Char(',')) {
            names.append(cardfile::keptGroupName(unescaped(name)));
            name.clear();
        } else {
            name.append(text.at(i));
        }
    }
    names.append(cardfile::keptGroupName(unescaped(name)));
    names.removeAll(QString());
    return names;
}

// Turns checkGroupName's refusal into false.
bool canBeGroup(const QString &name)
{
    try {
        cardfile::checkGroupName(name);
        return true;
    } catch (const cardfile::Error &) {
        return false;
    }
}

QString categoriesLine(const QStringList &names)
{
    QStringList escaped;
    for (const QString &name : names)
        escaped.append(VCardWriter::escape(name));
    return QStringLiteral("CATEGORIES:") + escaped.join(QLatin1Char(','));
}

// vCard 4.0 takes a data: URI, other versions inline base64 with ENCODING=b.
QString photoLine(const QByteArray &jpeg, bool version4)
{
    const QString data = QString::fromLatin1(jpeg.toBase64());
    return version4 ? QStringLiteral("PHOTO:data:image/jpeg;base64,") + data
                    : QStringLiteral("PHOTO;ENCODING=b;TYPE=JPEG:") + data;
}

} // namespace

// The UID is the first UID line, trimmed. The card is a group when any KIND or
// X-ADDRESSBOOKSERVER-KIND line says group in any case. Only the first PHOTO is looked at, kept
// only if keepable. Categories from every CATEGORIES line are kept when they can be group names,
// each once regardless of case.
ServerCard readServerCard(const QByteArray &vcard)
{
    const VCardLayout layout = layoutOf(vcard);
    ServerCard server;
    server.card = fitted(layout.card);
    int index = -1;
    if (const VCardProperty *uid = firstNamed(layout, "UID", &index))
        server.uid = QString::fromUtf8(uid->value).trimmed();
    for (const VCardProperty &property : layout.properties)
        if ((property.name == "KIND" || property.name == "X-ADDRESSBOOKSERVER-KIND") &&
            property.value.trimmed().toLower() == "group")
            server.group = true;
    if (const VCardProperty *photo = firstNamed(layout, "PHOTO", &index)) {
        const QByteArray picture = photoBytes(*photo);
        if (keepable(picture))
            server.jpeg = picture;
    }
    for (const VCardProperty &property : layout.properties)
        if (property.name == "CATEGORIES")
            for (const QString &name : categoriesOf(property.value))
                if (canBeGroup(name) && !server.categories.contains(name, Qt::CaseInsensitive))
                    server.categories.append(name);
    return server;
}

// Order does not matter: the sizes must match and each name of a must be in b, ignoring case.
bool sameGroups(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    for (const QString &name : a)
        if (!b.contains(name, Qt::CaseInsensitive))
            return false;
    return true;
}

QByteArray newVCard(const cardfile::Card &card, const QString &uid, const QByteArray &jpeg,
                    const QStringList &groups)
{
    QByteArray out;
    // The writer's vCard is cut at its end by the length of the END line, so UID, CATEGORIES and a
    // vCard 3.0 PHOTO go before it; this relies on the writer ending with exactly END:VCARD and
    // CRLF.
    VCardWriter(false).append(out, card);
    static const QByteArray end = QByteArrayLiteral("END:VCARD\r\n");
    out.chop(end.size());
    VCardWriter::appendFolded(out, QStringLiteral("UID:") + uid);
    if (!groups.isEmpty())
        VCardWriter::appendFolded(out, categoriesLine(groups));
    if (!jpeg.isEmpty())
        VCardWriter::appendFolded(out, photoLine(jpeg, false));
    out += end;
    return out;
}

QByteArray changedVCard(const QByteArray &serverText, const cardfile::Card &card,
                        const QByteArray &jpeg, const QStringList &groups)
{
    const VCardLayout layout = layoutOf(serverText);
    // Comparing with the server's vCard as this file would store it means a column left alone here
    // leaves its line untouched, even where fitting cut the server's value.
    const cardfile::Card base = fitted(layout.card);
    Rewrite rewrite(layout);

    if (valueOf(base, column::Name) != valueOf(card, column::Name))
        writeName(layout, rewrite, valueOf(card, column::Name));
    int org = -1;
    firstNamed(layout, "ORG", &org);
    // The ORG line edited is the one that gave Dept or Part, else the first ORG; Dept is its
    // component 0, Part its component 1.
    writeComponents(layout, base, card, rewrite, {{column::Dept, 0}, {column::Part, 1}},
                    sourceOf(layout, {column::Dept, column::Part}) >= 0
                        ? sourceOf(layout, {column::Dept, column::Part})
                        : org,
                    QStringLiteral("ORG:%1"));

    const int work = sourceOf(layout, {column::JAddress, column::City});
    int street = 2;
    if (work >= 0) {
        const QStringList parts =
            rawComponents(QString::fromUtf8(layout.properties[std::size_t(work)].value));
        // When the server's ADR has an empty street (component 2) but a non-empty component 1,
        // JAddress is written to component 1 instead; a new ADR always takes the street component.
        if (parts.value(2).isEmpty() && !parts.value(1).isEmpty())
            street = 1;
    }
    writeComponents(layout, base, card, rewrite, {{column::JAddress, street}, {column::City, 3}},
                    work, QStringLiteral("ADR;TYPE=WORK:%1;;;"));
    const int home = sourceOf(layout, {column::HAddress});
    int homeStreet = 2;
    if (home >= 0) {
        const QStringList parts =
            rawComponents(QString::fromUtf8(layout.properties[std::size_t(home)].value));
        if (parts.value(2).isEmpty() && !parts.value(1).isEmpty())
            homeStreet = 1;
    }
    // The home template has one semicolon more since its components stop at the street, so both
    // new ADR lines have seven components.
    writeComponents(layout, base, card, rewrite, {{column::HAddress, homeStreet}}, home,
                    QStringLiteral("ADR;TYPE=HOME:%1;;;;"));

    static const std::pair<int, const char *> simple[] = {
        {column::Job, "TITLE"},
        {column::JPhone, "TEL;TYPE=WORK,VOICE"},
        {column::Fax, "TEL;TYPE=WORK,FAX"},
        {column::HPhone, "TEL;TYPE=HOME,VOICE"},
        {column::Moblio, "TEL;TYPE=CELL"},
        {column::WWW, "URL"},
        {column::E_Mail, "EMAIL;TYPE=INTERNET"},
        {column::Des, "NOTE"},
    };
    // For each single-value column: unchanged is skipped, no server line adds one if the value is
    // non-empty, an emptied value removes the line, and otherwise the value is replaced with the
    // line's parameters kept.
    for (const auto &[col, name] : simple) {
        const QString value = valueOf(card, col);
        if (valueOf(base, col) == value)
            continue;
        const int index = layout.source[std::size_t(col)];
        if (index < 0) {
            if (!value.isEmpty())
                rewrite.add(QString::fromLatin1(name) + QLatin1Char(':') +
                            VCardWriter::escape(value));
        } else if (value.isEmpty()) {
            rewrite.remove(index);
        } else {
            const VCardProperty &property = layout.properties[std::size_t(index)];
            // A TEL written as a tel: URI stays a URI, the number put after tel: without escaping.
            const bool telUri =
                property.uri && property.value.trimmed().toLower().startsWith("tel:");
            rewrite.replaceValue(index, telUri ? QStringLiteral("tel:") + value
                                               : VCardWriter::escape(value));
        }
    }

    int photo = -1;
    const VCardProperty *served = firstNamed(layout, "PHOTO", &photo);
    const QByteArray servedPicture = served ? photoBytes(*served) : QByteArray();
    // A picture here is added when the server has none and replaces a differing one, including a
    // link, which gives no bytes. No picture here removes the server's only when this file could
    // have held it; another stays, as readServerCard never brought it here.
    if (!jpeg.isEmpty() && !served)
        rewrite.add(photoLine(jpeg, layout.version4));
    else if (!jpeg.isEmpty() && servedPicture != jpeg)
        rewrite.replaceLine(photo, photoLine(jpeg, layout.version4));
    else if (jpeg.isEmpty() && served && keepable(servedPicture))
        rewrite.remove(photo);

    // Categories are rewritten only when the group names differ from the server's, ignoring case;
    // the server text is parsed a second time for that.
    if (!sameGroups(readServerCard(serverText).categories, groups)) {
        // The categories that cannot be groups stay beside the groups.
        QStringList names = groups;
        std::vector<int> lines;
        for (std::size_t i = 0; i < layout.properties.size(); ++i) {
            if (layout.properties[i].name != "CATEGORIES")
                continue;
            lines.push_back(int(i));
            for (const QString &name : categoriesOf(layout.properties[i].value))
                if (!canBeGroup(name) && !names.contains(name))
                    names.append(name);
        }
        // All names go into the first CATEGORIES line and later ones are removed; with no names
        // left, the first goes too.
        for (std::size_t i = 1; i < lines.size(); ++i)
            rewrite.remove(lines[i]);
        if (names.isEmpty() && !lines.empty())
            rewrite.remove(lines.front());
        else if (!names.isEmpty() && lines.empty())
            rewrite.add(categoriesLine(names));
        else if (!names.isEmpty())
            rewrite.replaceLine(lines.front(), categoriesLine(names));
    }
    return rewrite.apply(serverText);
}

} // namespace carddav
