/*
 * Sets family C's card text into a QImage: it measures, shrinks and draws blocks of lines, icons,
 * logos and vertical columns, and records the rectangle of each text it draws. fit picks one scale
 * for a block, lineFactor adds a shrink for a line still too wide, and lineSize and blockSize
 * measure at both. place draws with the same arithmetic, so measure and place agree on a block's
 * size. A Sheet keeps its QPainter open from construction until finish, so every drawing call must
 * come between the two. clean and smallestText then read what note gathered.
 */
#include "FamilyCDraw.h"

#include "FamilyCContent.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace bench::familyc {

// How a block is set in its room: one scale for all of it, by which a text
// shrinks no further than the floor (or its own size, when smaller), so that
// the largest texts give way first; and a line still wider than the room
// shrinks by a further factor of its own.
struct Setting
{
    // Shared by every text in the block. fit starts it at 1 and lowers it by 3% a step.
    double scale;
    // Texts at or below this pixel size never shrink below their own size, so only larger texts
    // give way. fit sets it to 0 for a uniform block.
    double floor;
    // The room's width, which lineFactor keeps each line within. fit's uniform test sets it to 1e9
    // so that no line gets a factor of its own.
    double width;
};

namespace {

// The box a line's text stands in, as shares of its pixel size: room for
// Chinese characters and Latin capitals above the baseline, for descenders
// below it.
constexpr double ascentShare = 0.92;
// The ascent and descent boxes also give the rectangles place records with note, so clean tests
// these boxes rather than the font's own metrics.
constexpr double descentShare = 0.24;

// A line's extent at a given setting and factor. The ascent and descent are the largest over the
// line's pieces.
struct LineSize
{
    double width;
    double ascent;
    double descent;
};

// Example: own 20 px, scale 0.5, floor 12 gives max(10, 12) = 12. Own 8 px gives max(4, 8) = 8, so
// it keeps its size. The line factor then multiplies the result. The font must carry a positive
// pixel size, since callers divide by it.
double pixels(const Piece &piece, const Setting &setting, double factor)
{
    const double own = piece.font.pixelSize();
    return std::max(own * setting.scale, std::min(own, setting.floor)) * factor;
}

// An icon is a little smaller than the text it stands with; one on a disc,
// a little larger.
double iconSide(const Piece &piece, double px)
{
    return px * (piece.disc.isValid() ? 0.98 : 0.84);
}

// share carries before and width, which are set at the font's own size, over to the drawn size. A
// piece takes the larger of its drawn extent and its least width, exactly as place advances x.
LineSize lineSize(const Line &line, const Setting &setting, double factor)
{
    LineSize size{0, 0, 0};
    for (const Piece &piece : line.pieces) {
        const double px = pixels(piece, setting, factor);
        const double share = px / piece.font.pixelSize();
        const double own = piece.icon != Icon::None
                               ? iconSide(piece, px)
                               : QFontMetricsF(sized(piece.font, px)).horizontalAdvance(piece.text);
        size.width += piece.before * share + std::max(own, piece.width * share);
        size.ascent = std::max(size.ascent, px * ascentShare);
        size.descent = std::max(size.descent, px * descentShare);
    }
    return size;
}

// Repeats because the result is not strictly proportional to factor: sized rounds text to whole
// pixels. Example: 300 px in a 240 px room gives 240/300 × 0.995 = 0.796. After eight tries the
// last factor is returned, even if the line is still wide.
double lineFactor(const Line &line, const Setting &setting)
{
    double factor = 1.0;
    for (int step = 0; step < 8; ++step) {
        const double width = lineSize(line, setting, factor).width;
        if (width <= setting.width)
            break;
        factor *= setting.width / width * 0.995;
    }
    return factor;
}

// The gaps above lines scale with the block's scale but not with a line's own factor. The first
// line's gap is ignored, so a block begins at its first line's ascent.
QSizeF blockSize(const Block &block, const Setting &setting)
{
    double width = 0;
    double height = 0;
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        const Line &line = block.lines[i];
        const LineSize size = lineSize(line, setting, lineFactor(line, setting));
        width = std::max(width, size.width);
        height += (i ? line.above * setting.scale : 0) + size.ascent + size.descent;
    }
    return {width, height};
}

