// Preparation of card pictures as users take them, on drawn cards whose
// corners and turn are known: the card found on a light wooden desk, a dark
// desk and among papers, its perspective undone; a card that fills the
// picture kept whole and straightened, a large QR code on it too; a card turned a quarter, half or
// three quarters stood upright; a dark card turned over; pictures too small
// or too blurred to read refused with a message that names them; a scan
// full of fine noise read within the time bound.

#include "CardOutline.h"
#include "CardQrCode.h"
#include "CardScanner.h"
#include "PictureLoading.h"
#include "PicturePreparation.h"

#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <ctime>
#include <random>

class TestPicture : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void findsCardOnGround_data();
    void findsCardOnGround();
    void keepsCardThatFillsPicture_data();
    void keepsCardThatFillsPicture();
    void standsCardUpright_data();
    void standsCardUpright();
    void turnsDarkCardOver();
    void refuses_data();
    void refuses();
    void readsNoisyScanInTime();

private:
    QString save(const QString &name, const QImage &picture);
    QTemporaryDir m_folder;
    std::unique_ptr<scan::PicturePreparation> m_preparation;
};

Q_DECLARE_METATYPE(scan::CardCorners)

namespace {

constexpr int cardWidth = 1200;
constexpr int cardHeight = 700;

// A card 1200 by 700 pixels: a square mark at its top left, a company, a
// name and four lines of contacts. dark draws it light on a dark ground;
// band adds a dark band along its top edge with the company on it.
QImage drawnCard(bool dark = false, bool band = false)
{
    const QColor paper = dark ? QColor(25, 35, 60) : QColor(250, 250, 245);
    const QColor ink = dark ? QColor(240, 235, 220) : QColor(20, 20, 40);
    QImage card(cardWidth, cardHeight, QImage::Format_RGB32);
    card.fill(paper);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (band)
        painter.fillRect(QRect(0, 0, cardWidth, 170), QColor(120, 20, 30));
    painter.fillRect(QRect(70, 50, 90, 90), band ? QColor(250, 250, 245) : ink);
    const auto text = [&painter](const QColor &colour, int pixels, int x, int y,
                                 const QString &line) {
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(pixels);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(x, y, line);
    };
    text(band ? QColor(250, 250, 245) : ink, 40, 190, 110,
         QStringLiteral("北京澄岚软件技术有限公司"));
    text(ink, 72, 80, 280, QStringLiteral("王建国"));
    text(ink, 34, 80, 350, QStringLiteral("技术总监"));
    text(ink, 28, 80, 470, QStringLiteral("电话：010-6275 1234"));
    text(ink, 28, 80, 520, QStringLiteral("手机：139 0101 2345"));
    text(ink, 28, 80, 570, QStringLiteral("邮箱：wangjg@chenglan-soft.com"));
    text(ink, 28, 80, 620, QStringLiteral("地址：北京市海淀区中关村南大街27号"));
    return card;
}

// A card without border as a program that prints cards draws it: its name,
// its company and the QR code of its fields in its right half. The code's
// straight module edges make many quadrilaterals of a card's shape.
QImage printedCard(std::initializer_list<std::pair<int, QString>> values)
{
    cardfile::Card fields(cardfile::column::Count);
    for (const auto &[field, value] : values)
        fields[std::size_t(field)] = value;
    QImage card(1050, 600, QImage::Format_RGB32);
    card.fill(Qt::white);
    QPainter painter(&card);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(56);
    painter.setFont(font);
    painter.drawText(QPoint(60, 140), *fields[cardfile::column::Name]);
    font.setPixelSize(30);
    painter.setFont(font);
    painter.drawText(QPoint(60, 230), *fields[cardfile::column::Dept]);
    painter.drawImage(QRect(580, 120, 420, 420), scan::makeCardQrCode(fields, 4).image);
    return card;
}

enum class Ground
{
    LightWood,
    DarkDesk,
    Papers,
};

// A desk of 2000 by 1500 pixels: light oak with its grain and the joints of
// its boards, a plain dark desk, or a grey desk strewn with printed papers.
QImage drawnGround(Ground kind)
{
    QImage ground(2000, 1500, QImage::Format_RGB32);
    QPainter painter(&ground);
    switch (kind) {
    case Ground::LightWood:
        for (int y = 0; y < ground.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(ground.scanLine(y));
            for (int x = 0; x < ground.width(); ++x) {
                const double grain = 14 * std::sin(0.09 * y + 6 * std::sin(0.004 * x)) +
                                     6 * std::sin(0.6 * y + 0.01 * x);
                const int board = (x / 400) % 2 ? 10 : 0;
                line[x] = qRgb(std::clamp(int(205 + grain) + board, 0, 255),
                               std::clamp(int(170 + 0.9 * grain) + board, 0, 255),
                               std::clamp(int(120 + 0.7 * grain), 0, 255));
            }
        }
        painter.setPen(QColor(120, 90, 60));
        for (int x = 400; x < ground.width(); x += 400)
            painter.drawLine(x, 0, x, ground.height());
        break;
    case Ground::DarkDesk:
        ground.fill(QColor(45, 40, 38));
        break;
    case Ground::Papers: {
        ground.fill(QColor(120, 110, 100));
        QRandomGenerator random(7);
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(22);
        painter.setFont(font);
        painter.setPen(QColor(60, 60, 60));
        for (int paper = 0; paper < 6; ++paper) {
            painter.save();
            painter.translate(random.bounded(ground.width()), random.bounded(ground.height()));
            painter.rotate(random.bounded(60) - 30);
            painter.fillRect(QRect(-300, -400, 600, 800), QColor(238, 238, 232));
            for (int line = 0; line < 20; ++line)
                painter.drawText(
                    -260, -360 + 36 * line,
                    QStringLiteral("会议纪要 第%1条 关于项目进度的讨论和安排").arg(line));
            painter.restore();
        }
        break;
    }
    }
    return ground;
}

// Where a card lies on the desk: its centre at the desk's, at 62 per cent of
// its size on each side of it, turned by degrees clockwise, its top side
// shortened by tilt at each end as a camera held over the card's bottom sees
// it.
scan::CardCorners placed(const QSize &card, double degrees, double tilt)
{
    const double halfWidth = 0.62 * card.width();
    const double halfHeight = 0.62 * card.height();
    const QPointF corners[4] = {{-halfWidth * (1 - tilt), -halfHeight},
                                {halfWidth * (1 - tilt), -halfHeight},
                                {halfWidth, halfHeight},
                                {-halfWidth, halfHeight}};
    const QTransform turn = QTransform().rotate(degrees) * QTransform::fromTranslate(1000, 750);
    scan::CardCorners placed;
    for (std::size_t i = 0; i < placed.size(); ++i)
        placed[i] = turn.map(corners[i]);
    return placed;
}

// The card drawn onto the desk with its corners at corners.
QImage photographed(const QImage &card, const QImage &desk, const scan::CardCorners &corners)
{
    QPolygonF from;
    from << QPointF(0, 0) << QPointF(card.width(), 0) << QPointF(card.width(), card.height())
         << QPointF(0, card.height());
    const QPolygonF to{QVector<QPointF>(corners.begin(), corners.end())};
    QTransform perspective;
    if (!QTransform::quadToQuad(from, to, perspective))
        qFatal("no perspective onto the corners");
    QImage photo = desk;
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(perspective);
    painter.drawImage(0, 0, card);
    return photo;
}

// The card turned by degrees clockwise and laid on a flatbed scanner's white
// lid, which leaves a margin of about a tenth of the card round it.
QImage scanned(const QImage &card, double degrees)
{
    QImage scan(card.width() + 240, card.height() + 240, QImage::Format_RGB32);
    scan.fill(QColor(252, 252, 252));
    QPainter painter(&scan);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(scan.width() / 2.0, scan.height() / 2.0);
    painter.rotate(degrees);
    painter.translate(-card.width() / 2.0, -card.height() / 2.0);
    painter.drawImage(0, 0, card);
    return scan;
}

// A picture of any depth as grey, 0 black: a black-and-white picture's set
// pixels are black.
QImage imageOf(PIX *pix)
{
    const scan::Pix grey(pixConvertTo8(pix, 0));
    QImage image(pixGetWidth(grey.get()), pixGetHeight(grey.get()), QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y) {
        const l_uint32 *line = pixGetData(grey.get()) + std::ptrdiff_t(y) * pixGetWpl(grey.get());
        for (int x = 0; x < image.width(); ++x)
            image.scanLine(y)[x] = uchar(GET_DATA_BYTE(line, x));
    }
    return image;
}

// The share of dark pixels in a part of a grey picture, given in shares of
// its width and height.
double darkShare(const QImage &grey, const QRectF &part)
{
    const QRect area(int(part.left() * grey.width()), int(part.top() * grey.height()),
                     int(part.width() * grey.width()), int(part.height() * grey.height()));
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            dark += grey.scanLine(y)[x] < 128 ? 1 : 0;
    }
    return double(dark) / double(area.width() * area.height());
}

