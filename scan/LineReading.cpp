#include "LineReading.h"

#include "FieldGrammar.h"
#include "LatinVote.h"
#include "LineLabels.h"
#include "LineRecogniser.h"
#include "LineVote.h"
#include "PageLines.h"
#include "PicturePreparation.h"
#include "ReadingAlignment.h"

#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace scan {

namespace {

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

bool isWide(QChar ch)
{
    const char16_t unit = ch.unicode();
    return (unit >= 0x3400 && unit <= 0x9FFF) || (unit >= 0x3000 && unit <= 0x303F) ||
           (unit >= 0xFF00 && unit <= 0xFFEF);
}

bool hasHan(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar ch) { return ch.unicode() >= 0x3400 && ch.unicode() <= 0x9FFF; });
}

// The scale at which a line of Latin letters in a box is read: as a line of
// Chinese characters (factor), but never smaller than latinLineHeight.
float latinFactor(const QRect &box, float factor)
{
    const float least = latinLineHeight / float(std::max(1, box.height()));
    return least > 1.1F * factor ? std::min(least, 3.0F) : factor;
}

// Text that may be an e-mail or web address as recognition reads one: an at
// sign, the www of a web address, or a usual top-level domain, with four
// letters at least.
bool looksLikeAddress(const QString &text)
{
    static const QRegularExpression address(
        QStringLiteral("@|ww|http|\\.\\s?(?:com|cn|net|org)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const auto letters = std::count_if(text.begin(), text.end(), [](QChar ch) {
        return (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) ||
               (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'));
    });
    return letters >= 4 && address.match(text).hasMatch();
}

// A line read again with a model, without Chinese characters where the
// model is the English one.
std::optional<TextLine> again(LineRecogniser &recogniser, const LineRequest &request)
{
    std::optional<ReadLine> read = recogniser.read(request);
    if (!read || (request.model == Model::Latin && hasHan(read->line.text)))
        return std::nullopt;
    return read->line;
}

// A line of a few characters: a name, or a name and a title.
bool isShortLine(const std::vector<TextLine> &readings)
{
    return std::all_of(readings.begin(), readings.end(), [](const TextLine &reading) {
        return plainReading(reading.text).text.size() <= shortLineLength;
    });
}

// The box of the words that a line of Latin letters begins with, where a gap
// wider than a letter and a half parts them from smaller words: a name and
// the title printed beside it. None where no such gap parts a larger
// beginning from the rest.
std::optional<QRect> largerBeginning(LineRecogniser &recogniser, const QRect &box, float factor)
{
    const std::optional<ReadLine> read =
        recogniser.read({box, latinFactor(box, factor), Model::Latin, Source::Page});
    if (!read)
        return std::nullopt;
    const std::vector<QRect> &words = read->words;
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
        return before;
    }
    return std::nullopt;
}

// A large line of Latin letters that holds a name and, apart from it, a
// smaller title, with the name read again on its own. Read with the title,
// at the scale of the line, a short word of the name (Xu, Fu) comes out in
// capitals or with a mark behind it. The line is then as sure as the name.
void rereadLatinName(LineRecogniser &recogniser, const QRect &box, float factor, TextLine &line)
{
    const qsizetype gap = line.text.indexOf(QStringLiteral("  "));
    if (gap < 0)
        return;
    const std::optional<QRect> name = largerBeginning(recogniser, box, factor);
    if (!name)
        return;
    const float nameFactor =
        latinFactor(*name, factor * float(box.height()) / float(std::max(1, name->height())));
    const std::optional<TextLine> read =
        again(recogniser, {*name, nameFactor, Model::Latin, Source::Page});
    if (!read || read->text.contains(QStringLiteral("  ")) || read->confidence < line.confidence)
        return;
    line.text = read->text + line.text.mid(gap);
    line.confidence = read->confidence;
}

// More readings of a large short line (a name) that its first readings
// disagree on, by both models at a scale a little below and one a little
// above the common text's height. The characters of a name are rarer than
// those of the words around it and set in a larger, often bolder font; the
// scale at which a model reads a dense character right differs from
// character to character and font to font, and one scale gives no majority.
// Readings that err at different scales err apart, and the right character
// gathers the votes.
void addNameReadings(LineRecogniser &recogniser, const QRect &box, float factor,
                     std::vector<TextLine> &readings)
{
    for (const float scale : nameScales) {
        for (const Model model : {Model::Chinese, Model::Han}) {
            std::optional<TextLine> read =
                again(recogniser, {box, factor * scale, model, Source::Page});
            if (read)
                readings.push_back(*read);
        }
    }
}