// Characters coded below U+2E80 (Latin letters, digits, ASCII spaces and punctuation among them)
// and full-width parentheses are turned in a column rather than set upright.
bool rotatedInColumn(QChar ch)
{
    return ch.unicode() < 0x2E80 || ch == u'（' || ch == u'）';
}

// A break is allowed before position i after a Chinese character, where
// the next line would begin with neither a space nor closing punctuation:
// numbers and Latin words stay whole, and so does "88号" or "A座".
bool chineseBreak(const QString &text, qsizetype i)
{
    // i must be at least 1, because the character before i is read.
    const QChar before = text.at(i - 1);
    const QChar after = text.at(i);
    if (before.unicode() < 0x2E80 || before == u'（' || after.isSpace())
        return false;
    return !QStringLiteral("）、，。：；").contains(after);
}

} // namespace

QFont sized(const QFont &font, double pixels)
{
    QFont result(font);
    // Rounds to a whole pixel and never goes below 1. Every measurement and drawing goes through
    // this, so both see the same rounded size.
    result.setPixelSize(std::max(1, int(std::lround(pixels))));
    return result;
}

double lineWidth(const Line &line)
{
    // Scale 1 and factor 1 with floor 0: the pieces at their own sizes, with no room limit.
    return lineSize(line, Setting{1.0, 0.0, 0.0}, 1.0).width;
}

QStringList wrap(const QString &text, const QFont &font, double width, int maxLines)
{
    const QFontMetricsF metrics(font);
    QStringList lines;
    QString rest = text;
    const bool chinese = hasChinese(text);
    // lines.size() + 1 < maxLines leaves room for the final rest, so maxLines 1 never splits and
    // maxLines 2 splits at most once.
    while (lines.size() + 1 < maxLines && metrics.horizontalAdvance(rest) > width) {
        qsizetype best = -1;
        for (qsizetype i = 1; i < rest.size(); ++i) {
            // A Latin break is the index of a space. left(i) excludes that space, and trimming
            // rest drops it.
            const bool allowed = chinese ? chineseBreak(rest, i) : rest.at(i) == u' ';
            if (!allowed)
                continue;
            // Candidates are tried left to right and their widths only grow, so the first one too
            // wide ends the search. best is the last break that still fits.
            if (metrics.horizontalAdvance(rest.left(i)) > width)
                break;
            best = i;
        }
        // With no break that fits, the rest becomes the last line as it is, even if it is too
        // wide.
        if (best <= 0)
            break;
        lines << rest.left(best).trimmed();
        rest = rest.mid(best).trimmed();
    }
    lines << rest;
    return lines;
}

QStringList splitColumn(const QString &text, const QFont &font, double spacing, double length)
{
    auto measure = [&font, spacing](const QString &part) {
        return Sheet::columnLength(part, font, spacing);
    };
    QStringList pieces;
    QString rest = text;
    // The count of columns is ceil(total / length), capped at 3. Example: total 250 and length 100
    // gives 3 columns. A text that fits (count 1) or is empty (count 0) skips the loop and comes
    // back whole.
    for (int left = std::min(3, int(std::ceil(measure(text) / length))); left > 1; --left) {
        // Aims each cut at an even share of what is left. With 250 and 3 columns the first target
        // is 83.3, and the next target is the remainder over 2.
        const double target = measure(rest) / left;
        qsizetype best = -1;
        double distance = 0;
        for (qsizetype i = 1; i < rest.size(); ++i) {
            if (!chineseBreak(rest, i))
                continue;
            const double first = measure(rest.left(i));
            // Breaks past length are never taken, so each cut-off piece fits. Only the last piece
            // can exceed length, when the text is over three lengths.
            if (first > length)
                break;
            if (best < 0 || std::abs(first - target) < distance) {
                best = i;
                distance = std::abs(first - target);
            }
        }
        if (best <= 0)
            break;
        // Pieces are not trimmed, so joining them gives back the text.
        pieces << rest.left(best);
        rest = rest.mid(best);
    }
    pieces << rest;
    return pieces;
}

