#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

// How family C sets text on a card: lines of text, labels and icons, set in
// blocks that shrink to fit the room a layout gives them, and columns of
// upright text for vertical cards. The sheet keeps the rectangle of every
// text it drew so that a layout can tell when two texts touch or one leaves
// the card.
namespace bench::familyc {

enum class Icon
{
    None,
    Phone,
    Mobile,
    Fax,
    Mail,
    Web,
    Place,
    Chat
};

// One run of a line: a text or an icon.
struct Piece
{
    QString text;
    Icon icon = Icon::None;
    QFont font; // its pixel size is the size at scale 1; an icon is as high as its capitals
    QColor color;
    QColor disc;       // when valid, the icon is drawn in color on a disc of this colour
    double before = 0; // space before the piece at its own size; it shrinks with the piece
    double width = 0;  // the least width the piece takes at its own size (labels line up)
};

struct Line
{
    std::vector<Piece> pieces;
    double above = 0; // space above the line, at scale 1
};

// Lines set one under the other, each aligned within the block's width.
// When the block is shrunk to fit, a text stops shrinking at the floor (or at
// its own size, when that is smaller), and the larger texts shrink further;
// a line still too wide shrinks alone. A uniform block (lines whose labels
// line up) shrinks all its lines together instead.
struct Block
{
    std::vector<Line> lines;
    Qt::Alignment align = Qt::AlignLeft;
    double floor = 0;
    bool uniform = false;
    bool empty() const { return lines.empty(); }
};

// How a block is set in its room: its scale, its floor, the room's width.
struct Setting;

// The font at another pixel size.
QFont sized(const QFont &font, double pixels);

// The width of a line at scale 1.
double lineWidth(const Line &line);

// Splits a text into lines no wider than width in the font, at most
// maxLines (the last may stay too wide). Latin text breaks at spaces, which
// it drops; Chinese text breaks after a Chinese character and keeps every
// one, so joining the lines (Latin with a space, Chinese without) gives the
// text back.
QStringList wrap(const QString &text, const QFont &font, double width, int maxLines);

// Splits the text of a column into as few columns no longer than length as
// it can (at most three), of lengths as even as its breaks allow; it breaks
// after Chinese characters only.
QStringList splitColumn(const QString &text, const QFont &font, double spacing, double length);

class Sheet
{
public:
    Sheet(QSize size, const QColor &paper);

    // For the figures a layout draws under its texts.
    QPainter &painter() { return paint; }
    QSizeF size() const { return QSizeF(picture.size()); }

    // Draws the block in the room, shrunk where it does not fit, placed as
    // where says.
    void place(const Block &block, const QRectF &room, Qt::Alignment where);
    // The size the block takes in the room, without drawing it.
    QSizeF measure(const Block &block, const QRectF &room) const;

    // A logo in the square box: shape picks the figure, mark is the letters
    // or the character some figures show.
    void logo(const QRectF &box, int shape, const QColor &main, const QColor &second,
              const QString &mark, const QFont &markFont);

    // Vertical text: upright Chinese characters top to bottom, Latin and digit
    // runs turned a quarter clockwise, centred on x from top.
    void column(const QString &text, const QFont &font, const QColor &color, double x, double top,
                double spacing);
    // The length a column of the text takes.
    static double columnLength(const QString &text, const QFont &font, double spacing);

    // Marks a rectangle no text may overlap (a logo, a figure).
    void keepClear(const QRectF &rect) { taken.push_back(rect); }

    // Whether every text lies on the card inside the margin and no two of
    // them (or a text and a kept-clear rectangle) overlap.
    bool clean(double margin) const;
    // The smallest pixel size a text was drawn at.
    double smallestText() const { return smallest; }

    QImage finish();

private:
    Setting fit(const Block &block, const QRectF &room) const;
    void drawIcon(Icon icon, const QRectF &box, const QColor &color, const QColor &disc);
    void note(const QRectF &rect, double pixels);

    QImage picture;
    QPainter paint;
    std::vector<QRectF> taken;
    std::vector<QRectF> texts;
    double smallest = 1e9;
};

} // namespace bench::familyc
