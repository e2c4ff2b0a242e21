/*
 * Draws synthetic business cards: a random content record from familyb is laid out by a Designer
 * into a 2000×1200 image, or a 1200×2000 upright one, using one of six layouts, and the accepted
 * card comes back with its expected values. The Designer first picks a style (palette, faces,
 * point sizes, label scheme), then a layout method places logo, company, name block and contacts
 * through shared helpers. These helpers shrink type until lines fit and record every ink rectangle
 * in m_boxes. A design is rejected when a line cannot fit at the smallest size, a block overruns
 * its region, or ink boxes overlap or leave the card's margin, and FamilyB::next then tries again.
 * Every choice draws from one mt19937, so a seed reproduces the same sequence of cards.
 */
#include "FamilyB.h"

#include "FamilyBContent.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

using familyb::Content;
using familyb::Language;

// Decodes a UTF-8 literal, which is how every Chinese string in this file becomes a QString.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// A typeface and weight Debian ships.
struct Face
{
    const char *family;
    // Cast straight to QFont::Weight by font(), so in-between values such as 350 are passed on as
    // they are.
    int weight;
};

// pick() chooses uniformly among the entries, so Noto Sans CJK SC, with four of the eleven, sets
// the body text most often.
const Face chineseFaces[] = {
    {"Noto Sans CJK SC", 300},  {"Noto Sans CJK SC", 350},    {"Noto Sans CJK SC", 400},
    {"Noto Sans CJK SC", 500},  {"Noto Serif CJK SC", 300},   {"Noto Serif CJK SC", 400},
    {"Noto Serif CJK SC", 500}, {"WenQuanYi Micro Hei", 400}, {"WenQuanYi Zen Hei", 400},
    {"AR PL UMing CN", 400},    {"AR PL UKai CN", 400},
};
// Name faces lean heavier than the body faces; a name set in this face sits beside body text from
// chineseFaces.
const Face chineseNameFaces[] = {
    {"Noto Sans CJK SC", 500},  {"Noto Sans CJK SC", 700},    {"Noto Sans CJK SC", 900},
    {"Noto Serif CJK SC", 600}, {"Noto Serif CJK SC", 700},   {"Noto Serif CJK SC", 900},
    {"WenQuanYi Zen Hei", 400}, {"WenQuanYi Micro Hei", 400}, {"AR PL UKai CN", 400},
    {"AR PL UMing CN", 400},    {"Noto Sans CJK SC", 400},
};
// A CJK face is listed here too, so Latin text on some cards is set in the CJK font's Latin
// glyphs.
const Face latinFaces[] = {
    {"DejaVu Sans", 400},      {"DejaVu Sans", 200},      {"DejaVu Serif", 400},
    {"Liberation Sans", 400},  {"Liberation Serif", 400}, {"Liberation Sans Narrow", 400},
    {"Noto Sans CJK SC", 300}, {"Noto Sans CJK SC", 400}, {"DejaVu Sans Condensed", 400},
};
// The last entry is a regular weight, so some Latin names are not bold.
const Face latinNameFaces[] = {
    {"DejaVu Sans", 700},      {"DejaVu Serif", 700},     {"Liberation Sans", 700},
    {"Liberation Serif", 700}, {"Noto Sans CJK SC", 500}, {"Liberation Sans Narrow", 700},
    {"DejaVu Sans", 400},
};

// The order of these values must match labelNames, which is indexed by int(Labels).
enum class Labels
{
    ChineseWords,
    EnglishWords,
    Letters,
    Symbols,
    Icons,
    None
};
// Indexed by int(m_style.labels) when draw() writes the description.
const char *const labelNames[] = {"chinese labels", "english labels", "letter labels",
                                  "symbol labels",  "icons",          "no labels"};

// The first six values, Office through Address, index the six-entry label tables in label(). They
// are also the only kinds that itemLine and verticalWriting draw as icons, through an int
// comparison with Address, so reordering them changes labels and icons.
enum class Kind
{
    Office,
    Mobile,
    Fax,
    Email,
    Web,
    Address,
    LatinAddress,
    Postcode,
    WeChat,
    QQ,
    Scope
};

// One contact item as printed: its label and its value.
struct Item
{
    Kind kind;
    QString value;
};

struct Palette
{
    QColor paper;
    QColor ink;
    QColor soft; // secondary text
    QColor accent;
    // True for the dark-ground palettes. It decides the logo's second colour, the colour of
    // letters inside the logo, and the band colour in band().
    bool dark;
};

// How one card is set.
struct Style
{
    // band() swaps these colours for a while to draw light on its band and then restores them.
    Palette colours;
    Face chinese;
    Face chineseName;
    Face latin;
    Face latinName;
    // Sizes here are in points; px() and font() turn them into pixels at the card's scale.
    double namePt;
    double companyPt;
    double titlePt;
    double detailPt;
    Labels labels;
    // Placed between a label and its value; itemLine replaces it when the label's script does not
    // match the scheme.
    QString separator;
    // Only honoured by contacts() for left-aligned blocks. It also turns off pairing in
    // contactLines.
    bool alignedLabels;
    bool solidIcons;
    // Ranges 0 to 7 and selects the case in logo(); 7 goes to the default peaks.
    int logoShape;
    bool logoLetters;
};

// One run of a printed line: text in one font and colour, or an icon.
struct Run
{
    QString text;
    // Carries the pixel size that fit() may reduce run by run.
    QFont font;
    QColor colour;
    int icon = -1;     // a Kind, drawn in place of a label
    double indent = 0; // blank room, in ems of the font, before a continued line
};
using Line = std::vector<Run>;

// Lays out one card per draw() call. It borrows the generator and the content by reference, so
// both must outlive it. m_style, m_boxes, m_failed and the choose() flags are state shared by
// every helper during one draw.
class Designer
{
public:
    Designer(std::mt19937 &random, const Content &content) : m_random(random), m_content(content) {}

    // Draws the card; false when something would be clipped or would cover
    // something else, and another design should be tried.
    bool draw(QImage &image, QString &description)
    {
        // The style is drawn before anything else. The order of the random draws is what makes a
        // seed reproduce a card, so moving any call changes every later card.
        m_style = style();
        // Only Chinese-language cards can be upright, with a 30% chance; every other card is
        // landscape.
        const bool portrait = m_content.language == Language::Chinese && chance(0.3);
        const int width = portrait ? 1200 : 2000;
        const int height = portrait ? 2000 : 1200;
        image = QImage(width, height, QImage::Format_RGB32);
        image.fill(m_style.colours.paper);
        // Pixels per millimetre, with the long side taken as 90 mm. Either orientation gives 2000
        // / 90 ≈ 22.2.
        m_mm = std::max(width, height) / 90.0;
        m_size = QSizeF(width, height);
        // Cleared so that the ink boxes and the failure flag describe only this drawing.
        m_boxes.clear();
        m_failed = false;
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Held only while the local painter lives; it is reset to null once painting ends, so
        // helpers can be called only from inside a layout.
        m_painter = &painter;
        QString layout;
        if (portrait) {
            if (chance(0.7)) {
                layout = QStringLiteral("vertical writing");
                verticalWriting();
            } else {
                layout = QStringLiteral("upright");
                upright();
            }
        } else {
            // 0–2 gives classic (30%), 3–5 two columns (30%), 6–7 centred (20%) and 8–9 band
            // (20%).
            const int which = uniform(0, 9);
            if (which < 3) {
                layout = QStringLiteral("classic");
                classic();
            } else if (which < 6) {
                layout = QStringLiteral("two columns");
                twoColumns();
            } else if (which < 8) {
                layout = QStringLiteral("centred");
                centred();
            } else {
                layout = QStringLiteral("band");
                band();
            }
        }
        // The painter is ended before the image leaves this method.
        painter.end();
        m_painter = nullptr;
        // Indexed by int(m_content.language), so its order follows that enum's.
        static const char *const languages[] = {"chinese", "two-language", "english"};
        // Gives, for example, "chinese classic, icons, dark, Noto Sans CJK SC 400 / DejaVu Sans
        // 400, company " followed by the content's kind. The %4 slot is ", dark" or empty.
        description = QStringLiteral("%1 %2, %3%4, %5 / %6, company %7")
                          .arg(QString::fromLatin1(languages[int(m_content.language)]), layout,
                               QString::fromLatin1(labelNames[int(m_style.labels)]),
                               m_style.colours.dark ? QStringLiteral(", dark") : QString(),
                               faceName(m_style.chinese), faceName(m_style.latin), m_content.kind);
        // A rejected card is still painted into image; the caller only discards it. tidy() runs
        // only when no step set m_failed.
        return !m_failed && tidy();
    }

private:
    // Both bounds are inclusive: uniform(0, 9) yields ten values.
    int uniform(int low, int high)
    {
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }
    // Draws from the half-open range [low, high).
    double real(double low, double high)
    {
        return std::uniform_real_distribution<double>(low, high)(m_random);
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }
    // N is deduced from the array type, so this works only on real arrays and chooses each element
    // with equal chance.
    template <typename T, std::size_t N> const T &pick(const T (&items)[N])
    {
        return items[std::size_t(uniform(0, int(N) - 1))];
    }

    // Gives, for example, "DejaVu Sans 400" for the description.
    static QString faceName(const Face &face)
    {
        return QStringLiteral("%1 %2").arg(QString::fromLatin1(face.family)).arg(face.weight);
    }