// The painter stays active on picture until finish ends it.
Sheet::Sheet(QSize size, const QColor &paper) : picture(size, QImage::Format_RGB32)
{
    picture.fill(paper);
    paint.begin(&picture);
    paint.setRenderHint(QPainter::Antialiasing);
    paint.setRenderHint(QPainter::TextAntialiasing);
}

Setting Sheet::fit(const Block &block, const QRectF &room) const
{
    Setting setting{1.0, block.uniform ? 0.0 : block.floor, room.width()};
    auto fits = [&block, &room](const Setting &trial) {
        // A non-uniform block tests only its height, since lineFactor already narrows each
        // too-wide line.
        if (!block.uniform)
            return blockSize(block, trial).height() <= room.height();
        // Uniform lines must shrink together so their labels stay aligned. A huge width keeps
        // lineFactor at 1, and the block's width is checked against the room instead.
        const Setting whole{trial.scale, 0.0, 1e9};
        const QSizeF size = blockSize(block, whole);
        return size.width() <= room.width() && size.height() <= room.height();
    };
    // The scale falls by 3% a step. If nothing fits, the loop stops after 40 steps at 0.97^40 ≈
    // 0.296 and returns that setting, even though the block still overflows.
    for (int step = 0; step < 40 && setting.scale > 0.3; ++step) {
        if (fits(setting))
            break;
        setting.scale *= 0.97;
    }
    return setting;
}

QSizeF Sheet::measure(const Block &block, const QRectF &room) const
{
    // Uses the same fit and blockSize as place, so the size returned is the size place would draw.
    return blockSize(block, fit(block, room));
}

void Sheet::note(const QRectF &rect, double size)
{
    texts.push_back(rect);
    // smallest starts at 1e9, so smallestText returns 1e9 until something is drawn.
    smallest = std::min(smallest, size);
}

void Sheet::place(const Block &block, const QRectF &room, Qt::Alignment where)
{
    // An empty block draws and records nothing.
    if (block.empty())
        return;
    const Setting setting = fit(block, room);
    const QSizeF size = blockSize(block, setting);
    double left = room.left();
    if (where & Qt::AlignRight)
        left = room.right() - size.width();
    else if (where & Qt::AlignHCenter)
        left = room.left() + (room.width() - size.width()) / 2;
    double y = room.top();
    if (where & Qt::AlignBottom)
        y = room.bottom() - size.height();
    else if (where & Qt::AlignVCenter)
        y = room.top() + (room.height() - size.height()) / 2;
    // Each line sits at the same scale but with its own factor. Within the block's width it is
    // aligned by block.align, while where places the whole block in the room.
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        const Line &line = block.lines[i];
        const double factor = lineFactor(line, setting);
        const LineSize extent = lineSize(line, setting, factor);
        y += i ? line.above * setting.scale : 0;
        const double baseline = y + extent.ascent;
        double x = left;
        if (block.align & Qt::AlignRight)
            x = left + size.width() - extent.width;
        else if (block.align & Qt::AlignHCenter)
            x = left + (size.width() - extent.width) / 2;
        for (const Piece &piece : line.pieces) {
            const double px = pixels(piece, setting, factor);
            const double share = px / piece.font.pixelSize();
            x += piece.before * share;
            double width = piece.width * share;
            if (piece.icon != Icon::None) {
                const double side = iconSide(piece, px);
                // The icon's top is set back from the baseline by 0.8 px, or 0.86 px on a disc, of
                // its pixel size. The rectangle noted is the icon box itself.
                const QRectF box(x, baseline - px * (piece.disc.isValid() ? 0.86 : 0.8), side,
                                 side);
                drawIcon(piece.icon, box, piece.color, piece.disc);
                note(box, px);
                width = std::max(width, side);
            } else if (!piece.text.isEmpty()) {
                const QFont font = sized(piece.font, px);
                paint.setFont(font);
                paint.setPen(piece.color);
                paint.drawText(QPointF(x, baseline), piece.text);
                const double advance = QFontMetricsF(font).horizontalAdvance(piece.text);
                note(QRectF(x, baseline - px * ascentShare, advance,
                            px * (ascentShare + descentShare)),
                     px);
                width = std::max(width, advance);
            }
            // A piece with no text and no icon still advances by its least width, which serves as
            // a spacer.
            x += width;
        }
        y = baseline + extent.descent;
    }
}

