#include "CardVariants.h"

#include <QBuffer>
#include <QFont>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace bench {

namespace {

constexpr double pi = 3.14159265358979323846;

const char *const names[] = {"flat", "scan", "photo"};

// The whims of a device, drawn from the caller's generator.
class Dice
{
public:
    explicit Dice(std::mt19937 &random) : m_random(random) {}
    double real(double low, double high)
    {
        return std::uniform_real_distribution<double>(low, high)(m_random);
    }
    int uniform(int low, int high)
    {
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }
    double normal(double mean, double deviation)
    {
        return std::normal_distribution<double>(mean, deviation)(m_random);
    }
    // A generator for OpenCV's random fills, itself drawn from ours.
    cv::RNG rng() { return cv::RNG(std::uint64_t(m_random()) << 32 | m_random()); }

private:
    std::mt19937 &m_random;
};

cv::Mat toMat(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    return cv::Mat(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar *>(rgb.constBits()),
                   std::size_t(rgb.bytesPerLine()))
        .clone();
}

QImage toImage(const cv::Mat &rgb)
{
    return QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888).copy();
}

QByteArray jpeg(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return bytes;
}

QByteArray jpeg(const cv::Mat &rgbFloat, int quality)
{
    cv::Mat bytes;
    rgbFloat.convertTo(bytes, CV_8UC3);
    return jpeg(toImage(bytes), quality);
}

// Smooth noise in [0, 1] whose features are about featureX by featureY
// pixels: a coarse random grid, interpolated.
cv::Mat smoothNoise(cv::Size size, double featureX, double featureY, cv::RNG &rng)
{
    const int cols = std::max(2, int(size.width / std::max(1.0, featureX)) + 2);
    const int rows = std::max(2, int(size.height / std::max(1.0, featureY)) + 2);
    cv::Mat coarse(rows, cols, CV_32F);
    rng.fill(coarse, cv::RNG::UNIFORM, 0.0, 1.0);
    cv::Mat fine;
    cv::resize(coarse, fine, size, 0, 0, cv::INTER_CUBIC);
    return fine;
}

cv::Vec3f colour(double r, double g, double b)
{
    return cv::Vec3f(float(r), float(g), float(b));
}

cv::Vec3f mix(const cv::Vec3f &a, const cv::Vec3f &b, float t)
{
    return a * (1.0f - t) + b * t;
}

// A texture drawn with its grain along x on a square canvas, turned to the
// given angle and cut to the frame.
cv::Mat turned(const cv::Mat &square, cv::Size frame, double angle)
{
    const cv::Point2f centre(float(square.cols) / 2.0f, float(square.rows) / 2.0f);
    cv::Mat rotation = cv::getRotationMatrix2D(centre, angle, 1.0);
    rotation.at<double>(0, 2) -= (square.cols - frame.width) / 2.0;
    rotation.at<double>(1, 2) -= (square.rows - frame.height) / 2.0;
    cv::Mat out;
    cv::warpAffine(square, out, rotation, frame, cv::INTER_LINEAR, cv::BORDER_REFLECT);
    return out;
}

struct WoodKind
{
    const char *name;
    cv::Vec3f light;
    cv::Vec3f dark;
};

const WoodKind woods[] = {
    {"oak", colour(205, 168, 118), colour(150, 108, 64)},
    {"walnut", colour(122, 84, 56), colour(66, 42, 28)},
    {"pine", colour(228, 196, 146), colour(186, 132, 78)},
    {"cherry", colour(176, 100, 64), colour(118, 58, 36)},
    {"grey-washed", colour(178, 172, 162), colour(122, 116, 106)},
    {"birch", colour(232, 214, 186), colour(196, 170, 132)},
};