// One line read again on its own (see readLinesAgain).
void rereadLine(LineRecogniser &recogniser, float common, TextLine &line)
{
    const bool large = float(line.box.height()) >= 1.5F * common;
    const float factor = large ? common / float(line.box.height()) : 1.0F;
    const bool latinModel = recogniser.hasModel(Model::Latin);
    std::optional<TextLine> read;
    if (latinModel && !line.text.isEmpty() && !hasHan(line.text)) {
        read = again(recogniser,
                     {line.box, latinFactor(line.box, factor), Model::Latin, Source::Page});
        if (read) {
            read = read->confidence < line.confidence - 10 ? confirmedReading(line, {*read})
                                                           : confirmedReading(*read, {line});
            if (large)
                rereadLatinName(recogniser, line.box, factor, *read);
        }
    }
    if (!read) {
        const std::optional<TextLine> mine =
            again(recogniser, {line.box, factor, Model::Chinese, Source::Page});
        if (mine && line.text.isEmpty() && !hasHan(mine->text) && latinModel) {
            read = again(recogniser,
                         {line.box, latinFactor(line.box, factor), Model::Latin, Source::Page});
            if (read)
                read = confirmedReading(*read, {*mine});
        } else if (recogniser.hasModel(Model::Han) &&
                   (hasHan(line.text) || (mine && hasHan(mine->text))) &&
                   line.confidence < agreedConfidence &&
                   (!mine || mine->confidence < agreedConfidence)) {
            std::vector<TextLine> readings;
            if (!line.text.isEmpty())
                readings.push_back(line);
            if (mine)
                readings.push_back(*mine);
            const std::optional<TextLine> other =
                again(recogniser, {line.box, factor, Model::Han, Source::Page});
            if (other)
                readings.push_back(*other);
            // Large text scaled down to the common height loses the strokes
            // that part one dense character from another: it is read once
            // more at a larger scale, where they stand apart.
            if (large) {
                const std::optional<TextLine> larger = again(
                    recogniser, {line.box, factor * largerScale, Model::Chinese, Source::Page});
                if (larger)
                    readings.push_back(*larger);
                if (isShortLine(readings))
                    addNameReadings(recogniser, line.box, factor, readings);
            }
            read = agreedReading(readings);
        } else if (mine && mine->confidence > line.confidence) {
            read = mine;
        }
    }
    if (read) {
        line.text = read->text;
        line.confidence = read->confidence;
        line.weakest = read->weakest;
        line.unsure = read->unsure;
        line.choices = read->choices;
    }
}

// An e-mail or web address behind a Chinese label is read again with the
// English model, on its own: the Chinese model reads the at sign as a or 0
// and confuses Latin letters with one another. The reading replaces the
// words in the line that still holds them.
void rereadLatinRuns(LineRecogniser &recogniser, TextLine &line)
{
    for (const LatinRun &run : line.latinRuns) {
        if (!hasHan(line.text) || !line.text.contains(run.text))
            continue;
        const std::optional<TextLine> read =
            again(recogniser, {run.box, latinFactor(run.box, 1.0F), Model::Latin, Source::Page});
        if (!read || !looksLikeAddress(read->text) || read->confidence < run.confidence - 10)
            continue;
        line.text.replace(line.text.indexOf(run.text), run.text.size(), read->text);
        line.confidence = std::max(line.confidence, read->confidence);
    }
}

