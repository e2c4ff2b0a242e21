#pragma once

#include "CardFields.h"
#include "TextLine.h"

#include <vector>

namespace scan {

// The values of a card read from its text lines, top to bottom.
//
// A value behind a label (电话, Tel, T:, 手机, M:, 传真, 邮箱, E:, 地址, Add:,
// ...) goes to the field the label names; what is left is placed by what it
// looks like: e-mail and web addresses by their pattern, phone numbers by
// their kind (a mobile number to 移动电话, any other to 办公电话), the company,
// department, job title and address by their words, the name as a short line
// that begins with a surname (or a Latin name on a card in Latin letters),
// the largest such text first. 城市 comes from the address, else from the
// office number's area code. A field the text gives no clear value for stays
// empty: an empty field is fixed faster than a wrong one. Every value is cut to
// its field's size as the card's edit cuts input.
CardValues fieldsFromLines(const std::vector<TextLine> &lines);

// A company name whose brand the card's domain spells in pinyin but for
// characters misread: the line (an index into lines) to read once more
// without the characters misread, and the characters that the domain's
// syllables spell, which that reading may take for them. line is -1 where
// there is none.
struct BrandReread
{
    int line = -1;
    QString misread;
    QString spelling;
};
BrandReread brandToReread(const std::vector<TextLine> &lines);

// Whether a text is the label of a phone number, an e-mail or web address,
// an address or a line of business, and nothing more: 手机, 邮箱：, E-mail, M.
bool isLabelOnly(const QString &text);

// A phone number found in text as the card keeps it: digits and "-" only, a
// Chinese fixed line as area code and number ("010-62751234"), a mobile
// number as its eleven digits, with an extension ("-801") when it still fits
// the field. Empty when the text holds no valid number.
QString phoneText(const QString &text);

// Whether a text holds digits as many as a phone number's (seven or more, with
// the spaces, dashes and brackets between them) that make no valid number: a
// digit read into the number, or lost.
bool holdsInvalidNumber(const QString &text);

} // namespace scan
