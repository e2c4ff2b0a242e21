#include "PinyinCollation.h"
#include "Utf8.h"

#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

using cardfind::PinyinCollation;

namespace {

// Characters that card text holds, and the kinds that ICU weighs unusually:
// units of several characters (重庆, 沈阳, L·, a letter and a combining tone
// mark, a kana and ー), characters of several weights (ligatures, Hangul,
// enclosed numbers), characters of no weight, capitals, full-width forms,
// and characters beyond the BMP.
std::u32string pool()
{
    std::u32string chars = U"重庆沈阳藏文单于澹台朴覃Ll·aAeEiIoOuUvVmMnNüÜ"
                           U"\u0300\u0301\u0304\u030C\u0308\u0323"
                           U"アカーぁゖ①™½ﬁßæŒ、。（）《》·　\t\u200B\u00AD";
    for (char32_t c = 0x20; c < 0x7F; ++c)
        chars += c;
    for (char32_t c = 0xC0; c < 0x100; ++c)
        chars += c;
    for (char32_t c = 0xFF01; c < 0xFF5F; c += 3)
        chars += c;
    for (char32_t c = 0x391; c < 0x3CA; c += 5)
        chars += c;
    for (char32_t c = 0x410; c < 0x450; c += 7)
        chars += c;
    return chars;
}

char32_t randomChar(QRandomGenerator &random, const std::u32string &chars)
{
    switch (random.bounded(10)) {
    case 0:
    case 1:
    case 2:
        return char32_t(0x4E00 + random.bounded(0x9FA5 - 0x4E00));
    case 3:
        return char32_t(0xAC00 + random.bounded(0xD7A4 - 0xAC00));
    case 4:
        return char32_t(0x20000 + random.bounded(0xA6E0));
    default:
        return chars[std::size_t(random.bounded(int(chars.size())))];
    }
}

} // namespace

class TestCollation : public QObject
{
    Q_OBJECT

private slots:
    // Comparing the weights one by one gives ICU's own order, on many random
    // texts: pairs of unrelated texts, and pairs that share a beginning.
    void weightsFollowIcu()
    {
        const PinyinCollation collation;
        const std::u32string chars = pool();
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        const auto text = [&](int length) {
            std::string out;
            for (int i = 0; i < length; ++i)
                cardfind::appendUtf8(out, randomChar(random, chars));
            return out;
        };
        std::vector<std::uint32_t> a;
        std::vector<std::uint32_t> b;
        int differing = 0;
        for (int pair = 0; pair < 200000; ++pair) {
            std::string first = text(random.bounded(7));
            std::string second = text(random.bounded(7));
            if (pair % 2) {
                const std::string shared = text(1 + random.bounded(4));
                first = shared + first;
                second = shared + second;
            }
            a.clear();
            b.clear();
            collation.appendWeights(first, a);
            collation.appendWeights(second, b);
            const int ours =
                std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end())   ? -1
                : std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end()) ? 1
                                                                                       : 0;
            const int icu = collation.compare(first, second);
            if (ours != icu)
                QFAIL(qPrintable(
                    QStringLiteral("\"%1\" and \"%2\": weights %3, ICU %4")
                        .arg(QString::fromStdString(first), QString::fromStdString(second))
                        .arg(ours)
                        .arg(icu)));
            differing += icu != 0;
        }
        QVERIFY(differing > 190000);
    }
};

QTEST_APPLESS_MAIN(TestCollation)
#include "tst_collation.moc"
