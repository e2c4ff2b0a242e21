#pragma once

#include "Card.h"

#include <QByteArray>
#include <QStringList>

namespace cardfile {

// Writes cards as vCard 3.0 (RFC 2426), UTF-8, for phones and mail programs:
// N and FN from the name, ORG from the unit and its department, TITLE, the
// four phone numbers by their TYPE, the work and home addresses, URL, EMAIL
// and NOTE; empty values are left out. Values are escaped (\\ , ; and line
// breaks), lines end in CRLF and are folded at 75 octets, never inside a UTF-8
// sequence. The card's groups go into CATEGORIES, separated by commas.
class VCardWriter
{
public:
    // How lines are written: folded, for files; or for a QR code, unfolded
    // and with CHARSET=UTF-8 on every property that holds more than ASCII,
    // since the cameras of some phones (an iPhone's) guess the character set
    // of a code otherwise.
    enum class Lines
    {
        Folded,
        ForCode
    };

    // withFlag adds the deleted flag as X-NAMECARDS-DELETED.
    explicit VCardWriter(bool withFlag, Lines lines = Lines::Folded)
        : m_withFlag(withFlag), m_lines(lines)
    {
    }

    void append(QByteArray &out, const Card &card, const QStringList &groups = QStringList()) const;

    // A value with \\ , ; and line breaks escaped.
    static QString escape(const QString &text);
    // Appends a content line, folded and ended as every line is.
    static void appendFolded(QByteArray &out, const QString &line);

private:
    void appendLine(QByteArray &out, const QString &name, const QString &value) const;

    bool m_withFlag;
    Lines m_lines;
};

} // namespace cardfile
