#include "CardScanner.h"

#include "CardCode.h"
#include "FieldReader.h"
#include "LatinVote.h"
#include "LineVote.h"
#include "PictureContrast.h"
#include "PicturePreparation.h"
#include "QrReader.h"
#include "ReadingAlignment.h"

#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <omp.h>
#include <optional>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

namespace scan {

namespace {

// Leptonica's box of a rectangle widened by margin on every side.
Box boxAround(const QRect &rect, int margin)
{
    return Box(boxCreate(rect.left() - margin, rect.top() - margin, rect.width() + 2 * margin,
                         rect.height() + 2 * margin));
}

// The least height of a line of Latin letters (from the tops of its capitals
// to the tails of its g and p) that Tesseract's English model reads well.
// Latin letters are smaller than the Chinese characters beside them: a small
// e-mail address scaled for the Chinese model has letters of six pixels, and
// its at sign and dots are lost.
constexpr float latinLineHeight = 36.0F;

// The height of a line of Latin letters at which an e-mail or web address is
// read again, and 1.4 times that: two sizes above the least the English
// model reads well give two readings that err apart, to vote with.
constexpr float addressLineHeight = 40.0F;

// How much larger than the common text a large line is read a second time.
constexpr float largerScale = 1.6F;

// A large line of at most this many characters is a name, or a name and a
// title; the scales beside the common text's height it is read at once more.
constexpr qsizetype shortLineLength = 8;
constexpr float nameScales[] = {0.8F, 1.3F};

// The scale at which a line of Latin letters in a box is read: as a line of
// Chinese characters (factor), but never smaller than latinLineHeight.
float latinFactor(const QRect &box, float factor)
{
    const float least = latinLineHeight / float(std::max(1, box.height()));
    return least > 1.1F * factor ? std::min(least, 3.0F) : factor;
}

QString displayName(const QString &path)
{
    return QFileInfo(path).fileName();
}

QImage imageOf(PIX *grey)
{
    const int width = pixGetWidth(grey);
    const int height = pixGetHeight(grey);
    QImage image(width, height, QImage::Format_Grayscale8);
    const l_uint32 *data = pixGetData(grey);
    const int wpl = pixGetWpl(grey);
    for (int y = 0; y < height; ++y) {
        const l_uint32 *line = data + y * wpl;
        uchar *out = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            out[x] = uchar(GET_DATA_BYTE(line, x));
    }
    return image;
}

// What recognition reports while it runs.
struct Monitor
{
    tesseract::ETEXT_DESC desc;
    const ScanProgress *progress = nullptr;
    int from = 0;
    int to = 100;
    bool cancelled = false;

    static bool cancel(void *self, int)
    {
        Monitor *monitor = static_cast<Monitor *>(self);
        if (monitor->progress && *monitor->progress) {
            const int percent =
                monitor->from + (monitor->to - monitor->from) * monitor->desc.progress / 100;
            if (!(*monitor->progress)(percent))
                monitor->cancelled = true;
        }
        return monitor->cancelled;
    }
};

// Chinese characters and the punctuation set among them.
bool isWide(QChar ch)
{
    const char16_t unit = ch.unicode();
    return (unit >= 0x3400 && unit <= 0x9FFF) || (unit >= 0x3000 && unit <= 0x303F) ||
           (unit >= 0xFF00 && unit <= 0xFFEF);
}

// A word's text without the spaces recognition set beside Chinese
// characters inside it: a word has no gap.
QString withoutWideSpaces(const QString &word)
{
    QString out;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar ch = word.at(i);
        if (ch.isSpace() && ((!out.isEmpty() && isWide(out.back())) ||
                             (i + 1 < word.size() && isWide(word.at(i + 1)))))
            continue;
        out += ch;
    }
    return out;
}

// The confidence in the character of the word at it that recognition was
// least sure of; the iterator stays at the word.
int weakestSymbol(const tesseract::ResultIterator &word)
{
    tesseract::ResultIterator symbol(word);
    float weakest = 100.0F;
    do {
        weakest = std::min(weakest, symbol.Confidence(tesseract::RIL_SYMBOL));
    } while (!symbol.IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL) &&
             symbol.Next(tesseract::RIL_SYMBOL));
    return int(weakest);
}

// Adds the characters the recogniser weighed for each Chinese character of
// the word at it to the line's alternatives; the iterator stays at the word.
void addChoices(const tesseract::ResultIterator &word, TextLine &line)
{
    tesseract::ResultIterator symbol(word);
    do {
        std::unique_ptr<char[]> utf8(symbol.GetUTF8Text(tesseract::RIL_SYMBOL));
        const QString read = QString::fromUtf8(utf8.get());
        if (read.size() != 1 || !isWide(read.front()))
            continue;
        QString &others = line.alternatives[read.front()];
        tesseract::ChoiceIterator choice(symbol);
        do {
            const QString other = QString::fromUtf8(choice.GetUTF8Text());
            if (other.size() == 1 && other != read && isWide(other.front()) &&
                !others.contains(other))
                others += other;
        } while (choice.Next());
    } while (!symbol.IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL) &&
             symbol.Next(tesseract::RIL_SYMBOL));
}

// The alternatives of another reading of a line added to those of line.
void addAlternatives(TextLine &line, const TextLine &other)
{
    for (auto it = other.alternatives.constBegin(); it != other.alternatives.constEnd(); ++it) {
        QString &others = line.alternatives[it.key()];
        for (const QChar ch : it.value()) {
            if (!others.contains(ch))
                others += ch;
        }
    }
}

// What another reading of a line has where the line has other Chinese
// characters, and the characters weighed for it, added to the line's
// alternatives.
void addReadingAlternatives(TextLine &line, const TextLine &other)
{
    const PlainReading mine = plainReading(line.text);
    const PlainReading theirs = plainReading(other.text);
    const std::vector<qsizetype> at = alignReadings(mine.text, theirs.text).at;
    for (qsizetype i = 0; i < mine.text.size(); ++i) {
        const QChar ch = mine.text.at(i);
        if (at[std::size_t(i)] < 0 || !isWide(ch))
            continue;
        const QChar other = theirs.text.at(at[std::size_t(i)]);
        QString &others = line.alternatives[ch];
        if (other != ch && isWide(other) && !others.contains(other))
            others += other;
    }
    addAlternatives(line, other);
}