    // Builds the card's look. One card in five gets a dark ground with light ink; the rest get
    // light paper with dark ink.
    Style style()
    {
        Style s;
        if (chance(0.2)) {
            static const QColor grounds[] = {QColor(22, 34, 66), QColor(18, 18, 20),
                                             QColor(44, 47, 52), QColor(16, 58, 44),
                                             QColor(88, 20, 32), QColor(10, 52, 96)};
            static const QColor inks[] = {QColor(255, 255, 255), QColor(244, 238, 222),
                                          QColor(226, 228, 232)};
            static const QColor accents[] = {QColor(212, 175, 95), QColor(120, 180, 235),
                                             QColor(240, 150, 60), QColor(255, 255, 255)};
            // On dark grounds, secondary text is a fixed light grey.
            s.colours =
                Palette{pick(grounds), pick(inks), QColor(200, 200, 200), pick(accents), true};
        } else {
            static const QColor papers[] = {QColor(255, 255, 255), QColor(252, 250, 244),
                                            QColor(246, 245, 242), QColor(240, 244, 248),
                                            QColor(244, 246, 240), QColor(255, 255, 255),
                                            QColor(236, 226, 208)};
            static const QColor inks[] = {QColor(25, 25, 25), QColor(45, 45, 50),
                                          QColor(20, 35, 70), QColor(60, 40, 30), QColor(0, 0, 0)};
            static const QColor accents[] = {QColor(196, 28, 36),  QColor(0, 84, 166),
                                             QColor(0, 122, 84),   QColor(226, 110, 0),
                                             QColor(100, 40, 140), QColor(0, 128, 140),
                                             QColor(150, 115, 40), QColor(60, 60, 60)};
            const QColor ink = pick(inks);
            // The soft colour is either the ink itself, since lighter(100) leaves a colour
            // unchanged, or the ink at 180%.
            s.colours = Palette{pick(papers), ink, ink.lighter(chance(0.5) ? 100 : 180),
                                pick(accents), false};
            // Any soft colour whose HSL lightness is above 120 becomes mid grey, so secondary text
            // stays dark on light paper.
            if (s.colours.soft.lightness() > 120)
                s.colours.soft = QColor(90, 90, 90);
        }
        s.chinese = pick(chineseFaces);
        s.chineseName = pick(chineseNameFaces);
        s.latin = pick(latinFaces);
        s.latinName = pick(latinNameFaces);
        // Name 15–24 pt, company 9–13 pt, titles 8–10.5 pt and contact details 6.5–8.5 pt, each
        // drawn uniformly.
        s.namePt = real(15, 24);
        s.companyPt = real(9, 13);
        s.titlePt = real(8, 10.5);
        s.detailPt = real(6.5, 8.5);
        // The fax is optional content; testing it as a bool asks whether the card has one.
        const bool faxShown = bool(m_content.fax);
        // One draw from 0 to 11 serves both tables. English cards take it modulo 6, which gives
        // English words 1/3 and the other four schemes 1/6 each. Other cards give Chinese words
        // 4/12, English words, letters and icons 2/12 each, and symbols and none 1/12 each.
        const int labels = uniform(0, 11);
        if (m_content.language == Language::English) {
            static const Labels english[] = {Labels::EnglishWords, Labels::EnglishWords,
                                             Labels::Letters,      Labels::Symbols,
                                             Labels::Icons,        Labels::None};
            s.labels = english[labels % 6];
        } else {
            static const Labels chinese[] = {
                Labels::ChineseWords, Labels::ChineseWords, Labels::ChineseWords,
                Labels::EnglishWords, Labels::EnglishWords, Labels::Letters,
                Labels::Letters,      Labels::Symbols,      Labels::Icons,
                Labels::Icons,        Labels::None,         Labels::ChineseWords};
            s.labels = chinese[labels];
        }
        // With a fax on the card, unlabelled numbers could not be told apart, so "no labels"
        // becomes icons.
        if (s.labels == Labels::None && faxShown)
            s.labels = Labels::Icons;
        // Repeating an entry doubles its chance: the fullwidth colon is picked two times in five.
        static const char *const chineseSeparators[] = {"：", "：", " ", "  ", " | "};
        static const char *const latinSeparators[] = {": ", ": ", " ", "  ", ". ", " | "};
        // The Chinese separators are used only for Chinese word labels; every other scheme takes a
        // Latin separator.
        s.separator = s.labels == Labels::ChineseWords ? u(pick(chineseSeparators))
                                                       : u(pick(latinSeparators));
        s.alignedLabels = chance(0.35);
        s.solidIcons = chance(0.5);
        s.logoShape = uniform(0, 7);
        s.logoLetters = chance(0.6);
        return s;
    }

    // Fonts -----------------------------------------------------------------

    QFont font(const Face &face, double pt) const
    {
        // The points-to-pixels conversion: 0.3528 mm per point times m_mm pixels per mm. For
        // example, 8 pt on a landscape card is 8 × 0.3528 × 22.2 ≈ 62.7, rounded to 63 px, and
        // never less than 6 px.
        QFont f(QString::fromLatin1(face.family));
        f.setPixelSize(std::max(6, int(std::lround(pt * 0.3528 * m_mm))));
        f.setWeight(QFont::Weight(face.weight));
        f.setHintingPreference(QFont::PreferNoHinting);
        return f;
    }
    // Chinese text in the card's face, Latin text in its Latin face.
    QFont textFont(const QString &text, double pt) const
    {
        // Chooses by script: a string with any character at or above U+2E80 takes the Chinese
        // face, even if most of it is Latin.
        return font(hasHan(text) ? m_style.chinese : m_style.latin, pt);
    }
    // Counts every code point from U+2E80 up, which also catches fullwidth punctuation such as "："
    // and "（".
    static bool hasHan(const QString &text)
    {
        return std::any_of(text.begin(), text.end(),
                           [](QChar ch) { return ch.unicode() >= 0x2e80; });
    }
    // The same conversion as font(), but unrounded and without the 6 px floor, for distances and
    // line steps.
    double px(double pt) const { return pt * 0.3528 * m_mm; }
    // The smallest type a printer sets on a card.
    double minimumPx() const { return px(5.8); }

    // Lines -----------------------------------------------------------------

    static double runWidth(const Run &run)
    {
        // An icon run takes 1.35 em: its 0.95 em square plus room before the next run.
        if (run.icon >= 0)
            return run.font.pixelSize() * 1.35;
        // A continued line's indent counts as ems of its own font, in front of the text's advance.
        return run.indent * run.font.pixelSize() +
               QFontMetricsF(run.font).horizontalAdvance(run.text);
    }
    static double lineWidth(const Line &line)
    {
        double width = 0;
        for (const Run &run : line)
            width += runWidth(run);
        return width;
    }

    // Makes a line fit the width by setting it smaller; false when it would
    // have to be smaller than a printer sets type.
    bool fit(Line &line, double maxWidth) const
    {
        // Each round shrinks every run still above the minimum by 4%, truncating and clamping at
        // the minimum, for at most 40 rounds. For example, a 63 px run goes 60, 57, 54, 51, 48, 46
        // and then 45, where it stops. Runs shrink together, so their sizes stay roughly in
        // proportion.
        for (int step = 0; step < 40 && lineWidth(line) > maxWidth; ++step) {
            for (Run &run : line) {
                if (run.font.pixelSize() > minimumPx())
                    run.font.setPixelSize(
                        std::max(int(minimumPx()), int(run.font.pixelSize() * 0.96)));
            }
        }
        // False only when the line is still too wide with every run down at the minimum or after
        // 40 rounds.
        return lineWidth(line) <= maxWidth;
    }

    // Draws a line at a baseline, aligned at x; returns its ink.
    QRectF drawLine(Line line, double x, double baseline, Qt::Alignment align, double maxWidth)
    {
        if (!fit(line, maxWidth))
            m_failed = true;
        const double width = lineWidth(line);
        double left = x;
        // AlignHCenter centres the line on x and AlignRight ends it at x; otherwise x is its left
        // edge.
        if (align & Qt::AlignHCenter)
            left = x - width / 2;
        else if (align & Qt::AlignRight)
            left = x - width;
        QRectF ink;
        for (const Run &run : line) {
            QRectF box;
            if (run.icon >= 0) {
                // The icon is a square of 0.95 em whose top sits 0.86 of its side above the
                // baseline, so it stands about as high as a capital.
                const double side = run.font.pixelSize() * 0.95;
                box = QRectF(left, baseline - side * 0.86, side, side);
                drawIcon(Kind(run.icon), box, run.colour);
            } else if (!run.text.isEmpty()) {
                // The indent moves only the text; left already points at the run's start.
                const double start = left + run.indent * run.font.pixelSize();
                m_painter->setFont(run.font);
                m_painter->setPen(run.colour);
                m_painter->drawText(QPointF(start, baseline), run.text);
                // tightBoundingRect is relative to the baseline origin, so translating it to the
                // drawing point gives the glyphs' ink on the card.
                box =
                    QFontMetricsF(run.font).tightBoundingRect(run.text).translated(start, baseline);
            }
            // Runs with no ink, such as the space after an icon, add nothing to the line's box.
            if (!box.isEmpty())
                ink = ink.isNull() ? box : ink.united(box);
            left += runWidth(run);
        }
        // The whole line is recorded as one box, so tidy() does not compare the runs of one line
        // with each other.
        if (!ink.isNull())
            m_boxes.push_back(ink);
        return ink;
    }

    Line plain(const QString &text, const QFont &f, const QColor &colour) const
    {
        return Line{Run{text, f, colour}};
    }