void Sheet::drawIcon(Icon icon, const QRectF &outer, const QColor &color, const QColor &disc)
{
    paint.save();
    QRectF box = outer;
    // The disc fills the whole box, and the glyph is inset 22% on every side so it sits within the
    // disc.
    if (disc.isValid()) {
        paint.setPen(Qt::NoPen);
        paint.setBrush(disc);
        paint.drawEllipse(outer);
        box = outer.adjusted(outer.width() * 0.22, outer.height() * 0.22, -outer.width() * 0.22,
                             -outer.height() * 0.22);
    }
    paint.translate(box.topLeft());
    // From here on, glyph coordinates lie in a unit square. Pen widths such as 0.11 are shares of
    // the box, so strokes scale with the icon.
    paint.scale(box.width(), box.height());
    QPen pen(color, 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    paint.setPen(pen);
    paint.setBrush(Qt::NoBrush);
    switch (icon) {
    case Icon::Phone: {
        pen.setWidthF(0.2);
        paint.setPen(pen);
        QPainterPath handle;
        handle.moveTo(0.28, 0.16);
        handle.cubicTo(0.02, 0.36, 0.36, 0.92, 0.82, 0.74);
        paint.drawPath(handle);
        pen.setWidthF(0.26);
        paint.setPen(pen);
        paint.drawLine(QPointF(0.14, 0.24), QPointF(0.36, 0.06));
        paint.drawLine(QPointF(0.74, 0.9), QPointF(0.92, 0.66));
        break;
    }
    case Icon::Mobile:
        paint.drawRoundedRect(QRectF(0.26, 0.04, 0.48, 0.92), 0.1, 0.1);
        paint.setBrush(color);
        paint.drawEllipse(QPointF(0.5, 0.82), 0.05, 0.05);
        paint.drawLine(QPointF(0.42, 0.14), QPointF(0.58, 0.14));
        break;
    case Icon::Fax:
        paint.drawRect(QRectF(0.26, 0.08, 0.48, 0.34));
        paint.setPen(Qt::NoPen);
        paint.setBrush(color);
        paint.drawRoundedRect(QRectF(0.06, 0.42, 0.88, 0.44), 0.08, 0.08);
        // The slot is painted in the disc colour, or in white without a disc, not in the paper
        // colour.
        paint.setBrush(disc.isValid() ? disc : QColor(Qt::white));
        paint.drawRect(QRectF(0.24, 0.66, 0.52, 0.08));
        break;
    case Icon::Mail:
        paint.drawRect(QRectF(0.06, 0.2, 0.88, 0.6));
        paint.drawPolyline(
            QPolygonF({QPointF(0.06, 0.22), QPointF(0.5, 0.56), QPointF(0.94, 0.22)}));
        break;
    case Icon::Web:
        pen.setWidthF(0.08);
        paint.setPen(pen);
        paint.drawEllipse(QPointF(0.5, 0.5), 0.44, 0.44);
        paint.drawEllipse(QPointF(0.5, 0.5), 0.18, 0.44);
        paint.drawLine(QPointF(0.06, 0.5), QPointF(0.94, 0.5));
        paint.drawLine(QPointF(0.14, 0.28), QPointF(0.86, 0.28));
        paint.drawLine(QPointF(0.14, 0.72), QPointF(0.86, 0.72));
        break;
    case Icon::Place: {
        QPainterPath pin;
        // With odd-even fill, the circle added inside the pin is cut out as a hole.
        pin.setFillRule(Qt::OddEvenFill);
        pin.moveTo(0.5, 0.98);
        pin.cubicTo(0.3, 0.7, 0.16, 0.56, 0.16, 0.38);
        pin.arcTo(QRectF(0.16, 0.04, 0.68, 0.68), 180, -180);
        pin.cubicTo(0.84, 0.56, 0.7, 0.7, 0.5, 0.98);
        pin.addEllipse(QPointF(0.5, 0.38), 0.13, 0.13);
        paint.setPen(Qt::NoPen);
        paint.setBrush(color);
        paint.drawPath(pin);
        break;
    }
    case Icon::Chat: {
        QPainterPath bubble;
        bubble.setFillRule(Qt::OddEvenFill);
        bubble.addRoundedRect(QRectF(0.04, 0.1, 0.92, 0.62), 0.2, 0.2);
        bubble.moveTo(0.24, 0.7);
        bubble.lineTo(0.18, 0.94);
        bubble.lineTo(0.46, 0.7);
        bubble.closeSubpath();
        for (double x : {0.3, 0.5, 0.7})
            bubble.addEllipse(QPointF(x, 0.41), 0.06, 0.06);
        paint.setPen(Qt::NoPen);
        paint.setBrush(color);
        // The three dots are first cut out as holes by odd-even fill. The squares that follow then
        // cover them in the disc colour, or in white.
        paint.drawPath(bubble.simplified());
        for (double x : {0.3, 0.5, 0.7})
            paint.fillRect(QRectF(x - 0.05, 0.36, 0.1, 0.1),
                           disc.isValid() ? disc : QColor(Qt::white));
        break;
    }
    case Icon::None:
        break;
    }
    paint.restore();
}

void Sheet::logo(const QRectF &box, int shape, const QColor &main, const QColor &second,
                 const QString &mark, const QFont &markFont)
{
    // Records the whole box first, so clean fails for any text that overlaps the logo.
    keepClear(box);
    paint.save();
    // The box is taken as square: its width sizes both axes in at().
    const double side = box.width();
    auto at = [&box, side](double x, double y) {
        return box.topLeft() + QPointF(x * side, y * side);
    };
    // Letters stand white on a dark figure, in the second colour on a light one.
    const QColor markInk = main.lightness() > 200 ? second : QColor(Qt::white);
    auto drawMark = [&](const QRectF &room, const QColor &ink) {
        // Marks longer than two characters get 0.42 of the room's height, shorter ones 0.58.
        // Example: a 60 px room with "AB" gives 35 px. If that is 60 px wide, against a limit of
        // 48 px, it becomes 35 × 48 / 60 = 28 px.
        QFont font = sized(markFont, room.height() * (mark.size() > 2 ? 0.42 : 0.58));
        const double width = QFontMetricsF(font).horizontalAdvance(mark);
        if (width > room.width() * 0.8)
            font = sized(markFont, font.pixelSize() * room.width() * 0.8 / width);
        paint.setFont(font);
        paint.setPen(ink);
        paint.drawText(room, Qt::AlignCenter, mark);
    };
    paint.setPen(Qt::NoPen);
    // Shapes 0, 1 and 5 draw the mark. Without a mark they fall back to shape 2, the three rings.
    // Any other number outside 0 to 9 falls to the default cross.
    switch (mark.isEmpty() && (shape <= 1 || shape == 5) ? 2 : shape) {
    case 0:
        paint.setBrush(main);
        paint.drawEllipse(box);
        drawMark(box, markInk);
        break;
    case 1:
        paint.setBrush(main);
        paint.drawRoundedRect(box, side * 0.18, side * 0.18);
        drawMark(box, markInk);
        break;
    case 2:
        paint.setBrush(Qt::NoBrush);
        paint.setPen(QPen(main, side * 0.07));
        paint.drawEllipse(at(0.36, 0.38), side * 0.24, side * 0.24);
        paint.setPen(QPen(second, side * 0.07));
        paint.drawEllipse(at(0.64, 0.38), side * 0.24, side * 0.24);
        paint.setPen(QPen(main, side * 0.07));
        paint.drawEllipse(at(0.5, 0.64), side * 0.24, side * 0.24);
        break;
    case 3:
        paint.setBrush(main);
        paint.drawPolygon(QPolygonF({at(0.0, 0.92), at(0.4, 0.18), at(0.8, 0.92)}));
        paint.setBrush(second);
        paint.drawPolygon(QPolygonF({at(0.36, 0.92), at(0.7, 0.4), at(1.0, 0.92)}));
        break;
    case 4:
        for (int quarter = 0; quarter < 4; ++quarter) {
            paint.setBrush(quarter % 2 ? second : main);
            // Angles are in sixteenths of a degree. Each of the four slices spans 74°, starting 8°
            // past its quarter, which leaves 16° gaps. The colours alternate between main and
            // second.
            paint.drawPie(box.adjusted(side * 0.04, side * 0.04, -side * 0.04, -side * 0.04),
                          quarter * 90 * 16 + 8 * 16, 74 * 16);
        }
        break;
    case 5: {
        paint.setBrush(main);
        paint.drawRect(box.adjusted(side * 0.06, side * 0.06, -side * 0.06, -side * 0.06));
        paint.setPen(QPen(markInk, side * 0.03));
        paint.setBrush(Qt::NoBrush);
        paint.drawRect(box.adjusted(side * 0.14, side * 0.14, -side * 0.14, -side * 0.14));
        drawMark(box.adjusted(side * 0.2, side * 0.2, -side * 0.2, -side * 0.2), markInk);
        break;
    }
    case 6:
        paint.setBrush(main);
        paint.drawPolygon(QPolygonF({at(0.5, 0.02), at(0.98, 0.5), at(0.5, 0.98)}));
        paint.setBrush(second);
        paint.drawPolygon(QPolygonF({at(0.5, 0.02), at(0.02, 0.5), at(0.5, 0.98)}));
        break;
    case 7: {
        QPainterPath leaf;
        leaf.moveTo(at(0.1, 0.9));
        leaf.cubicTo(at(0.1, 0.3), at(0.5, 0.06), at(0.94, 0.06));
        leaf.cubicTo(at(0.94, 0.5), at(0.7, 0.9), at(0.1, 0.9));
        paint.setBrush(main);
        paint.drawPath(leaf);
        paint.setPen(QPen(second, side * 0.04));
        paint.drawLine(at(0.14, 0.86), at(0.72, 0.3));
        break;
    }
    case 8:
        paint.setBrush(Qt::NoBrush);
        paint.setPen(QPen(main, side * 0.12));
        paint.drawEllipse(at(0.5, 0.5), side * 0.4, side * 0.4);
        paint.setPen(Qt::NoPen);
        paint.setBrush(second);
        paint.drawEllipse(at(0.5, 0.5), side * 0.14, side * 0.14);
        break;
    case 9:
        paint.setBrush(main);
        paint.drawRoundedRect(QRectF(at(0.05, 0.12), QSizeF(side * 0.9, side * 0.18)), side * 0.09,
                              side * 0.09);
        paint.setBrush(second);
        paint.drawRoundedRect(QRectF(at(0.05, 0.41), QSizeF(side * 0.66, side * 0.18)), side * 0.09,
                              side * 0.09);
        paint.setBrush(main);
        paint.drawRoundedRect(QRectF(at(0.05, 0.7), QSizeF(side * 0.42, side * 0.18)), side * 0.09,
                              side * 0.09);
        break;
    default:
        paint.setBrush(main);
        paint.drawRect(QRectF(at(0.36, 0.08), QSizeF(side * 0.28, side * 0.84)));
        paint.drawRect(QRectF(at(0.08, 0.36), QSizeF(side * 0.84, side * 0.28)));
        break;
    }
    paint.restore();
}

double Sheet::columnLength(const QString &text, const QFont &font, double spacing)
{
    const QFontMetricsF metrics(font);
    // em is the font's pixel size, so the font must be set by pixel size.
    const double em = font.pixelSize();
    double length = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i) == u' ') {
            length += em * 0.5;
            ++i;
        } else if (rotatedInColumn(text.at(i))) {
            qsizetype end = i;
            // A run of turned characters takes in spaces between Latin words. It ends at a space
            // followed by an upright character, so that space counts as half an em. This loop must
            // match the one in column, or planned lengths and drawn lengths differ.
            while (end < text.size() && rotatedInColumn(text.at(end)) &&
                   !(text.at(end) == u' ' && end + 1 < text.size() &&
                     !rotatedInColumn(text.at(end + 1))))
                ++end;
            // A turned run takes its advance plus 0.12 em of gap. Each upright character takes em
            // × spacing.
            length += metrics.horizontalAdvance(text.mid(i, end - i)) + em * 0.12;
            i = end;
        } else {
            length += em * spacing;
            ++i;
        }
    }
    return length;
}