// Whether the text that a line begins with is a name of two to four Chinese
// characters set larger than the word of Chinese characters that follows it
// close behind (张东杰国际业务部): a department or title, a part of its own.
// A name is set half as high again as the title at least, and the
// recogniser's boxes of the words of one size touch or overlap; a larger
// word stands apart from the next by a fifth of its height at least.
bool endsLargerName(const QString &text, int height, const QString &word, int wordHeight, int gap)
{
    QString name = text;
    name.remove(QLatin1Char(' '));
    return name.size() >= 2 && name.size() <= 4 && std::all_of(name.begin(), name.end(), isWide) &&
           word.size() >= 2 && std::all_of(word.begin(), word.end(), isWide) &&
           height * 2 >= wordHeight * 3 && gap * 5 >= wordHeight;
}

// Words without Chinese characters in a row, within a line that has some (an
// e-mail or web address behind a Chinese label), and their box.
struct LatinRun
{
    QString text;
    QRect box;
    int confidence = 0;
};

// Text that may be an e-mail or web address: letters with a dot or an at
// sign.
bool isAddressLike(const QString &text)
{
    const auto letters = std::count_if(text.begin(), text.end(), [](QChar ch) {
        return (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) ||
               (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'));
    });
    return letters >= 4 && (text.contains(QLatin1Char('.')) || text.contains(QLatin1Char('@')));
}

// The lines Tesseract read, top to bottom. Tesseract cuts Chinese text into
// words where nothing was printed between them, and sets digits apart from
// the characters around them; a space stays only where the gap is as wide as
// a printed space at least. A gap wider than a character and a half, which
// parts a name from a title or one number from the next, is two spaces, as
// is the gap behind a name set larger than the title close behind it.
std::vector<TextLine> readLines(tesseract::TessBaseAPI &api, std::vector<LatinRun> *runs = nullptr)
{
    std::vector<TextLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it)
        return lines;
    do {
        if (it->Empty(tesseract::RIL_TEXTLINE))
            continue;
        TextLine line;
        int left, top, right, bottom;
        it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
        line.box = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
        float confidence = 0.0F;
        int words = 0;
        int lastRight = 0;
        int lastHeight = 0;
        LatinRun run;
        qsizetype runStart = 0;
        float runConfidence = 0.0F;
        int runWords = 0;
        const auto endRun = [&]() {
            if (runs && isAddressLike(run.text)) {
                run.confidence = int(runConfidence / float(runWords));
                runs->push_back(run);
            }
            run = LatinRun();
            runConfidence = 0.0F;
            runWords = 0;
        };
        do {
            std::unique_ptr<char[]> utf8(it->GetUTF8Text(tesseract::RIL_WORD));
            const QString word = withoutWideSpaces(QString::fromUtf8(utf8.get()).trimmed());
            if (word.isEmpty())
                continue;
            int wordLeft, wordTop, wordRight, wordBottom;
            it->BoundingBox(tesseract::RIL_WORD, &wordLeft, &wordTop, &wordRight, &wordBottom);
            const int height = wordBottom - wordTop;
            if (words > 0) {
                const int gap = wordLeft - lastRight;
                const int size = std::min(height, lastHeight);
                const bool wide = isWide(line.text.back()) || isWide(word.front());
                if (gap > size * 3 / 2 || endsLargerName(line.text, lastHeight, word, height, gap))
                    line.text += QStringLiteral("  ");
                else if (!wide || gap >= size * 6 / 10)
                    line.text += QLatin1Char(' ');
            }
            const QRect wordBox(QPoint(wordLeft, wordTop), QPoint(wordRight - 1, wordBottom - 1));
            if (std::any_of(word.begin(), word.end(), isWide)) {
                endRun();
                addChoices(*it, line);
            } else {
                if (run.text.isEmpty()) {
                    runStart = line.text.size();
                    run.box = wordBox;
                } else {
                    run.text += line.text.mid(runStart + run.text.size());
                    run.box = run.box.united(wordBox);
                }
                run.text += word;
                runConfidence += it->Confidence(tesseract::RIL_WORD);
                ++runWords;
            }
            line.text += word;
            confidence += it->Confidence(tesseract::RIL_WORD);
            line.weakest = std::min(line.weakest, weakestSymbol(*it));
            ++words;
            lastRight = wordRight;
            lastHeight = height;
        } while (!it->IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD) &&
                 it->Next(tesseract::RIL_WORD));
        if (words == 0)
            continue;
        endRun();
        line.confidence = int(confidence / float(words));
        lines.push_back(line);
    } while (it->Next(tesseract::RIL_TEXTLINE));
    std::stable_sort(lines.begin(), lines.end(), [](const TextLine &a, const TextLine &b) {
        return a.box.top() < b.box.top();
    });
    return lines;
}

// The one line ocr reads in a picture of a line; none where it reads no
// line or several.
std::optional<TextLine> singleLine(tesseract::TessBaseAPI &ocr, PIX *picture)
{
    ocr.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    ocr.SetImage(picture);
    std::vector<TextLine> lines;
    if (ocr.Recognize(nullptr) == 0)
        lines = readLines(ocr);
    ocr.Clear();
    if (lines.size() != 1)
        return std::nullopt;
    return lines.front();
}

// One line read again on its own, from its part of the grey picture scaled
// by factor.
std::optional<TextLine> rereadLine(tesseract::TessBaseAPI &ocr, PIX *grey, const QRect &box,
                                   float factor)
{
    const int margin = box.height() / 4;
    const Box clip = boxAround(box, margin);
    Pix crop(pixClipRectangle(grey, clip.get(), nullptr));
    Pix scaled(crop && std::abs(factor - 1.0F) > 0.05F ? pixScale(crop.get(), factor, factor)
                                                       : crop.release());
    Pix binary(scaled ? binarised(scaled.get()) : nullptr);
    Pix shaded(binary ? textInGrey(scaled.get(), binary.get()) : nullptr);
    if (!shaded)
        return std::nullopt;
    return singleLine(ocr, shaded.get());
}