// Boards of wood: growth rings cut at a slant (arches and stripes), fine
// fibres along the grain, each board a little different, a dark joint
// between boards.
cv::Mat woodDesk(cv::Size frame, double pxPerMm, Dice &dice, QString &name)
{
    const WoodKind &kind = woods[std::size_t(dice.uniform(0, int(std::size(woods)) - 1))];
    name = QString::fromLatin1(kind.name) + QStringLiteral(" wood");
    cv::RNG rng = dice.rng();
    const int side = int(std::hypot(frame.width, frame.height)) + 4;
    const cv::Size square(side, side);
    const cv::Mat wobble = smoothNoise(square, pxPerMm * 260, pxPerMm * 40, rng);
    const cv::Mat fibres = smoothNoise(square, pxPerMm * 40, pxPerMm * 0.3, rng);
    const cv::Mat pores = smoothNoise(square, pxPerMm * 6, pxPerMm * 0.25, rng);
    const cv::Mat cloud = smoothNoise(square, pxPerMm * 60, pxPerMm * 25, rng);
    const double boardWidth = pxPerMm * dice.real(90, 220);
    const int boards = int(side / boardWidth) + 2;
    struct Board
    {
        double period, phase, arch, archCentre, shade;
    };
    std::vector<Board> board(static_cast<std::size_t>(boards));
    for (Board &b : board)
        b = Board{pxPerMm * dice.real(1.5, 4.5), dice.real(0, 100),
                  dice.real(0.3, 1.0) * (dice.chance(0.5) ? 1 : -1) / (pxPerMm * 400),
                  dice.real(0, side), dice.real(-0.1, 0.1)};
    const float contrast = float(dice.real(0.6, 1.0));
    cv::Mat out(square, CV_32FC3);
    for (int y = 0; y < side; ++y) {
        const int index = std::min(boards - 1, int(y / boardWidth));
        const Board &b = board[std::size_t(index)];
        const double inBoard = y - index * boardWidth;
        const float joint =
            inBoard < pxPerMm * 0.5 ? 0.45f : (inBoard < pxPerMm * 0.9 ? 0.15f : 0.0f);
        cv::Vec3f *row = out.ptr<cv::Vec3f>(y);
        const float *w = wobble.ptr<float>(y);
        const float *f = fibres.ptr<float>(y);
        const float *p = pores.ptr<float>(y);
        const float *k = cloud.ptr<float>(y);
        for (int x = 0; x < side; ++x) {
            // Growth rings cut at a slant: arches along the board, each a
            // band of light early wood ending in a thin dark line.
            const double dx = x - b.archCentre;
            const double t =
                (inBoard + b.arch * dx * dx + (w[x] - 0.5) * pxPerMm * 6) / b.period + b.phase;
            const double ring = std::pow(t - std::floor(t), 5.0);
            float tone =
                float(0.45 * ring + 0.3 * f[x] + 0.15 * p[x] + 0.25 * (k[x] - 0.5) + b.shade);
            tone = std::clamp(tone * contrast + joint, 0.0f, 1.0f);
            row[x] = mix(kind.light, kind.dark, tone);
        }
    }
    return turned(out, frame, dice.chance(0.6) ? dice.real(-6, 6) : dice.real(0, 180));
}

struct Cloth
{
    const char *name;
    cv::Vec3f colour;
};

const Cloth cloths[] = {
    {"navy", colour(46, 58, 96)},     {"grey", colour(128, 128, 126)},
    {"beige", colour(196, 178, 148)}, {"green", colour(58, 96, 72)},
    {"red", colour(150, 42, 46)},     {"charcoal", colour(62, 62, 66)},
    {"linen", colour(214, 204, 184)},
};

// Woven cloth: threads over and under, each thread a little lighter or
// darker, sometimes in a check of two colours.
cv::Mat fabricDesk(cv::Size frame, double pxPerMm, Dice &dice, QString &name)
{
    const Cloth &cloth = cloths[std::size_t(dice.uniform(0, int(std::size(cloths)) - 1))];
    const bool checked = dice.chance(0.3);
    name = QString::fromLatin1(cloth.name) +
           (checked ? QStringLiteral(" checked cloth") : QStringLiteral(" cloth"));
    cv::RNG rng = dice.rng();
    const int side = int(std::hypot(frame.width, frame.height)) + 4;
    const double period = pxPerMm * dice.real(0.5, 1.3);
    const int threads = int(side / period) + 2;
    std::vector<float> warpTone(static_cast<std::size_t>(threads));
    std::vector<float> weftTone(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i) {
        warpTone[std::size_t(i)] = float(rng.gaussian(0.05));
        weftTone[std::size_t(i)] = float(rng.gaussian(0.05));
    }
    const int band = std::max(4, int(dice.real(8, 30)));
    const cv::Vec3f second = cloth.colour * 0.55f + colour(235, 230, 220) * 0.45f;
    const cv::Mat fuzz = smoothNoise(cv::Size(side, side), pxPerMm * 0.4, pxPerMm * 0.4, rng);
    cv::Mat out(side, side, CV_32FC3);
    for (int y = 0; y < side; ++y) {
        const int j = int(y / period);
        const double fy = y / period - j;
        cv::Vec3f *row = out.ptr<cv::Vec3f>(y);
        const float *z = fuzz.ptr<float>(y);
        for (int x = 0; x < side; ++x) {
            const int i = int(x / period);
            const double fx = x / period - i;
            const bool warpOver = ((i + j) & 1) != 0;
            const double round = warpOver ? std::sin(pi * fx) : std::sin(pi * fy);
            const float tone = float(0.72 + 0.28 * round) +
                               (warpOver ? warpTone[std::size_t(i)] : weftTone[std::size_t(j)]) +
                               (z[x] - 0.5f) * 0.12f;
            cv::Vec3f base = cloth.colour;
            if (checked && (((warpOver ? i : j) / band) & 1))
                base = second;
            row[x] = base * tone;
        }
    }
    return turned(out, frame, dice.real(0, 180));
}