void Sheet::column(const QString &text, const QFont &font, const QColor &color, double x,
                   double top, double spacing)
{
    const QFontMetricsF metrics(font);
    const double em = font.pixelSize();
    paint.setFont(font);
    paint.setPen(color);
    double y = top;
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i) == u' ') {
            y += em * 0.5;
            ++i;
        } else if (rotatedInColumn(text.at(i))) {
            qsizetype end = i;
            while (end < text.size() && rotatedInColumn(text.at(end)) &&
                   !(text.at(end) == u' ' && end + 1 < text.size() &&
                     !rotatedInColumn(text.at(end + 1))))
                ++end;
            const QString run = text.mid(i, end - i);
            paint.save();
            paint.translate(x, y + em * 0.06);
            // A positive angle turns clockwise on the y-down canvas. The baseline at 0.36 em in
            // the turned frame lies left of x, and the glyphs rise to the right, so the run sits
            // about centred on x.
            paint.rotate(90);
            paint.drawText(QPointF(0, em * 0.36), run);
            paint.restore();
            y += metrics.horizontalAdvance(run) + em * 0.12;
            i = end;
        } else {
            const QString ch = text.mid(i, 1);
            // Upright characters are centred on x, with the baseline 0.88 em below the slot's top.
            paint.drawText(QPointF(x - metrics.horizontalAdvance(ch) / 2, y + em * 0.88), ch);
            y += em * spacing;
            ++i;
        }
    }
    // The whole column is noted as one rectangle 1.1 em wide. Its length is y − top, which matches
    // columnLength for the same arguments.
    note(QRectF(x - em * 0.55, top, em * 1.1, y - top), em);
}

bool Sheet::clean(double margin) const
{
    const QRectF card = QRectF(QPointF(0, 0), size()).adjusted(margin, margin, -margin, -margin);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Each text must lie inside the card inset by the margin.
        if (!card.contains(texts[i]))
            return false;
        for (std::size_t j = i + 1; j < texts.size(); ++j)
            if (texts[i].intersected(texts[j]).width() > 1 &&
                texts[i].intersected(texts[j]).height() > 1)
                return false;
        for (const QRectF &clear : taken)
            if (texts[i].intersects(clear))
                return false;
    }
    return true;
}

QImage Sheet::finish()
{
    // Ends the painter, so no drawing may follow. The copy returned uses three bytes a pixel.
    paint.end();
    return picture.convertToFormat(QImage::Format_RGB888);
}

} // namespace bench::familyc
