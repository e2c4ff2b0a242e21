#include "CardVariants.h"
#include "ExpectedCard.h"
#include "Families.h"
#include "TextSize.h"

#include "CardTable.h"

#include <QRegularExpression>
#include <QTest>

using bench::Variant;
namespace column = cardfile::column;

class TestCardFamilies : public QObject
{
    Q_OBJECT

private slots:
    void expectedValuesAsATypistEntersThem_data();
    void expectedValuesAsATypistEntersThem();
    void sameNumberSameCards_data();
    void sameNumberSameCards();
    void variantPictures_data();
    void variantPictures();
};

namespace {

QString value(const cardfile::Card &card, int c)
{
    return card.at(std::size_t(c)).value_or(QString());
}

// A card of one flat colour no desk, lid or paper has: its pixels in a
// picture show where the card went.
QImage greenCard(int width, int height)
{
    QImage card(width, height, QImage::Format_RGB32);
    card.fill(QColor(20, 210, 30));
    return card;
}

bool green(QRgb pixel)
{
    return qGreen(pixel) > 2 * qRed(pixel) + 20 && qGreen(pixel) > 2 * qBlue(pixel) + 20;
}

} // namespace

void TestCardFamilies::expectedValuesAsATypistEntersThem_data()
{
    QTest::addColumn<QString>("family");
    for (const QString &family : bench::familyNames())
        QTest::newRow(qPrintable(family)) << family;
}

// Every value is what the card's edit would hold, phones in the one form a
// typist writes them, the web address bare, the city known from an address
// or an area code; and the family draws a card for each.
void TestCardFamilies::expectedValuesAsATypistEntersThem()
{
    QFETCH(QString, family);
    const std::unique_ptr<bench::CardFamily> cards = bench::makeFamily(family, 7);
    QVERIFY(cards);
    const QRegularExpression fixedLine(QStringLiteral("^0[1-9]\\d{1,2}-[2-9]\\d{6,7}$"));
    const QRegularExpression mobile(QStringLiteral("^1[3-9]\\d{9}$"));
    const QRegularExpression han(QStringLiteral("^\\p{Han}{2,4}$"));
    for (int i = 0; i < 12; ++i) {
        const bench::DrawnCard card = cards->next();
        const QString where = QStringLiteral("card %1 (%2)").arg(i + 1).arg(card.description);
        QVERIFY2(!card.picture.isNull(), qPrintable(where));
        QVERIFY2(std::max(card.picture.width(), card.picture.height()) >= 1000, qPrintable(where));
        QCOMPARE(int(card.expected.size()), int(column::Count));
        QVERIFY2(value(card.expected, column::Del).isEmpty(), qPrintable(where));
        for (int c = 0; c < column::Del; ++c) {
            const QString v = value(card.expected, c);
            const int size = store::cardColumns().at(std::size_t(c)).size;
            QVERIFY2(dataset::textSize(dataset::TextKind::Narrow, v) <= size && v == v.trimmed(),
                     qPrintable(where + QStringLiteral(": ") + v));
        }
        QVERIFY2(!value(card.expected, column::Name).isEmpty(), qPrintable(where));
        for (const int c : {int(column::JPhone), int(column::Fax), int(column::HPhone)}) {
            const QString v = value(card.expected, c);
            QVERIFY2(v.isEmpty() || fixedLine.match(v).hasMatch(), qPrintable(where + v));
        }
        const QString mobileValue = value(card.expected, column::Moblio);
        QVERIFY2(mobileValue.isEmpty() || mobile.match(mobileValue).hasMatch(),
                 qPrintable(where + mobileValue));
        const QString web = value(card.expected, column::WWW);
        QVERIFY2(!web.contains(QLatin1String("://")) && !web.endsWith(QLatin1Char('/')),
                 qPrintable(where + web));
        const QString email = value(card.expected, column::E_Mail);
        QVERIFY2(email.isEmpty() || email.count(QLatin1Char('@')) == 1, qPrintable(where + email));
        const QString city = value(card.expected, column::City);
        QVERIFY2(city.isEmpty() || (han.match(city).hasMatch() && !city.endsWith(u'市')),
                 qPrintable(where + city));
        if (!value(card.expected, column::JPhone).isEmpty() ||
            !value(card.expected, column::Fax).isEmpty())
            QVERIFY2(!city.isEmpty(), qPrintable(where));
    }
}

void TestCardFamilies::sameNumberSameCards_data()
{
    expectedValuesAsATypistEntersThem_data();
}

