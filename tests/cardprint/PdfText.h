#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

// What pdftotext (poppler-utils) reads from a PDF: the text a reader who
// searches or copies gets.
namespace pdftext {

// Whether pdftotext is installed; a test without it skips, saying so.
bool available();
inline const char *missing = "pdftotext (poppler-utils) is not installed";

// The text of each page in the order drawn (pdftotext -raw), its lines
// without the empty ones.
QList<QStringList> pages(const QString &pdf);

// A word and where it lies on its page, in millimetres from the top left
// corner (pdftotext -bbox).
struct Word
{
    int page; // from 0
    QString text;
    QRectF box;
};
QList<Word> words(const QString &pdf);

} // namespace pdftext
