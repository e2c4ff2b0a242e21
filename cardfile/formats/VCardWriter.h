#pragma once

#include "Card.h"

#include <QByteArray>

namespace cardfile {

// Writes cards as vCard 3.0 (RFC 2426), UTF-8, for phones and mail programs:
// N and FN from the name, ORG from the unit and its department, TITLE, the
// four phone numbers by their TYPE, the work and home addresses, URL, EMAIL
// and NOTE; empty values are left out. Values are escaped (\\ , ; and line
// breaks), lines end in CRLF and are folded at 75 octets, never inside a UTF-8
// sequence.
class VCardWriter
{
public:
    // withFlag adds the deleted flag as X-NAMECARDS-DELETED.
    explicit VCardWriter(bool withFlag) : m_withFlag(withFlag) {}

    void append(QByteArray &out, const Card &card) const;

    // A value with \\ , ; and line breaks escaped.
    static QString escape(const QString &text);
    // Appends a content line, folded and ended as every line is.
    static void appendFolded(QByteArray &out, const QString &line);

private:
    bool m_withFlag;
};

} // namespace cardfile
