/*
 * Draws random business cards of family C. FamilyC::next picks a script, lets drawStyle choose a
 * Style, has writeCard produce the text, and then paints the card on a Sheet with drawVertical,
 * drawPortrait or drawLandscape. The layout functions build Blocks of Lines of Pieces with
 * identityBlock, companyBlock and contactsBlock, and place each block in a room given as a
 * fraction of the card. A drawing that Sheet::clean rejects is repeated: first without its
 * decoration, then with every text size cut to 0.9 of itself. The last attempt is returned with a
 * description saying that texts touch.
 */
#include "FamilyC.h"

#include "FamilyCContent.h"
#include "FamilyCDraw.h"
#include "FamilyCRandom.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace bench::familyc {

namespace {

// The order matters in three places: labelsName indexes its names by int(labels), drawStyle casts
// eight-weight lists to this type in this order, and labelWord switches on it.
enum class Labels
{
    Chinese,       // 电话：
    ChineseSpaced, // 电　话：
    English,       // Tel:
    Letters,       // T
    Symbols,       // ☎ ✉
    Icons,         // drawn figures
    TwoLanguage,   // 电话/Tel
    None
};

// layoutName indexes its names by int(layout), and drawStyle's nine-weight lists follow this
// order, so a new layout needs both kept in step.
enum class Layout
{
    Classic,      // company on top, the name in the middle, contacts below
    Left,         // everything flush left
    TwoColumn,    // company and name left of a rule, contacts right of it
    Band,         // the company on a coloured band across the top
    Panel,        // logo and company on a coloured panel at the left
    Corner,       // the name top left, contacts flush right, company at the foot
    Portrait,     // a portrait card, centred
    PortraitLeft, // a portrait card, flush left
    Vertical      // upright columns of text, right to left
};

// describe indexes its logos array by this value, and drawStyle casts a four-weight list to it in
// this order.
enum class LogoPlace
{
    None,
    Company,
    Name,
    Corner
};

// How the contact lines are set.
enum class Arrangement
{
    List, // one a line, labels in a column
    Grid, // two a line in two columns; the address across
    RunOn // short ones on one line between bars; the address below
};

// Everything random about how one card looks. drawStyle draws it once and every layout function
// reads it; between attempts next changes only decoration and the four pixel sizes.
struct Style
{
    Layout layout = Layout::Classic;
    QSize size;
    bool dark = false;
    // onBand colours text and logos on the accent band or panel: the paper colour on a dark card,
    // white on a light one.
    QColor paper, ink, soft, accent, onBand, nameColor, companyColor, labelColor;
    QString nameFamily, companyFamily, bodyFamily, latinFamily;
    bool nameBold = false, companyBold = false;
    // On a two-language card drawStyle takes 0.88 of the first three sizes, and each failed
    // attempt after the decoration is gone takes 0.9 of all four.
    double namePx = 100, companyPx = 64, titlePx = 50, bodyPx = 46;
    Labels labels = Labels::Chinese;
    // Row 0 to 2 of the chinese and english tables in labelWord; the symbols and both tables use
    // it mod 2.
    int labelWords = 0; // which words a style uses (电话 or 座机, Tel or Phone)
    // 0 appends a colon (full-width after a Chinese character), 2 appends " |", 1 appends nothing;
    // the value also shifts which separator separatorBetween returns.
    int separator = 0;  // after a label: a colon, nothing, or a bar
    bool iconDiscs = false;
    bool labelBold = false;
    // Chooses a case in identityBlock: 0 sets the title after the name, 1 sets the role on the
    // line below, and anything else puts the role above the name.
    int identity = 0; // how name, title and department stand
    Arrangement arrangement = Arrangement::List;
    LogoPlace logo = LogoPlace::None;
    int logoShape = 0;
    // decorate draws cases 1 to 5 and nothing for 0; next resets it to 0 after the first unclean
    // drawing.
    int decoration = 0;
    // A two-character Chinese name gets a full-width space between its characters; in an upright
    // column it only widens the spacing to 1.5.
    bool spacedName = false;
    // Centres the top of a Classic card, swaps company and identity in TwoColumn, and moves the
    // band to the foot in Band.
    bool flipped = false; // a layout's mirror or second form
};

// Converts a colour string through QColor's string constructor.
QColor hex(const char *name)
{
    return QColor(QString::fromLatin1(name));
}

// N comes from the array's type, so a table can grow without a count to keep up to date.
template <typename T, std::size_t N> const T &pickFrom(Dice &dice, const T (&list)[N])
{
    return list[std::size_t(dice.below(int(N)))];
}

// ---- fonts -----------------------------------------------------------------

const QString cjkFallback = QStringLiteral("Noto Sans CJK SC");

// Builds the fallback chain: the given family, then a second family when it differs, then Noto
// Sans CJK SC unless it is already in the list, so Chinese characters always have a face after any
// Latin one. The pixel size is rounded and held at least 1, so px 0.3 gives 1.
QFont font(const QString &family, const QString &second, bool bold, double px)
{
    QFont result;
    QStringList families{family};
    if (!second.isEmpty() && second != family)
        families << second;
    if (!families.contains(cjkFallback))
        families << cjkFallback;
    result.setFamilies(families);
    result.setBold(bold);
    result.setPixelSize(std::max(1, int(std::lround(px))));
    result.setHintingPreference(QFont::PreferNoHinting);
    return result;
}

// The font a text is set in: Chinese text in the card's Chinese face, Latin
// text in its Latin face (or the Chinese face's own Latin letters).
QFont textFont(const Style &style, const QString &text, double px, bool bold = false)
{
    // Text with any Chinese, or a style without a Latin face, leads with the body face and falls
    // back to the Latin face. Otherwise the order is reversed.
    if (hasChinese(text) || style.latinFamily.isEmpty())
        return font(style.bodyFamily, style.latinFamily, bold, px);
    return font(style.latinFamily, style.bodyFamily, bold, px);
}

// A Latin name is always bold. When the chosen name face has "CJK" in its family, the Latin face
// takes its place.
QFont nameFont(const Style &style, const QString &text, double px)
{
    if (hasChinese(text) || style.latinFamily.isEmpty())
        return font(style.nameFamily, style.latinFamily, style.nameBold, px);
    return font(style.nameFamily.contains(QLatin1String("CJK")) ? style.latinFamily
                                                                : style.nameFamily,
                style.bodyFamily, true, px);
}

// Follows the same rule as nameFont: a Latin company is always bold and swaps a CJK company face
// for the Latin face.
QFont companyFont(const Style &style, const QString &text, double px)
{
    if (hasChinese(text) || style.latinFamily.isEmpty())
        return font(style.companyFamily, style.latinFamily, style.companyBold, px);
    return font(style.companyFamily.contains(QLatin1String("CJK")) ? style.latinFamily
                                                                   : style.companyFamily,
                style.bodyFamily, true, px);
}

// ---- labels ----------------------------------------------------------------

QString labelWord(Kind kind, Labels labels, int words, bool chineseCard)
{
    // Each row holds ten labels indexed by int(kind), so every column has to stay in the order of
    // Kind. Rows are chosen by labelWords.
    static const char *chinese[3][10] = {
        {"电话", "手机", "传真", "邮箱", "网址", "地址", "QQ", "微信", "邮编", "主营"},
        {"座机", "手机", "传真", "E-mail", "官网", "地址", "QQ", "微信", "邮编", "经营范围"},
        {"办公电话", "移动电话", "传真", "电子邮箱", "网站", "公司地址", "QQ", "微信", "邮编",
         "主营"}};
    static const char *spaced[10] = {"电　话", "手　机", "传　真", "邮　箱", "网　址",
                                     "地　址", "Ｑ　Ｑ", "微　信", "邮　编", "主　营"};
    static const char *english[3][10] = {
        {"Tel", "Mob", "Fax", "E-mail", "Web", "Add", "QQ", "WeChat", "Zip", "主营"},
        {"Phone", "Mobile", "Fax", "Email", "Website", "Address", "QQ", "WeChat", "P.C.", "主营"},
        {"Tel.", "Cell", "Fax", "Email", "URL", "Addr.", "QQ", "WeChat", "Zip", "主营"}};
    static const char *letters[10] = {"T", "M", "F", "E", "W", "A", "QQ", "WeChat", "Zip", "主营"};
    static const char *symbols[2][10] = {
        {"☎", "✆", "℻", "✉", "W", "A", "QQ", "WeChat", "Zip", "主营"},
        {"☎", "手机", "传真", "✉", "网址", "地址", "QQ", "微信", "邮编", "主营"}};
    static const char *both[2][10] = {
        {"电话/Tel", "手机/Mob", "传真/Fax", "邮箱/E-mail", "网址/Web", "地址/Add", "QQ",
         "微信/WeChat", "邮编/Zip", "主营"},
        {"电话 Tel", "手机 Mobile", "传真 Fax", "邮箱 Email", "网址 Web", "地址 Add", "QQ",
         "微信 WeChat", "邮编 P.C.", "主营"}};
    // Used directly as a column index into every table below.
    const int k = int(kind);
    switch (labels) {
    case Labels::Chinese:
        return QString::fromUtf8(chinese[words][k]);
    case Labels::ChineseSpaced:
        return QString::fromUtf8(spaced[k]);
    case Labels::English:
        return QString::fromUtf8(english[words][k]);
    case Labels::Letters: {
        const QString word = QString::fromUtf8(letters[k]);
        // On a Chinese or two-language card, a letters style still writes 微信 for WeChat.
        return chineseCard && kind == Kind::WeChat ? QStringLiteral("微信") : word;
    }
    case Labels::Symbols:
        // Only Chinese and two-language cards reach the mixed second row; an English card always
        // gets row 0.
        return QString::fromUtf8(symbols[chineseCard ? words % 2 : 0][k]);
    case Labels::TwoLanguage:
        return QString::fromUtf8(both[words % 2][k]);
    // labelPiece draws an icon for every kind that iconOf maps, before this is reached. Only QQ,
    // Postcode and Business come here for text; the empty result covers the rest.
    case Labels::Icons:
        if (kind == Kind::QQ)
            return QStringLiteral("QQ");
        if (kind == Kind::Postcode)
            return chineseCard ? QStringLiteral("邮编") : QStringLiteral("Zip");
        if (kind == Kind::Business)
            return QStringLiteral("主营");
        return {};
    // No labels: falls through to the empty string, which labelPiece turns into no label.
    case Labels::None:
        break;
    }
    return {};
}

// Kinds without a picture (QQ, Postcode, Business) map to Icon::None, which sends labelPiece back
// to a text label.
Icon iconOf(Kind kind)
{
    switch (kind) {
    case Kind::Tel:
        return Icon::Phone;
    case Kind::Mobile:
        return Icon::Mobile;
    case Kind::Fax:
        return Icon::Fax;
    case Kind::Email:
        return Icon::Mail;
    case Kind::Web:
        return Icon::Web;
    case Kind::Address:
        return Icon::Place;
    case Kind::WeChat:
        return Icon::Chat;
    default:
        return Icon::None;
    }
}

// The label of a contact line as a piece, or nothing when it has none.
std::optional<Piece> labelPiece(const Style &style, const CardText &text, Kind kind)
{
    // Two-language cards count as Chinese, so their labels may use the Chinese rows.
    const bool chineseCard = text.script != Script::English;
    const double px = style.bodyPx;
    // The icon piece takes the body font of the digit "0", so it is sized like Latin body text.
    // With discs, the glyph is the paper colour on a dark card and white otherwise, on a disc of
    // the label colour.
    if (style.labels == Labels::Icons && iconOf(kind) != Icon::None) {
        Piece icon;
        icon.icon = iconOf(kind);
        icon.font = textFont(style, QStringLiteral("0"), px);
        icon.color =
            style.iconDiscs ? (style.dark ? style.paper : QColor(Qt::white)) : style.labelColor;
        if (style.iconDiscs)
            icon.disc = style.labelColor;
        return icon;
    }
    const QString word = labelWord(kind, style.labels, style.labelWords, chineseCard);
    if (word.isEmpty())
        return std::nullopt;
    // A single character from U+2100 to U+27FF is treated as a symbol. This covers ☎ ✆ ℻ ✉, which
    // get no separator and DejaVu Sans at 1.05 of the body size.
    const bool symbol =
        word.size() == 1 && word.at(0).unicode() >= 0x2100 && word.at(0).unicode() < 0x2800;
    QString separator;
    if (!symbol) {
        // The colon depends on the label's last character: "电话" gets "：", while "Tel" and "电话/Tel"
        // get ":".
        if (style.separator == 0)
            separator = hasChinese(word.right(1)) ? QStringLiteral("：") : QStringLiteral(":");
        else if (style.separator == 2)
            separator = QStringLiteral(" |");
    }
    Piece label;
    label.text = word + separator;
    label.font = symbol ? font(QStringLiteral("DejaVu Sans"), QString(), false, px * 1.05)
                        : textFont(style, word, px, style.labelBold);
    label.color = style.labelColor;
    return label;
}

// A plain text piece in the face textFont picks for its own characters.
Piece valuePiece(const Style &style, const QString &value, double px, const QColor &color)
{
    Piece piece;
    piece.text = value;
    piece.font = textFont(style, value, px);
    piece.color = color;
    return piece;
}

// ---- blocks ----------------------------------------------------------------

QString separatorBetween(int kind)
{
    static const char *separators[] = {"  |  ", "   ", " · "};
    return QString::fromUtf8(separators[kind % 3]);
}

// Builds the name block in one of three arrangements chosen by style.identity. Two-language cards
// add the Latin name and English role. Blank parts are dropped rather than left as empty lines.
Block identityBlock(const CardText &text, const Style &style, Qt::Alignment align,
                    const QColor &ink, const QColor &soft)
{
    Block block;
    block.align = align;
    block.floor = style.bodyPx * 0.8;
    QString name = text.name;
    if (style.spacedName && name.size() == 2 && hasChinese(name))
        name = name.left(1) + QStringLiteral("　") + name.right(1);
    Piece namePiece;
    namePiece.text = name;
    namePiece.font = nameFont(style, name, style.namePx);
    namePiece.color = style.nameColor;
    const double title = style.titlePx;
    // The identity case and the label separator together choose the separator, so cards with the
    // same separator can still differ here.
    const QString separator = separatorBetween(style.identity + style.separator);
    // Joins two parts with the separator only when both are present. One empty part gives a single
    // piece, and two give an empty line that the callers skip.
    auto pair = [&](const QString &first, const QString &second, double px, const QColor &color) {
        Line line;
        if (!first.isEmpty())
            line.pieces.push_back(valuePiece(style, first, px, color));
        if (!first.isEmpty() && !second.isEmpty())
            line.pieces.push_back(valuePiece(style, separator, px, style.labelColor));
        if (!second.isEmpty())
            line.pieces.push_back(valuePiece(style, second, px, color));
        return line;
    };
    // Built for cases 1 and the default; case 0 builds its own lines.
    const Line role = pair(text.department, text.title, title, ink);
    const Line roleEn = pair(text.departmentEn, text.titleEn, title * 0.78, soft);
    const bool two = text.script == Script::TwoLanguage;
    switch (style.identity) {
    // The title sits on the name's line, 0.45 of the name size to its right. The Latin name and
    // English title follow on a two-language card, then the department with its English.
    case 0: {
        Line first{{namePiece}, 0};
        if (!text.title.isEmpty()) {
            Piece titlePiece = valuePiece(style, text.title, title, ink);
            titlePiece.before = style.namePx * 0.45;
            first.pieces.push_back(titlePiece);
        }
        block.lines.push_back(first);
        if (two) {
            Line latin = pair(text.latinName, text.titleEn, title * 0.8, soft);
            latin.above = title * 0.15;
            block.lines.push_back(latin);
        }
        // On a one-language card the English department is passed as empty, so only the Chinese
        // one appears.
        Line department =
            pair(text.department, two ? text.departmentEn : QString(), title * 0.9, soft);
        department.above = title * 0.3;
        if (!department.pieces.empty())
            block.lines.push_back(department);
        break;
    }
    // The Latin name sits beside the Chinese name, and the department and title come on the line
    // below.
    case 1: {
        Line first{{namePiece}, 0};
        if (two) {
            Piece latin = valuePiece(style, text.latinName, title * 0.85, soft);
            latin.before = style.namePx * 0.35;
            first.pieces.push_back(latin);
        }
        block.lines.push_back(first);
        Line second = role;
        second.above = title * 0.35;
        if (!second.pieces.empty())
            block.lines.push_back(second);
        Line third = roleEn;
        third.above = title * 0.15;
        if (two && !third.pieces.empty())
            block.lines.push_back(third);
        break;
    }
    // The role comes first, and the name follows with no gap when there is no role above it.
    default: {
        Line first = role;
        if (!first.pieces.empty())
            block.lines.push_back(first);
        if (two && !roleEn.pieces.empty()) {
            Line english = roleEn;
            english.above = title * 0.1;
            block.lines.push_back(english);
        }
        block.lines.push_back(Line{{namePiece}, block.lines.empty() ? 0.0 : title * 0.3});
        if (two) {
            Line latin{{valuePiece(style, text.latinName, title * 0.85, soft)}, title * 0.1};
            block.lines.push_back(latin);
        }
        break;
    }
    }
    return block;
}

// Where a company name breaks best: before its legal form or a bracket, or
// after a bracket.
std::vector<qsizetype> preferredBreaks(const QString &name)
{
    static const char *before[] = {"股份有限公司", "有限责任公司", "有限公司", "集团",
                                   "（",           "研究",         "事务所",   "分行",
                                   "支行",         "代表处",       "医院"};
    std::vector<qsizetype> breaks;
    if (!hasChinese(name))
        return breaks;
    // Each search restarts one character after the last hit, so repeated words give every
    // position.
    for (const char *word : before)
        for (qsizetype at = name.indexOf(QString::fromUtf8(word)); at >= 0;
             at = name.indexOf(QString::fromUtf8(word), at + 1))
            breaks.push_back(at);
    for (qsizetype at = name.indexOf(u'）'); at >= 0; at = name.indexOf(u'）', at + 1))
        breaks.push_back(at + 1);
    return breaks;
}

// The name in two parts at the most even of its preferred breaks at which
// both parts measure no more than limit; nothing when there is none.
template <typename Measure>
QStringList evenSplit(const QString &name, double limit, Measure measure)
{
    qsizetype best = -1;
    double evenness = 0;
    for (qsizetype at : preferredBreaks(name)) {
        // A break at 0 or at the end would leave an empty half, so it is skipped.
        if (at <= 0 || at >= name.size())
            continue;
        const double first = measure(name.left(at));
        const double second = measure(name.mid(at));
        if (first <= limit && second <= limit &&
            (best < 0 || std::abs(first - second) < evenness)) {
            best = at;
            evenness = std::abs(first - second);
        }
    }
    if (best < 0)
        return {};
    return {name.left(best), name.mid(best)};
}

// An even split at a preferred break wins; otherwise wrap breaks the name into at most maxLines
// lines.
QStringList companyLines(const QString &name, const QFont &face, double width, int maxLines)
{
    const QFontMetricsF metrics(face);
    const QStringList even = evenSplit(
        name, width, [&metrics](const QString &part) { return metrics.horizontalAdvance(part); });
    return even.isEmpty() ? wrap(name, face, width, maxLines) : even;
}

// The text wrapped in at most maxLines lines of the width; where the last
// still runs over, the text is set smaller, but not below least. Returns the
// lines and leaves the size it took in px.
template <typename Face>
QStringList fitLines(const QString &text, double &px, double least, double width, int maxLines,
                     bool company, Face face)
{
    for (;;) {
        const QFont font = face(px);
        const QStringList lines =
            company ? companyLines(text, font, width, maxLines) : wrap(text, font, width, maxLines);
        const QFontMetricsF metrics(font);
        bool fits = true;
        for (const QString &line : lines)
            fits = fits && metrics.horizontalAdvance(line) <= width;
        if (fits || px * 0.92 < least)
            return lines;
        px *= 0.92;
    }
}

// The company's lines: the name (shrunk a little or wrapped where the room is
// narrow), its English on a two-language card, and the tagline.
Block companyBlock(const CardText &text, const Style &style, double width, Qt::Alignment align,
                   const QColor &ink, const QColor &soft, int maxLines)
{
    Block block;
    block.align = align;
    block.floor = style.bodyPx * 0.8;
    double px = style.companyPx;
    const double natural =
        QFontMetricsF(companyFont(style, text.company, px)).horizontalAdvance(text.company);
    QStringList lines{text.company};
    // A name at most about 1.22 times the width (natural × 0.82 ≤ width), or any name when only
    // one line is allowed, is scaled down, but to no less than 0.6. For example, natural 1000 in
    // width 900 gives px × 0.9. Longer names are wrapped by fitLines, which may also shrink them
    // to 0.6.
    if (natural > width) {
        if (natural * 0.82 <= width || maxLines == 1)
            px *= std::max(0.6, width / natural);
        else
            lines = fitLines(text.company, px, style.companyPx * 0.6, width, maxLines, true,
                             [&](double size) { return companyFont(style, text.company, size); });
    }
    for (const QString &line : lines) {
        Piece piece;
        piece.text = line;
        // Every line gets its own font, so a Latin line of a mixed name takes the Latin face.
        piece.font = companyFont(style, line, px);
        piece.color = ink;
        block.lines.push_back(Line{{piece}, block.lines.empty() ? 0.0 : px * 0.18});
    }
    // The English company is set at least at 0.8 of the body size and half the company size;
    // fitLines may take it down to 0.7 of the body.
    double small = std::max(style.bodyPx * 0.8, px * 0.5);
    if (!text.companyEn.isEmpty()) {
        const QStringList english =
            fitLines(text.companyEn, small, style.bodyPx * 0.7, width, 3, false,
                     [&](double size) { return textFont(style, text.companyEn, size); });
        for (const QString &line : english)
            block.lines.push_back(Line{{valuePiece(style, line, small, soft)}, small * 0.15});
    }
    if (!text.tagline.isEmpty())
        block.lines.push_back(
            Line{{valuePiece(style, text.tagline, style.bodyPx * 0.85, soft)}, style.bodyPx * 0.4});
    return block;
}

// These kinds go to the left column of a grid; the rest go to the right.
bool shortKind(Kind kind)
{
    return kind == Kind::Tel || kind == Kind::Fax || kind == Kind::Mobile || kind == Kind::QQ ||
           kind == Kind::WeChat || kind == Kind::Postcode;
}

// One contact as pieces: the label, then the value (or the value, then the
// label, on lines set flush right).
std::vector<Piece> contactPieces(const Style &style, const CardText &text, const Item &item,
                                 double labelWidth, bool labelAfter, const QColor &ink)
{
    std::vector<Piece> pieces;
    const std::optional<Piece> label = labelPiece(style, text, item.kind);
    Piece value = valuePiece(style, item.text, style.bodyPx, ink);
    if (!label) {
        pieces.push_back(value);
        return pieces;
    }
    Piece labelled = *label;
    labelled.width = labelAfter ? 0 : labelWidth;
    // Only the separator the label actually ends with is removed, so "电话：" becomes "电话" and "Tel
    // |" becomes "Tel".
    if (labelAfter) {
        // A label behind its value takes no colon or bar.
        for (const QString &separator :
             {QStringLiteral("："), QStringLiteral(":"), QStringLiteral(" |")})
            if (labelled.text.endsWith(separator))
                labelled.text.chop(separator.size());
        labelled.before = style.bodyPx * 0.4;
        pieces = {value, labelled};
    } else {
        value.before = style.bodyPx * 0.35;
        pieces = {labelled, value};
    }
    return pieces;
}

// The widest label of the items, or 0 when none has one. contactPieces gives every label this
// width.
double labelColumn(const Style &style, const CardText &text, const std::vector<Item> &items)
{
    double width = 0;
    for (const Item &item : items)
        if (const std::optional<Piece> label = labelPiece(style, text, item.kind))
            width = std::max(width, lineWidth(Line{{*label}, 0}));
    return width;
}

// An address (or a 主营 line) wrapped to the room, the English address under
// it on a two-language card; continuation lines start under the value.
void addLong(Block &block, const Style &style, const CardText &text, const Item &item, double width,
             double labelWidth, bool labelAfter, const QColor &ink, const QColor &soft,
             double above)
{
    std::vector<Piece> first = contactPieces(style, text, item, labelWidth, labelAfter, ink);
    // Only a label set before the value takes room: its width plus the 0.35 gap that contactPieces
    // puts before the value.
    const double labelTaken = first.size() > 1 && !labelAfter
                                  ? lineWidth(Line{{first.front()}, 0}) + style.bodyPx * 0.35
                                  : 0;
    // The value is the first piece when the label follows it, and the last otherwise. Without a
    // label the only piece is both.
    Piece &value = labelAfter ? first.front() : first.back();
    double px = style.bodyPx;
    const QStringList lines =
        fitLines(item.text, px, style.bodyPx * 0.8, width - labelTaken, 3, false,
                 [&](double size) { return textFont(style, item.text, size); });
    // The first wrapped line replaces the full text, in the size fitLines settled on.
    value.text = lines.front();
    value.font = textFont(style, lines.front(), px);
    block.lines.push_back(Line{first, above});
    for (qsizetype i = 1; i < lines.size(); ++i) {
        Piece more = valuePiece(style, lines[i], px, ink);
        more.before = labelAfter ? 0 : labelTaken;
        block.lines.push_back(Line{{more}, style.bodyPx * 0.12});
    }
    if (!item.english.isEmpty()) {
        double small = style.bodyPx * 0.8;
        const QStringList english =
            fitLines(item.english, small, style.bodyPx * 0.65, width - labelTaken, 4, false,
                     [&](double size) { return textFont(style, item.english, size); });
        for (const QString &line : english) {
            Piece english = valuePiece(style, line, small, soft);
            english.before = labelAfter ? 0 : labelTaken;
            block.lines.push_back(Line{{english}, style.bodyPx * 0.12});
        }
    }
}

// A List keeps the items' order. Grid and RunOn set long items (address, business) as full lines
// above the others when the address comes first, and below them otherwise. Right alignment puts
// labels after their values.
Block contactsBlock(const CardText &text, const Style &style, double width, Arrangement arrangement,
                    Qt::Alignment align, const QColor &ink, const QColor &soft)
{
    Block block;
    block.align = align;
    block.uniform = true;
    const bool labelAfter = align & Qt::AlignRight;
    const double gap = style.bodyPx * 0.42;
    // Labels after values take no column, so their width is never measured.
    const double labelWidth = labelAfter ? 0 : labelColumn(style, text, text.items);
    std::vector<Item> lines, cells;
    for (const Item &item : text.items)
        (item.kind == Kind::Address || item.kind == Kind::Business ? lines : cells).push_back(item);

    if (arrangement == Arrangement::List) {
        for (const Item &item : text.items) {
            const double above = block.lines.empty() ? 0 : gap;
            if (item.kind == Kind::Address || item.kind == Kind::Business)
                addLong(block, style, text, item, width, labelWidth, labelAfter, ink, soft, above);
            else
                block.lines.push_back(
                    Line{contactPieces(style, text, item, labelWidth, labelAfter, ink), above});
        }
        return block;
    }

    const bool addressFirst = !text.items.empty() && text.items.front().kind == Kind::Address;
    auto addLines = [&]() {
        for (const Item &item : lines)
            addLong(block, style, text, item, width, labelWidth, false, ink, soft,
                    block.lines.empty() ? 0 : gap);
    };
    if (addressFirst)
        addLines();

    // Packs short items onto lines between bars. A new line starts when the next item would push
    // the line past 98% of the width. A lone item wider than that still gets a line of its own.
    if (arrangement == Arrangement::RunOn) {
        Line run;
        const QString bar = separatorBetween(style.separator);
        double used = 0;
        for (const Item &item : cells) {
            std::vector<Piece> pieces = contactPieces(style, text, item, 0, false, ink);
            const double itemWidth = lineWidth(Line{pieces, 0});
            if (!run.pieces.empty() && used + itemWidth > width * 0.98) {
                block.lines.push_back(run);
                run = Line{{}, gap};
                used = 0;
            }
            if (!run.pieces.empty()) {
                Piece between = valuePiece(style, bar, style.bodyPx, style.labelColor);
                run.pieces.push_back(between);
                used += lineWidth(Line{{between}, 0});
            }
            run.pieces.insert(run.pieces.end(), pieces.begin(), pieces.end());
            used += itemWidth;
        }
        if (!run.pieces.empty()) {
            run.above = block.lines.empty() ? 0 : gap;
            block.lines.push_back(run);
        }
    } else {
        std::vector<Item> left, right;
        for (const Item &item : cells)
            (shortKind(item.kind) ? left : right).push_back(item);
        // When every cell is short, or none is, the cells are split in two instead, with the
        // larger half on the left. For example, five items give three left and two right.
        if (left.empty() || right.empty()) {
            std::vector<Item> all = left.empty() ? right : left;
            left.assign(all.begin(), all.begin() + qsizetype((all.size() + 1) / 2));
            right.assign(all.begin() + qsizetype((all.size() + 1) / 2), all.end());
        }
        const double leftLabels = labelColumn(style, text, left);
        const double rightLabels = labelColumn(style, text, right);
        // The widest left entry fixes where the right column starts on every row.
        double leftWidth = 0;
        for (const Item &item : left)
            leftWidth = std::max(
                leftWidth,
                lineWidth(Line{contactPieces(style, text, item, leftLabels, false, ink), 0}));
        for (std::size_t row = 0; row < std::max(left.size(), right.size()); ++row) {
            Line line{{}, block.lines.empty() ? 0 : gap};
            if (row < left.size())
                line.pieces = contactPieces(style, text, left[row], leftLabels, false, ink);
            const double taken = lineWidth(line);
            if (row < right.size()) {
                std::vector<Piece> pieces =
                    contactPieces(style, text, right[row], rightLabels, false, ink);
                // The right entry starts 1.6 body sizes past the widest left entry. For example,
                // with leftWidth 400 and this row's left entry 300, its gap is 100 plus 1.6 body
                // sizes; a row with no left entry gets the whole 400 plus the gap.
                pieces.front().before = leftWidth - taken + style.bodyPx * 1.6;
                line.pieces.insert(line.pieces.end(), pieces.begin(), pieces.end());
            }
            block.lines.push_back(line);
        }
    }
    if (!addressFirst)
        addLines();
    return block;
}

// ---- placing ---------------------------------------------------------------

// Places the block with a logo of the given side before it, the two as one
// unit aligned in the room as where says.
void placeWithLogo(Sheet &sheet, const Block &block, const QRectF &room, Qt::Alignment where,
                   double side, const Style &style, const CardText &text, const QColor &main,
                   const QColor &second)
{
    const double gap = side * 0.3;
    const QRectF rest(room.left() + side + gap, room.top(), room.width() - side - gap,
                      room.height());
    const QSizeF size = sheet.measure(block, rest);
    double left = room.left();
    if (where & Qt::AlignHCenter)
        left = room.left() + (room.width() - side - gap - size.width()) / 2;
    else if (where & Qt::AlignRight)
        left = room.right() - side - gap - size.width();
    const double height = std::max(side, size.height());
    double top = room.top();
    if (where & Qt::AlignVCenter)
        top = room.top() + (room.height() - height) / 2;
    else if (where & Qt::AlignBottom)
        top = room.bottom() - height;
    const QRectF logoBox(left, top + (height - side) / 2, side, side);
    sheet.logo(logoBox, style.logoShape, main, second, text.mark,
               font(QStringLiteral("DejaVu Sans"), style.bodyFamily, true, side * 0.5));
    // The block gets a room one pixel larger than its measured size and is placed at its top left.
    const QRectF blockRoom(left + side + gap, top + (height - size.height()) / 2, size.width() + 1,
                           size.height() + 1);
    sheet.place(block, blockRoom, Qt::AlignLeft | Qt::AlignTop);
}

// The second colour of a logo on the card, and of one on a band or a panel
// of the accent colour.
QColor secondColour(const Style &style)
{
    return style.dark ? style.soft : style.accent.lighter(150);
}

// The same for a logo on an accent band or panel: the soft colour on a dark card, a darker accent
// otherwise.
QColor onColour(const Style &style)
{
    return style.dark ? style.soft : style.accent.darker(150);
}

// Without a company logo, the block takes where's horizontal part as its line alignment. With one,
// the logo side is the room height or 1.9 company sizes, whichever is smaller. The block is
// narrowed by 1.3 sides (the side plus its gap) and set flush left within the unit.
void placeCompany(Sheet &sheet, const CardText &text, const Style &style, const QRectF &room,
                  Qt::Alignment where, const QColor &ink, const QColor &soft, int maxLines,
                  const QColor &logoMain, const QColor &logoSecond)
{
    if (style.logo != LogoPlace::Company) {
        sheet.place(companyBlock(text, style, room.width(), where & Qt::AlignHorizontal_Mask, ink,
                                 soft, maxLines),
                    room, where);
        return;
    }
    const double side = std::min(room.height(), style.companyPx * 1.9);
    const Block block =
        companyBlock(text, style, room.width() - side * 1.3, Qt::AlignLeft, ink, soft, maxLines);
    placeWithLogo(sheet, block, room, where, side, style, text, logoMain, logoSecond);
}

// Works like placeCompany for the name block. The logo side is capped at 1.35 name sizes, and the
// logo is always in the accent colours.
void placeIdentity(Sheet &sheet, const CardText &text, const Style &style, const QRectF &room,
                   Qt::Alignment where, const QColor &ink, const QColor &soft)
{
    if (style.logo != LogoPlace::Name) {
        sheet.place(identityBlock(text, style, where & Qt::AlignHorizontal_Mask, ink, soft), room,
                    where);
        return;
    }
    const Block block = identityBlock(text, style, Qt::AlignLeft, ink, soft);
    const double side = std::min(room.height(), style.namePx * 1.35);
    placeWithLogo(sheet, block, room, where, side, style, text, style.accent, secondColour(style));
}

// The logo's mark text is drawn in bold DejaVu Sans at half the box's height.
void logoAt(Sheet &sheet, const QRectF &box, const Style &style, const CardText &text,
            const QColor &main, const QColor &second)
{
    sheet.logo(box, style.logoShape, main, second, text.mark,
               font(QStringLiteral("DejaVu Sans"), style.bodyFamily, true, box.height() * 0.5));
}

// A figure no text may cover: a rule across at ruleY (none where it is 0), a
// strip, a corner or a few dots.
void decorate(Sheet &sheet, const Style &style, double ruleY)
{
    const QSizeF size = sheet.size();
    const double w = size.width();
    const double h = size.height();
    QPainter &paint = sheet.painter();
    paint.save();
    paint.setPen(Qt::NoPen);
    paint.setBrush(style.accent);
    switch (style.decoration) {
    case 1: {
        if (ruleY <= 0)
            break;
        const QRectF rule(w * 0.06, ruleY - 2.5, w * 0.88, 5);
        paint.drawRect(rule);
        sheet.keepClear(rule);
        break;
    }
    case 2: {
        const QRectF strip(0, h - h * 0.028, w, h * 0.028);
        paint.drawRect(strip);
        break;
    }
    case 3: {
        const double side = std::min(w, h) * 0.2;
        paint.drawPolygon(QPolygonF({QPointF(w, h - side), QPointF(w, h), QPointF(w - side, h)}));
        sheet.keepClear(QRectF(w - side * 0.5, h - side * 0.5, side * 0.5, side * 0.5));
        break;
    }
    case 4: {
        const QRectF bar(0, 0, w * 0.018, h);
        paint.drawRect(bar);
        break;
    }
    case 5: {
        const double step = std::min(w, h) * 0.03;
        const QRectF dots(w - step * 7, step * 1.5, step * 5.5, step * 3.5);
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 6; ++col)
                paint.drawEllipse(QPointF(dots.left() + col * step, dots.top() + row * step),
                                  step * 0.22, step * 0.22);
        sheet.keepClear(dots.adjusted(-step * 0.3, -step * 0.3, step * 0.3, step * 0.3));
        break;
    }
    default:
        break;
    }
    paint.restore();
}