bool hasHan(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar ch) { return ch.unicode() >= 0x3400 && ch.unicode() <= 0x9FFF; });
}

// The parts of one printed line that the page layout took for lines of their
// own (a company name cut after a few characters, a title before its last
// word) are one line again, to be read as one: they are as high, stand side
// by side and at most a character apart (a character and a half for a part of
// one character).
void joinLineParts(std::vector<TextLine> &lines)
{
    bool joined = true;
    while (joined) {
        joined = false;
        for (std::size_t i = 0; i < lines.size() && !joined; ++i) {
            for (std::size_t j = i + 1; j < lines.size() && !joined; ++j) {
                const QRect &a = lines[i].box;
                const QRect &b = lines[j].box;
                const int low = std::min(a.height(), b.height());
                const int high = std::max(a.height(), b.height());
                const int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
                const int gap = std::max(a.left(), b.left()) - std::min(a.right(), b.right());
                // A name set with wide letter spacing stands in parts of one
                // character each, further apart.
                const bool single =
                    lines[i].text.trimmed().size() == 1 || lines[j].text.trimmed().size() == 1;
                if (overlap < low * 7 / 10 || high * 10 > low * 14 ||
                    gap > (single ? high * 3 / 2 : high))
                    continue;
                lines[i].box = a.united(b);
                lines[i].text.clear();
                lines[i].confidence = 0;
                lines.erase(lines.begin() + std::ptrdiff_t(j));
                joined = true;
            }
        }
    }
}

// A label that the page layout set apart from its value (手机, E-mail:) goes
// back before it, with a colon: the value is the nearest line right of it
// on the same row.
void joinLabels(std::vector<TextLine> &lines)
{
    for (std::size_t i = 0; i < lines.size();) {
        const TextLine &label = lines[i];
        std::size_t value = lines.size();
        int nearest = 0;
        if (isLabelOnly(label.text)) {
            const int middle = label.box.center().y();
            for (std::size_t j = 0; j < lines.size(); ++j) {
                const QRect &box = lines[j].box;
                const int gap = box.left() - label.box.right();
                if (j == i || gap < -label.box.height() / 2 || gap > 3 * label.box.height() ||
                    middle < box.top() || middle > box.bottom() || isLabelOnly(lines[j].text))
                    continue;
                if (value == lines.size() || gap < nearest) {
                    value = j;
                    nearest = gap;
                }
            }
        }
        if (value == lines.size()) {
            ++i;
            continue;
        }
        static const QRegularExpression colon(QStringLiteral("\\s*[:：;；∶︰.]?\\s*$"));
        QString word = label.text;
        word.remove(colon);
        lines[value].text = word + QStringLiteral(": ") + lines[value].text;
        lines[value].box = lines[value].box.united(label.box);
        lines.erase(lines.begin() + std::ptrdiff_t(i));
    }
}

// Text that the page layout left out: the marks of the black-and-white
// picture outside every line read, of about the size of text, joined into
// lines where they stand closer than a character apart. A mark right beside
// a line read (a last character cut off) widens that line instead.
std::vector<QRect> missedText(PIX *binary, std::vector<TextLine> &lines, float common)
{
    std::vector<QRect> found;
    Pix rest(pixCopy(nullptr, binary));
    if (!rest)
        return found;
    for (const TextLine &line : lines) {
        const Box box = boxAround(line.box, 2);
        pixClearInRect(rest.get(), box.get());
    }
    const int small = std::max(3, int(common * 0.3F));
    const int large = int(common * 4.0F);
    l_int32 changed = 0;
    Pix marks(pixSelectBySize(rest.get(), small, small, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GTE,
                              &changed));
    Pix sized(marks ? pixSelectBySize(marks.get(), large, large, 8, L_SELECT_IF_BOTH,
                                      L_SELECT_IF_LTE, &changed)
                    : nullptr);
    if (!sized)
        return found;
    const int join = std::max(3, int(common * 0.9F));
    Pix joined(pixCloseBrick(nullptr, sized.get(), join, 1));
    if (!joined)
        return found;
    std::unique_ptr<BOXA, BoxaDeleter> boxes(pixConnCompBB(joined.get(), 8));
    if (!boxes)
        return found;
    for (int i = 0; i < boxaGetCount(boxes.get()); ++i) {
        l_int32 x, y, w, h;
        boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
        if (h < common * 0.5F || h > common * 4.0F || w < h * 0.6F)
            continue;
        const QRect box(x, y, w, h);
        bool widened = false;
        for (TextLine &line : lines) {
            const QRect &lineBox = line.box;
            const int overlap =
                std::min(lineBox.bottom(), box.bottom()) - std::max(lineBox.top(), box.top());
            const int gap = box.left() > lineBox.right() ? box.left() - lineBox.right()
                                                         : lineBox.left() - box.right();
            if (overlap >= 0.6 * std::min(lineBox.height(), box.height()) && gap >= 0 &&
                gap <= lineBox.height()) {
                line.box = lineBox.united(box);
                line.text.clear();
                line.confidence = 0;
                widened = true;
                break;
            }
        }
        if (!widened)
            found.push_back(box);
    }
    return found;
}