    QRectF text(const QString &text, const QFont &f, const QColor &colour, double x,
                double baseline, Qt::Alignment align, double maxWidth)
    {
        return drawLine(plain(text, f, colour), x, baseline, align, maxWidth);
    }

    // Whether a line may break before position i: after the city, a
    // district, a road, a number, a closing bracket or a list's comma,
    // before the legal form; in Latin at a space that does not follow an
    // abbreviation; in a list of numbers only between two numbers.
    static bool breakable(const QString &text, int i, bool numbers = false)
    {
        if (i < 2 || i > text.size() - 2)
            return false;
        if (numbers)
            return text.mid(i - 2, 2) == QLatin1String("/ ");
        const QChar before = text.at(i - 1);
        if (hasHan(text)) {
            static const QString ends = u("市区县号路街道院司楼座）、");
            if (before.unicode() < 0x2e80 && text.at(i).unicode() < 0x2e80)
                return false;
            return ends.contains(before) || text.mid(i).startsWith(u("有限")) ||
                   text.mid(i).startsWith(u("股份")) || text.mid(i).startsWith(u("集团"));
        }
        return before == QLatin1Char(' ') && text.at(i - 2) != QLatin1Char('.');
    }

    // A company name that may break over two lines where the room is
    // narrow, at the break that balances the lines best.
    QStringList wrapped(const QString &text, const QFont &f, double maxWidth) const
    {
        const QFontMetricsF metrics(f);
        // A one-line name may be up to 30% wider than the room, because fit() can shrink it that
        // far. The slack is smaller when the font is nearer the minimum: 63 px over 45.5 gives
        // 1.385, clamped to 1.3, while 50 px allows only 1.1.
        const double shrink = std::clamp(f.pixelSize() / minimumPx(), 1.0, 1.3);
        if (metrics.horizontalAdvance(text) <= maxWidth * shrink)
            return {text};
        int best = -1;
        double bestBalance = 1e9;
        // Tries every legal break and keeps the one where the two halves differ least in width; on
        // equal balance the earlier break wins.
        for (int i = 2; i < text.size() - 1; ++i) {
            if (!breakable(text, i))
                continue;
            const double balance = std::abs(metrics.horizontalAdvance(text.left(i)) -
                                            metrics.horizontalAdvance(text.mid(i)));
            if (balance < bestBalance) {
                bestBalance = balance;
                best = i;
            }
        }
        // With no legal break, the name stays on one line and drawLine's fit() shrinks it or marks
        // the design failed.
        if (best < 0)
            return {text};
        // Trimming drops the space left at a Latin break.
        return {text.left(best).trimmed(), text.mid(best).trimmed()};
    }

    // A long address, list or pair of numbers parted where it may break, the first part as long as
    // the width allows.
    static QStringList parted(const QString &text, const QFont &f, double width, bool numbers)
    {
        // Greedy: the last legal break whose left part still fits the width wins, so the first
        // part is as long as possible. With no such break, the text is returned whole.
        const QFontMetricsF metrics(f);
        int best = -1;
        for (int i = 2; i < text.size() - 1; ++i) {
            if (breakable(text, i, numbers) &&
                metrics.horizontalAdvance(text.left(i).trimmed()) <= width)
                best = i;
        }
        if (best < 0)
            return {text};
        return {text.left(best).trimmed(), text.mid(best).trimmed()};
    }

    // Icons and logos ---------------------------------------------------------

    void drawIcon(Kind kind, const QRectF &box, const QColor &colour)
    {
        // Icons are drawn in a unit square scaled to the box, so every coordinate below is a
        // fraction of the icon's side and the pen is a tenth of it.
        QPainter &p = *m_painter;
        p.save();
        p.translate(box.topLeft());
        p.scale(box.width(), box.height());
        QColor fore = colour;
        // Solid icons are a disc in the icon colour with the glyph in the paper colour, scaled to
        // 64% and offset by 0.18 so it sits centred (0.18 + 0.64 + 0.18 = 1).
        if (m_style.solidIcons) {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(QRectF(0, 0, 1, 1));
            fore = m_style.colours.paper;
            p.translate(0.18, 0.18);
            p.scale(0.64, 0.64);
        }
        QPen pen(fore, 0.1);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Only Office through Address reach here from itemLine and verticalWriting, so the default
        // map pin serves Address.
        switch (kind) {
        case Kind::Office: {
            QPainterPath handset;
            handset.moveTo(0.2, 0.15);
            handset.cubicTo(0.05, 0.45, 0.45, 0.95, 0.85, 0.8);
            QPen thick(fore, 0.16);
            thick.setCapStyle(Qt::RoundCap);
            p.setPen(thick);
            p.drawPath(handset);
            p.setPen(Qt::NoPen);
            p.setBrush(fore);
            p.drawEllipse(QRectF(0.08, 0.05, 0.26, 0.22));
            p.drawEllipse(QRectF(0.7, 0.68, 0.24, 0.26));
            break;
        }
        case Kind::Mobile:
            p.drawRoundedRect(QRectF(0.28, 0.05, 0.44, 0.9), 0.08, 0.08);
            p.drawLine(QPointF(0.42, 0.8), QPointF(0.58, 0.8));
            break;
        case Kind::Fax:
            p.drawRect(QRectF(0.1, 0.4, 0.8, 0.38));
            p.drawRect(QRectF(0.28, 0.1, 0.44, 0.3));
            p.drawLine(QPointF(0.28, 0.9), QPointF(0.72, 0.9));
            break;
        case Kind::Email:
            p.drawRect(QRectF(0.08, 0.22, 0.84, 0.56));
            p.drawPolyline(QPolygonF{QPointF(0.08, 0.22), QPointF(0.5, 0.55), QPointF(0.92, 0.22)});
            break;
        case Kind::Web:
            p.drawEllipse(QRectF(0.08, 0.08, 0.84, 0.84));
            p.drawEllipse(QRectF(0.3, 0.08, 0.4, 0.84));
            p.drawLine(QPointF(0.08, 0.5), QPointF(0.92, 0.5));
            break;
        default: {
            QPainterPath pin;
            pin.moveTo(0.5, 0.95);
            pin.cubicTo(0.1, 0.55, 0.15, 0.05, 0.5, 0.05);
            pin.cubicTo(0.85, 0.05, 0.9, 0.55, 0.5, 0.95);
            p.drawPath(pin);
            p.drawEllipse(QRectF(0.4, 0.27, 0.2, 0.2));
            break;
        }
        }
        p.restore();
    }

