#pragma once

#include "Card.h"
#include "CardHeaders.h"

#include <QByteArray>
#include <QStringEncoder>

namespace cardfile {

// Writes cards as CSV the way spreadsheets read it: the program's captions as
// the header, one line per card, every line ending in CRLF; a value that a
// spreadsheet would run as a formula after an apostrophe (spreadsheetText);
// a value with a comma, a quote or a line break, and the empty text, quoted
// (its quotes doubled); NULL as nothing. UTF-8 with a byte-order mark, so that Excel and
// WPS take it for UTF-8, or GB18030 without one, for older spreadsheets.
class CsvWriter
{
public:
    enum class Encoding
    {
        Utf8,
        Gb18030
    };

    // withFlag adds the deleted flag as a column headed 已删除; withGroups the
    // names of the card's groups as a last column, headed 分组, separated by
    // ";".
    CsvWriter(Encoding encoding, bool withFlag, bool withGroups = false);

    // A column before the card's, headed caption: what each line's card
    // came from (图像, the picture a card was read from).
    void setFirstColumn(const QString &caption) { m_firstColumn = caption; }

    // The byte-order mark (UTF-8 only) and the header line.
    QByteArray header();
    void append(QByteArray &out, const Card &card, const QStringList &groups = QStringList());
    // A line with first in the first column (see setFirstColumn).
    void append(QByteArray &out, const QString &first, const Card &card,
                const QStringList &groups = QStringList());

private:
    // Ends m_line with the card's values and adds it to out.
    void appendCard(QByteArray &out, const Card &card, const QStringList &groups);

    QStringEncoder m_encoder;
    bool m_utf8;
    bool m_withFlag;
    bool m_withGroups;
    QString m_firstColumn;
    QString m_line;
};

} // namespace cardfile