// One reading of a part of a line from the reading so far and up to two
// more from the picture before it was scaled. The readings vote character
// by character; where the first new reading agrees with the one so far, no
// third is needed. An address behind a Chinese label (whole is false) is
// read from its first letter or digit: its box may hold the label's colon.
TextLine votedAddress(LineRecogniser &recogniser, const QRect &box, const TextLine &reading,
                      bool whole)
{
    static const QRegularExpression signs(QStringLiteral("^[^A-Za-z0-9]+"));
    std::vector<TextLine> readings{reading};
    for (const float height : {addressLineHeight, 1.4F * addressLineHeight}) {
        std::optional<TextLine> read =
            again(recogniser,
                  {box, height / float(std::max(1, box.height())), Model::Latin, Source::Fine});
        if (!read)
            continue;
        if (!whole)
            read->text.remove(signs);
        readings.push_back(*read);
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
// scaled, and voted on: a line of Latin letters whole, an address behind a
// Chinese label as the words the first reading found for it.
void rereadAddress(LineRecogniser &recogniser, TextLine &line)
{
    static const QRegularExpression before(QStringLiteral("^[^A-Za-z0-9]+"));
    if (!hasHan(line.text)) {
        if (looksLikeAddress(line.text)) {
            const TextLine voted = votedAddress(recogniser, line.box, line, true);
            line.text = voted.text;
            line.confidence = voted.confidence;
        }
        return;
    }
    std::vector<LatinRun> runs = line.latinRuns;
    std::sort(runs.begin(), runs.end(),
              [](const LatinRun &a, const LatinRun &b) { return a.box.left() < b.box.left(); });
    std::vector<std::pair<qsizetype, QString>> parts = latinParts(line.text);
    parts.erase(std::remove_if(parts.begin(), parts.end(),
                               [](const auto &part) { return !looksLikeAddress(part.second); }),
                parts.end());
    if (parts.empty() || parts.size() != runs.size())
        return;
    int confidence = 100;
    for (std::size_t i = parts.size(); i-- > 0;) {
        const QRegularExpressionMatch signs = before.match(parts[i].second);
        const qsizetype skip = signs.hasMatch() ? signs.capturedLength() : 0;
        TextLine reading;
        reading.text = parts[i].second.mid(skip).trimmed();
        reading.confidence = std::max(line.confidence, runs[i].confidence);
        const TextLine voted = votedAddress(recogniser, runs[i].box, reading, false);
        line.text.replace(parts[i].first + skip, reading.text.size(), voted.text);
        confidence = std::min(confidence, voted.confidence);
    }
    line.confidence = confidence;
}

// A line of Latin letters and digits that holds digits as many as a phone
// number's but no valid number (a digit read twice, a stroke read as a 1) is
// read again from the picture before it was scaled, and voted on as an
// address is. The vote is taken only where it makes valid numbers of them.
void rereadNumbers(LineRecogniser &recogniser, TextLine &line)
{
    if (hasHan(line.text) || !holdsInvalidNumber(line.text))
        return;
    const TextLine voted = votedAddress(recogniser, line.box, line, true);
    if (holdsInvalidNumber(voted.text))
        return;
    line.text = voted.text;
    line.confidence = voted.confidence;
}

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
// fields know, or a number behind one that is no valid number: the
// threshold breaks the strokes of small blurred print that tell such
// characters and digits apart. The line is read again by each Chinese model
// from the picture before it was scaled, without threshold, a little larger
// than the common text; the readings are taken where they agree on a known
// label and valid numbers of nearly the same digits.
void rereadPhoneLabel(LineRecogniser &recogniser, TextLine &line)
{
    static const QRegularExpression labelled(
        QStringLiteral("^\\s*(\\p{Han}{1,4})\\s*[:：;；]?\\s*(?=[+(\\d])"));
    const QRegularExpressionMatch label = labelled.match(line.text);
    if (!recogniser.hasModel(Model::Han) || !label.hasMatch() || digitsOf(line.text).size() < 7 ||
        (isLabelOnly(label.captured(1)) && !holdsInvalidNumber(line.text)))
        return;
    std::vector<TextLine> readings;
    for (const Model model : {Model::Chinese, Model::Han}) {
        const std::optional<TextLine> read = again(
            recogniser, {line.box, 1.3F * targetTextHeight / float(std::max(1, line.box.height())),
                         model, Source::Fine});
        if (!read)
            return;
        const QRegularExpressionMatch newLabel = labelled.match(read->text);
        if (!newLabel.hasMatch() || !isLabelOnly(newLabel.captured(1)) ||
            holdsInvalidNumber(read->text) || phoneText(read->text).isEmpty() ||
            !nearlySameDigits(read->text, line.text) ||
            (!readings.empty() &&
             (digitsOf(read->text) != digitsOf(readings.front().text) ||
              newLabel.captured(1) != labelled.match(readings.front().text).captured(1))))
            return;
        readings.push_back(*read);
    }
    line.text = readings.front().text;
    line.confidence = std::min(readings.front().confidence, readings.back().confidence);
}

} // namespace

void readLinesAgain(LineRecogniser &recogniser, std::vector<TextLine> &lines)
{
    ::Pix *binary = recogniser.page().binary;
    const float common = commonHeight(lines);
    if (common <= 0.0F || !binary)
        return;
    joinLineParts(lines);
    addMissedText(binary, lines, common);
    joinLineParts(lines);
    addSmallText(binary, lines, common);
    for (TextLine &line : lines)
        rereadLine(recogniser, common, line);
    if (recogniser.hasModel(Model::Latin)) {
        for (TextLine &line : lines)
            rereadLatinRuns(recogniser, line);
    }
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const TextLine &line) { return line.text.trimmed().isEmpty(); }),
                lines.end());
    joinLabels(lines);
    std::stable_sort(lines.begin(), lines.end(), [](const TextLine &a, const TextLine &b) {
        return a.box.top() < b.box.top();
    });
    if (recogniser.hasModel(Model::Latin)) {
        for (TextLine &line : lines) {
            rereadAddress(recogniser, line);
            rereadNumbers(recogniser, line);
        }
    }
    for (TextLine &line : lines)
        rereadPhoneLabel(recogniser, line);
}

} // namespace scan