// A dark desk: black or dark grey laminate or slate, a faint sheen across it.
cv::Mat darkDesk(cv::Size frame, double pxPerMm, Dice &dice, QString &name)
{
    name = QStringLiteral("dark desk");
    cv::RNG rng = dice.rng();
    const double level = dice.real(22, 55);
    const cv::Vec3f base =
        colour(level * dice.real(0.92, 1.08), level, level * dice.real(0.92, 1.1));
    const cv::Mat slow = smoothNoise(frame, pxPerMm * 60, pxPerMm * 60, rng);
    const cv::Mat grain = smoothNoise(frame, pxPerMm * 0.6, pxPerMm * 0.6, rng);
    const double sheenX = dice.real(0, frame.width);
    const double sheenY = dice.real(0, frame.height);
    const double sheenRadius = dice.real(0.4, 1.0) * frame.width;
    const double sheen = dice.real(6, 22);
    cv::Mat out(frame, CV_32FC3);
    for (int y = 0; y < frame.height; ++y) {
        cv::Vec3f *row = out.ptr<cv::Vec3f>(y);
        const float *s = slow.ptr<float>(y);
        const float *g = grain.ptr<float>(y);
        for (int x = 0; x < frame.width; ++x) {
            const double r = std::hypot(x - sheenX, y - sheenY) / sheenRadius;
            const float lift =
                float(sheen * std::exp(-r * r) + (s[x] - 0.5) * 10 + (g[x] - 0.5) * 8);
            row[x] = base + cv::Vec3f(lift, lift, lift);
        }
    }
    return out;
}

// A plain desk under the papers: grey laminate or white.
cv::Mat plainDesk(cv::Size frame, double pxPerMm, Dice &dice)
{
    cv::RNG rng = dice.rng();
    const double level = dice.chance(0.5) ? dice.real(140, 185) : dice.real(205, 228);
    const cv::Mat slow = smoothNoise(frame, pxPerMm * 50, pxPerMm * 50, rng);
    cv::Mat out(frame, CV_32FC3, cv::Scalar(level, level * 0.99, level * 0.97));
    for (int y = 0; y < frame.height; ++y) {
        cv::Vec3f *row = out.ptr<cv::Vec3f>(y);
        const float *s = slow.ptr<float>(y);
        for (int x = 0; x < frame.width; ++x) {
            const float lift = (s[x] - 0.5f) * 12.0f;
            row[x] += cv::Vec3f(lift, lift, lift);
        }
    }
    return out;
}

// Characters and words for the print on papers lying about: small, grey, in
// lines, as a letter or a printout shows them from a phone's height.
const char16_t paperHan[] =
    u"本公司根据合同约定现将有关事项通知如下请于月日前完成付款并确认收货数量"
    u"价格单位备注会议纪要项目进度报告第一季度销售计划市场部说明";
const char *const paperWords[] = {"invoice", "total",  "date", "order", "meeting", "please",
                                  "the",     "report", "and",  "of",    "review",  "schedule",
                                  "page",    "amount", "to",   "for",   "project", "item"};

// Papers on the desk, some under the card's place: white sheets, a yellow
// note, printed lines on most; now and then a pen.
void strewPapers(cv::Mat &desk, double pxPerMm, Dice &dice)
{
    cv::Mat bytes;
    desk.convertTo(bytes, CV_8UC3);
    QImage image = toImage(bytes);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const int count = dice.uniform(2, 5);
    for (int i = 0; i < count; ++i) {
        const bool note = dice.chance(0.25);
        const double w = pxPerMm * (note ? 76 : dice.chance(0.5) ? 210 : 148);
        const double h = pxPerMm * (note ? 76 : w / pxPerMm * 1.414);
        painter.save();
        painter.translate(dice.real(-0.1, 1.1) * image.width(),
                          dice.real(-0.1, 1.1) * image.height());
        painter.rotate(dice.real(0, 360));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 40));
        painter.drawRect(QRectF(-w / 2 + pxPerMm, -h / 2 + pxPerMm, w, h));
        const QColor sheet = note ? QColor(250, 236, 120)
                                  : QColor::fromHsv(dice.uniform(30, 60), dice.uniform(0, 18),
                                                    dice.uniform(236, 252));
        painter.setBrush(sheet);
        painter.drawRect(QRectF(-w / 2, -h / 2, w, h));
        if (!note || dice.chance(0.5)) {
            const bool han = dice.chance(0.6);
            QFont font(QString::fromLatin1(han ? "Noto Sans CJK SC" : "Liberation Serif"));
            font.setPixelSize(std::max(6, int(pxPerMm * dice.real(2.6, 3.6))));
            painter.setFont(font);
            painter.setPen(QColor(60, 60, 60, dice.uniform(140, 220)));
            const double step = font.pixelSize() * 1.6;
            for (double y = -h / 2 + pxPerMm * 20; y < h / 2 - pxPerMm * 15; y += step) {
                if (dice.chance(0.12))
                    continue;
                QString line;
                const double room = w - pxPerMm * 40;
                while (line.size() * font.pixelSize() * (han ? 1.0 : 0.45) < room * 0.92) {
                    if (han)
                        line += QChar(paperHan[dice.uniform(0, int(std::size(paperHan)) - 2)]);
                    else
                        line += QString::fromLatin1(
                                    paperWords[dice.uniform(0, int(std::size(paperWords)) - 1)]) +
                                QLatin1Char(' ');
                }
                painter.drawText(QPointF(-w / 2 + pxPerMm * 20, y), line);
            }
        }
        painter.restore();
    }
    if (dice.chance(0.4)) {
        painter.save();
        painter.translate(dice.real(0, image.width()), dice.real(0, image.height()));
        painter.rotate(dice.real(0, 360));
        const double length = pxPerMm * 140;
        const double thick = pxPerMm * 9;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 50));
        painter.drawRoundedRect(QRectF(-length / 2 + 6, -thick / 2 + 6, length, thick), thick / 2,
                                thick / 2);
        painter.setBrush(dice.chance(0.5) ? QColor(25, 30, 60) : QColor(20, 20, 20));
        painter.drawRoundedRect(QRectF(-length / 2, -thick / 2, length, thick), thick / 2,
                                thick / 2);
        painter.setBrush(QColor(255, 255, 255, 60));
        painter.drawRect(QRectF(-length / 2 + thick, -thick / 4, length - 2 * thick, thick / 6));
        painter.restore();
    }
    painter.end();
    toMat(image).convertTo(desk, CV_32FC3);
}