// Where a large line ends in smaller text (a title beside the name, the
// words beside a logo), the part that only smaller marks make up, behind a
// gap, is read once more as a line of its own: read with the large text, it
// is scaled down with it to half the height the models read. The large line
// stays as it is: read alone, the large text loses the context that its
// readings had. The part begins at the first mark after which no mark is
// more than smallShare of the line's height, where a mark at least
// largeShare of it stands before.
void addSmallText(PIX *binary, std::vector<TextLine> &lines, float common)
{
    constexpr float smallShare = 0.55F;
    constexpr float largeShare = 0.7F;
    constexpr float gapShare = 0.3F;
    const std::size_t count = lines.size();
    for (std::size_t i = 0; i < count; ++i) {
        const QRect line = lines[i].box;
        if (float(line.height()) < 1.5F * common)
            continue;
        const Box clip = boxAround(line, 0);
        Pix crop(pixClipRectangle(binary, clip.get(), nullptr));
        std::unique_ptr<BOXA, BoxaDeleter> boxes(crop ? pixConnCompBB(crop.get(), 8) : nullptr);
        if (!boxes)
            continue;
        std::vector<QRect> marks;
        for (int b = 0; b < boxaGetCount(boxes.get()); ++b) {
            l_int32 x, y, w, h;
            boxaGetBoxGeometry(boxes.get(), b, &x, &y, &w, &h);
            marks.emplace_back(line.left() + x, line.top() + y, w, h);
        }
        std::sort(marks.begin(), marks.end(),
                  [](const QRect &a, const QRect &b) { return a.left() < b.left(); });
        // The tallest mark from each one on to the end.
        std::vector<int> tallestAfter(marks.size() + 1, 0);
        for (std::size_t m = marks.size(); m-- > 0;)
            tallestAfter[m] = std::max(tallestAfter[m + 1], marks[m].height());
        const float height = float(line.height());
        int right = line.left();
        bool large = false;
        for (std::size_t m = 0; m < marks.size(); ++m) {
            if (large && float(tallestAfter[m]) <= smallShare * height &&
                float(marks[m].left() - right) >= gapShare * height) {
                QRect small;
                for (std::size_t k = m; k < marks.size(); ++k)
                    small |= marks[k];
                if (float(small.width()) < common || float(small.height()) < 0.4F * common)
                    break;
                TextLine rest;
                rest.box = small;
                rest.confidence = 0;
                lines.push_back(rest);
                break;
            }
            large = large || float(marks[m].height()) >= largeShare * height;
            right = std::max(right, marks[m].right());
        }
    }
}

// An e-mail or web address behind a Chinese label is read again with the
// English model, on its own: the Chinese model reads the at sign as a or 0
// and confuses Latin letters with one another. The reading replaces the
// words in the line that still holds them.
void rereadLatinRuns(tesseract::TessBaseAPI &latin, PIX *grey, const std::vector<LatinRun> &runs,
                     std::vector<TextLine> &lines)
{
    for (const LatinRun &run : runs) {
        const auto line = std::find_if(lines.begin(), lines.end(), [&run](const TextLine &line) {
            return line.box.contains(run.box.center()) && hasHan(line.text) &&
                   line.text.contains(run.text);
        });
        if (line == lines.end())
            continue;
        const std::optional<TextLine> again =
            rereadLine(latin, grey, run.box, latinFactor(run.box, 1.0F));
        if (!again || hasHan(again->text) || !isAddressLike(again->text) ||
            again->confidence < run.confidence - 10)
            continue;
        line->text.replace(line->text.indexOf(run.text), run.text.size(), again->text);
        line->confidence = std::max(line->confidence, again->confidence);
    }
}

// A line of a few characters: a name, or a name and a title.
bool isShortLine(const std::vector<TextLine> &readings)
{
    return std::all_of(readings.begin(), readings.end(), [](const TextLine &reading) {
        return plainReading(reading.text).text.size() <= shortLineLength;
    });
}

// More readings of a large short line (a name) that its first readings
// disagree on, by both models at a scale a little below and one a little
// above the common text's height. The characters of a name are rarer than
// those of the words around it and set in a larger, often bolder font; the
// scale at which a model reads a dense character (慧, 鹏) right differs from
// character to character and font to font, and one scale gives no majority.
// Readings that err at different scales err apart, and the right character
// gathers the votes.
void addNameReadings(tesseract::TessBaseAPI &chinese, tesseract::TessBaseAPI &second, PIX *grey,
                     const QRect &box, float factor, std::vector<TextLine> &readings)
{
    for (const float scale : nameScales) {
        for (tesseract::TessBaseAPI *api : {&chinese, &second}) {
            std::optional<TextLine> again = rereadLine(*api, grey, box, factor * scale);
            if (again)
                readings.push_back(*again);
        }
    }
}

// The box in grey of the words that a line of Latin letters in box begins
// with, where a gap wider than a letter and a half parts them from smaller
// words: a name and the title printed beside it. None where no such gap
// parts a larger beginning from the rest.
std::optional<QRect> largerBeginning(tesseract::TessBaseAPI &latin, PIX *grey, const QRect &box,
                                     float factor)
{
    const Box clip = boxAround(box, box.height() / 4);
    BOX *clipped = nullptr;
    Pix crop(pixClipRectangle(grey, clip.get(), &clipped));
    const Box inside(clipped);
    l_int32 left = 0;
    l_int32 top = 0;
    if (!crop || !inside || boxGetGeometry(inside.get(), &left, &top, nullptr, nullptr) != 0)
        return std::nullopt;
    Pix scaled(pixScale(crop.get(), factor, factor));
    Pix binary(scaled ? binarised(scaled.get()) : nullptr);
    Pix shaded(binary ? textInGrey(scaled.get(), binary.get()) : nullptr);
    if (!shaded)
        return std::nullopt;
    latin.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    latin.SetImage(shaded.get());
    std::vector<QRect> words;
    if (latin.Recognize(nullptr) == 0) {
        std::unique_ptr<tesseract::ResultIterator> it(latin.GetIterator());
        if (it) {
            do {
                int wordLeft, wordTop, wordRight, wordBottom;
                if (it->BoundingBox(tesseract::RIL_WORD, &wordLeft, &wordTop, &wordRight,
                                    &wordBottom))
                    words.emplace_back(QPoint(wordLeft, wordTop),
                                       QPoint(wordRight - 1, wordBottom - 1));
            } while (it->Next(tesseract::RIL_WORD));
        }
    }
    latin.Clear();
    for (std::size_t i = 1; i < words.size(); ++i) {
        QRect before;
        for (std::size_t j = 0; j < i; ++j)
            before = before.united(words[j]);
        QRect after;
        for (std::size_t j = i; j < words.size(); ++j)
            after = after.united(words[j]);
        const int gap = words[i].left() - words[i - 1].right();
        if (gap <= std::min(words[i].height(), words[i - 1].height()) * 3 / 2)
            continue;
        if (before.height() * 4 <= after.height() * 5)
            return std::nullopt;
        return QRect(QPoint(left + int(float(before.left()) / factor),
                            top + int(float(before.top()) / factor)),
                     QPoint(left + int(float(before.right()) / factor),
                            top + int(float(before.bottom()) / factor)));
    }
    return std::nullopt;
}

