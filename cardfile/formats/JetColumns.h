#pragma once

#include <QString>

namespace cardfile {

// The card column that a column of an Access table holds, as an index into
// store::cardColumns(), or -1 for none. It knows the card table's own column
// names (Name ... Del, so that Del keeps its deletion mark; not ID, the key)
// and the names English address tables use (CompanyName, ContactName,
// ContactTitle, Address, Phone, Fax, Email, HomePhone, MobilePhone, WebPage,
// ...). Letter case, spaces, underscores and hyphens do not matter:
// "E_Mail", "Email" and "e-mail" are the same name.
int cardColumnForJetColumn(const QString &name);

} // namespace cardfile
