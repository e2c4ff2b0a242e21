#include "PrintText.h"

#include "PrintFont.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextOption>
#include <algorithm>

namespace cardprint {

struct Typesetter::Face
{
    explicit Face(const QFont &font)
        : raw(QRawFont::fromFont(font)), glyphs(0x10000, 0), advances(0x10000, 0),
          known(0x10000, false)
    {
        const QFontMetricsF metrics(font);
        ascent = metrics.ascent();
        lineSpacing = metrics.lineSpacing();
    }
    QRawFont raw;
    double ascent;
    double lineSpacing;
    std::vector<quint32> glyphs; // 0: none in this font
    std::vector<double> advances;
    std::vector<bool> known;
};

Typesetter::Typesetter() = default;
Typesetter::~Typesetter() = default;

Typesetter::Face &Typesetter::face(const QFont &font)
{
    std::unique_ptr<Face> &face = m_faces[{font.pixelSize(), font.bold()}];
    if (!face)
        face = std::make_unique<Face>(font);
    return *face;
}

double Typesetter::width(const QString &text, const QFont &font)
{
    const QRawFont *raw = nullptr;
    if (!glyphs(text, font, raw, m_glyphs, m_advances))
        return QFontMetricsF(font).horizontalAdvance(text);
    double width = 0;
    for (const double advance : m_advances)
        width += advance;
    return width;
}

void Typesetter::lineMetrics(const QFont &font, double &ascent, double &lineSpacing)
{
    const Face &f = face(font);
    ascent = f.ascent;
    lineSpacing = f.lineSpacing;
}

bool Typesetter::glyphs(const QString &text, const QFont &font, const QRawFont *&raw,
                        std::vector<quint32> &glyphs, std::vector<double> &advances)
{
    Face &f = face(font);
    raw = &f.raw;
    glyphs.clear();
    advances.clear();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (c.isSurrogate())
            return false;
        if (!f.known[u]) {
            quint32 glyph = 0;
            int count = 1;
            f.raw.glyphIndexesForChars(&c, 1, &glyph, &count);
            QPointF advance;
            if (glyph != 0)
                f.raw.advancesForGlyphIndexes(&glyph, &advance, 1, QRawFont::UseDesignMetrics);
            f.glyphs[u] = glyph;
            f.advances[u] = advance.x();
            f.known[u] = true;
        }
        if (f.glyphs[u] == 0)
            return false;
        glyphs.push_back(f.glyphs[u]);
        advances.push_back(f.advances[u]);
    }
    return true;
}

namespace {

// Whether a line may break between a and b.
bool mayBreakBetween(QChar a, QChar b)
{
    constexpr char16_t chinese = 0x2E80;
    return a == QLatin1Char(' ') || a == QLatin1Char('-') || a.unicode() >= chinese ||
           (b.unicode() >= chinese && b != QChar(u'，') && b != QChar(u'。'));
}

} // namespace

TextBlock::TextBlock(Typesetter &typesetter, const QString &text, const QFont &font, double width)
    : m_font(font)
{
    typesetter.lineMetrics(font, m_ascent, m_lineSpacing);
    std::vector<quint32> glyphs;
    std::vector<double> advances;
    if (!typesetter.glyphs(text, font, m_raw, glyphs, advances)) {
        layOutWithQt(text, width);
        return;
    }
    // Greedy: each line takes what fits, up to its last place to break.
    const qsizetype count = text.size();
    qsizetype start = 0;
    while (start < count) {
        double x = 0;
        qsizetype end = start;
        qsizetype lastBreak = -1;
        while (end < count && (end == start || x + advances[std::size_t(end)] <= width)) {
            if (end > start && mayBreakBetween(text[end - 1], text[end]))
                lastBreak = end;
            x += advances[std::size_t(end)];
            ++end;
        }
        if (end < count && lastBreak > start)
            end = lastBreak;
        Line line;
        double at = 0;
        for (qsizetype i = start; i < end; ++i) {
            line.glyphs.append(glyphs[std::size_t(i)]);
            line.positions.append(QPointF(at, 0));
            at += advances[std::size_t(i)];
        }
        m_naturalWidth = std::max(m_naturalWidth, at);
        m_lines.push_back(std::move(line));
        start = end;
    }
    m_lineCount = std::max(1, int(m_lines.size()));
}

void TextBlock::layOutWithQt(const QString &text, double width)
{
    m_layout = std::make_unique<QTextLayout>(text, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
    m_layout->beginLayout();
    int lines = 0;
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, lines * m_lineSpacing));
        m_naturalWidth = std::max(m_naturalWidth, line.naturalTextWidth());
        ++lines;
    }
    m_layout->endLayout();
    m_lineCount = std::max(lines, 1);
}

void TextBlock::draw(QPainter &painter, const QPointF &topLeft) const
{
    if (m_layout) {
        m_layout->draw(&painter, topLeft);
        return;
    }
    QGlyphRun run;
    run.setRawFont(*m_raw);
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        run.setGlyphIndexes(m_lines[i].glyphs);
        run.setPositions(m_lines[i].positions);
        painter.drawGlyphRun(topLeft + QPointF(0, double(i) * m_lineSpacing + m_ascent), run);
    }
}

ParagraphStack::ParagraphStack(Typesetter &typesetter, const std::vector<Paragraph> &paragraphs,
                               double width, double height)
{
    for (double scale = 1;; scale *= 0.9) {
        m_blocks.clear();
        double y = 0;
        for (const Paragraph &paragraph : paragraphs) {
            if (paragraph.text.isEmpty())
                continue;
            if (!m_blocks.empty())
                y += paragraph.spaceBefore * scale;
            m_blocks.push_back(
                {y, TextBlock(typesetter, paragraph.text,
                              printFont(paragraph.points * scale, paragraph.bold), width)});
            y += m_blocks.back().text.height();
        }
        m_height = y;
        if (m_height <= height || scale < 0.55)
            return;
    }
}

void ParagraphStack::draw(QPainter &painter, const QPointF &topLeft) const
{
    for (const Block &block : m_blocks)
        block.text.draw(painter, topLeft + QPointF(0, block.top));
}

} // namespace cardprint