// A large line of Latin letters that holds a name and, apart from it, a
// smaller title, with the name read again on its own. Read with the title,
// at the scale of the line, a short word of the name (Xu, Fu) comes out in
// capitals or with a mark behind it. The line is then as sure as the name.
void rereadLatinName(tesseract::TessBaseAPI &latin, PIX *grey, const QRect &box, float factor,
                     TextLine &line)
{
    const qsizetype gap = line.text.indexOf(QStringLiteral("  "));
    if (gap < 0)
        return;
    const std::optional<QRect> name = largerBeginning(latin, grey, box, latinFactor(box, factor));
    if (!name)
        return;
    const std::optional<TextLine> again = rereadLine(
        latin, grey, *name,
        latinFactor(*name, factor * float(box.height()) / float(std::max(1, name->height()))));
    if (!again || hasHan(again->text) || again->text.contains(QStringLiteral("  ")) ||
        again->confidence < line.confidence)
        return;
    line.text = again->text + line.text.mid(gap);
    line.confidence = again->confidence;
}

// Every line is read again on its own. Large text (the name, a company
// name) is scaled down to the common text's height first: the Chinese model
// misreads characters much larger than those it learnt from. A line of Latin
// letters and digits (an e-mail or web address, a Latin name or address) is
// read with the English model, which knows Latin print far better, and no
// smaller than that model reads well; its words count as sure where the
// Chinese model read them alike. A line with Chinese characters that neither
// reading is sure of is read a third time by the Han script model, and each
// character goes by the readings that agree on it. Before, the parts of a
// printed line that the page layout cut apart are joined, and text it left
// out is added and joined with the parts beside it (an e-mail address whose
// first part the layout kept apart from the rest); after, labels set apart
// from their values go back before them.
void rereadLines(tesseract::TessBaseAPI &chinese, tesseract::TessBaseAPI *latin,
                 tesseract::TessBaseAPI *second, PIX *grey, PIX *binary,
                 const std::vector<LatinRun> &runs, std::vector<TextLine> &lines)
{
    std::vector<int> heights;
    for (const TextLine &line : lines)
        heights.push_back(line.box.height());
    if (heights.empty())
        return;
    const auto middle = heights.begin() + std::ptrdiff_t(heights.size() / 2);
    std::nth_element(heights.begin(), middle, heights.end());
    const float common = float(*middle);
    joinLineParts(lines);
    for (const QRect &box : missedText(binary, lines, common)) {
        TextLine line;
        line.box = box;
        line.confidence = 0;
        lines.push_back(line);
    }
    joinLineParts(lines);
    addSmallText(binary, lines, common);
    // The lines read one by one keep the characters the recogniser weighed
    // beside those it read; the page as a whole need not.
    chinese.SetVariable("lstm_choice_mode", "2");
    for (TextLine &line : lines) {
        const bool large = float(line.box.height()) >= 1.5F * common;
        const float factor = large ? common / float(line.box.height()) : 1.0F;
        std::optional<TextLine> again;
        if (latin && !line.text.isEmpty() && !hasHan(line.text)) {
            again = rereadLine(*latin, grey, line.box, latinFactor(line.box, factor));
            if (again && hasHan(again->text))
                again.reset();
            if (again) {
                if (again->confidence < line.confidence - 10)
                    again = confirmedReading(line, {*again});
                else
                    again = confirmedReading(*again, {line});
                if (large)
                    rereadLatinName(*latin, grey, line.box, factor, *again);
            }
        }
        if (!again) {
            std::optional<TextLine> mine = rereadLine(chinese, grey, line.box, factor);
            if (mine && line.text.isEmpty() && !hasHan(mine->text) && latin) {
                again = rereadLine(*latin, grey, line.box, latinFactor(line.box, factor));
                if (again && hasHan(again->text))
                    again.reset();
                if (again)
                    again = confirmedReading(*again, {*mine});
            } else if (second && (hasHan(line.text) || (mine && hasHan(mine->text))) &&
                       line.confidence < agreedConfidence &&
                       (!mine || mine->confidence < agreedConfidence)) {
                std::vector<TextLine> readings;
                if (!line.text.isEmpty())
                    readings.push_back(line);
                if (mine)
                    readings.push_back(*mine);
                std::optional<TextLine> other = rereadLine(*second, grey, line.box, factor);
                if (other)
                    readings.push_back(*other);
                // Large text (a name) scaled down to the common height loses
                // the strokes that part one dense character from another: it
                // is read once more at a larger scale, where they stand apart.
                if (large) {
                    std::optional<TextLine> larger =
                        rereadLine(chinese, grey, line.box, factor * largerScale);
                    if (larger)
                        readings.push_back(*larger);
                    if (isShortLine(readings))
                        addNameReadings(chinese, *second, grey, line.box, factor, readings);
                }
                again = agreedReading(readings);
                for (const TextLine &reading : readings)
                    addAlternatives(*again, reading);
            } else if (mine && mine->confidence > line.confidence) {
                again = mine;
            }
        }
        if (again) {
            addAlternatives(*again, line);
            line.alternatives = again->alternatives;
            line.text = again->text;
            line.confidence = again->confidence;
            line.weakest = again->weakest;
            line.unsure = again->unsure;
            line.choices = again->choices;
        }
        // A long line of Chinese characters (a company name, an address) is
        // read once more at twice the common height: the strokes of a dense
        // character (晟, 鹭) that scaling down runs together stand apart. What
        // that reading has otherwise is kept as alternatives.
        if (std::count_if(line.text.begin(), line.text.end(), isWide) >= 6) {
            std::optional<TextLine> larger =
                rereadLine(chinese, grey, line.box, 2.0F * common / float(line.box.height()));
            if (larger)
                addReadingAlternatives(line, *larger);
        }
    }
    if (latin)
        rereadLatinRuns(*latin, grey, runs, lines);
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const TextLine &line) { return line.text.trimmed().isEmpty(); }),
                lines.end());
    joinLabels(lines);
    std::stable_sort(lines.begin(), lines.end(), [](const TextLine &a, const TextLine &b) {
        return a.box.top() < b.box.top();
    });
    chinese.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    chinese.SetVariable("lstm_choice_mode", "0");
}