void verticalRule(Sheet &sheet, const Style &style, double x, double top, double bottom)
{
    const QRectF rule(x - 1.5, top, 3, bottom - top);
    sheet.painter().fillRect(rule, style.accent);
    sheet.keepClear(rule);
}

// ---- layouts ---------------------------------------------------------------

// A list of many lines across the foot of a card is set two a line instead.
Arrangement footArrangement(const CardText &text, const Style &style)
{
    std::size_t lines = text.items.size();
    for (const Item &item : text.items)
        lines += item.english.isEmpty() ? 0 : 2;
    return style.arrangement == Arrangement::List && lines > 5 ? Arrangement::Grid
                                                               : style.arrangement;
}

// The margin m is 7.5% of the height, and every room is a fraction of the card. Band and Panel
// draw no decoration, so dropping it in next changes nothing for them.
void drawLandscape(Sheet &sheet, const CardText &text, const Style &style)
{
    const double w = sheet.size().width();
    const double h = sheet.size().height();
    const double m = h * 0.075;
    const QColor ink = style.ink;
    const QColor soft = style.soft;
    const QColor second = secondColour(style);
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;

    switch (style.layout) {
    case Layout::Classic: {
        // The rule at 0.305h falls in the gap between the company room, which ends at 0.27h, and
        // the identity room, which starts at 0.33h.
        decorate(sheet, style, h * 0.305);
        const Qt::Alignment top =
            (style.flipped ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
        placeCompany(sheet, text, style, QRectF(m, m, w - 2 * m, h * 0.27 - m), top,
                     style.companyColor, soft, 1, style.accent, second);
        placeIdentity(sheet, text, style, QRectF(m, h * 0.33, w - 2 * m, h * 0.27), Qt::AlignCenter,
                      ink, soft);
        const Arrangement arrangement = footArrangement(text, style);
        // A RunOn or flipped foot is centred as a block on the card.
        const Qt::Alignment foot =
            arrangement == Arrangement::RunOn || style.flipped ? Qt::AlignHCenter : Qt::AlignLeft;
        // Lines of labels and values stay flush left within the block even
        // where the block itself is centred.
        const Qt::Alignment lines =
            arrangement == Arrangement::RunOn ? Qt::AlignHCenter : Qt::AlignLeft;
        const QRectF room(m, h * 0.63, w - 2 * m, h * 0.37 - m);
        sheet.place(contactsBlock(text, style, room.width(), arrangement, lines, ink, soft), room,
                    foot | Qt::AlignVCenter);
        break;
    }
    case Layout::Left: {
        decorate(sheet, style, h * 0.6);
        double companyWidth = w * 0.66;
        // A logo apart sits in the top right corner, and the company room shrinks to leave it
        // three margins.
        if (style.logo == LogoPlace::Corner) {
            const double side = h * 0.22;
            logoAt(sheet, QRectF(w - m - side, m, side, side), style, text, style.accent, second);
            companyWidth = w - 3 * m - side;
        }
        placeCompany(sheet, text, style, QRectF(m, m, companyWidth, h * 0.24), left,
                     style.companyColor, soft, 2, style.accent, second);
        placeIdentity(sheet, text, style, QRectF(m, h * 0.32, w * 0.64, h * 0.27), left, ink, soft);
        const QRectF room(m, h * 0.63, w - 2 * m, h * 0.37 - m);
        sheet.place(contactsBlock(text, style, room.width(), footArrangement(text, style),
                                  Qt::AlignLeft, ink, soft),
                    room, Qt::AlignLeft | Qt::AlignBottom);
        break;
    }
    case Layout::TwoColumn: {
        decorate(sheet, style, 0);
        // The dividing rule stands at 45% of the width, or at half on a flipped card, and runs
        // from 14% to 86% of the height.
        const double split = w * (style.flipped ? 0.5 : 0.45);
        verticalRule(sheet, style, split, h * 0.14, h * 0.86);
        const QRectF upper(m, m, split - 1.5 * m, h * 0.36 - m);
        const QRectF lower(m, h * 0.42, split - 1.5 * m, h * 0.58 - m);
        if (style.flipped) {
            placeIdentity(sheet, text, style, upper, Qt::AlignLeft | Qt::AlignTop, ink, soft);
            placeCompany(sheet, text, style, lower, Qt::AlignLeft | Qt::AlignBottom,
                         style.companyColor, soft, 2, style.accent, second);
        } else {
            placeCompany(sheet, text, style, upper, Qt::AlignLeft | Qt::AlignTop,
                         style.companyColor, soft, 2, style.accent, second);
            placeIdentity(sheet, text, style, lower, Qt::AlignLeft | Qt::AlignBottom, ink, soft);
        }
        const QRectF room(split + m * 0.7, m, w - split - 1.7 * m, h - 2 * m);
        sheet.place(
            contactsBlock(text, style, room.width(), Arrangement::List, Qt::AlignLeft, ink, soft),
            room, left);
        break;
    }
    // The band is 28% of the height, at the top or, when flipped, at the foot. The company sits on
    // it in onBand for text and logo. Identity and contacts share the rest side by side.
    case Layout::Band: {
        const double band = h * 0.28;
        sheet.painter().fillRect(QRectF(0, style.flipped ? h - band : 0, w, band), style.accent);
        const double bandTop = style.flipped ? h - band : 0;
        placeCompany(sheet, text, style, QRectF(m, bandTop + band * 0.14, w - 2 * m, band * 0.72),
                     left, style.onBand, style.onBand, 1, style.onBand, onColour(style));
        const double top = style.flipped ? m : band + h * 0.06;
        const double height = h - band - h * 0.06 - m;
        placeIdentity(sheet, text, style, QRectF(m, top, w * 0.44, height), left, ink, soft);
        const QRectF room(w * 0.5, top, w * 0.5 - m, height);
        sheet.place(
            contactsBlock(text, style, room.width(), Arrangement::List, Qt::AlignLeft, ink, soft),
            room, left);
        break;
    }
    // The panel takes 34% of the width. Its logo is drawn whatever style.logo says, with the
    // company centred under it in up to three lines.
    case Layout::Panel: {
        const double panel = w * 0.34;
        sheet.painter().fillRect(QRectF(0, 0, panel, h), style.accent);
        const double side = h * 0.26;
        logoAt(sheet, QRectF((panel - side) / 2, h * 0.12, side, side), style, text, style.onBand,
               onColour(style));
        const QRectF companyRoom(panel * 0.1, h * 0.12 + side + h * 0.06, panel * 0.8,
                                 h * 0.88 - side - h * 0.18 - m * 0.5);
        sheet.place(companyBlock(text, style, companyRoom.width(), Qt::AlignHCenter, style.onBand,
                                 style.onBand, 3),
                    companyRoom, Qt::AlignHCenter | Qt::AlignTop);
        const double x = panel + m;
        placeIdentity(sheet, text, style, QRectF(x, m, w - x - m, h * 0.36),
                      Qt::AlignLeft | Qt::AlignVCenter, ink, soft);
        const QRectF room(x, h * 0.46, w - x - m, h * 0.54 - m);
        sheet.place(
            contactsBlock(text, style, room.width(), Arrangement::List, Qt::AlignLeft, ink, soft),
            room, left);
        break;
    }
    // Any other layout falls back here. Contacts are aligned right, so labels follow their values.
    // The company goes at the foot, and the decoration rule at 0.75h falls between the contacts
    // (ending at 0.74h) and the company room (from 0.76h).
    case Layout::Corner:
    default: {
        decorate(sheet, style, h * 0.75);
        const double side = h * 0.2;
        double identityWidth = w * 0.62;
        if (style.logo == LogoPlace::Corner)
            logoAt(sheet, QRectF(w - m - side, m, side, side), style, text, style.accent, second);
        else
            identityWidth = w - 2 * m;
        placeIdentity(sheet, text, style, QRectF(m, m, identityWidth, h * 0.3),
                      Qt::AlignLeft | Qt::AlignTop, ink, soft);
        const QRectF room(w * 0.3, h * 0.34, w * 0.7 - m, h * 0.4);
        sheet.place(
            contactsBlock(text, style, room.width(), Arrangement::List, Qt::AlignRight, ink, soft),
            room, Qt::AlignRight | Qt::AlignVCenter);
        placeCompany(sheet, text, style, QRectF(m, h * 0.76, w * 0.9 - m, h * 0.24 - m),
                     Qt::AlignLeft | Qt::AlignBottom, style.companyColor, soft, 1, style.accent,
                     second);
        break;
    }
    }
}

void drawPortrait(Sheet &sheet, const CardText &text, const Style &style)
{
    const double w = sheet.size().width();
    const double h = sheet.size().height();
    const double m = w * 0.08;
    const QColor second = secondColour(style);
    const bool centred = style.layout == Layout::Portrait;
    const Qt::Alignment across = centred ? Qt::AlignHCenter : Qt::AlignLeft;
    // Only the flush-left form gets a decoration; the centred form draws its own short bar under
    // the name instead.
    if (!centred)
        decorate(sheet, style, h * 0.6);
    double y = m * 1.2;
    if (style.logo == LogoPlace::Corner) {
        const double side = w * 0.2;
        const double x = centred ? (w - side) / 2 : m;
        logoAt(sheet, QRectF(x, y, side, side), style, text, style.accent, second);
        y += side + h * 0.03;
    }
    const QRectF companyRoom(m, y, w - 2 * m, h * 0.34 - y);
    sheet.place(
        companyBlock(text, style, companyRoom.width(), across, style.companyColor, style.soft, 3),
        companyRoom, across | (style.logo == LogoPlace::Corner ? Qt::AlignTop : Qt::AlignVCenter));
    placeIdentity(sheet, text, style, QRectF(m, h * 0.37, w - 2 * m, h * 0.21),
                  across | Qt::AlignVCenter, style.ink, style.soft);
    // A short accent bar, 16% of the width and 4 pixels tall, is centred between the identity and
    // contacts rooms.
    if (centred)
        sheet.painter().fillRect(QRectF(w * 0.42, h * 0.605, w * 0.16, 4), style.accent);
    const QRectF room(m, h * 0.64, w - 2 * m, h * 0.36 - m);
    sheet.place(contactsBlock(text, style, room.width(), Arrangement::List, Qt::AlignLeft,
                              style.ink, style.soft),
                room, across | Qt::AlignVCenter);
}

// One upright column before placing. top is where its text starts, spacing is passed to
// Sheet::column, and gapBefore is the space before it.
struct VerticalColumn
{
    QString text;
    QFont face;
    QColor color;
    double top;
    double spacing;
    double gapBefore; // in ems of the column's font
};

// An upright card: the company at the right, then the title and the name,
// then the contacts, each in columns read top to bottom, right to left.
void drawVertical(Sheet &sheet, const CardText &text, const Style &style)
{
    const double w = sheet.size().width();
    const double h = sheet.size().height();
    const double m = std::min(w, h) * 0.09;
    // Upright columns are set larger than lines: they have the card's whole
    // height to run down.
    for (double scale = 1.35; scale > 0.4; scale *= 0.92) {
        std::vector<VerticalColumn> columns;
        double top = m;
        // The logo reserves room at the top of the company column only.
        const double logoSide = style.companyPx * 1.5 * scale;
        if (style.logo != LogoPlace::None)
            top += logoSide + m * 0.4;
        // A long company name is set a little smaller before it takes a
        // second column, and breaks before its legal form where it can.
        QFont companyFace = companyFont(style, text.company, style.companyPx * 0.85 * scale);
        const double companyRoom = h - top - m;
        const double companyLength = Sheet::columnLength(text.company, companyFace, 1.05);
        // A company column longer than the room by at most 25% is shrunk to fit at 0.99. For
        // example, a length of 1200 in a room of 1000 gives 0.825 of the size. Anything longer
        // keeps its size and is split.
        if (companyLength > companyRoom && companyLength * 0.8 <= companyRoom)
            companyFace =
                sized(companyFace, companyFace.pixelSize() * companyRoom / companyLength * 0.99);
        QStringList companyColumns =
            evenSplit(text.company, companyRoom, [&companyFace](const QString &part) {
                return Sheet::columnLength(part, companyFace, 1.05);
            });
        // Names with no Chinese, or with no break where both parts fit, are cut by splitColumn
        // instead.
        if (companyColumns.isEmpty())
            companyColumns = splitColumn(text.company, companyFace, 1.05, companyRoom);
        for (const QString &piece : companyColumns)
            columns.push_back(
                {piece, companyFace, style.companyColor, top, 1.05, columns.empty() ? 0 : 0.3});
        // Department and title share one column, separated by a space.
        QString role = text.department;
        if (!role.isEmpty() && !text.title.isEmpty())
            role += QStringLiteral(" ");
        role += text.title;
        const QFont roleFace = textFont(style, role, style.titlePx * scale);
        if (!role.isEmpty())
            columns.push_back({role, roleFace, style.soft, m + h * 0.14, 1.1, 1.0});
        const QFont nameFace = nameFont(style, text.name, style.namePx * scale);
        columns.push_back({text.name, nameFace, style.nameColor, m + h * 0.2,
                           style.spacedName ? 1.5 : 1.15, role.isEmpty() ? 1.0 : 0.4});
        bool firstContact = true;
        for (const Item &item : text.items) {
            // Upright cards always ask for Chinese-card labels, and a label is joined to its value
            // with a space.
            const QString label = labelWord(item.kind, style.labels, style.labelWords, true);
            const QString line =
                label.isEmpty() ? item.text : label + QStringLiteral(" ") + item.text;
            QFont face = textFont(style, line, style.bodyPx * scale);
            const double room = h - 2 * m;
            QStringList pieces = splitColumn(line, face, 1.05, room);
            // Only the last piece is measured. If it is still too long, the whole contact's face
            // is scaled to make it fit.
            const double longest = Sheet::columnLength(pieces.back(), face, 1.05);
            if (longest > room)
                face = sized(face, face.pixelSize() * room / longest);
            for (const QString &piece : pieces) {
                columns.push_back({piece, face, style.ink, m, 1.05, firstContact ? 1.3 : 0.45});
                firstContact = false;
            }
        }
        // Each column takes 1.1 ems plus its gap; this sum is checked against the width between
        // the margins.
        double needed = 0;
        for (const VerticalColumn &column : columns)
            needed += column.face.pixelSize() * (1.1 + column.gapBefore);
        if (needed > w - 2 * m && scale > 0.45)
            continue;
        // Room to spare widens the gaps between the groups of columns a
        // little and those between contact columns less; the rest stays
        // free at the left.
        double spare = w - 2 * m - needed;
        std::vector<double> extra(columns.size(), 0.0);
        for (std::size_t i = 1; i < columns.size() && spare > 0; ++i) {
            const double em = columns[i].face.pixelSize();
            extra[i] = std::min(spare / double(columns.size() - i),
                                em * (columns[i].gapBefore >= 1 ? 2.0 : 0.6));
            spare -= extra[i];
        }
        // Columns are set from the right margin leftwards. Each step moves 0.55 em, draws, then
        // moves another 0.55 em, which matches the 1.1 em counted in needed.
        double x = w - m;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const VerticalColumn &column = columns[i];
            const double em = column.face.pixelSize();
            x -= em * column.gapBefore + extra[i] + em * 0.55;
            sheet.column(column.text, column.face, column.color, x, column.top, column.spacing);
            // The logo is centred over the first, company, column at the top margin, where the
            // company's start was pushed down to leave room.
            if (&column == &columns.front() && style.logo != LogoPlace::None)
                logoAt(sheet, QRectF(x - logoSide / 2, m, logoSide, logoSide), style, text,
                       style.accent, secondColour(style));
            x -= em * 0.55;
        }
        return;
    }
}