cv::Mat desk(cv::Size frame, double pxPerMm, Dice &dice, QString &name)
{
    const int kind = dice.uniform(0, 9);
    if (kind < 4)
        return woodDesk(frame, pxPerMm, dice, name);
    if (kind < 6)
        return fabricDesk(frame, pxPerMm, dice, name);
    if (kind < 7)
        return darkDesk(frame, pxPerMm, dice, name);
    cv::Mat under;
    QString underName = QStringLiteral("plain desk");
    if (dice.chance(0.5))
        under = woodDesk(frame, pxPerMm, dice, underName);
    else
        under = plainDesk(frame, pxPerMm, dice);
    strewPapers(under, pxPerMm, dice);
    name = QStringLiteral("papers on ") + underName;
    return under;
}

// Where a card's corners fall in a picture: the card (width by height mm)
// lies flat, turned by roll degrees; the camera looks at its middle from
// tilt degrees off overhead, towards azimuth, from distance mm, with a
// focal length of focal pixels.
std::array<cv::Point2d, 4> photographed(double width, double height, double roll, double tilt,
                                        double azimuth, double distance, double focal)
{
    const double r = roll * pi / 180;
    const double t = tilt * pi / 180;
    const double a = azimuth * pi / 180;
    const cv::Vec3d camera(distance * std::sin(t) * std::cos(a),
                           distance * std::sin(t) * std::sin(a), -distance * std::cos(t));
    const cv::Vec3d forward = cv::normalize(-camera);
    const cv::Vec3d x(1, 0, 0);
    const cv::Vec3d right = cv::normalize(x - x.dot(forward) * forward);
    const cv::Vec3d down = forward.cross(right);
    const double corners[4][2] = {{-width / 2, -height / 2},
                                  {width / 2, -height / 2},
                                  {width / 2, height / 2},
                                  {-width / 2, height / 2}};
    std::array<cv::Point2d, 4> out;
    for (std::size_t i = 0; i < 4; ++i) {
        const double u = corners[i][0] * std::cos(r) - corners[i][1] * std::sin(r);
        const double v = corners[i][0] * std::sin(r) + corners[i][1] * std::cos(r);
        const cv::Vec3d ray = cv::Vec3d(u, v, 0) - camera;
        const double depth = ray.dot(forward);
        out[i] = cv::Point2d(focal * ray.dot(right) / depth, focal * ray.dot(down) / depth);
    }
    return out;
}

double quadArea(const std::array<cv::Point2d, 4> &quad)
{
    double twice = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const cv::Point2d &p = quad[i];
        const cv::Point2d &q = quad[(i + 1) % 4];
        twice += p.x * q.y - q.x * p.y;
    }
    return std::abs(twice) / 2;
}