// Text that may be an e-mail or web address as recognition reads one: an at
// sign, the www of a web address, or a usual top-level domain.
bool looksLikeAddress(const QString &text)
{
    static const QRegularExpression address(
        QStringLiteral("@|ww|http|\\.\\s?(?:com|cn|net|org)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return isAddressLike(text) && address.match(text).hasMatch();
}

// A part of the picture read again on its own as one line of Latin letters,
// scaled so that the line is height pixels high. Light letters on a dark band
// are turned dark on light first (judged with a margin of half a line around
// them). The English model reads the grey with its background evened out and
// nothing thresholded: a threshold breaks the ring of a small blurred at sign
// and the tail of a y, which then reads as a v.
std::optional<TextLine> rereadLatinPart(tesseract::TessBaseAPI &latin, PIX *fine, const QRect &box,
                                        float height)
{
    const int margin = std::max(2, box.height() / 2);
    const Box clip = boxAround(box, margin);
    l_int32 left = 0;
    l_int32 top = 0;
    Pix crop(pixClipRectangle(fine, clip.get(), nullptr));
    if (!crop || boxGetGeometry(clip.get(), &left, &top, nullptr, nullptr) != 0)
        return std::nullopt;
    l_uint32 middle = 255;
    if (pixGetRankValue(crop.get(), 1, 0.5F, &middle) == 0 && middle < 110)
        crop.reset(pixInvert(nullptr, crop.get()));
    if (!crop)
        return std::nullopt;
    const QRect inner(std::max(0, box.left() - left), std::max(0, box.top() - top), box.width(),
                      box.height());
    const float factor = std::clamp(height / float(std::max(1, box.height())), 0.5F, 4.0F);
    const int edge = box.height() / 4;
    const Box lineClip = boxAround(inner, edge);
    Pix line(pixClipRectangle(crop.get(), lineClip.get(), nullptr));
    Pix scaled(line ? pixScale(line.get(), factor, factor) : nullptr);
    Pix even(scaled ? pixBackgroundNormSimple(scaled.get(), nullptr, nullptr) : nullptr);
    if (!even)
        return std::nullopt;
    return singleLine(latin, even.get());
}

// One reading of a part of a line from the reading so far and up to two more
// from the picture before it was scaled to the common text's height: scaling
// small Latin text down and up again costs the strokes that tell y from v, a
// dot from a comma. The readings vote character by character; where the
// first new reading agrees with the one so far, no third is needed. An
// address behind a Chinese label (whole, is false) is read from the first
// letter or digit: its box may hold the label's colon.
TextLine votedAddress(tesseract::TessBaseAPI &latin, PIX *fine, float scale, const QRect &box,
                      const TextLine &reading, bool whole)
{
    static const QRegularExpression signs(QStringLiteral("^[^A-Za-z0-9]+"));
    const QRect fineBox(QPoint(int(float(box.left()) / scale), int(float(box.top()) / scale)),
                        QPoint(int(float(box.right()) / scale), int(float(box.bottom()) / scale)));
    std::vector<TextLine> readings{reading};
    for (const float height : {addressLineHeight, 1.4F * addressLineHeight}) {
        std::optional<TextLine> again = rereadLatinPart(latin, fine, fineBox, height);
        if (!again || hasHan(again->text))
            continue;
        if (!whole)
            again->text.remove(signs);
        readings.push_back(*again);
        const TextLine voted = votedLatinReading(readings);
        if (voted.confidence >= agreedConfidence)
            return voted;
    }
    return votedLatinReading(readings);
}

// The parts of a line without Chinese characters, where each starts.
std::vector<std::pair<qsizetype, QString>> latinParts(const QString &text)
{
    std::vector<std::pair<qsizetype, QString>> parts;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool latin = i < text.size() && !isWide(text.at(i));
        if (latin && start < 0)
            start = i;
        if (!latin && start >= 0) {
            parts.emplace_back(start, text.mid(start, i - start));
            start = -1;
        }
    }
    return parts;
}

// Every e-mail and web address is read again from the picture before it was
// scaled down, and voted on: a line of Latin letters whole, an address
// behind a Chinese label as the words the first reading found for it.
void rereadAddresses(tesseract::TessBaseAPI &latin, PIX *fine, float scale,
                     const std::vector<LatinRun> &runs, std::vector<TextLine> &lines)
{
    static const QRegularExpression before(QStringLiteral("^[^A-Za-z0-9]+"));
    for (TextLine &line : lines) {
        if (!hasHan(line.text)) {
            if (looksLikeAddress(line.text)) {
                const TextLine voted = votedAddress(latin, fine, scale, line.box, line, true);
                line.text = voted.text;
                line.confidence = voted.confidence;
            }
            continue;
        }
        std::vector<LatinRun> inLine;
        std::copy_if(runs.begin(), runs.end(), std::back_inserter(inLine),
                     [&line](const LatinRun &run) { return line.box.contains(run.box.center()); });
        std::sort(inLine.begin(), inLine.end(),
                  [](const LatinRun &a, const LatinRun &b) { return a.box.left() < b.box.left(); });
        std::vector<std::pair<qsizetype, QString>> parts = latinParts(line.text);
        parts.erase(std::remove_if(parts.begin(), parts.end(),
                                   [](const auto &part) { return !looksLikeAddress(part.second); }),
                    parts.end());
        if (parts.empty() || parts.size() != inLine.size())
            continue;
        int confidence = 100;
        for (std::size_t i = parts.size(); i-- > 0;) {
            const QRegularExpressionMatch signs = before.match(parts[i].second);
            const qsizetype skip = signs.hasMatch() ? signs.capturedLength() : 0;
            TextLine reading;
            reading.text = parts[i].second.mid(skip).trimmed();
            reading.confidence = std::max(line.confidence, inLine[i].confidence);
            const TextLine voted = votedAddress(latin, fine, scale, inLine[i].box, reading, false);
            line.text.replace(parts[i].first + skip, reading.text.size(), voted.text);
            confidence = std::min(confidence, voted.confidence);
        }
        line.confidence = confidence;
    }
}

// A line of Latin letters and digits that holds digits as many as a phone
// number's but no valid number (a digit read twice, a stroke read as a 1) is
// read again from the picture before it was scaled down, and voted on as an
// address is. The vote is taken only where it makes valid numbers of them.
void rereadNumbers(tesseract::TessBaseAPI &latin, PIX *fine, float scale,
                   std::vector<TextLine> &lines)
{
    for (TextLine &line : lines) {
        if (hasHan(line.text) || !holdsInvalidNumber(line.text))
            continue;
        const TextLine voted = votedAddress(latin, fine, scale, line.box, line, true);
        if (holdsInvalidNumber(voted.text))
            continue;
        line.text = voted.text;
        line.confidence = voted.confidence;
    }
}

// The digits of a text, in their order.
QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar ch : text) {
        if (ch.isDigit())
            digits += ch;
    }
    return digits;
}

