#pragma once

#include "CardFields.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace scan {

// A card as a vCard 3.0 in UTF-8, its lines ended by CRLF and not folded.
// Every property that holds more than ASCII says CHARSET=UTF-8, so that
// phones that guess the character set otherwise (an iPhone's camera) read
// Chinese correctly. Empty fields are left out.
QByteArray cardVCard(const CardValues &values);

// The card a code's text holds: a vCard (2.1, 3.0 or 4.0; the first one) or a
// MECARD. The values are taken as they stand, cut to their field's size; only
// a valid phone number is written as the phone fields take input (see
// phoneText). A field the code does not hold stays empty. Nothing when the
// text is neither.
std::optional<CardValues> cardFromCodeText(const QString &text);

} // namespace scan
