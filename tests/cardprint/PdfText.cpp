/*
 * Runs pdftotext on a PDF and parses what it writes, for tests that read their output back.
 * pages() splits the -raw text at form feeds into pages and keeps each page's non-blank lines.
 * words() scans the -bbox HTML for page and word tags, counting pages as it goes and turning point
 * coordinates into millimetres. Both go through run(), which throws rather than return partial
 * text.
 */
#include "PdfText.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <stdexcept>

namespace pdftext {

namespace {

// Waits up to 60 seconds. A timeout, a crash or a nonzero exit logs stderr and throws
// std::runtime_error, so a test fails instead of reading empty text.
QString run(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("pdftotext %s failed: %s", qPrintable(arguments.join(QLatin1Char(' '))),
                 process.readAllStandardError().constData());
        throw std::runtime_error("pdftotext failed");
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

bool available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

QList<QStringList> pages(const QString &pdf)
{
    QList<QStringList> result;
    // Giving "-" as the output file sends the text to standard output, which run reads.
    const QString text = run({QStringLiteral("-raw"), QStringLiteral("-enc"),
                              QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    QStringList pageTexts = text.split(QLatin1Char('\f'));
    // The text ends with a form feed after its last page.
    if (!pageTexts.isEmpty() && pageTexts.last().trimmed().isEmpty())
        pageTexts.removeLast();
    for (const QString &page : pageTexts) {
        QStringList lines;
        for (const QString &line : page.split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                lines.append(line);
        result.append(lines);
    }
    return result;
}

QList<Word> words(const QString &pdf)
{
    const QString html = run({QStringLiteral("-bbox"), QStringLiteral("-enc"),
                              QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    // The alternation matches "<page " on its own, so each page tag moves the page count on. The
    // regex is static, so it is compiled only once.
    static const QRegularExpression tag(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                       "yMax=\"([0-9.]+)\">([^<]*)</word>"));
    // 72 points to the inch and 25.4 mm to the inch: for example, 72 pt becomes 25.4 mm.
    constexpr double mmPerPoint = 25.4 / 72;
    QList<Word> result;
    // Starts at -1, so the first page tag gives page 0.
    int page = -1;
    for (const QRegularExpressionMatch &match : tag.globalMatch(html)) {
        if (match.captured(0) == QLatin1String("<page ")) {
            ++page;
            continue;
        }
        const QPointF topLeft(match.captured(1).toDouble(), match.captured(2).toDouble());
        const QPointF bottomRight(match.captured(3).toDouble(), match.captured(4).toDouble());
        result.append(
            {page, match.captured(5), QRectF(topLeft * mmPerPoint, bottomRight * mmPerPoint)});
    }
    return result;
}

} // namespace pdftext