// Whether two readings of a number have as many digits and differ in two of
// them at most.
bool nearlySameDigits(const QString &a, const QString &b)
{
    const QString first = digitsOf(a);
    const QString second = digitsOf(b);
    if (first.size() != second.size())
        return false;
    int different = 0;
    for (qsizetype i = 0; i < first.size(); ++i)
        different += first.at(i) != second.at(i) ? 1 : 0;
    return different <= 2;
}

// A short Chinese word right before a phone number that is no label the
// fields know, or a number behind one that is no valid number (件它: 0502 784
// 7591 for 住宅: 0592 784 7591): the threshold breaks the strokes of small
// blurred print that tell such characters and digits apart. The line is read
// again by each model from the background-evened grey of the picture before
// it was scaled down, without threshold, a little larger than the common
// text; the readings are taken where they agree on a known label and valid
// numbers of nearly the same digits.
void rereadPhoneLabels(const std::vector<tesseract::TessBaseAPI *> &models, PIX *fine, float scale,
                       std::vector<TextLine> &lines)
{
    static const QRegularExpression labelled(
        QStringLiteral("^\\s*(\\p{Han}{1,4})\\s*[:：;；]?\\s*(?=[+(\\d])"));
    for (TextLine &line : lines) {
        const QRegularExpressionMatch label = labelled.match(line.text);
        if (models.size() < 2 || !label.hasMatch() || digitsOf(line.text).size() < 7 ||
            (isLabelOnly(label.captured(1)) && !holdsInvalidNumber(line.text)))
            continue;
        const QRect fineBox(
            QPoint(int(float(line.box.left()) / scale), int(float(line.box.top()) / scale)),
            QPoint(int(float(line.box.right()) / scale), int(float(line.box.bottom()) / scale)));
        std::vector<TextLine> readings;
        for (tesseract::TessBaseAPI *model : models) {
            const std::optional<TextLine> again =
                rereadLatinPart(*model, fine, fineBox, 1.3F * targetTextHeight);
            if (!again)
                break;
            const QRegularExpressionMatch newLabel = labelled.match(again->text);
            if (!newLabel.hasMatch() || !isLabelOnly(newLabel.captured(1)) ||
                holdsInvalidNumber(again->text) || phoneText(again->text).isEmpty() ||
                !nearlySameDigits(again->text, line.text) ||
                (!readings.empty() &&
                 (digitsOf(again->text) != digitsOf(readings.front().text) ||
                  newLabel.captured(1) != labelled.match(readings.front().text).captured(1))))
                break;
            readings.push_back(*again);
        }
        if (readings.size() != models.size())
            continue;
        line.text = readings.front().text;
        line.confidence = std::min(readings.front().confidence, readings.back().confidence);
    }
}

// A company name whose brand the card's domain spells but for characters
// misread is read once more by each model, larger, without those characters
// and with every one the domain's syllables spell: kept from the character
// it took the dense one for, a model often finds the right one. What these
// readings have otherwise becomes alternatives of the line, which the fields
// take where the domain then spells the brand.
bool rereadBrand(const std::vector<tesseract::TessBaseAPI *> &models, PIX *grey,
                 std::vector<TextLine> &lines)
{
    const BrandReread brand = brandToReread(lines);
    if (brand.line < 0 || brand.spelling.isEmpty())
        return false;
    TextLine &line = lines[std::size_t(brand.line)];
    QString characters = brand.spelling;
    for (const QChar ch : line.text) {
        if (!ch.isSpace() && !brand.misread.contains(ch) && !characters.contains(ch))
            characters += ch;
    }
    const float factor = 2.0F * targetTextHeight / float(line.box.height());
    bool read = false;
    for (tesseract::TessBaseAPI *model : models) {
        model->SetVariable("tessedit_char_whitelist", characters.toUtf8().constData());
        const std::optional<TextLine> reading = rereadLine(*model, grey, line.box, factor);
        model->SetVariable("tessedit_char_whitelist", "");
        if (reading) {
            addReadingAlternatives(line, *reading);
            read = true;
        }
    }
    return read;
}

} // namespace

