#include "LineRecogniser.h"

#include "LeptonicaPointers.h"
#include "PictureContrast.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <leptonica/allheaders.h>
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

// A box of the picture read, in the page's pixels: the picture is the part
// of the page at origin, scaled by factor.
QRect onPage(int left, int top, int right, int bottom, QPoint origin, float factor)
{
    return QRect(
        QPoint(origin.x() + int(float(left) / factor), origin.y() + int(float(top) / factor)),
        QPoint(origin.x() + int(float(right - 1) / factor),
               origin.y() + int(float(bottom - 1) / factor)));
}

// The lines Tesseract read, top to bottom, their boxes in the page's
// pixels. Tesseract cuts Chinese text into words where nothing was printed
// between them, and sets digits apart from the characters around them; a
// space stays only where the gap is as wide as a printed space at least. A
// gap wider than a character and a half, which parts a name from a title or
// one number from the next, is two spaces, as is the gap behind a name set
// larger than the title close behind it.
std::vector<ReadLine> readLines(tesseract::TessBaseAPI &api, QPoint origin, float factor)
{
    std::vector<ReadLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it)
        return lines;
    do {
        if (it->Empty(tesseract::RIL_TEXTLINE))
            continue;
        ReadLine read;
        TextLine &line = read.line;
        int left, top, right, bottom;
        it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
        line.box = onPage(left, top, right, bottom, origin, factor);
        float confidence = 0.0F;
        int words = 0;
        int lastRight = 0;
        int lastHeight = 0;
        LatinRun run;
        qsizetype runStart = 0;
        float runConfidence = 0.0F;
        int runWords = 0;
        const auto endRun = [&]() {
            if (isAddressLike(run.text)) {
                run.confidence = int(runConfidence / float(runWords));
                line.latinRuns.push_back(run);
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
            const QRect wordBox = onPage(wordLeft, wordTop, wordRight, wordBottom, origin, factor);
            read.words.push_back(wordBox);
            if (std::any_of(word.begin(), word.end(), isWide)) {
                endRun();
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
        lines.push_back(std::move(read));
    } while (it->Next(tesseract::RIL_TEXTLINE));
    std::stable_sort(lines.begin(), lines.end(), [](const ReadLine &a, const ReadLine &b) {
        return a.line.box.top() < b.line.box.top();
    });
    return lines;
}

// What recognition of the page reports while it runs.
struct Monitor
{
    tesseract::ETEXT_DESC desc;
    const std::function<bool(int)> *progress = nullptr;
    bool cancelled = false;

    static bool cancel(void *self, int)
    {
        Monitor *monitor = static_cast<Monitor *>(self);
        if (*monitor->progress && !(*monitor->progress)(monitor->desc.progress))
            monitor->cancelled = true;
        return monitor->cancelled;
    }
};

} // namespace

struct LineRecogniser::Engines
{
    tesseract::TessBaseAPI chinese;
    tesseract::TessBaseAPI latin;
    tesseract::TessBaseAPI han;
    bool chineseReady = false;
    bool latinReady = false;
    bool hanReady = false;

    tesseract::TessBaseAPI *api(Model model)
    {
        switch (model) {
        case Model::Chinese:
            return chineseReady ? &chinese : nullptr;
        case Model::Latin:
            return latinReady ? &latin : nullptr;
        case Model::Han:
            return hanReady ? &han : nullptr;
        }
        return nullptr;
    }
};

LineRecogniser::LineRecogniser() : m_engines(std::make_unique<Engines>())
{
    const auto init = [](tesseract::TessBaseAPI &api, const char *language) {
        api.SetVariable("debug_file", "/dev/null");
        if (api.Init(nullptr, language, tesseract::OEM_LSTM_ONLY) != 0)
            return false;
        api.SetVariable("debug_file", "/dev/null");
        api.SetVariable("user_defined_dpi", "300");
        return true;
    };
    m_engines->chineseReady = init(m_engines->chinese, "chi_sim");
    m_engines->latinReady = init(m_engines->latin, "eng");
    // Tesseract's model of the Han script, trained on more fonts than the
    // Chinese one, is a second opinion on the lines the Chinese model is
    // unsure of.
    m_engines->hanReady = init(m_engines->han, "HanS");
}

LineRecogniser::~LineRecogniser() = default;

bool LineRecogniser::hasModel(Model model) const
{
    return m_engines->api(model) != nullptr;
}

std::optional<std::vector<TextLine>>
LineRecogniser::readPage(const PreparedPage &page, const std::function<bool(int)> &progress)
{
    m_page = page;
    tesseract::TessBaseAPI *api = m_engines->api(Model::Chinese);
    if (!api || !page.binary)
        return std::vector<TextLine>();
    // A card's text stands in short lines spread over it; Tesseract's sparse
    // text mode finds each of them, where its page layout analysis loses
    // some to blocks it takes for pictures.
    api->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    api->SetImage(page.binary);
    Monitor monitor;
    monitor.progress = &progress;
    monitor.desc.cancel = &Monitor::cancel;
    monitor.desc.cancel_this = &monitor;
    api->Recognize(&monitor.desc);
    if (monitor.cancelled) {
        api->Clear();
        return std::nullopt;
    }
    std::vector<TextLine> lines;
    for (ReadLine &read : readLines(*api, QPoint(0, 0), 1.0F))
        lines.push_back(std::move(read.line));
    api->Clear();
    return lines;
}

std::optional<ReadLine> LineRecogniser::read(const LineRequest &request)
{
    tesseract::TessBaseAPI *api = m_engines->api(request.model);
    if (!api || !m_page.grey || request.box.isEmpty())
        return std::nullopt;
    Pix picture;
    QPoint origin;
    float factor = request.factor;
    if (request.source == Source::Page) {
        const int margin = request.box.height() / 4;
        const Box clip = boxAround(request.box, margin);
        BOX *clipped = nullptr;
        Pix crop(pixClipRectangle(m_page.grey, clip.get(), &clipped));
        const Box inside(clipped);
        l_int32 left = 0;
        l_int32 top = 0;
        if (!crop || !inside || boxGetGeometry(inside.get(), &left, &top, nullptr, nullptr) != 0)
            return std::nullopt;
        origin = QPoint(left, top);
        Pix scaled(std::abs(factor - 1.0F) > 0.05F ? pixScale(crop.get(), factor, factor)
                                                   : crop.release());
        Pix black(scaled ? binarised(scaled.get()) : nullptr);
        picture.reset(black ? textInGrey(scaled.get(), black.get()).release() : nullptr);
    } else {
        if (!m_page.fine)
            return std::nullopt;
        // The box in the picture before it was scaled.
        const float scale = m_page.fineScale;
        const QRect box(
            QPoint(int(float(request.box.left()) / scale), int(float(request.box.top()) / scale)),
            QPoint(int(float(request.box.right()) / scale),
                   int(float(request.box.bottom()) / scale)));
        // Light letters on a dark band are judged with a margin of half a
        // line around them.
        const Box around = boxAround(box, std::max(2, box.height() / 2));
        Pix wide(pixClipRectangle(m_page.fine, around.get(), nullptr));
        l_uint32 middle = 255;
        const bool dark =
            wide && pixGetRankValue(wide.get(), 1, 0.5F, &middle) == 0 && middle < 110;
        const int edge = box.height() / 4;
        const Box clip = boxAround(box, edge);
        BOX *clipped = nullptr;
        Pix crop(pixClipRectangle(m_page.fine, clip.get(), &clipped));
        const Box inside(clipped);
        l_int32 left = 0;
        l_int32 top = 0;
        if (!crop || !inside || boxGetGeometry(inside.get(), &left, &top, nullptr, nullptr) != 0)
            return std::nullopt;
        if (dark)
            crop.reset(pixInvert(nullptr, crop.get()));
        const float fineFactor = std::clamp(factor * scale, 0.5F, 4.0F);
        Pix scaled(crop ? pixScale(crop.get(), fineFactor, fineFactor) : nullptr);
        picture.reset(scaled ? pixBackgroundNormSimple(scaled.get(), nullptr, nullptr) : nullptr);
        // Boxes found in the part go back to the page's pixels.
        origin = QPoint(int(float(left) * scale), int(float(top) * scale));
        factor = fineFactor / scale;
    }
    if (!picture)
        return std::nullopt;
    api->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    api->SetImage(picture.get());
    std::vector<ReadLine> lines;
    if (api->Recognize(nullptr) == 0)
        lines = readLines(*api, origin, factor);
    api->Clear();
    if (lines.size() != 1)
        return std::nullopt;
    return lines.front();
}

} // namespace scan