// ---- styles ----------------------------------------------------------------

struct FontPick
{
    const char *family;
    bool bold;
};

// Draws every random choice for the card's look in a fixed order from the shared dice. Each weight
// list follows the order of the enum it is cast to.
Style drawStyle(Dice &dice, Script script)
{
    Style style;
    const bool english = script == Script::English;
    // The last weight belongs to Vertical and is zero for English and two-language cards.
    style.layout =
        Layout(english                         ? dice.weighted({18, 20, 20, 12, 10, 12, 5, 3, 0})
               : script == Script::TwoLanguage ? dice.weighted({17, 18, 18, 11, 10, 11, 9, 6, 0})
                                               : dice.weighted({15, 16, 16, 10, 9, 10, 8, 5, 11}));
    const bool vertical = style.layout == Layout::Vertical;
    // Portrait layouts are always upright, and Vertical is upright 60% of the time.
    const bool portrait = style.layout == Layout::Portrait ||
                          style.layout == Layout::PortraitLeft || (vertical && dice.chance(0.6));
    const double dpi = dice.real(540, 580);
    // A 90 by 54 mm card at a random resolution. At 560 dpi, for example, this gives 1984 by 1191
    // pixels.
    const int longSide = int(std::lround(90 / 25.4 * dpi));
    const int shortSide = int(std::lround(54 / 25.4 * dpi));
    style.size = portrait ? QSize(shortSide, longSide) : QSize(longSide, shortSide);

    // An upright card is never dark; otherwise one in about six is.
    style.dark = !vertical && dice.chance(0.16);
    if (style.dark) {
        static const char *papers[] = {"#14213d", "#1c1c1c", "#1b3b2f", "#3b0d1a",
                                       "#263238", "#0d2a4a", "#2d2d2d"};
        static const char *inks[] = {"#ffffff", "#f5f0e1", "#eeeeee"};
        static const char *softs[] = {"#c9d1d9", "#d8cfb8", "#bdbdbd"};
        static const char *accents[] = {"#d4af37", "#e0b656", "#8ecae6",
                                        "#f4a261", "#ffffff", "#9fd8cb"};
        style.paper = hex(pickFrom(dice, papers));
        style.ink = hex(pickFrom(dice, inks));
        style.soft = hex(pickFrom(dice, softs));
        style.accent = hex(pickFrom(dice, accents));
        style.onBand = style.paper;
    } else {
        static const char *papers[] = {"#ffffff", "#ffffff", "#ffffff", "#fbfaf6",
                                       "#f7f3e8", "#f2f3f5", "#eef4f9", "#f6efe9"};
        static const char *inks[] = {"#1a1a1a", "#222831", "#1f2d3d", "#2b2b2b", "#262626"};
        static const char *softs[] = {"#555555", "#5f6b7a", "#666666", "#4a5560"};
        static const char *accents[] = {"#c8102e", "#0057a8", "#00838f", "#2e7d32",
                                        "#e65100", "#8a5d00", "#5e35b1", "#1f3a5f",
                                        "#8b1a1a", "#00695c", "#37474f"};
        style.paper = hex(pickFrom(dice, papers));
        style.ink = hex(pickFrom(dice, inks));
        style.soft = hex(pickFrom(dice, softs));
        // Upright cards always take the same accent.
        style.accent = hex(vertical ? "#b22222" : pickFrom(dice, accents));
        style.onBand = hex("#ffffff");
    }
    style.nameColor = !vertical && dice.chance(0.3) ? style.accent : style.ink;
    style.companyColor = dice.chance(0.5) ? style.accent : style.ink;
    style.labelColor = dice.chance(0.6) ? style.accent : style.soft;

    // English cards use the CJK face only as body fallback, and all Latin text goes through
    // latinFamily.
    if (english) {
        static const FontPick names[] = {{"Liberation Serif", true},       {"DejaVu Serif", true},
                                         {"Liberation Sans", true},        {"DejaVu Sans", true},
                                         {"Liberation Sans Narrow", true}, {"DejaVu Sans", false}};
        static const char *bodies[] = {"Liberation Sans", "DejaVu Sans", "Liberation Serif",
                                       "DejaVu Serif", "Liberation Sans Narrow"};
        const FontPick &name = pickFrom(dice, names);
        style.nameFamily = QString::fromLatin1(name.family);
        style.nameBold = name.bold;
        const FontPick &company = pickFrom(dice, names);
        style.companyFamily = QString::fromLatin1(company.family);
        style.companyBold = true;
        style.latinFamily = QString::fromLatin1(pickFrom(dice, bodies));
        style.bodyFamily = cjkFallback;
        style.namePx = dice.real(70, 104);
        style.companyPx = dice.real(46, 70);
    } else {
        static const FontPick names[] = {
            {"Noto Serif CJK SC", true}, {"Noto Sans CJK SC", true},
            {"AR PL UKai CN", false},    {"WenQuanYi Zen Hei", false},
            {"Noto Sans CJK SC", false}, {"WenQuanYi Micro Hei", false},
            {"AR PL UMing CN", false},   {"Noto Serif CJK SC", false}};
        static const FontPick companies[] = {
            {"Noto Sans CJK SC", true},   {"Noto Serif CJK SC", true},
            {"WenQuanYi Zen Hei", false}, {"WenQuanYi Micro Hei", true},
            {"AR PL UKai CN", false},     {"Noto Sans CJK SC", false}};
        static const char *bodies[] = {"Noto Sans CJK SC",    "Noto Sans CJK SC",
                                       "WenQuanYi Micro Hei", "WenQuanYi Zen Hei",
                                       "Noto Serif CJK SC",   "AR PL UMing CN"};
        // The first entry leaves latinFamily empty, so textFont and its kin set Latin text in the
        // Chinese faces.
        static const char *latins[] = {"",
                                       "DejaVu Sans",
                                       "Liberation Sans",
                                       "Liberation Serif",
                                       "DejaVu Serif",
                                       "Liberation Sans Narrow",
                                       "Liberation Mono"};
        const FontPick &name = names[dice.weighted({20, 24, 14, 10, 10, 10, 6, 6})];
        style.nameFamily = QString::fromLatin1(name.family);
        style.nameBold = name.bold;
        const FontPick &company = companies[dice.weighted({35, 20, 15, 10, 10, 10})];
        style.companyFamily = QString::fromLatin1(company.family);
        style.companyBold = company.bold;
        style.bodyFamily = QString::fromLatin1(pickFrom(dice, bodies));
        style.latinFamily = QString::fromLatin1(latins[dice.weighted({30, 16, 22, 10, 8, 9, 5})]);
        style.namePx = dice.real(88, 128);
        style.companyPx = dice.real(54, 84);
    }
    style.titlePx = dice.real(44, 58);
    style.bodyPx = dice.real(40, 54);
    if (script == Script::TwoLanguage) {
        // Two languages say everything twice in the same room.
        for (double *size : {&style.namePx, &style.companyPx, &style.titlePx})
            *size *= 0.88;
    }

    // Upright cards choose only among Chinese, spaced Chinese and no labels. English cards give
    // zero weight to both Chinese forms and to two-language labels.
    if (vertical)
        style.labels =
            std::array<Labels, 3>{Labels::Chinese, Labels::ChineseSpaced,
                                  Labels::None}[std::size_t(dice.weighted({60, 25, 15}))];
    else if (english)
        style.labels = Labels(dice.weighted({0, 0, 35, 25, 8, 22, 0, 10}));
    else if (script == Script::TwoLanguage)
        style.labels = Labels(dice.weighted({8, 0, 20, 20, 6, 16, 25, 5}));
    else
        style.labels = Labels(dice.weighted({24, 9, 9, 16, 8, 18, 5, 11}));
    style.labelWords = dice.below(3);
    style.separator = dice.weighted({55, 30, 15});
    style.iconDiscs = dice.chance(0.4);
    style.labelBold = dice.chance(0.25);
    style.identity = dice.weighted({40, 45, 15});
    // RunOn has weight only on Classic cards; other layouts choose List or Grid.
    style.arrangement = style.layout == Layout::Classic ? Arrangement(dice.weighted({25, 45, 30}))
                                                        : Arrangement(dice.weighted({60, 40, 0}));
    const bool cornerLogo = style.layout == Layout::Left || style.layout == Layout::Corner;
    // The Corner weight is non-zero only for Left and Corner layouts. An upright card has a logo
    // 60% of the time.
    style.logo = vertical ? (dice.chance(0.6) ? LogoPlace::Corner : LogoPlace::None)
                          : LogoPlace(dice.weighted({30, 40, 20, cornerLogo ? 15 : 0}));
    // Panel draws its own logo on the panel, so the style's logo is cleared.
    if (style.layout == Layout::Panel)
        style.logo = LogoPlace::None;
    // A portrait card that drew a logo redraws where it goes: by the name 30% of the time, apart
    // otherwise, never by the company.
    if ((style.layout == Layout::Portrait || style.layout == Layout::PortraitLeft) &&
        style.logo != LogoPlace::None)
        style.logo = dice.chance(0.3) ? LogoPlace::Name : LogoPlace::Corner;
    style.logoShape = dice.below(10);
    style.decoration = dice.weighted({40, 20, 12, 10, 10, 8});
    style.spacedName = dice.chance(0.4);
    style.flipped = dice.chance(0.5);
    return style;
}