// Lays the card on the background through the homography of its corners,
// with soft edges.
void lay(cv::Mat &background, const cv::Mat &card, const std::array<cv::Point2d, 4> &corners)
{
    const cv::Point2f from[4] = {
        {0, 0}, {float(card.cols), 0}, {float(card.cols), float(card.rows)}, {0, float(card.rows)}};
    cv::Point2f to[4];
    for (std::size_t i = 0; i < 4; ++i)
        to[i] = cv::Point2f(float(corners[i].x), float(corners[i].y));
    const cv::Mat homography = cv::getPerspectiveTransform(from, to);
    cv::Mat cardFloat;
    card.convertTo(cardFloat, CV_32FC3);
    cv::Mat warped;
    cv::warpPerspective(cardFloat, warped, homography, background.size(), cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT);
    cv::Mat alpha;
    cv::warpPerspective(cv::Mat(card.size(), CV_32F, cv::Scalar(1.0)), alpha, homography,
                        background.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    for (int y = 0; y < background.rows; ++y) {
        cv::Vec3f *b = background.ptr<cv::Vec3f>(y);
        const cv::Vec3f *w = warped.ptr<cv::Vec3f>(y);
        const float *a = alpha.ptr<float>(y);
        for (int x = 0; x < background.cols; ++x) {
            if (a[x] > 0)
                b[x] = b[x] * (1 - a[x]) + w[x];
        }
    }
}

// Darkens the background where the card's outline, moved by offset and
// blurred by blur pixels, falls: the shadow a card casts.
void castShadow(cv::Mat &background, const std::array<cv::Point2d, 4> &corners, cv::Point2d offset,
                double blur, double strength)
{
    cv::Mat mask(background.size(), CV_32F, cv::Scalar(0));
    std::vector<cv::Point> outline;
    for (const cv::Point2d &corner : corners)
        outline.emplace_back(int(std::lround(corner.x + offset.x)),
                             int(std::lround(corner.y + offset.y)));
    cv::fillConvexPoly(mask, outline, cv::Scalar(1.0), cv::LINE_AA);
    cv::GaussianBlur(mask, mask, cv::Size(), std::max(0.5, blur));
    for (int y = 0; y < background.rows; ++y) {
        cv::Vec3f *b = background.ptr<cv::Vec3f>(y);
        const float *m = mask.ptr<float>(y);
        for (int x = 0; x < background.cols; ++x)
            b[x] *= 1.0f - float(strength) * m[x];
    }
}

// Adds sensor noise: grain of the given strength, more where the light is
// weak (light in [0, 1]), a little of it in colour.
void addNoise(cv::Mat &picture, double strength, const cv::Mat &light, cv::RNG &rng)
{
    cv::Mat grain(picture.size(), CV_32F);
    rng.fill(grain, cv::RNG::NORMAL, 0.0, 1.0);
    cv::Mat tint(picture.size(), CV_32FC3);
    rng.fill(tint, cv::RNG::NORMAL, 0.0, 0.35);
    for (int y = 0; y < picture.rows; ++y) {
        cv::Vec3f *p = picture.ptr<cv::Vec3f>(y);
        const float *g = grain.ptr<float>(y);
        const cv::Vec3f *c = tint.ptr<cv::Vec3f>(y);
        const float *l = light.empty() ? nullptr : light.ptr<float>(y);
        for (int x = 0; x < picture.cols; ++x) {
            const float gain = float(strength) * (l ? 1.6f - l[x] : 1.0f);
            p[x] += (cv::Vec3f(g[x], g[x], g[x]) + c[x]) * gain;
        }
    }
}

void clip(cv::Mat &picture)
{
    cv::min(picture, cv::Scalar(255, 255, 255), picture);
    cv::max(picture, cv::Scalar(0, 0, 0), picture);
}

// A flatbed scanner at 300 dpi: the card on the glass under a white or light
// grey lid, a little crooked, the scanning light throwing a thin shadow
// along the card's edges, the optics a little soft, sensor noise with faint
// streaks along the head's travel, a speck of dust or two.
VariantPicture scanned(const QImage &flat, Dice &dice)
{
    const double dotsPerMm = 300 / 25.4;
    const bool landscape = flat.width() >= flat.height();
    const double longSide = 90 * dotsPerMm;
    const double scale = longSide / std::max(flat.width(), flat.height());
    cv::Mat card;
    cv::resize(
        toMat(flat), card,
        cv::Size(int(std::lround(flat.width() * scale)), int(std::lround(flat.height() * scale))),
        0, 0, cv::INTER_AREA);

    struct Bed
    {
        const char *name;
        double w, h; // mm
    };
    static const Bed beds[] = {{"A6", 148, 105}, {"A5", 210, 148}, {"card area", 0, 0}};
    const Bed &bed = beds[std::size_t(dice.uniform(0, 2))];
    double bedW = bed.w;
    double bedH = bed.h;
    if (bed.w == 0) {
        bedW = std::max(148.0, (landscape ? 90 : 54) + 2 * dice.real(15, 45));
        bedH = std::max(105.0, (landscape ? 54 : 90) + 2 * dice.real(15, 45));
    }
    if (!landscape || dice.chance(0.25))
        std::swap(bedW, bedH);
    if (bedW < (landscape ? 100 : 64))
        std::swap(bedW, bedH);
    const cv::Size size(int(bedW * dotsPerMm), int(bedH * dotsPerMm));

    cv::RNG rng = dice.rng();
    const bool grey = dice.chance(0.35);
    const double level = grey ? dice.real(212, 232) : dice.real(238, 252);
    cv::Mat picture(size, CV_32FC3,
                    cv::Scalar(level + dice.real(-2, 2), level, level + dice.real(-2, 2)));
    const cv::Mat lid = smoothNoise(size, 80 * dotsPerMm / 10, 80 * dotsPerMm / 10, rng);
    for (int y = 0; y < size.height; ++y) {
        cv::Vec3f *row = picture.ptr<cv::Vec3f>(y);
        const float *l = lid.ptr<float>(y);
        for (int x = 0; x < size.width; ++x) {
            const float lift = (l[x] - 0.5f) * 5.0f;
            row[x] += cv::Vec3f(lift, lift, lift);
        }
    }

    const double angle = dice.real(-2.0, 2.0);
    const double margin = 3 * dotsPerMm;
    const double rad = angle * pi / 180;
    const double spanX = card.cols * std::abs(std::cos(rad)) + card.rows * std::abs(std::sin(rad));
    const double spanY = card.cols * std::abs(std::sin(rad)) + card.rows * std::abs(std::cos(rad));
    const bool cornered = dice.chance(0.6);
    const double centreX = cornered
                               ? margin + spanX / 2 + dice.real(0, 6 * dotsPerMm)
                               : dice.real(margin + spanX / 2, size.width - margin - spanX / 2);
    const double centreY = cornered
                               ? margin + spanY / 2 + dice.real(0, 6 * dotsPerMm)
                               : dice.real(margin + spanY / 2, size.height - margin - spanY / 2);
    std::array<cv::Point2d, 4> corners;
    const double half[4][2] = {{-card.cols / 2.0, -card.rows / 2.0},
                               {card.cols / 2.0, -card.rows / 2.0},
                               {card.cols / 2.0, card.rows / 2.0},
                               {-card.cols / 2.0, card.rows / 2.0}};
    for (std::size_t i = 0; i < 4; ++i)
        corners[i] = cv::Point2d(centreX + half[i][0] * std::cos(rad) - half[i][1] * std::sin(rad),
                                 centreY + half[i][0] * std::sin(rad) + half[i][1] * std::cos(rad));
    castShadow(picture, corners, cv::Point2d(dice.real(-0.5, 0.5), dice.real(1.0, 2.5)), 1.2,
               dice.real(0.25, 0.55));
    lay(picture, card, corners);

    const double blur = dice.real(0.45, 0.9);
    cv::GaussianBlur(picture, picture, cv::Size(), blur);
    const double noise = dice.real(1.0, 3.0);
    addNoise(picture, noise, cv::Mat(), rng);
    const double streak = dice.real(0.3, 1.2);
    std::vector<float> column(std::size_t(size.width));
    for (float &c : column)
        c = float(rng.gaussian(streak));
    if (dice.chance(0.2)) {
        const int lines = dice.uniform(1, 2);
        for (int i = 0; i < lines; ++i)
            column[std::size_t(dice.uniform(0, size.width - 1))] -= float(dice.real(4, 10));
    }
    for (int y = 0; y < size.height; ++y) {
        cv::Vec3f *row = picture.ptr<cv::Vec3f>(y);
        for (int x = 0; x < size.width; ++x)
            row[x] +=
                cv::Vec3f(column[std::size_t(x)], column[std::size_t(x)], column[std::size_t(x)]);
    }
    const int specks = dice.chance(0.5) ? dice.uniform(1, 8) : 0;
    for (int i = 0; i < specks; ++i) {
        const double dark = dice.real(40, 120);
        cv::circle(picture,
                   cv::Point(dice.uniform(0, size.width - 1), dice.uniform(0, size.height - 1)),
                   dice.uniform(1, 3), cv::Scalar(level - dark, level - dark, level - dark),
                   cv::FILLED, cv::LINE_AA);
    }
    clip(picture);
    const double gamma = dice.real(0.9, 1.1);
    cv::pow(picture / 255.0, gamma, picture);
    picture *= 255.0;
    const int quality = dice.uniform(80, 95);
    VariantPicture out;
    out.jpeg = jpeg(picture, quality);
    out.description = QStringLiteral("scan 300 dpi, %1 %2 bed %3x%4, turned %5°, blur %6, noise "
                                     "%7%8, jpeg %9")
                          .arg(grey ? QStringLiteral("grey") : QStringLiteral("white"),
                               QString::fromLatin1(bed.name))
                          .arg(size.width)
                          .arg(size.height)
                          .arg(angle, 0, 'f', 2)
                          .arg(blur, 0, 'f', 2)
                          .arg(noise, 0, 'f', 1)
                          .arg(specks ? QStringLiteral(", %1 specks").arg(specks) : QString())
                          .arg(quality);
    return out;
}

// A phone photo: the card on a desk, the phone held at up to 20° from
// overhead and turned up to 8° (now and then the card lies upside down), the
// card filling 40–80 % of the picture; a lamp's light falling off across
// it, perhaps the soft shadow of the hand or the phone, a warm or cool cast;
// slightly out of focus or shaken, sharpened as phones do, sensor noise.
VariantPicture photographedCard(const QImage &flat, Dice &dice)
{
    const bool landscape = flat.width() >= flat.height();
    const cv::Size frame = landscape ? cv::Size(2000, 1500) : cv::Size(1500, 2000);
    const double cardW = landscape ? 90 : 54;
    const double cardH = landscape ? 54 : 90;
    const double focal = std::max(frame.width, frame.height) / 2.0 / std::tan(33 * pi / 180);
    const bool upsideDown = dice.chance(0.07);
    const double roll = std::clamp(dice.normal(0, 3.5), -8.0, 8.0) + (upsideDown ? 180 : 0);
    const double tilt = dice.real(0, 20);
    const double azimuth = dice.real(0, 360);
    double cover = dice.real(0.40, 0.80);
    const double frameArea = double(frame.width) * frame.height;
    const double margin = frame.width * 0.015;
    std::array<cv::Point2d, 4> corners;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (;;) {
        const double distance =
            focal * std::sqrt(cardW * cardH * std::cos(tilt * pi / 180) / (cover * frameArea));
        corners = photographed(cardW, cardH, roll, tilt, azimuth, distance, focal);
        minX = maxX = corners[0].x;
        minY = maxY = corners[0].y;
        for (const cv::Point2d &c : corners) {
            minX = std::min(minX, c.x);
            maxX = std::max(maxX, c.x);
            minY = std::min(minY, c.y);
            maxY = std::max(maxY, c.y);
        }
        if (maxX - minX <= frame.width - 2 * margin && maxY - minY <= frame.height - 2 * margin)
            break;
        cover *= 0.95;
    }
    const double shiftX =
        (dice.real(0, 1) + dice.real(0, 1)) / 2 * (frame.width - 2 * margin - (maxX - minX)) +
        margin - minX;
    const double shiftY =
        (dice.real(0, 1) + dice.real(0, 1)) / 2 * (frame.height - 2 * margin - (maxY - minY)) +
        margin - minY;
    for (cv::Point2d &c : corners)
        c += cv::Point2d(shiftX, shiftY);
    const double pxPerMm = std::sqrt(quadArea(corners) / (cardW * cardH));

    QString deskName;
    cv::Mat picture = desk(frame, pxPerMm, dice, deskName);
    castShadow(picture, corners,
               cv::Point2d(dice.real(-1.5, 1.5) * pxPerMm, dice.real(-1.5, 1.5) * pxPerMm),
               pxPerMm * dice.real(0.8, 3.0), dice.real(0.2, 0.45));
    const double longest =
        std::max(cv::norm(corners[1] - corners[0]), cv::norm(corners[2] - corners[1]));
    cv::Mat card = toMat(flat);
    const double shrink = std::min(1.0, 1.15 * longest / std::max(card.cols, card.rows));
    if (shrink < 1.0)
        cv::resize(card, card, cv::Size(int(card.cols * shrink), int(card.rows * shrink)), 0, 0,
                   cv::INTER_AREA);
    lay(picture, card, corners);

    // The light: a lamp off to one side, the lens darker at the corners,
    // perhaps a soft shadow across part of the card.
    cv::Mat light(frame, CV_32F);
    const double lampX = dice.real(-0.5, 1.5) * frame.width;
    const double lampY = dice.real(-0.5, 1.5) * frame.height;
    const double reach = dice.real(0.9, 2.2) * std::hypot(frame.width, frame.height);
    const double falloff = dice.real(0.15, 0.45);
    const double vignette = dice.real(0.05, 0.2);
    const double halfDiagonal = std::hypot(frame.width, frame.height) / 2;
    for (int y = 0; y < frame.height; ++y) {
        float *l = light.ptr<float>(y);
        for (int x = 0; x < frame.width; ++x) {
            const double lamp =
                std::min(1.0, std::pow(std::hypot(x - lampX, y - lampY) / reach, 2));
            const double lens = std::pow(
                std::hypot(x - frame.width / 2.0, y - frame.height / 2.0) / halfDiagonal, 2);
            l[x] = float((1 - falloff * lamp) * (1 - vignette * lens));
        }
    }
    const bool shaded = dice.chance(0.45);
    if (shaded) {
        cv::Mat shadow(frame, CV_32F, cv::Scalar(0));
        const cv::Point2d centre = (corners[0] + corners[2]) * 0.5;
        const double direction = dice.real(0, 2 * pi);
        const double reachIn = dice.real(0.1, 0.45) * cv::norm(corners[2] - corners[0]);
        const cv::Point2d normal(std::cos(direction), std::sin(direction));
        const cv::Point2d edge = centre + normal * reachIn;
        const cv::Point2d along(-normal.y, normal.x);
        const double far = 4.0 * std::max(frame.width, frame.height);
        std::vector<cv::Point> polygon = {cv::Point(edge + along * far),
                                          cv::Point(edge - along * far),
                                          cv::Point(edge - along * far + normal * far),
                                          cv::Point(edge + along * far + normal * far)};
        cv::fillConvexPoly(shadow, polygon, cv::Scalar(1.0), cv::LINE_AA);
        cv::GaussianBlur(shadow, shadow, cv::Size(), pxPerMm * dice.real(3, 9));
        light = light.mul(1.0f - float(dice.real(0.2, 0.45)) * shadow);
    }
    const double exposure = dice.real(0.88, 1.12);
    const int cast = dice.uniform(0, 2);
    const cv::Vec3f tint = cast == 0   ? cv::Vec3f(1.0f, 0.95f, 0.86f)
                           : cast == 1 ? cv::Vec3f(1.0f, 1.0f, 1.0f)
                                       : cv::Vec3f(0.94f, 0.98f, 1.0f);
    for (int y = 0; y < frame.height; ++y) {
        cv::Vec3f *p = picture.ptr<cv::Vec3f>(y);
        const float *l = light.ptr<float>(y);
        for (int x = 0; x < frame.width; ++x) {
            const float gain = l[x] * float(exposure);
            p[x] = cv::Vec3f(p[x][0] * gain * tint[0], p[x][1] * gain * tint[1],
                             p[x][2] * gain * tint[2]);
        }
    }

    const double blur = dice.real(0.5, 1.6);
    cv::GaussianBlur(picture, picture, cv::Size(), blur);
    const bool shaken = dice.chance(0.25);
    if (shaken) {
        const int length = dice.uniform(3, 7);
        cv::Mat kernel(length, length, CV_32F, cv::Scalar(0));
        const double direction = dice.real(0, pi);
        const double middle = (length - 1) / 2.0;
        for (int i = 0; i < length * 4; ++i) {
            const double t = i / (length * 4.0 - 1) - 0.5;
            const int kx = int(std::lround(middle + t * (length - 1) * std::cos(direction)));
            const int ky = int(std::lround(middle + t * (length - 1) * std::sin(direction)));
            kernel.at<float>(ky, kx) = 1.0f;
        }
        kernel /= cv::sum(kernel)[0];
        cv::filter2D(picture, picture, -1, kernel);
    }
    if (dice.chance(0.6)) {
        cv::Mat soft;
        cv::GaussianBlur(picture, soft, cv::Size(), 2.0);
        const double amount = dice.real(0.3, 0.8);
        picture = picture * (1 + amount) - soft * amount;
    }
    cv::RNG rng = dice.rng();
    const double noise = dice.real(1.5, 4.5);
    addNoise(picture, noise, light, rng);
    clip(picture);
    const int quality = dice.uniform(78, 92);
    VariantPicture out;
    out.jpeg = jpeg(picture, quality);
    out.description =
        QStringLiteral("photo %1x%2 on %3, card %4% of the picture, turned %5°%6, tilt %7° "
                       "towards %8°, lamp %9")
            .arg(frame.width)
            .arg(frame.height)
            .arg(deskName)
            .arg(int(std::lround(100 * quadArea(corners) / frameArea)))
            .arg(roll, 0, 'f', 1)
            .arg(upsideDown ? QStringLiteral(" (upside down)") : QString())
            .arg(tilt, 0, 'f', 1)
            .arg(azimuth, 0, 'f', 0)
            .arg(falloff, 0, 'f', 2) +
        QStringLiteral("%1, blur %2%3, noise %4, jpeg %5")
            .arg(shaded ? QStringLiteral(", shadow") : QString())
            .arg(blur, 0, 'f', 2)
            .arg(shaken ? QStringLiteral(" shaken") : QString())
            .arg(noise, 0, 'f', 1)
            .arg(quality);
    return out;
}

} // namespace

QStringList variantNames()
{
    QStringList out;
    for (const char *name : names)
        out.append(QString::fromLatin1(name));
    return out;
}

QString variantName(Variant variant)
{
    return QString::fromLatin1(names[int(variant)]);
}

std::optional<Variant> variantNamed(const QString &name)
{
    const int index = variantNames().indexOf(name);
    if (index < 0)
        return std::nullopt;
    return Variant(index);
}

VariantPicture makeVariant(Variant variant, const QImage &card, std::mt19937 &random)
{
    Dice dice(random);
    switch (variant) {
    case Variant::Scan:
        return scanned(card, dice);
    case Variant::Photo:
        return photographedCard(card, dice);
    case Variant::Flat:
        break;
    }
    const int quality = dice.uniform(90, 94);
    return VariantPicture{
        jpeg(card.convertToFormat(QImage::Format_RGB888), quality),
        QStringLiteral("flat %1x%2, jpeg %3").arg(card.width()).arg(card.height()).arg(quality)};
}

} // namespace bench