// Whether a prepared picture shows the drawn card upright: the mark at the
// card's top left, and none at the other corners.
bool showsMarkAtTopLeft(const QImage &grey)
{
    const double topLeft = darkShare(grey, QRectF(0.05, 0.06, 0.08, 0.12));
    return topLeft > 0.6 && darkShare(grey, QRectF(0.87, 0.06, 0.08, 0.12)) < 0.2 &&
           darkShare(grey, QRectF(0.05, 0.82, 0.08, 0.12)) < 0.2 &&
           darkShare(grey, QRectF(0.87, 0.82, 0.08, 0.12)) < 0.2;
}

} // namespace

void TestPicture::initTestCase()
{
    QVERIFY(m_folder.isValid());
    m_preparation = std::make_unique<scan::PicturePreparation>();
}

QString TestPicture::save(const QString &name, const QImage &picture)
{
    const QString path = m_folder.filePath(name);
    if (!picture.save(path, nullptr, 90))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestPicture::findsCardOnGround_data()
{
    QTest::addColumn<int>("ground");
    QTest::addColumn<double>("degrees");
    QTest::addColumn<double>("tilt");
    QTest::addColumn<bool>("band");

    QTest::newRow("light wood, straight") << int(Ground::LightWood) << 0.0 << 0.0 << false;
    QTest::newRow("light wood, turned 7°, tilted")
        << int(Ground::LightWood) << 7.0 << 0.08 << false;
    QTest::newRow("dark desk, turned -8°, tilted")
        << int(Ground::DarkDesk) << -8.0 << 0.05 << false;
    QTest::newRow("among papers, turned 6°, tilted") << int(Ground::Papers) << 6.0 << 0.1 << false;
    QTest::newRow("dark band along the top, dark desk")
        << int(Ground::DarkDesk) << 3.0 << 0.04 << true;
}

void TestPicture::findsCardOnGround()
{
    QFETCH(int, ground);
    QFETCH(double, degrees);
    QFETCH(double, tilt);
    QFETCH(bool, band);
    const QImage card = drawnCard(false, band);
    const scan::CardCorners corners = placed(card.size(), degrees, tilt);
    const QString path =
        save(QStringLiteral("photo.jpg"), photographed(card, drawnGround(Ground(ground)), corners));

    const scan::LoadedPicture loaded = scan::loadPicture(path);
    QVERIFY(loaded.pix);
    const std::optional<scan::CardCorners> found = scan::findCardCorners(loaded.pix.get());
    QVERIFY(found);
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const QPointF off = (*found)[i] - corners[i];
        QVERIFY2(std::hypot(off.x(), off.y()) < 6.0,
                 qPrintable(QStringLiteral("corner %1 found at (%2, %3), drawn at (%4, %5)")
                                .arg(i)
                                .arg((*found)[i].x())
                                .arg((*found)[i].y())
                                .arg(corners[i].x())
                                .arg(corners[i].y())));
    }

    // The prepared card is the card alone, upright, in its proportions.
    const scan::PreparedPicture prepared = m_preparation->prepare(path);
    QVERIFY2(prepared.error.isEmpty(), qPrintable(prepared.error));
    QVERIFY(prepared.corners);
    QCOMPARE(prepared.rotation, 0);
    QVERIFY(!prepared.inverted);
    const double proportion =
        double(pixGetWidth(prepared.card.get())) / pixGetHeight(prepared.card.get());
    QVERIFY2(std::abs(proportion / (double(cardWidth) / cardHeight) - 1.0) < 0.05,
             qPrintable(QString::number(proportion)));
    QVERIFY(showsMarkAtTopLeft(imageOf(prepared.grey.get())));
}