// Indexed by int(layout), so the names follow the Layout order.
QString layoutName(Layout layout)
{
    static const char *names[] = {"classic", "flush left", "two columns", "band",
                                  "panel",   "corner",     "portrait",    "portrait flush left",
                                  "vertical"};
    return QString::fromLatin1(names[int(layout)]);
}

// Indexed by int(labels), following the Labels order.
QString labelsName(Labels labels)
{
    static const char *names[] = {
        "Chinese labels", "spaced Chinese labels", "English labels",      "letter labels",
        "symbol labels",  "icon labels",           "two-language labels", "no labels"};
    return QString::fromLatin1(names[int(labels)]);
}

// Joins the card's main features with commas. The smallest text size is rounded to whole pixels,
// and "texts touch" is added when the last drawing was not clean.
QString describe(const CardText &text, const Style &style, double smallest, bool clean)
{
    // Indexed by int(text.script), which ties the Script order to Chinese, two-language, English.
    static const char *scripts[] = {"Chinese", "two-language", "English"};
    static const char *logos[] = {"no logo", "logo beside the company", "logo beside the name",
                                  "logo apart"};
    QStringList parts;
    parts << QStringLiteral("family C") << layoutName(style.layout)
          << QStringLiteral("%1x%2").arg(style.size.width()).arg(style.size.height())
          << QString::fromLatin1(scripts[int(text.script)]) << labelsName(style.labels)
          << (style.dark ? QStringLiteral("dark %1 on %2").arg(style.ink.name(), style.paper.name())
                         : QStringLiteral("%1 on %2").arg(style.ink.name(), style.paper.name()))
          << QString::fromLatin1(logos[int(style.logo)])
          << QStringLiteral("name %1%2 %3px")
                 .arg(style.nameFamily, style.nameBold ? QStringLiteral(" bold") : QString())
                 .arg(std::lround(style.namePx))
          << QStringLiteral("body %1%2 %3px")
                 .arg(style.bodyFamily, style.latinFamily.isEmpty()
                                            ? QString()
                                            : QStringLiteral(" / ") + style.latinFamily)
                 .arg(std::lround(style.bodyPx))
          << QStringLiteral("smallest text %1px").arg(std::lround(smallest)) << text.summary;
    if (!clean)
        parts << QStringLiteral("texts touch");
    return parts.join(QStringLiteral(", "));
}

