/*
 * Functions that correct, in place, the list of lines that a page reading found, before each line
 * is read again on its own. A changed or added line gets empty text and zero confidence, which
 * marks it as not yet read. commonHeight gives the median line height. addMissedText and
 * addSmallText take that height as common and measure every size against it. joinLabels only moves
 * text between lines that are already there and merges their boxes.
 */
#include "PageLines.h"

#include "LeptonicaPointers.h"
#include "LineLabels.h"

#include <QRegularExpression>
#include <algorithm>
#include <leptonica/allheaders.h>
#include <memory>

namespace scan {

namespace {

// Leptonica's box of a rectangle widened by margin on every side.
Box boxAround(const QRect &rect, int margin)
{
    return Box(boxCreate(rect.left() - margin, rect.top() - margin, rect.width() + 2 * margin,
                         rect.height() + 2 * margin));
}

} // namespace

// Heights are collected into a separate vector because nth_element reorders it, and the caller's
// lines must not be reordered.
float commonHeight(const std::vector<TextLine> &lines)
{
    std::vector<int> heights;
    for (const TextLine &line : lines)
        heights.push_back(line.box.height());
    if (heights.empty())
        return 0.0F;
    // With an even count this takes the upper of the two middle values: for heights 20, 30, 40, 50
    // it takes index 2, so 40.
    const auto middle = heights.begin() + std::ptrdiff_t(heights.size() / 2);
    std::nth_element(heights.begin(), middle, heights.end());
    return float(*middle);
}

void joinLineParts(std::vector<TextLine> &lines)
{
    // After every join, the scan starts again from the first pair. The erase shifts the indices,
    // and the united box may now meet a line that it missed before.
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
                // Two parts join only if three conditions hold. They overlap vertically by at
                // least 70% of the lower height. The taller is at most 1.4 times the lower:
                // heights 30 and 40 pass (400 ≤ 420), but 30 and 45 do not. The horizontal gap is
                // at most the taller height, or 1.5 times it when one part is a single character.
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

void addMissedText(::Pix *binary, std::vector<TextLine> &lines, float common)
{
    std::vector<QRect> found;
    // The copy is blanked inside each known line, plus 2 pixels around it, so that only marks
    // outside every line are left.
    Pix rest(pixCopy(nullptr, binary));
    if (!rest)
        return;
    for (const TextLine &line : lines) {
        const auto box = boxAround(line.box, 2);
        pixClearInRect(rest.get(), box.get());
    }
    // The first selection keeps marks with either side at least small; the second keeps marks with
    // both sides at most large. For common 40, small is 12 and large is 160.
    const int small = std::max(3, int(common * 0.3F));
    const int large = int(common * 4.0F);
    l_int32 changed = 0;
    Pix marks(pixSelectBySize(rest.get(), small, small, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GTE,
                              &changed));
    Pix sized(marks ? pixSelectBySize(marks.get(), large, large, 8, L_SELECT_IF_BOTH,
                                      L_SELECT_IF_LTE, &changed)
                    : nullptr);
    if (!sized)
        return;
    const int join = std::max(3, int(common * 0.9F));
    // A horizontal closing, join wide and 1 high, runs characters of one row closer than about a
    // character into one component, so each box below is a word or a run of words.
    Pix joined(pixCloseBrick(nullptr, sized.get(), join, 1));
    if (!joined)
        return;
    Boxa boxes(pixConnCompBB(joined.get(), 8));
    if (!boxes)
        return;
    for (int i = 0; i < boxaGetCount(boxes.get()); ++i) {
        l_int32 x, y, w, h;
        boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
        // The box must be between half and four times common in height, and not narrower than 0.6
        // of its height. This drops lone narrow strokes.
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
            // The first line that overlaps the box vertically by 60% of the smaller height, and
            // stands at most one line height to its left or right, takes it in.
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
    // New lines are appended only after the loop. That way, a box found later can widen only the
    // page's own lines, never a box found earlier in this call.
    for (const QRect &box : found) {
        TextLine line;
        line.box = box;
        line.confidence = 0;
        lines.push_back(line);
    }
}

void addSmallText(::Pix *binary, std::vector<TextLine> &lines, float common)
{
    constexpr float smallShare = 0.55F;
    constexpr float largeShare = 0.7F;
    constexpr float gapShare = 0.3F;
    // The count is taken before the loop, so lines appended here are never themselves split again.
    const std::size_t count = lines.size();
    for (std::size_t i = 0; i < count; ++i) {
        const QRect line = lines[i].box;
        if (float(line.height()) < 1.5F * common)
            continue;
        const auto clip = boxAround(line, 0);
        Pix crop(pixClipRectangle(binary, clip.get(), nullptr));
        Boxa boxes(crop ? pixConnCompBB(crop.get(), 8) : nullptr);
        if (!boxes)
            continue;
        std::vector<QRect> marks;
        for (int b = 0; b < boxaGetCount(boxes.get()); ++b) {
            l_int32 x, y, w, h;
            boxaGetBoxGeometry(boxes.get(), b, &x, &y, &w, &h);
            // Component boxes come relative to the clipped line and are moved back into page
            // pixels.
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
                // A remainder narrower than common, or lower than 0.4 of common, gives no line,
                // and the line is not split at any later mark.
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

void joinLabels(std::vector<TextLine> &lines)
{
    // The index advances only when no label is merged. After an erase, the next line has moved
    // into position i.
    for (std::size_t i = 0; i < lines.size();) {
        const TextLine &label = lines[i];
        std::size_t value = lines.size();
        int nearest = 0;
        if (isLabelOnly(label.text)) {
            const int middle = label.box.center().y();
            for (std::size_t j = 0; j < lines.size(); ++j) {
                const QRect &box = lines[j].box;
                const int gap = box.left() - label.box.right();
                // A candidate value starts between half the label's height to its left and three
                // label heights to its right, spans the label's vertical middle, and is not a
                // label itself. The smallest gap wins.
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

} // namespace scan