void TestCardFamilies::sameNumberSameCards()
{
    QFETCH(QString, family);
    const std::unique_ptr<bench::CardFamily> first = bench::makeFamily(family, 11);
    const std::unique_ptr<bench::CardFamily> again = bench::makeFamily(family, 11);
    const std::unique_ptr<bench::CardFamily> other = bench::makeFamily(family, 12);
    bool differs = false;
    for (int i = 0; i < 2; ++i) {
        const bench::DrawnCard a = first->next();
        const bench::DrawnCard b = again->next();
        const bench::DrawnCard c = other->next();
        QVERIFY(a.expected == b.expected);
        QCOMPARE(a.description, b.description);
        // Qt draws a glyph from its cache a shade apart from its first
        // drawing, so a second family in the same process differs in the
        // edges of some letters, and nowhere else.
        QCOMPARE(a.picture.size(), b.picture.size());
        const QImage pictureA = a.picture.convertToFormat(QImage::Format_RGB32);
        const QImage pictureB = b.picture.convertToFormat(QImage::Format_RGB32);
        qsizetype apart = 0;
        for (int y = 0; y < pictureA.height(); ++y) {
            const QRgb *lineA = reinterpret_cast<const QRgb *>(pictureA.constScanLine(y));
            const QRgb *lineB = reinterpret_cast<const QRgb *>(pictureB.constScanLine(y));
            for (int x = 0; x < pictureA.width(); ++x)
                apart += lineA[x] != lineB[x];
        }
        QVERIFY2(apart < pictureA.width() * pictureA.height() / 100,
                 qPrintable(QString::number(apart)));
        differs = differs || a.expected != c.expected;
    }
    QVERIFY(differs);
}

void TestCardFamilies::variantPictures_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<QSize>("card");
    QTest::newRow("flat") << Variant::Flat << QSize(2000, 1200);
    QTest::newRow("scan") << Variant::Scan << QSize(2000, 1200);
    QTest::newRow("scan upright") << Variant::Scan << QSize(1200, 2000);
    QTest::newRow("photo") << Variant::Photo << QSize(2000, 1200);
    QTest::newRow("photo upright") << Variant::Photo << QSize(1200, 2000);
}

// The flat card stays as drawn; a scan holds the card at 300 dpi on a bed
// of at least A6; a photo is 2,000 pixels on its long side, the card
// covering 40-80 % of it. The same generator state gives the same picture.
void TestCardFamilies::variantPictures()
{
    QFETCH(Variant, variant);
    QFETCH(QSize, card);
    const QImage flat = greenCard(card.width(), card.height());
    for (unsigned seed = 1; seed <= 3; ++seed) {
        std::mt19937 random(seed);
        std::mt19937 same(seed);
        const bench::VariantPicture picture = bench::makeVariant(variant, flat, random);
        QCOMPARE(bench::makeVariant(variant, flat, same).jpeg, picture.jpeg);
        QImage image;
        QVERIFY(image.loadFromData(picture.jpeg, "JPG"));
        const QString where = picture.description;
        int greens = 0;
        QRect box;
        image = image.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (green(line[x])) {
                    ++greens;
                    box = box.united(QRect(x, y, 1, 1));
                }
            }
        }
        const bool upright = card.height() > card.width();
        if (variant == Variant::Flat) {
            QCOMPARE(image.size(), card);
            QCOMPARE(greens, card.width() * card.height());
        } else if (variant == Variant::Scan) {
            const int longSide = std::max(box.width(), box.height());
            QVERIFY2(longSide >= 1050 && longSide <= 1110, qPrintable(where));
            QVERIFY2((box.height() > box.width()) == upright, qPrintable(where));
            QVERIFY2(std::min(image.width(), image.height()) >= 1240 &&
                         std::max(image.width(), image.height()) >= 1748,
                     qPrintable(where));
        } else {
            QCOMPARE(std::max(image.width(), image.height()), 2000);
            QCOMPARE(image.height() > image.width(), upright);
            const double cover = double(greens) / (image.width() * image.height());
            QVERIFY2(cover >= 0.36 && cover <= 0.84, qPrintable(where));
            QVERIFY2(QRect(QPoint(0, 0), image.size()).adjusted(1, 1, -1, -1).contains(box),
                     qPrintable(where));
        }
    }
}

QTEST_MAIN(TestCardFamilies)
#include "tst_cardfamilies.moc"