void TestPicture::keepsCardThatFillsPicture_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<double>("degrees");

    QTest::newRow("cropped card") << drawnCard() << 0.0;
    using namespace cardfile::column;
    QTest::newRow("printed card with a QR code, 北京")
        << printedCard({{Name, "王建国"},
                        {Dept, "北京澄岚软件技术有限公司"},
                        {Job, "总经理"},
                        {JPhone, "010-62751234"},
                        {JAddress, "北京市海淀区中关村大街 27 号"},
                        {City, "北京"},
                        {E_Mail, "wang@chenglan.cn"},
                        {Moblio, "13901012345"}})
        << 0.0;
    QTest::newRow("printed card with a QR code, 杭州")
        << printedCard({{Name, "欧阳明远"},
                        {Dept, "杭州青岚丝绸有限公司"},
                        {Job, "销售总监"},
                        {JPhone, "0571-87654321"},
                        {JAddress, "杭州市西湖区文三路 398 号"},
                        {City, "杭州"},
                        {E_Mail, "mingyuan@qinglan.com"},
                        {Moblio, "13957112345"}})
        << 0.0;
    for (const double degrees : {-8.0, -5.0, 2.0, 6.0})
        QTest::addRow("flatbed scan turned %g°", degrees)
            << scanned(drawnCard(), degrees) << degrees;
}

