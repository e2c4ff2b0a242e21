#pragma once

#include <QString>
#include <vector>

namespace scan {

// The values of a card that have a grammar of their own: phone numbers,
// e-mail and web addresses. Each is found in the plain text of a line part
// (see plainLine) and written as the card keeps it.

// A phone number found in a text.
struct FoundPhone
{
    // As the card keeps it: digits and "-" only; a Chinese fixed line as
    // area code and number ("010-62751234"), a mobile number as its eleven
    // digits, with an extension ("-801") where it still fits the field.
    QString text;
    bool mobile = false;
    // Whether the numbering plan (libphonenumber's metadata) knows the
    // number. A number it does not know has the shape of a Chinese mobile
    // or fixed-line number all the same: plans change after the metadata
    // was made (154…, 174…).
    bool known = false;
    // The city of a fixed line's area code (南京 of 025), else empty.
    QString city;
    qsizetype start = 0;
    qsizetype end = 0;
};

// The phone numbers of a text, in their order: those the numbering plan
// knows, and those it does not that have a Chinese number's shape (a mobile
// number of eleven digits beginning 13 to 19; 0, an area code that names a
// city, and seven or eight digits).
std::vector<FoundPhone> phonesIn(const QString &text);

// The first phone number of a text that the numbering plan knows, as the
// card keeps it; empty when there is none.
QString phoneText(const QString &text);

// Whether a text holds digits as many as a phone number's (seven or more,
// with the spaces, dashes and brackets between them) that make no number the
// numbering plan knows: a digit misread, read twice, or lost.
bool holdsInvalidNumber(const QString &text);

// The city of a Chinese fixed-line number's area code, as the geocoder of
// libphonenumber names it (杭州 of 0571); empty when it names none.
QString cityOfAreaCode(const QString &areaCode);

// The e-mail address in a text, its domain in small letters; empty when
// there is none, or when a gap read into it leaves its beginning unsure.
QString emailIn(const QString &text);

// The web address in a text: with http:// or www., or, where labelled is
// set or the text is nothing else, a host name alone (jiahe.com.cn); as
// people type it, without http:// and a slash at its end, its host in small
// letters. Empty when there is none. An e-mail address is no web address.
QString webIn(const QString &text, bool labelled);

// The host of an e-mail or web address without www: the domain a card's
// e-mail and web addresses share.
QString domainOf(const QString &address);

// A text with its e-mail and web addresses and phone numbers left out, for
// the words around them.
QString withoutGrammarValues(const QString &text);

} // namespace scan
