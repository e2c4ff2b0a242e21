#pragma once

#include "Card.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace carddav {

// What a vCard from the server gives a card.
struct ServerCard
{
    // The fifteen values, each cut to fit its column (the vCard keeps the
    // whole value); the deletion mark NULL.
    cardfile::Card card;
    QString uid;
    // The picture, when it is one the card file keeps (a JPEG of at most
    // cardfile::maxCardImageBytes); else empty.
    QByteArray jpeg;
    // The categories that can be the card's groups (see checkGroupName), as
    // groups keep their names.
    QStringList categories;
    // A contact group rather than a person (KIND:group of vCard 4.0, or
    // Apple's X-ADDRESSBOOKSERVER-KIND): no card.
    bool group = false;
};

// Reads the first vCard of a server's text. Throws DavError BadAnswer when
// it holds none.
ServerCard readServerCard(const QByteArray &vcard);

// A vCard 3.0 of a card the server has not seen, as VCardWriter writes a
// card, with its UID, its picture (none when jpeg is empty) and its groups as
// CATEGORIES.
QByteArray newVCard(const cardfile::Card &card, const QString &uid, const QByteArray &jpeg,
                    const QStringList &groups);

// Whether two lists name the same groups, in any order and letter case.
bool sameGroups(const QStringList &a, const QStringList &b);

// The server's vCard with what the card changed written in. A card's value
// counts as changed where it differs from the value readServerCard reads
// from the text; only the content lines of changed values are rewritten, in
// their places and with their group and parameters (a value the vCard did not
// have is added before END, one emptied is removed), and every other byte of
// the text stays as it was: the properties the card has no field for, the
// preferred and the other phones, the folding, the line ends. The name
// rewrites FN and N (a family name the new name still begins with stays the
// family name). The picture replaces a different PHOTO; a card without one
// removes only a PHOTO the card file could have kept. Groups other than the
// categories the text gives rewrite CATEGORIES, keeping the categories that
// cannot be groups.
QByteArray changedVCard(const QByteArray &serverText, const cardfile::Card &card,
                        const QByteArray &jpeg, const QStringList &groups);

} // namespace carddav