    // A drawn mark: a ring, a disc, a square, a hexagon, bars, a leaf, a
    // wave or peaks; letters in it, or the brand's word beside it where
    // there is room. Returns the box it takes.
    QRectF logo(const QRectF &box, bool roomBeside = true)
    {
        QPainter &p = *m_painter;
        const QColor a = m_style.colours.accent;
        // The second colour, used by the wave and the peaks' sun: the ink itself on dark grounds,
        // the ink lightened by half on light paper.
        const QColor b =
            m_style.colours.dark ? m_style.colours.ink : m_style.colours.ink.lighter(150);
        p.save();
        p.translate(box.topLeft());
        const double s = box.width();
        p.setPen(Qt::NoPen);
        p.setBrush(a);
        // Ring, disc, rounded square and hexagon hold letters. Bars, leaf, wave and peaks set the
        // brand word beside them instead.
        bool lettersInside = true;
        switch (m_style.logoShape) {
        case 0:
            p.setPen(QPen(a, s * 0.09));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));
            break;
        case 1:
            p.drawEllipse(QRectF(0, 0, s, s));
            break;
        case 2:
            p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);
            break;
        case 3: {
            QPolygonF hexagon;
            for (int i = 0; i < 6; ++i)
                hexagon << QPointF(s / 2 + s / 2 * std::cos(M_PI / 3 * i + M_PI / 6),
                                   s / 2 + s / 2 * std::sin(M_PI / 3 * i + M_PI / 6));
            p.drawPolygon(hexagon);
            break;
        }
        case 4:
            // Three bars rise left to right. Each bottom ends at 0.95 s: the first spans 0.55–0.95
            // and the third 0.11–0.95.
            for (int i = 0; i < 3; ++i)
                p.drawRect(QRectF(s * (0.08 + i * 0.31), s * (0.55 - i * 0.22), s * 0.22,
                                  s * (0.4 + i * 0.22)));
            lettersInside = false;
            break;
        case 5: {
            QPainterPath leaf;
            leaf.moveTo(s * 0.1, s * 0.9);
            leaf.cubicTo(s * 0.1, s * 0.2, s * 0.6, s * 0.05, s * 0.95, s * 0.05);
            leaf.cubicTo(s * 0.95, s * 0.6, s * 0.6, s * 0.95, s * 0.1, s * 0.9);
            p.drawPath(leaf);
            lettersInside = false;
            break;
        }
        case 6: {
            p.setBrush(Qt::NoBrush);
            for (int i = 0; i < 3; ++i) {
                // The middle wave takes the second colour, the outer two the accent.
                p.setPen(QPen(i == 1 ? b : a, s * 0.08, Qt::SolidLine, Qt::RoundCap));
                QPainterPath wave;
                const double y = s * (0.3 + i * 0.2);
                wave.moveTo(s * 0.05, y);
                wave.cubicTo(s * 0.3, y - s * 0.18, s * 0.6, y + s * 0.18, s * 0.95, y);
                p.drawPath(wave);
            }
            lettersInside = false;
            break;
        }
        default:
            // Cases 7 and up draw two peaks with a small sun at top right.
            p.drawPolygon(QPolygonF{QPointF(0, s * 0.9), QPointF(s * 0.38, s * 0.15),
                                    QPointF(s * 0.62, s * 0.55), QPointF(s * 0.75, s * 0.35),
                                    QPointF(s, s * 0.9)});
            p.setBrush(b);
            p.drawEllipse(QRectF(s * 0.7, s * 0.02, s * 0.18, s * 0.18));
            lettersInside = false;
            break;
        }
        p.restore();
        // The mark's box, widened by the brand word when one is set beside it.
        QRectF taken = box;
        if (m_style.logoLetters && !m_content.letters.isEmpty()) {
            // At most three letters are used, and they are sized by count.
            const QString letters = m_content.letters.left(3);
            // The 10 pt size only sets up the face; each branch below replaces the pixel size.
            QFont f = font(m_style.latinName, 10);
            f.setWeight(QFont::Bold);
            // Letters inside a filled mark take a contrast colour: near black on dark palettes,
            // where the accent may be light, and otherwise the paper colour. In the ring (shape 0)
            // they take the accent, because the inside is unfilled paper.
            if (lettersInside && m_style.logoShape != 0) {
                f.setPixelSize(int(s * (letters.size() > 2 ? 0.3 : 0.42)));
                const QColor on = m_style.colours.dark ? QColor(20, 20, 20) : m_style.colours.paper;
                drawLogoText(letters, f, on, box.center().x(),
                             box.center().y() + f.pixelSize() * 0.36, Qt::AlignHCenter);
            } else if (lettersInside) {
                f.setPixelSize(int(s * (letters.size() > 2 ? 0.28 : 0.38)));
                drawLogoText(letters, f, a, box.center().x(),
                             box.center().y() + f.pixelSize() * 0.36, Qt::AlignHCenter);
            } else if (roomBeside) {
                // At most 12 characters, at 0.42 s, starting 0.15 s to the right of the mark.
                const QString word = m_content.brandWord.left(12);
                f.setPixelSize(int(s * 0.42));
                const QRectF wordBox =
                    drawLogoText(word, f, a, box.right() + s * 0.15,
                                 box.center().y() + f.pixelSize() * 0.36, Qt::AlignLeft);
                taken = taken.united(wordBox);
            }
        }
        // Mark and word are recorded as one box. Letters inside the mark are not recorded
        // separately, so tidy() does not count them as overlapping it.
        m_boxes.push_back(taken);
        return taken;
    }

    // Text of the logo: part of the mark, not a line of the card.
    QRectF drawLogoText(const QString &letters, const QFont &f, const QColor &colour, double x,
                        double baseline, Qt::Alignment align)
    {
        // Logo text is neither fitted nor recorded itself; logo() adds it to the box it records.
        const QFontMetricsF metrics(f);
        const double width = metrics.horizontalAdvance(letters);
        const double left = align & Qt::AlignHCenter ? x - width / 2 : x;
        m_painter->setFont(f);
        m_painter->setPen(colour);
        m_painter->drawText(QPointF(left, baseline), letters);
        return metrics.tightBoundingRect(letters).translated(left, baseline);
    }

    // Contacts ----------------------------------------------------------------

    std::vector<Item> items() const
    {
        // Builds the contact items in a fixed order: phones (mobile or office first, as choose()
        // set), fax, e-mail, web, WeChat, QQ, address, Latin address, postcode and scope.
        // contactLines pairs only neighbours, so this order decides which items can share a line.
        const Content &c = m_content;
        std::vector<Item> out;
        const bool mobileFirst = m_mobileFirst;
        QString office = c.office ? c.office->printed : QString();
        // A second number is joined with " / ", which is the only place breakable() lets a number
        // list break.
        if (c.office && !c.secondOffice.isEmpty())
            office += QStringLiteral(" / ") + c.secondOffice;
        QString mobile = c.mobile ? c.mobile->printed : QString();
        if (c.mobile && !c.secondMobile.isEmpty())
            mobile += QStringLiteral(" / ") + c.secondMobile;
        if (c.mobile && mobileFirst)
            out.push_back({Kind::Mobile, mobile});
        if (c.office)
            out.push_back({Kind::Office, office});
        if (c.mobile && !mobileFirst)
            out.push_back({Kind::Mobile, mobile});
        if (c.fax)
            out.push_back({Kind::Fax, c.fax->printed});
        if (!c.email.isEmpty())
            out.push_back({Kind::Email, c.email});
        if (!c.web.isEmpty())
            out.push_back({Kind::Web, c.web});
        if (!c.wechat.isEmpty())
            out.push_back({Kind::WeChat, c.wechat});
        if (!c.qq.isEmpty())
            out.push_back({Kind::QQ, c.qq});
        if (!c.address.isEmpty())
            out.push_back({Kind::Address, c.address});
        // With no Chinese address, the Latin address takes the Address kind, so it gets the
        // address label and full size instead of the smaller soft style.
        if (!c.latinAddress.isEmpty())
            out.push_back(
                {c.address.isEmpty() ? Kind::Address : Kind::LatinAddress, c.latinAddress});
        if (!c.postcode.isEmpty())
            out.push_back({Kind::Postcode, c.postcode});
        if (!c.scope.isEmpty())
            out.push_back({Kind::Scope, c.scope});
        return out;
    }

    // The label of an item in the card's style; empty for none, an icon for
    // drawn icons.
    QString label(Kind kind) const
    {
        const bool english = m_content.language == Language::English;
        switch (kind) {
        case Kind::Postcode:
            return english || m_style.labels == Labels::EnglishWords ? QStringLiteral("P.C.")
                                                                     : u("邮编");
        case Kind::WeChat:
            return english ? QStringLiteral("WeChat") : u("微信");
        case Kind::QQ:
            return QStringLiteral("QQ");
        case Kind::Scope:
            return m_content.scopeLabel;
        case Kind::LatinAddress:
            return QString();
        default:
            break;
        }
        // Office through Address are 0 to 5, the indexes of the six-entry tables below.
        const int k = int(kind);
        switch (m_style.labels) {
        case Labels::ChineseWords: {
            static const char *const words[] = {"电话", "手机", "传真", "邮箱", "网址", "地址"};
            static const char *const others[] = {"座机",   "移动电话", "传真",
                                                 "E-mail", "网站",     "公司地址"};
            // m_labelVariant picks the longer synonyms on about three cards in ten.
            return u(m_labelVariant ? others[k] : words[k]);
        }
        case Labels::EnglishWords: {
            static const char *const words[] = {"Tel", "Mob", "Fax", "E-mail", "Web", "Add"};
            static const char *const others[] = {"Phone", "Mobile",  "Fax",
                                                 "Email", "Website", "Address"};
            return QString::fromLatin1(m_labelVariant ? others[k] : words[k]);
        }
        case Labels::Letters: {
            static const char *const letters[] = {"T", "M", "F", "E", "W", "A"};
            return QString::fromLatin1(letters[k]);
        }
        case Labels::Symbols: {
            static const char *const symbols[] = {"☎", "M", "F", "✉", "W", "A"};
            static const char *const chinese[] = {"☎", "手机", "传真", "✉", "网址", "地址"};
            // Chinese cards without the variant keep the two symbols but use words for mobile,
            // fax, web and address.
            return u(english || m_labelVariant ? symbols[k] : chinese[k]);
        }
        case Labels::Icons:
        case Labels::None:
            break;
        }
        return QString();
    }

    // An item as a line: its label (text or icon) and its value.
    Line itemLine(const Item &item, double pt, const QColor &labelColour,
                  const QColor &colour) const
    {
        Line line;
        // Icons replace labels only for Office through Address; other kinds still take their text
        // label.
        const bool icon = m_style.labels == Labels::Icons && int(item.kind) <= int(Kind::Address);
        if (icon) {
            line.push_back(
                Run{QString(), font(m_style.latin, pt), m_style.colours.accent, int(item.kind)});
            // The space after the icon belongs to the label, and contacts() counts it in the label
            // column's width.
            line.push_back(Run{QStringLiteral(" "), font(m_style.latin, pt), colour});
        } else {
            const QString name = label(item.kind);
            if (!name.isEmpty()) {
                // The scheme's separator is replaced when the label's script differs: a Han label
                // under a Latin scheme (such as 微信 beside letter labels) takes the fullwidth
                // colon, a Latin label under Chinese words (such as QQ) takes ": ", and the ☎ and
                // ✉ symbols take a plain space.
                QString separator = m_style.separator;
                if (m_style.labels != Labels::ChineseWords && hasHan(name))
                    separator = u("：");
                else if (m_style.labels == Labels::ChineseWords && !hasHan(name))
                    separator = QStringLiteral(": ");
                else if (name == u("☎") || name == u("✉"))
                    separator = QStringLiteral(" ");
                line.push_back(Run{name + separator, textFont(name, pt), labelColour});
            }
        }
        // A Latin address under a Chinese one is set at 88% in the soft colour; on English cards
        // it keeps full size.
        const double valuePt =
            item.kind == Kind::LatinAddress && m_content.language != Language::English ? pt * 0.88
                                                                                       : pt;
        line.push_back(Run{item.value, textFont(item.value, valuePt),
                           item.kind == Kind::LatinAddress ? m_style.colours.soft : colour});
        return line;
    }

    // The contact lines: one item a line, a phone and the fax or the e-mail
    // and the web address sharing a line now and then.
    std::vector<Line> contactLines(const std::vector<Item> &all, double pt, double maxWidth) const
    {
        // Labels print in the accent colour on about half the cards, otherwise in the ink.
        const QColor labelColour = m_accentLabels ? m_style.colours.accent : m_style.colours.ink;
        std::vector<Line> lines;
        // Pairing is off when labels are aligned, because a joined line carries two labels and the
        // label column holds one.
        const bool pairs = !m_style.alignedLabels && m_pairs;
        for (std::size_t i = 0; i < all.size(); ++i) {
            Line line = itemLine(all[i], pt, labelColour, m_style.colours.ink);
            // The first item must be office, mobile or e-mail and the next fax, web, office or
            // mobile. In items()' order this joins two phones, a phone and the fax, or the e-mail
            // and the web address.
            const bool pairable = all[i].kind == Kind::Office || all[i].kind == Kind::Email ||
                                  all[i].kind == Kind::Mobile;
            if (pairs && pairable && i + 1 < all.size() &&
                (all[i + 1].kind == Kind::Fax || all[i + 1].kind == Kind::Web ||
                 all[i + 1].kind == Kind::Office || all[i + 1].kind == Kind::Mobile)) {
                Line second = itemLine(all[i + 1], pt, labelColour, m_style.colours.ink);
                Line joined = line;
                joined.push_back(
                    Run{QStringLiteral("    "), font(m_style.latin, pt), m_style.colours.ink});
                joined.insert(joined.end(), second.begin(), second.end());
                // A pair is kept only if it fits without shrinking; otherwise the first item falls
                // through and is set alone.
                if (lineWidth(joined) <= maxWidth) {
                    lines.push_back(joined);
                    ++i;
                    continue;
                }
            }
            const Kind kind = all[i].kind;
            const bool numbers = kind == Kind::Office || kind == Kind::Mobile;
            const bool breaks = numbers || kind == Kind::Address || kind == Kind::LatinAddress ||
                                kind == Kind::Scope;
            // Only phone lists, addresses and the scope are split over lines. Other long values
            // are left for drawLine's fit() to shrink.
            if (breaks && lineWidth(line) > maxWidth) {
                // A long address or list goes on over further lines, under
                // its first part; a second number under the first.
                const Run value = line.back();
                // head is the label's width, and room is what is left for the value on the first
                // line.
                const double head = lineWidth(line) - runWidth(value);
                const double room = maxWidth - head;
                QStringList parts;
                QString rest = value.text;
                // At most three splits, so a value takes at most four lines. The loop stops early
                // once the remainder fits.
                for (int n = 0; n < 3; ++n) {
                    const QStringList split = parted(rest, value.font, room, numbers);
                    if (split.size() == 1)
                        break;
                    parts.append(split.at(0));
                    rest = split.at(1);
                    if (QFontMetricsF(value.font).horizontalAdvance(rest) <= room)
                        break;
                }
                parts.append(rest);
                // More than one part means at least one split was made; otherwise the unsplit line
                // goes on below.
                if (parts.size() > 1) {
                    line.back().text = parts.takeFirst();
                    lines.push_back(line);
                    for (const QString &part : parts) {
                        Run more = value;
                        more.text = part;
                        // The indent is the label width in ems of the value font, so continued
                        // lines start under the value. For example, a 120 px label with a 60 px
                        // font gives an indent of 2.
                        more.indent = head / value.font.pixelSize();
                        lines.push_back(Line{more});
                    }
                    continue;
                }
            }
            // This line may still be too wide; drawLine shrinks it or marks the design failed.
            lines.push_back(line);
        }
        return lines;
    }

    // Draws the contact block with its first baseline at top; labels in a
    // column of their own where the style aligns them. Returns the last
    // baseline.
    double contacts(const std::vector<Item> &all, double x, double top, double maxWidth,
                    Qt::Alignment align, double pt, double step)
    {
        const std::vector<Line> lines = contactLines(all, pt, maxWidth);
        double baseline = top;
        double labelColumn = 0;
        // Labels form a column only in left-aligned blocks; centred blocks draw each line whole.
        const bool aligned = m_style.alignedLabels && align == Qt::AlignLeft;
        if (aligned) {
            for (const Line &line : lines) {
                // The column is as wide as the widest label, counting an icon together with its
                // following space, over every line that has both label and value.
                if (line.size() > 1)
                    labelColumn = std::max(labelColumn,
                                           runWidth(line.front()) +
                                               (line.front().icon >= 0 ? runWidth(line.at(1)) : 0));
            }
        }
        for (const Line &line : lines) {
            if (aligned && line.size() > 1) {
                // On icon lines, the icon and its space form the label part.
                const std::size_t labelRuns = line.front().icon >= 0 ? 2 : 1;
                const Line head(line.begin(), line.begin() + long(labelRuns));
                const Line tail(line.begin() + long(labelRuns), line.end());
                drawLine(head, x, baseline, Qt::AlignLeft, labelColumn);
                drawLine(tail, x + labelColumn, baseline, Qt::AlignLeft, maxWidth - labelColumn);
            } else if (line.size() == 1 && aligned && labelColumn > 0) {
                Line value = line;
                value.front().indent = 0;
                drawLine(value, x + labelColumn, baseline, Qt::AlignLeft, maxWidth - labelColumn);
            } else {
                drawLine(line, x, baseline, align, maxWidth);
            }
            baseline += step;
        }
        // The loop has added one step past the last line, so it is taken back.
        return baseline - step;
    }

    // The contact block at the foot of a region, its last line on bottom:
    // set closer and smaller where there are many lines, so that it starts
    // below floor; in two columns side by side where one would not do.
    void contactsAtFoot(double x, double floor, double bottom, double maxWidth, Qt::Alignment align)
    {
        // Lays out the contact block from the bottom up.
        const std::vector<Item> all = items();
        double pt = m_style.detailPt;
        double step = px(pt) * m_lineSpacing;
        const auto height = [&](const std::vector<Item> &some, double width) {
            // The block's height is the first line's pixel size plus one step for each further
            // line.
            return px(pt) + step * double(contactLines(some, pt, width).size() - 1);
        };
        // Shrinks by quarter points until the block fits or the size reaches 6 pt. While
        // shrinking, the step uses 1.35 line heights instead of m_lineSpacing.
        while (pt > 6.0 && floor + height(all, maxWidth) > bottom) {
            pt -= 0.25;
            step = px(pt) * 1.35;
        }
        // One column is used when it fits, or when splitting is not allowed: the block is not
        // left-aligned or has fewer than four items.
        if (floor + height(all, maxWidth) <= bottom || align != Qt::AlignLeft || all.size() < 4) {
            // Puts the first baseline so that the last one lands on bottom: bottom minus step ×
            // (lines − 1).
            const double first = bottom - (height(all, maxWidth) - px(pt));
            // A first line whose top rises above floor would run into the block above. The block
            // is drawn anyway, and the design fails.
            if (first - px(pt) < floor)
                m_failed = true;
            contacts(all, x, first, maxWidth, align, pt, step);
            return;
        }
        // The left column takes the extra item: five items split three and two.
        const std::size_t half = (all.size() + 1) / 2;
        const std::vector<Item> left(all.begin(), all.begin() + long(half));
        const std::vector<Item> right(all.begin() + long(half), all.end());
        const double gap = m_mm * 4;
        // For example, a 1800 px block with a gap of 4 mm (≈ 89 px) gives two columns of about 856
        // px.
        const double width = (maxWidth - gap) / 2;
        // The size starts again from the style's detail size at a 1.4 step, since the narrower
        // columns break lines differently.
        pt = m_style.detailPt;
        step = px(pt) * 1.4;
        while (pt > 6.0 && floor + std::max(height(left, width), height(right, width)) > bottom) {
            pt -= 0.25;
            step = px(pt) * 1.35;
        }
        const double tallest = std::max(height(left, width), height(right, width));
        if (bottom - tallest < floor)
            m_failed = true;
        // Both columns share the first baseline, so the shorter one ends higher than bottom.
        contacts(left, x, bottom - tallest + px(pt), width, align, pt, step);
        contacts(right, x + width + gap, bottom - tallest + px(pt), width, align, pt, step);
    }

    // Identity: name, titles ------------------------------------------------

    QString mainName() const
    {
        // A card without a Chinese name shows its Latin name as the main name.
        return m_content.name.isEmpty() ? m_content.latinName : m_content.name;
    }
    QFont nameFont() const
    {
        // A Latin-only name is set at 80% of the name size in the Latin name face.
        QFont f = m_content.name.isEmpty() ? font(m_style.latinName, m_style.namePt * 0.8)
                                           : font(m_style.chineseName, m_style.namePt);
        // A two-character Chinese name is spaced by 0.6 em on about four cards in ten.
        if (m_content.name.size() == 2 && m_nameSpaced)
            f.setLetterSpacing(QFont::AbsoluteSpacing, f.pixelSize() * 0.6);
        return f;
    }
    QStringList roleLines() const
    {
        const Content &c = m_content;
        QStringList out;
        const QString department = c.department.isEmpty() ? c.latinDepartment : c.department;
        const QString title = c.title.isEmpty() ? c.latinTitle : c.title;
        // On about a third of cards, department and title share a line, joined by two spaces when
        // the department is Han and by " | " otherwise.
        if (m_roleTogether && !department.isEmpty() && !title.isEmpty()) {
            out.append(department + (hasHan(department) ? u("  ") : QStringLiteral(" | ")) + title);
        } else {
            if (!title.isEmpty())
                out.append(title);
            if (!department.isEmpty())
                out.append(department);
        }
        // Bilingual cards add the Latin title and department on one line joined by a comma.
        // Chinese cards add only the Latin title, and only when a Chinese title is also present.
        if (c.language == Language::Bilingual) {
            QStringList latin;
            if (!c.latinTitle.isEmpty())
                latin.append(c.latinTitle);
            if (!c.latinDepartment.isEmpty())
                latin.append(c.latinDepartment);
            if (!latin.isEmpty())
                out.append(latin.join(QStringLiteral(", ")));
        } else if (c.language == Language::Chinese && !c.latinTitle.isEmpty() &&
                   !c.title.isEmpty()) {
            out.append(c.latinTitle);
        }
        return out;
    }

    // Draws the name with its titles at a baseline; the Latin name of a
    // Chinese card beside or under it. Returns the ink's bottom.
    double identity(double x, double baseline, Qt::Alignment align, double maxWidth)
    {
        const QFont nf = nameFont();
        const QRectF name = text(mainName(), nf, m_style.colours.ink, x, baseline, align, maxWidth);
        double bottom = name.bottom();
        const double rolePt = m_style.titlePt;
        // Lines under the name start 1.9 title heights below the name's baseline and follow 1.5
        // title heights apart.
        double next = baseline + px(rolePt) * 1.9;
        const QFont lf = font(m_style.latin, rolePt * 1.05);
        // The Latin name goes beside the Chinese name only in left-aligned layouts, on half the
        // cards, and only when it fits in the room after the name and a title height of gap.
        const bool latinBeside = !m_content.name.isEmpty() && !m_content.latinName.isEmpty() &&
                                 align == Qt::AlignLeft && m_latinBeside &&
                                 QFontMetricsF(lf).horizontalAdvance(m_content.latinName) <
                                     maxWidth - name.width() - px(rolePt);
        if (!m_content.name.isEmpty() && !m_content.latinName.isEmpty()) {
            if (latinBeside) {
                const QRectF r = text(m_content.latinName, lf, m_style.colours.soft,
                                      name.right() + px(rolePt), baseline, Qt::AlignLeft,
                                      std::max(1.0, maxWidth - name.width() - px(rolePt)));
                bottom = std::max(bottom, r.bottom());
            } else {
                const QRectF r =
                    text(m_content.latinName, lf, m_style.colours.soft, x, next, align, maxWidth);
                bottom = std::max(bottom, r.bottom());
                next += px(rolePt) * 1.5;
            }
        }
        const QStringList roles = roleLines();
        for (int i = 0; i < roles.size(); ++i) {
            const QString &role = roles.at(i);
            // Latin lines on Chinese and bilingual cards are set at 85% in the soft colour, under
            // the Chinese lines.
            const bool latinLine = !hasHan(role) && m_content.language != Language::English;
            const QFont rf = textFont(role, latinLine ? rolePt * 0.85 : rolePt);
            const QRectF r = text(role, rf, latinLine ? m_style.colours.soft : m_style.colours.ink,
                                  x, next, align, maxWidth);
            bottom = std::max(bottom, r.bottom());
            next += px(rolePt) * 1.5;
        }
        return bottom;
    }

    // The company in Chinese (wrapped if it must) with its English name
    // under it; returns the ink's bottom.
    double company(double x, double baseline, Qt::Alignment align, double maxWidth,
                   const QColor &colour)
    {
        const Content &c = m_content;
        const QString main = c.company.isEmpty() ? c.latinCompany : c.company;
        // Company lines follow 1.35 company heights apart.
        const double step = px(m_style.companyPt) * 1.35;
        double bottom = baseline;
        double next = baseline;
        const QFont f = textFont(main, m_style.companyPt);
        const QStringList lines = wrapped(main, f, maxWidth);
        // Every wrapped line takes the size of the line that had to shrink most.
        const QFont even = evenSize(lines, f, maxWidth);
        for (const QString &line : lines) {
            bottom = std::max(bottom, text(line, even, colour, x, next, align, maxWidth).bottom());
            next += step;
        }
        if (!c.company.isEmpty() && !c.latinCompany.isEmpty()) {
            const double latinPt = m_style.companyPt * 0.55;
            const QFont lf = font(m_style.latin, latinPt);
            const QStringList latinLines = wrapped(c.latinCompany, lf, maxWidth);
            const QFont latinEven = evenSize(latinLines, lf, maxWidth);
            // After the loop, next is one company step past the last company line. That step is
            // replaced with 1.6 Latin heights, so the English name sits closer under the Chinese
            // one.
            next += px(latinPt) * 1.6 - step;
            for (const QString &line : latinLines) {
                bottom = std::max(bottom,
                                  text(line, latinEven, colour, x, next, align, maxWidth).bottom());
                next += px(latinPt) * 1.3;
            }
        }
        return bottom;
    }

    // The size at which every line of a name set over several lines fits,
    // as a designer sets them alike.
    QFont evenSize(const QStringList &lines, const QFont &f, double maxWidth) const
    {
        // fit()'s result is ignored: a line that cannot fit at the minimum gets the minimum size
        // here and is marked failed by drawLine when drawn.
        QFont out = f;
        for (const QString &line : lines) {
            Line fitted = plain(line, f, QColor());
            fit(fitted, maxWidth);
            if (fitted.front().font.pixelSize() < out.pixelSize())
                out = fitted.front().font;
        }
        return out;
    }

    // Layouts -----------------------------------------------------------------

    void choose()
    {
        m_nameSpaced = chance(0.4);
        m_roleTogether = chance(0.35);
        m_latinBeside = chance(0.5);
        m_labelVariant = chance(0.3);
        m_mobileFirst = chance(0.5);
        m_pairs = chance(0.3);
        m_accentLabels = chance(0.5);
        // Multiplies the detail size in pixels to give the contact line step, from 1.45 to 1.75.
        m_lineSpacing = real(1.45, 1.75);
    }

    void slogan(double x, double baseline, Qt::Alignment align, double maxWidth)
    {
        const QString s = m_content.slogan.isEmpty() ? m_content.latinSlogan : m_content.slogan;
        if (s.isEmpty())
            return;
        // The slogan is set at 6.5 pt in the accent colour; with no slogan, nothing is drawn.
        text(s, textFont(s, 6.5), m_style.colours.accent, x, baseline, align, maxWidth);
    }

    // Logo and company across the top, the name in the middle, the contacts
    // at the foot; the logo beside the name on some.
    void classic()
    {
        choose();
        // m is the outer margin, 5–7 mm.
        const double m = m_mm * real(5, 7);
        const double w = m_size.width();
        const double h = m_size.height();
        const double side = m_mm * real(9, 13);
        const bool logoByName = chance(0.35);
        const bool logoRight = chance(0.3);
        const QColor accent = m_style.colours.accent;
        // Half the cards get an accent stripe down the left edge, a quarter one along the bottom,
        // and the rest none. Stripes are not recorded as ink.
        if (chance(0.5)) {
            m_painter->fillRect(QRectF(0, 0, m_mm * real(1.5, 3), h), accent);
        } else if (chance(0.5)) {
            m_painter->fillRect(QRectF(0, h - m_mm * real(1.5, 3), w, h), accent);
        }
        double companyBottom;
        // With the logo beside the name, the company takes the top-left corner alone.
        if (logoByName) {
            companyBottom = company(m, m + px(m_style.companyPt), Qt::AlignLeft, w - 2 * m,
                                    m_style.colours.ink);
        } else if (logoRight) {
            logo(QRectF(w - m - side, m, side, side));
            // The logo sits at top right, so the company's width leaves room for it and more: w −
            // 3m − 3.5 sides.
            companyBottom = company(m, m + side * 0.55, Qt::AlignLeft, w - 3 * m - side * 3.5,
                                    m_style.colours.ink);
        } else {
            const QRectF l = logo(QRectF(m, m, side, side));
            companyBottom = company(l.right() + m_mm * 3, m + side * 0.55, Qt::AlignLeft,
                                    w - l.right() - m_mm * 3 - m, m_style.colours.ink);
            // The name is placed below the logo as well as the company.
            companyBottom = std::max(companyBottom, l.bottom());
        }
        double x = m + m_mm * real(0, 3);
        // Adding 0.85 of the name's pixel size moves the baseline down by roughly the name's
        // ascent below the gap.
        const double nameBase = companyBottom + m_mm * real(5, 8) + px(m_style.namePt) * 0.85;
        if (logoByName) {
            // The logo is 1.25 name heights square with its top 0.9 of its side above the
            // baseline; the name moves right of it.
            const double s = px(m_style.namePt) * 1.25;
            const QRectF l = logo(QRectF(x, nameBase - s * 0.9, s, s));
            x = l.right() + m_mm * 3;
        }
        const double identityBottom = identity(x, nameBase, Qt::AlignLeft, w - x - m);
        contactsAtFoot(m + m_mm * real(0, 2), identityBottom + m_mm * 3, h - m,
                       w - 2 * m - m_mm * 2, Qt::AlignLeft);
        // The slogan is drawn last, right-aligned in the top margin and limited to 30% of the
        // width.
        slogan(w - m, m * 0.75 + px(6.5), Qt::AlignRight, w * 0.3);
    }

    // The name and the company on one side, the contacts on the other,
    // a rule between.
    void twoColumns()
    {
        choose();
        const double m = m_mm * real(5, 7);
        const double w = m_size.width();
        const double h = m_size.height();
        // The rule falls 42–50% of the way across; the contacts take the right column on seven
        // cards in ten.
        const double split = w * real(0.42, 0.5);
        const bool contactsRight = chance(0.7);
        const double leftX = contactsRight ? m : split + m_mm * 4;
        const double leftWidth = contactsRight ? split - m - m_mm * 4 : w - split - m_mm * 4 - m;
        const double rightX = contactsRight ? split + m_mm * 4 : m;
        const double rightWidth = contactsRight ? w - split - m_mm * 4 - m : split - m - m_mm * 4;
        m_painter->setPen(QPen(m_style.colours.accent, std::max(2.0, m_mm * 0.3)));
        // The rule runs from 16% to 84% of the height and is not recorded as ink.
        m_painter->drawLine(QPointF(split, h * 0.16), QPointF(split, h * 0.84));
        const double side = m_mm * real(8, 11);
        const QRectF l = logo(QRectF(leftX, m, side, side));
        const double companyBottom = company(leftX, l.bottom() + m_mm * 3 + px(m_style.companyPt),
                                             Qt::AlignLeft, leftWidth, m_style.colours.ink);
        // The name at about three fifths down, higher where the lines
        // under it need the room.
        const double under =
            px(m_style.titlePt) *
            (1.5 * double(roleLines().size() + (m_content.latinName.isEmpty() ? 0 : 1)) + 0.8);
        // The name sits at 62% of the height, or higher where under needs it. It is never closer
        // than 5 mm plus its ascent below the company.
        identity(leftX,
                 std::max(companyBottom + m_mm * 5 + px(m_style.namePt) * 0.85,
                          std::min(h * 0.62, h - m - under)),
                 Qt::AlignLeft, leftWidth);
        const std::vector<Item> all = items();
        double pt = m_style.detailPt;
        // Contacts here are spaced a tenth wider than m_lineSpacing; while shrinking, the step
        // becomes 1.45.
        double lineStep = px(pt) * (m_lineSpacing + 0.1);
        const auto lines = [&]() { return int(contactLines(all, pt, rightWidth).size()); };
        // Shrinks until the whole block fits between the top and bottom margins, or the size
        // reaches 6 pt.
        while (lineStep * (lines() - 1) + px(pt) > h - 2 * m && pt > 6.0) {
            pt -= 0.25;
            lineStep = px(pt) * 1.45;
        }
        // The block is centred vertically but does not start above the top margin.
        const double top = std::max(m + px(pt), (h - lineStep * (lines() - 1)) / 2 + px(pt) * 0.35);
        // A block that still runs past the bottom margin is drawn, and the design fails.
        if (top + lineStep * (lines() - 1) > h - m)
            m_failed = true;
        contacts(all, rightX, top, rightWidth, Qt::AlignLeft, pt, lineStep);
    }

    // Everything centred: logo, company, name, titles, then the contacts.
    void centred()
    {
        choose();
        const double m = m_mm * real(5, 7);
        const double w = m_size.width();
        const double h = m_size.height();
        // Caps the name at 18 pt. This changes m_style for the rest of this drawing.
        m_style.namePt = std::min(m_style.namePt, 18.0);
        const double side = m_mm * real(7, 10);
        // Six cards in ten have a logo; without one, the company starts at the margin.
        const double logoBottom =
            chance(0.6) ? logo(QRectF(w / 2 - side / 2, m, side, side)).bottom() : m;
        const double companyBottom =
            company(w / 2, logoBottom + m_mm * 2.5 + px(m_style.companyPt), Qt::AlignHCenter,
                    w - 2 * m, m_style.colours.accent.darker(110));
        const double nameBase = companyBottom + m_mm * 4 + px(m_style.namePt) * 0.85;
        // The name block is limited to 70% of the width.
        const double identityBottom = identity(w / 2, nameBase, Qt::AlignHCenter, w * 0.7);
        m_painter->setPen(QPen(m_style.colours.accent, std::max(2.0, m_mm * 0.2)));
        const double rule = identityBottom + m_mm * 2;
        // The rule is not recorded as ink; the contacts start 1.5 mm below it.
        m_painter->drawLine(QPointF(w * 0.3, rule), QPointF(w * 0.7, rule));
        contactsAtFoot(w / 2, rule + m_mm * 1.5, h - m, w - 2 * m, Qt::AlignHCenter);
    }

    // A band of the accent colour (or of a dark ground) on the left or along
    // the top, with the logo and the company set light on it.
    void band()
    {
        choose();
        const double m = m_mm * real(5, 7);
        const double w = m_size.width();
        const double h = m_size.height();
        // On dark palettes the band is the accent darkened well; otherwise it is the accent itself
        // or the accent darkened.
        const QColor ground = m_style.colours.dark
                                  ? m_style.colours.accent.darker(250)
                                  : m_style.colours.accent.darker(chance(0.5) ? 100 : 160);
        const QColor light = QColor(255, 255, 255);
        // logo(), company() and drawIcon() read the palette from m_style, so it is swapped to
        // light-on-ground for the band and restored afterwards.
        const Palette saved = m_style.colours;
        if (chance(0.5)) {
            const double bandWidth = w * real(0.3, 0.38);
            m_painter->fillRect(QRectF(0, 0, bandWidth, h), ground);
            const double side = m_mm * real(9, 13);
            m_style.colours.accent = light;
            // With the paper set to the band colour, letters inside a filled logo take the ground
            // colour on light palettes.
            m_style.colours.paper = ground;
            m_style.colours.ink = light;
            // No brand word beside the mark in the narrow side band.
            const QRectF l = logo(QRectF(bandWidth / 2 - side / 2, h * 0.22, side, side), false);
            company(bandWidth / 2, l.bottom() + m_mm * 4 + px(m_style.companyPt), Qt::AlignHCenter,
                    bandWidth - 2 * m_mm * 3, light);
            m_style.colours = saved;
            const double x = bandWidth + m_mm * 6;
            // The name starts at the top, right of the band.
            const double identityBottom =
                identity(x, m + px(m_style.namePt) * 0.95, Qt::AlignLeft, w - x - m);
            contactsAtFoot(x, identityBottom + m_mm * 3, h - m, w - x - m, Qt::AlignLeft);
        } else {
            const double bandHeight = h * real(0.26, 0.32);
            m_painter->fillRect(QRectF(0, 0, w, bandHeight), ground);
            // The logo is 55% of the band's height, centred in it vertically.
            const double side = bandHeight * 0.55;
            m_style.colours.accent = light;
            m_style.colours.paper = ground;
            m_style.colours.ink = light;
            const QRectF l = logo(QRectF(m, (bandHeight - side) / 2, side, side));
            // The company's baseline sits a little below the band's middle.
            company(l.right() + m_mm * 4, bandHeight / 2 + px(m_style.companyPt) * 0.3,
                    Qt::AlignLeft, w - l.right() - m_mm * 4 - m, light);
            m_style.colours = saved;
            const double identityBottom = identity(
                m, bandHeight + m_mm * 4 + px(m_style.namePt) * 0.85, Qt::AlignLeft, w - 2 * m);
            contactsAtFoot(m, identityBottom + m_mm * 3, h - m, w - 2 * m, Qt::AlignLeft);
        }
    }

    // An upright card set in horizontal lines: logo and company at the top,
    // the name in the middle, the contacts below.
    void upright()
    {
        choose();
        const double m = m_mm * real(5, 6.5);
        const double w = m_size.width();
        const double h = m_size.height();
        const double side = m_mm * real(10, 14);
        const QRectF l = logo(QRectF(w / 2 - side / 2, m * 1.6, side, side));
        const double companyBottom = company(w / 2, l.bottom() + m_mm * 4 + px(m_style.companyPt),
                                             Qt::AlignHCenter, w - 2 * m, m_style.colours.ink);
        // The name sits at least 42% down the card, lower if the company needs the room.
        const double nameBase = std::max(h * 0.42, companyBottom + m_mm * 6 + px(m_style.namePt));
        const double identityBottom = identity(w / 2, nameBase, Qt::AlignHCenter, w - 2 * m);
        // On upright cards the contacts are left-aligned across the full width and end 1.3 margins
        // from the bottom.
        contactsAtFoot(m, identityBottom + m_mm * 5, h - m * 1.3, w - 2 * m, Qt::AlignLeft);
    }

    // Vertical writing ---------------------------------------------------------

    // Sets a text top to bottom in a column centred on x: Chinese characters
    // upright, runs of Latin letters and digits turned a quarter clockwise,
    // as vertical typesetting does; further columns to the left where it is
    // longer than the room. Returns the x of the last column.
    double vertical(const QString &value, const QFont &f, const QColor &colour, double x,
                    double top, double bottom, double columnStep)
    {
        const QFontMetricsF metrics(f);
        // A Han character's cell is its pixel size plus any absolute letter spacing. For example,
        // 60 px with 12 px spacing gives 72 px.
        const double cell = f.pixelSize() * (1.0 + f.letterSpacing() / std::max(1, f.pixelSize()));
        double y = top;
        QRectF ink;
        // Records one ink box for each finished column.
        const auto flush = [&]() {
            if (!ink.isNull())
                m_boxes.push_back(ink);
            ink = QRectF();
        };
        m_painter->setFont(f);
        m_painter->setPen(colour);
        int i = 0;
        while (i < value.size()) {
            // Brackets turn with the Latin runs, as vertical type sets them.
            const auto upright = [&value](int k) {
                return value.at(k).unicode() >= 0x2e80 && value.at(k) != QChar(u'（') &&
                       value.at(k) != QChar(u'）');
            };
            const bool han = upright(i);
            // A Han character is one piece; a non-upright run extends to the next upright
            // character, so digits and brackets turn together.
            int j = i + 1;
            while (j < value.size() && !han && !upright(j))
                ++j;
            const QString piece = value.mid(i, j - i);
            const double length = han ? cell : metrics.horizontalAdvance(piece);
            // A piece that would pass the bottom starts a new column to the left, unless the
            // column is still empty. A piece longer than a whole column is drawn anyway and caught
            // after the loop.
            if (y + length > bottom && y > top) {
                flush();
                x -= columnStep;
                y = top;
            }
            if (han) {
                const double advance = metrics.horizontalAdvance(piece);
                // A Han character is centred on x, with its baseline 0.88 of the pixel size below
                // the top of its cell.
                const QPointF at(x - advance / 2, y + f.pixelSize() * 0.88);
                m_painter->drawText(at, piece);
                const QRectF box = metrics.tightBoundingRect(piece).translated(at);
                ink = ink.isNull() ? box : ink.united(box);
            } else {
                m_painter->save();
                // A rotated run starts at (x, y) turned 90° clockwise. Half the cap height shifts
                // it so its letters straddle the column's centre line.
                m_painter->translate(x, y);
                m_painter->rotate(90);
                const double shift = metrics.capHeight() / 2;
                m_painter->drawText(QPointF(0, shift), piece);
                const QRectF local = metrics.tightBoundingRect(piece).translated(0, shift);
                // The same transform maps the run's local ink box to card coordinates, since the
                // painter's transform is restored just after.
                QTransform turn;
                turn.translate(x, y);
                turn.rotate(90);
                const QRectF box = turn.mapRect(local);
                m_painter->restore();
                ink = ink.isNull() ? box : ink.united(box);
            }
            y += length;
            i = j;
        }
        flush();
        // y passes bottom only when an over-long piece had to be set in a column of its own.
        if (y > bottom)
            m_failed = true;
        // Returns the x of the last column used; callers subtract their own gap before the next
        // text.
        return x;
    }

    // Columns from right to left: the company, the titles, the name large,
    // then the address and the contacts, each label upright before its
    // number.
    void verticalWriting()
    {
        choose();
        // The name's spacing is set directly below, so choose()'s spacing flag is turned off.
        m_nameSpaced = false;
        const double m = m_mm * real(5, 6.5);
        const double w = m_size.width();
        const double h = m_size.height();
        const Content &c = m_content;
        const double side = m_mm * real(8, 11);
        // The logo takes the top-left corner; the columns run from the right edge leftwards.
        const QRectF l = logo(QRectF(m, m, side, side));
        const double top = l.bottom() + m_mm * 5;
        const double bottom = h - m;
        double x = w - m - px(m_style.companyPt) / 2;
        const QFont companyFont = font(m_style.chinese, m_style.companyPt);
        // The company column starts just below the top margin, higher than the other columns,
        // which start below the logo.
        x = vertical(c.company, companyFont, m_style.colours.accent.darker(110), x, m * 1.2, bottom,
                     px(m_style.companyPt) * 1.4);
        x -= px(m_style.companyPt) * 0.7 + px(m_style.titlePt) * 1.3;
        QStringList roles;
        if (!c.title.isEmpty())
            roles.append(c.title);
        if (!c.department.isEmpty())
            roles.append(c.department);
        const QFont roleFont = font(m_style.chinese, m_style.titlePt);
        // Titles, name and contacts start 4–12 mm below the logo's area.
        const double nameTop = top + m_mm * real(4, 12);
        for (const QString &role : roles) {
            x = vertical(role, roleFont, m_style.colours.ink, x, nameTop, bottom,
                         px(m_style.titlePt) * 1.4);
            x -= px(m_style.titlePt) * 1.5;
        }
        // The name is set 10% larger, with random letter spacing of 0.1–0.5 em.
        QFont nameFont = font(m_style.chineseName, m_style.namePt * 1.1);
        nameFont.setLetterSpacing(QFont::AbsoluteSpacing, nameFont.pixelSize() * real(0.1, 0.5));
        x -= px(m_style.namePt * 1.1) * 0.35;
        x = vertical(c.name, nameFont, m_style.colours.ink, x, nameTop, bottom,
                     px(m_style.namePt) * 1.3);
        x -= px(m_style.namePt * 1.1) * 0.5 + px(m_style.detailPt) * 1.5;
        // Set small, as such cards are, and without the handles (WeChat, QQ)
        // and the postcode that would not find room.
        const double pt = std::min(m_style.detailPt, 7.2);
        std::vector<Item> all = items();
        all.erase(std::remove_if(all.begin(), all.end(),
                                 [](const Item &item) {
                                     return item.kind == Kind::WeChat || item.kind == Kind::QQ ||
                                            item.kind == Kind::Postcode;
                                 }),
                  all.end());
        const QColor labelColour = m_style.colours.accent;
        // Contact columns are 1.55 detail heights apart.
        const double columnStep = px(pt) * 1.55;
        for (const Item &item : all) {
            const QString name = m_style.labels == Labels::None || m_style.labels == Labels::Icons
                                     ? QString()
                                     : label(item.kind);
            double y = top;
            // The icon stands at the head of the value's own column, and the value starts 1.4 icon
            // sides below it.
            if (m_style.labels == Labels::Icons && int(item.kind) <= int(Kind::Address)) {
                const double s = px(pt) * 0.95;
                const QRectF box(x - s / 2, y, s, s);
                drawIcon(item.kind, box, m_style.colours.accent);
                m_boxes.push_back(box);
                y += s * 1.4;
            } else if (!name.isEmpty()) {
                QFont lf = textFont(name, pt);
                // The label gets a colon in its own script. The x that vertical() returns is not
                // used, so the label is taken to fit in one column.
                vertical(name + (hasHan(name) ? u("：") : QStringLiteral(":")), lf, labelColour, x,
                         y, bottom, columnStep);
                // Estimates the label's length as (characters + 1) cells, full width for Han and
                // 0.62 em for Latin, plus a small gap. For example, "地址" at 45 px gives 3 × 45 +
                // 0.2 × 45.5 ≈ 144 px.
                y +=
                    (name.size() + 1) * lf.pixelSize() * (hasHan(name) ? 1.0 : 0.62) + px(pt) * 0.2;
            }
            // The value starts under its label in the same column and may continue in further
            // columns to the left.
            x = vertical(item.value, textFont(item.value, pt), m_style.colours.ink, x, y, bottom,
                         columnStep);
            x -= columnStep;
        }
        // After the loop x is one step left of the last column. Adding the step back and taking
        // 0.6 of a detail height gives that column's left edge, which must stay inside the margin.
        if (x + columnStep - px(pt) * 0.6 < m)
            m_failed = true;
    }

    // Every ink box inside the card, none over another.
    bool tidy() const
    {
        // The allowed area is the card inset by 1.5 mm on every side.
        const QRectF card(m_mm * 1.5, m_mm * 1.5, m_size.width() - m_mm * 3,
                          m_size.height() - m_mm * 3);
        for (std::size_t i = 0; i < m_boxes.size(); ++i) {
            if (!card.contains(m_boxes[i]))
                return false;
            for (std::size_t j = i + 1; j < m_boxes.size(); ++j) {
                // Each box is shrunk by a pixel on every side before the test, so boxes that
                // merely touch pass. Every pair is compared once.
                if (m_boxes[i].adjusted(1, 1, -1, -1).intersects(m_boxes[j].adjusted(1, 1, -1, -1)))
                    return false;
            }
        }
        return true;
    }

    std::mt19937 &m_random;
    const Content &m_content;
    // Replaced by style() at the start of each draw; centred() and band() change it during a draw.
    Style m_style{};
    QPainter *m_painter = nullptr;
    // Pixels per millimetre; it holds 1 until draw() sets it from the image size.
    double m_mm = 1;
    QSizeF m_size;
    // Ink of every line, logo, icon and vertical column drawn. Stripes, rules and bands are not
    // included.
    std::vector<QRectF> m_boxes;
    bool m_failed = false;
    bool m_nameSpaced = false;
    bool m_roleTogether = false;
    bool m_latinBeside = false;
    bool m_labelVariant = false;
    bool m_mobileFirst = false;
    bool m_pairs = false;
    bool m_accentLabels = false;
    // Multiplies the detail size in pixels to give the contact step; choose() replaces it on each
    // card.
    double m_lineSpacing = 1.5;
};

class FamilyB : public CardFamily
{
public:
    // The same seed gives the same sequence of cards.
    explicit FamilyB(unsigned seed) : m_random(seed) {}

    DrawnCard next() override
    {
        // A design that would clip or cover a value is drawn again, and the
        // content too after a few tries: every value expected is legible.
        for (int attempt = 0; attempt < 60; ++attempt) {
            // Tries up to 60 contents with 12 designs each, 720 drawings at most, before giving up
            // with an exception.
            const Content content = familyb::writeContent(m_random);
            for (int design = 0; design < 12; ++design) {
                DrawnCard card;
                // A fresh Designer for each try. It borrows the family's generator, so every
                // rejected try still moves the random sequence on.
                if (Designer(m_random, content).draw(card.picture, card.description)) {
                    // Expected values are computed only for the accepted card.
                    card.expected = familyb::expectedValues(content);
                    return card;
                }
            }
        }
        throw std::logic_error("family B drew no card in 720 designs");
    }

private:
    std::mt19937 m_random;
};

} // namespace

std::unique_ptr<CardFamily> makeFamilyB(unsigned seed)
{
    // Each call makes an independent family with its own generator.
    return std::make_unique<FamilyB>(seed);
}

} // namespace bench
