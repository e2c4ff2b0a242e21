#pragma once

#include "TextLine.h"

#include <leptonica/allheaders.h>

#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace scan {

// The models Tesseract reads a card with.
enum class Model
{
    Chinese, // chi_sim: the page, and Chinese lines
    Latin,   // eng: e-mail and web addresses, numbers, Latin names
    Han      // HanS: a second opinion on Chinese lines read unsurely
};

// What a line is read from.
enum class Source
{
    // The prepared page: its part, scaled, made black and white, and given
    // back its shades of grey where there is text.
    Page,
    // The picture before it was scaled to the page's common text height,
    // its background evened out and nothing thresholded: small Latin print
    // keeps the strokes that tell y from v and a dot from a comma. Light
    // text on a dark ground is turned dark on light first.
    Fine
};

// One line to read again on its own: a request of the reading stages that
// the recogniser carries out.
struct LineRequest
{
    QRect box;           // in the page's pixels
    float factor = 1.0F; // how much larger than on the page the line is read
    Model model = Model::Chinese;
    Source source = Source::Page;
};

// A line read on its own with the boxes of its words, in the page's
// pixels.
struct ReadLine
{
    TextLine line;
    std::vector<QRect> words;
};

// The page a card's picture became, and what the recogniser reads it with:
// the prepared page (grey, scaled so that the common text is as high as
// the Chinese model reads best), its black-and-white form, and the picture
// before it was scaled (fine, `fineScale` times smaller than the page).
struct PreparedPage
{
    ::Pix *grey = nullptr;
    ::Pix *binary = nullptr;
    ::Pix *fine = nullptr;
    float fineScale = 1.0F;
};

// Tesseract's models, loaded once, and the reading of a card's page and of
// its lines one by one. A recogniser reads one page at a time: use one per
// thread. It prints nothing.
class LineRecogniser
{
public:
    LineRecogniser();
    ~LineRecogniser();
    LineRecogniser(const LineRecogniser &) = delete;
    LineRecogniser &operator=(const LineRecogniser &) = delete;

    bool hasModel(Model model) const;

    // The lines the Chinese model finds on the page, top to bottom.
    // Recognition reports its share done (0 to 100) to progress, which
    // returns false to stop it: then nothing. Each line records its Latin
    // runs (see TextLine::latinRuns).
    std::optional<std::vector<TextLine>> readPage(const PreparedPage &page,
                                                  const std::function<bool(int)> &progress);

    // One line of the page last read, read on its own; none where the model
    // reads no line or several, or the request is out of the page. The
    // page's pictures must live while its lines are read.
    std::optional<ReadLine> read(const LineRequest &request);

    const PreparedPage &page() const { return m_page; }

private:
    struct Engines;
    std::unique_ptr<Engines> m_engines;
    PreparedPage m_page;
};

} // namespace scan