void TestPicture::keepsCardThatFillsPicture()
{
    QFETCH(QImage, picture);
    QFETCH(double, degrees);
    const scan::PreparedPicture prepared =
        m_preparation->prepare(save(QStringLiteral("scan.png"), picture));
    QVERIFY2(prepared.error.isEmpty(), qPrintable(prepared.error));
    QVERIFY(!prepared.corners);
    QCOMPARE(pixGetWidth(prepared.card.get()), picture.width());
    QCOMPARE(pixGetHeight(prepared.card.get()), picture.height());
    // Turning the picture back by the skew found straightens it.
    QVERIFY2(std::abs(prepared.skew + degrees) < 0.4, qPrintable(QString::number(prepared.skew)));
    QCOMPARE(prepared.rotation, 0);
}

void TestPicture::standsCardUpright_data()
{
    QTest::addColumn<int>("turned");
    QTest::addColumn<bool>("onDesk");
    QTest::addColumn<int>("rotation");

    QTest::newRow("upright") << 0 << false << 0;
    QTest::newRow("a quarter turn clockwise") << 90 << false << 270;
    QTest::newRow("upside down") << 180 << false << 180;
    QTest::newRow("a quarter turn anticlockwise") << 270 << false << 90;
    QTest::newRow("upside down on a light wooden desk") << 180 << true << 180;
    QTest::newRow("a quarter turn on a light wooden desk") << 90 << true << 270;
}

void TestPicture::standsCardUpright()
{
    QFETCH(int, turned);
    QFETCH(bool, onDesk);
    QFETCH(int, rotation);
    const QImage card = drawnCard().transformed(QTransform().rotate(turned));
    const QImage picture =
        onDesk ? photographed(card, drawnGround(Ground::LightWood), placed(card.size(), 2.0, 0.04))
               : card;
    const scan::PreparedPicture prepared =
        m_preparation->prepare(save(QStringLiteral("turned.jpg"), picture));
    QVERIFY2(prepared.error.isEmpty(), qPrintable(prepared.error));
    QCOMPARE(prepared.rotation, rotation);
    QVERIFY(pixGetWidth(prepared.grey.get()) > pixGetHeight(prepared.grey.get()));
    QVERIFY(showsMarkAtTopLeft(imageOf(prepared.grey.get())));
}

