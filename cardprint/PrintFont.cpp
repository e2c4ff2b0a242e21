/*
 * Picks the family for printed text once and builds fonts of it sized in page units. printFamily
 * tries the named candidates and then every Simplified Chinese family, and keeps the first that
 * namesEveryCharacter accepts. If none passes, it falls back to the system's general font.
 */
#include "PrintFont.h"

#include <QFontDatabase>
#include <QRawFont>
#include <QStringList>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace cardprint {

bool namesEveryCharacter(const QString &family)
{
    const QRawFont font = QRawFont::fromFont(QFont(family), QFontDatabase::SimplifiedChinese);
    // A family that is not installed comes back as a substitute, whose name differs.
    if (!font.isValid() || font.familyName() != family)
        return false;
    constexpr int end = 0xA000;
    std::vector<QChar> characters;
    characters.reserve(end);
    for (int c = 0; c < end; ++c)
        characters.push_back(QChar(char16_t(c)));
    std::vector<quint32> glyphs(end);
    int count = end;
    if (!font.glyphIndexesForChars(characters.data(), end, glyphs.data(), &count) || count != end)
        return false;
    // Walking up the code points with emplace, which keeps the first entry, leaves each glyph with
    // the lowest code point mapped to it; glyph 0 means no glyph and is skipped.
    std::unordered_map<quint32, int> lowest;
    for (int c = 0; c < end; ++c)
        if (glyphs[std::size_t(c)] != 0)
            lowest.emplace(glyphs[std::size_t(c)], c);
    bool anyChinese = false;
    for (int c = 0x3400; c < end; ++c) {
        const quint32 glyph = glyphs[std::size_t(c)];
        if (glyph == 0)
            continue;
        // A lower code point with the same glyph would name this character in the PDF.
        if (lowest[glyph] != c)
            return false;
        anyChinese = true;
    }
    return anyChinese;
}

const PrintFamily &printFamily()
{
    // The static is initialised on the first call only, so the search runs once.
    static const PrintFamily chosen = [] {
        QStringList candidates{QStringLiteral("WenQuanYi Micro Hei"),
                               QStringLiteral("WenQuanYi Zen Hei"),
                               QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UKai CN")};
        candidates += QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        for (const QString &family : candidates)
            if (QFontDatabase::hasFamily(family) && namesEveryCharacter(family))
                return PrintFamily{family, true};
        return PrintFamily{QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(), false};
    }();
    return chosen;
}

QFont printFont(double points, bool bold)
{
    QFont font(printFamily().family);
    // A point is 25.4 / 72 mm, or 2540 / 72 page units: 9 points give 317.5, which rounds to 318.
    font.setPixelSize(int(std::lround(points * 2540.0 / 72.0)));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace cardprint