class FamilyC : public CardFamily
{
public:
    // The seed goes straight to the Dice that every random choice of this family draws from.
    explicit FamilyC(unsigned seed) : dice(seed) {}

    DrawnCard next() override
    {
        // Chinese, two-language and English cards come in weights 62, 24 and 14.
        const Script script = Script(dice.weighted({62, 24, 14}));
        Style style = drawStyle(dice, script);
        // writeCard is told whether the style has labels at all.
        const CardText text = writeCard(dice, script, style.labels != Labels::None);
        // A drawing in which two texts touch or one leaves the card is done
        // again without its figure, then smaller.
        for (int attempt = 0;; ++attempt) {
            Sheet sheet(style.size, style.paper);
            if (style.layout == Layout::Vertical)
                drawVertical(sheet, text, style);
            else if (style.layout == Layout::Portrait || style.layout == Layout::PortraitLeft)
                drawPortrait(sheet, text, style);
            else
                drawLandscape(sheet, text, style);
            // Cleanliness is checked with a margin of 2.5% of the card's shorter side.
            const double margin = std::min(style.size.width(), style.size.height()) * 0.025;
            const bool clean = sheet.clean(margin);
            if (clean || attempt == 6) {
                const double smallest = sheet.smallestText();
                return {sheet.finish(), describe(text, style, smallest, clean), text.expected};
            }
            if (style.decoration != 0) {
                style.decoration = 0;
                continue;
            }
            for (double *size : {&style.namePx, &style.companyPx, &style.titlePx, &style.bodyPx})
                *size *= 0.9;
        }
    }

private:
    // Shared by all calls to next, so each card depends on every card drawn before it from the
    // same seed.
    Dice dice;
};

} // namespace

} // namespace bench::familyc

// Creates a family C generator whose cards all come from the given seed.
std::unique_ptr<bench::CardFamily> makeFamilyC(unsigned seed)
{
    return std::make_unique<bench::familyc::FamilyC>(seed);
}