void TestPicture::turnsDarkCardOver()
{
    const QImage card = drawnCard(true);
    const QString path =
        save(QStringLiteral("dark.jpg"),
             photographed(card, drawnGround(Ground::LightWood), placed(card.size(), -4.0, 0.05)));
    const scan::PreparedPicture prepared = m_preparation->prepare(path);
    QVERIFY2(prepared.error.isEmpty(), qPrintable(prepared.error));
    QVERIFY(prepared.corners);
    QVERIFY(prepared.inverted);
    // Dark text on light: the mark drawn light is dark, the ground light,
    // and the black-and-white picture is mostly white.
    const QImage grey = imageOf(prepared.grey.get());
    QVERIFY(showsMarkAtTopLeft(grey));
    QVERIFY(darkShare(grey, QRectF(0, 0, 1, 1)) < 0.15);
    QVERIFY(darkShare(imageOf(prepared.binary.get()), QRectF(0, 0, 1, 1)) < 0.15);
}

void TestPicture::refuses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QString>("message");

    const QImage card = drawnCard();
    QTest::newRow("picture too small")
        << "thumbnail.png" << card.scaled(240, 140, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        << "图像“thumbnail.png”太小（240×140 像素），看不清名片上的文字。"
           "请用更高的分辨率重新拍摄或扫描名片。";
    QImage far = drawnGround(Ground::DarkDesk).scaled(640, 480);
    {
        QPainter painter(&far);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(220, 180, 210, 122), card);
    }
    QTest::newRow("card too small in the picture")
        << "far.jpg" << far
        << "图像“far.jpg”上名片的文字太小，看不清。"
           "请离名片近一些，或用更高的分辨率重新拍摄或扫描。";
    QTest::newRow("picture too blurred")
        << "blurred.jpg"
        << card.scaled(cardWidth / 16, cardHeight / 16, Qt::IgnoreAspectRatio,
                       Qt::SmoothTransformation)
               .scaled(cardWidth, cardHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        << "图像“blurred.jpg”太模糊，看不清名片上的文字。请对准焦点、拿稳后重新拍摄或扫描。";
}

void TestPicture::refuses()
{
    QFETCH(QString, name);
    QFETCH(QImage, picture);
    QFETCH(QString, message);
    const scan::PreparedPicture prepared = m_preparation->prepare(save(name, picture));
    QCOMPARE(prepared.error, message);
    QVERIFY(!prepared.grey);
}

void TestPicture::readsNoisyScanInTime()
{
    // A flatbed scan with fine noise: every pixel a little off, and one in
    // twelve black or white.
    QImage picture = scanned(drawnCard(), 1.5);
    std::mt19937 random(38);
    std::normal_distribution<double> grain(0.0, 10.0);
    std::uniform_real_distribution<double> speck(0.0, 1.0);
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const double chance = speck(random);
            const int off = int(std::lround(grain(random)));
            const auto noisy = [off](int value) { return std::clamp(value + off, 0, 255); };
            line[x] = chance < 0.04   ? qRgb(0, 0, 0)
                      : chance < 0.08 ? qRgb(255, 255, 255)
                                      : qRgb(noisy(qRed(line[x])), noisy(qGreen(line[x])),
                                             noisy(qBlue(line[x])));
        }
    }
    const QString path = save(QStringLiteral("noisy.jpg"), picture);
    scan::CardScanner scanner;
    const std::clock_t start = std::clock();
    const scan::ScanResult result = scanner.scanFile(path);
    const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    QCOMPARE(result.status, scan::ScanStatus::Done);
    QCOMPARE(result.values[cardfile::column::Name].value_or(QString()), QStringLiteral("王建国"));
    QVERIFY2(seconds < 10.0, qPrintable(QStringLiteral("%1 s of processor time").arg(seconds)));
}

QTEST_MAIN(TestPicture)
#include "tst_picture.moc"
