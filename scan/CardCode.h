#pragma once

#include "Card.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace scan {

// A card as the vCard 3.0 a QR code holds (see cardfile::VCardWriter's
// Lines::ForCode). Empty fields are left out.
QByteArray cardVCard(const cardfile::Card &card);

// The card a code's text holds: a vCard (2.1, 3.0 or 4.0; the first one, read
// as card files' vCards are) or a MECARD. A phone number the numbering plan
// knows is written as the phone fields take input, and a mobile number that
// the code gives as its only number goes to 移动电话; the values are cut to
// their column's size. A field the code does not hold is NULL. Nothing when
// the text is neither.
std::optional<cardfile::Card> cardFromCodeText(const QString &text);

} // namespace scan
