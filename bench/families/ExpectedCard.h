#pragma once

#include "Card.h"

#include <QString>

namespace bench {

// A card whose fifteen values are all empty text: what a typist leaves for a
// card that shows nothing.
cardfile::Card blankCard();

// Sets a value as the card's edit takes it: trimmed, cut to the column's size
// counted in bytes of the national encoding, trimmed again.
void setExpected(cardfile::Card &card, int column, const QString &value);

// A web address as a typist enters it: without http:// or https:// and
// without a trailing slash.
QString bareWebAddress(QString printed);

// The caption a column is searched by (姓名, 单位名称, 办公电话, E_mail, …).
QString columnCaption(int column);

} // namespace bench
