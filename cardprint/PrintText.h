#pragma once

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <QTextLayout>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QPainter;

namespace cardprint {

// Looks up each character's glyph and advance in the printing fonts once.
// Qt measures and draws text by shaping it anew each time, and then reads
// every glyph's advance from the font file again (it keeps only the advances
// of glyphs it has drawn on the screen), which makes a long phone list
// slow; text whose characters the font has is set here from the looked-up
// values instead. One thread uses a Typesetter at a time.
class Typesetter
{
public:
    Typesetter();
    ~Typesetter();
    Typesetter(const Typesetter &) = delete;
    Typesetter &operator=(const Typesetter &) = delete;

    // The glyphs of text in font and each one's advance; false when a
    // character is missing from the font or beyond the BMP, and Qt's own
    // layout must set the text with another font's glyphs.
    bool glyphs(const QString &text, const QFont &font, const QRawFont *&raw,
                std::vector<quint32> &glyphs, std::vector<double> &advances);
    // The width of text on one line.
    double width(const QString &text, const QFont &font);
    // The font's ascent and the distance from one line to the next.
    void lineMetrics(const QFont &font, double &ascent, double &lineSpacing);

private:
    struct Face;
    Face &face(const QFont &font);

    std::map<std::pair<int, bool>, std::unique_ptr<Face>> m_faces;
    std::vector<quint32> m_glyphs;
    std::vector<double> m_advances;
};

// A paragraph set in a width, in page units: on one line when it fits, else
// wrapped after a space or a hyphen or between Chinese characters, and
// anywhere in a word longer than the width. Every character is drawn, so
// that the page's text is the card's text.
class TextBlock
{
public:
    TextBlock(Typesetter &typesetter, const QString &text, const QFont &font, double width);

    int lineCount() const { return m_lineCount; }
    double height() const { return m_lineCount * m_lineSpacing; }
    // The width of the widest line.
    double naturalWidth() const { return m_naturalWidth; }
    // Draws the text with its first line's top at topLeft.
    void draw(QPainter &painter, const QPointF &topLeft) const;

private:
    struct Line
    {
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };

    void layOutWithQt(const QString &text, double width);

    QFont m_font;
    double m_ascent;
    double m_lineSpacing;
    int m_lineCount = 1;
    double m_naturalWidth = 0;
    const QRawFont *m_raw = nullptr;
    std::vector<Line> m_lines;
    // For text that Qt sets, with glyphs of other fonts.
    std::unique_ptr<QTextLayout> m_layout;
};

// One paragraph of a ParagraphStack: its text, its size in points, and the
// room above it in page units.
struct Paragraph
{
    QString text;
    double points;
    bool bold = false;
    double spaceBefore = 0;
};

// Paragraphs one under another in a width (those without text left out), as
// large as they fit in a height: their sizes scaled down in steps, to half
// at most.
class ParagraphStack
{
public:
    ParagraphStack(Typesetter &typesetter, const std::vector<Paragraph> &paragraphs, double width,
                   double height);

    double height() const { return m_height; }
    void draw(QPainter &painter, const QPointF &topLeft) const;

private:
    struct Block
    {
        double top;
        TextBlock text;
    };
    std::vector<Block> m_blocks;
    double m_height = 0;
};

} // namespace cardprint