struct CardScanner::Engines
{
    tesseract::TessBaseAPI ocr;
    tesseract::TessBaseAPI latin;
    tesseract::TessBaseAPI han;
    PicturePreparation picture;
    bool ocrReady = false;
    bool latinReady = false;
    bool hanReady = false;
};

CardScanner::CardScanner() : m_engines(std::make_unique<Engines>())
{
    setMsgSeverity(L_SEVERITY_NONE);
    // Tesseract's recogniser asks OpenMP for four threads at every step of a
    // line. A card's lines are short: the threads spend more time waiting
    // for each other than working, more so on a machine that is busy with
    // other work, and a card took two and a half times the processor time
    // (and more wall time) than on one thread. Parallel regions are kept to
    // one thread; nothing else in the program uses OpenMP.
    omp_set_max_active_levels(0);
    for (tesseract::TessBaseAPI *api : {&m_engines->ocr, &m_engines->latin, &m_engines->han})
        api->SetVariable("debug_file", "/dev/null");
    m_engines->ocrReady = m_engines->ocr.Init(nullptr, "chi_sim", tesseract::OEM_LSTM_ONLY) == 0;
    if (m_engines->ocrReady) {
        m_engines->ocr.SetVariable("debug_file", "/dev/null");
        m_engines->ocr.SetVariable("user_defined_dpi", "300");
        // A card's text stands in short lines spread over it; Tesseract's
        // sparse text mode finds each of them, where its page layout
        // analysis loses some to blocks it takes for pictures.
        m_engines->ocr.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    }
    m_engines->latinReady = m_engines->latin.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) == 0;
    if (m_engines->latinReady) {
        m_engines->latin.SetVariable("debug_file", "/dev/null");
        m_engines->latin.SetVariable("user_defined_dpi", "300");
    }
    // Tesseract's model of the Han script, trained on more fonts than the
    // Chinese one, is a second opinion on the lines the Chinese model is
    // unsure of.
    m_engines->hanReady = m_engines->han.Init(nullptr, "HanS", tesseract::OEM_LSTM_ONLY) == 0;
    if (m_engines->hanReady) {
        m_engines->han.SetVariable("debug_file", "/dev/null");
        m_engines->han.SetVariable("user_defined_dpi", "300");
        m_engines->han.SetVariable("lstm_choice_mode", "2");
    }
}

CardScanner::~CardScanner() = default;

ScanResult CardScanner::scanFile(const QString &path, const ScanProgress &progress)
{
    ScanResult result;
    const auto report = [&progress, &result](int percent) {
        if (progress && !progress(percent)) {
            result.status = ScanStatus::Cancelled;
            return false;
        }
        return true;
    };
    if (!m_engines->ocrReady) {
        result.error = QStringLiteral("找不到文字识别的语言数据（Tesseract 的简体中文和英文数据），"
                                      "无法识别名片。请安装 tesseract-ocr-chi-sim 和 "
                                      "tesseract-ocr-eng。");
        return result;
    }
    if (!report(0))
        return result;
    PreparedPicture picture = m_engines->picture.prepare(
        path, [&report](int percent) { return report(percent * 40 / 100); });
    result.pictureSize = picture.pictureSize;
    result.rotation = picture.rotation;
    result.skew = picture.skew;
    if (picture.cancelled)
        return result;
    if (!picture.error.isEmpty()) {
        result.error = picture.error;
        return result;
    }

    std::optional<CardValues> fromCode;
    for (const QString &text : readQrCodes(imageOf(picture.card.get()))) {
        fromCode = cardFromCodeText(text);
        if (fromCode)
            break;
    }
    // The card as it was printed is kept for the e-mail and web addresses.
    Pix fine = std::move(picture.card);
    Pix grey = std::move(picture.grey);
    Pix binary = std::move(picture.binary);
    const float scale = picture.scale;
    if (!report(40))
        return result;

    tesseract::TessBaseAPI &ocr = m_engines->ocr;
    ocr.SetImage(binary.get());
    Monitor monitor;
    monitor.progress = &progress;
    monitor.from = 40;
    monitor.to = 95;
    monitor.desc.cancel = &Monitor::cancel;
    monitor.desc.cancel_this = &monitor;
    ocr.Recognize(&monitor.desc);
    if (monitor.cancelled) {
        ocr.Clear();
        result.status = ScanStatus::Cancelled;
        return result;
    }
    std::vector<LatinRun> runs;
    result.lines = readLines(ocr, &runs);
    ocr.Clear();
    rereadLines(ocr, m_engines->latinReady ? &m_engines->latin : nullptr,
                m_engines->hanReady ? &m_engines->han : nullptr, grey.get(), binary.get(), runs,
                result.lines);
    if (m_engines->latinReady) {
        rereadAddresses(m_engines->latin, fine.get(), scale, runs, result.lines);
        rereadNumbers(m_engines->latin, fine.get(), scale, result.lines);
    }
    if (m_engines->hanReady)
        rereadPhoneLabels({&ocr, &m_engines->han}, fine.get(), scale, result.lines);
    fine.reset();
    if (!report(97))
        return result;

    result.values = fieldsFromLines(result.lines);
    std::vector<tesseract::TessBaseAPI *> models{&ocr};
    if (m_engines->hanReady)
        models.push_back(&m_engines->han);
    if (rereadBrand(models, grey.get(), result.lines))
        result.values = fieldsFromLines(result.lines);
    ocr.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    if (fromCode) {
        for (int f = 0; f < field::Count; ++f) {
            const QString &value = (*fromCode)[std::size_t(f)];
            if (value.isEmpty())
                continue;
            result.values[std::size_t(f)] = value;
            result.fromCode.append(fieldCaption(f));
        }
    }
    const bool anyValue = std::any_of(result.values.begin(), result.values.end(),
                                      [](const QString &value) { return !value.isEmpty(); });
    if (!anyValue) {
        result.error =
            QStringLiteral("在图像“%1”上没有找到名片的文字，无法识别。").arg(displayName(path));
        return result;
    }
    if (!report(100))
        return result;
    result.status = ScanStatus::Done;
    return result;
}

} // namespace scan
