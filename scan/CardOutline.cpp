#include "CardOutline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace scan {

namespace {

// The longer side of the small copy of the picture that the outline is
// looked for in: a card's edges are long straight lines that stand out at any
// size, and the grain of a desk and the card's own print blur away.
constexpr int outlineSide = 640;

// A card is 1.5 to 1.85 times as long as it is high (90 by 54 mm, 85.6 by
// 54, 90 by 50); seen in perspective, its sides appear a little longer or
// shorter.
constexpr double leastProportion = 1.3;
constexpr double mostProportion = 2.2;

// The least share of the picture a card takes: smaller, its text is too
// small to read anyway.
constexpr double leastArea = 0.08;

// How far apart, in pixels of the small copy, the two sides of an edge are
// sampled, and the least difference in grey between them where the edge
// shows.
constexpr double edgeReach = 3.0;
constexpr int edgeContrast = 10;

// The least share of each side of an outline that must follow an edge.
constexpr double leastSupport = 0.6;

cv::Mat matOf(PIX *grey)
{
    Pix swapped(pixEndianByteSwapNew(grey));
    const int width = pixGetWidth(grey);
    const int height = pixGetHeight(grey);
    cv::Mat mat(height, width, CV_8UC1);
    const auto *data = reinterpret_cast<const uchar *>(pixGetData(swapped.get()));
    const int bytesPerLine = pixGetWpl(swapped.get()) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(mat.ptr(y), data + std::ptrdiff_t(y) * bytesPerLine, std::size_t(width));
    return mat;
}

Pix pixOf(const cv::Mat &mat)
{
    Pix pix(pixCreate(mat.cols, mat.rows, 8));
    if (!pix)
        return nullptr;
    auto *data = reinterpret_cast<uchar *>(pixGetData(pix.get()));
    const int bytesPerLine = pixGetWpl(pix.get()) * 4;
    for (int y = 0; y < mat.rows; ++y)
        std::memcpy(data + std::ptrdiff_t(y) * bytesPerLine, mat.ptr(y), std::size_t(mat.cols));
    pixEndianByteSwap(pix.get());
    return pix;
}

double distance(const cv::Point2d &a, const cv::Point2d &b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The corners of a quadrilateral in the order of CardCorners: the top left
// is the one with the least sum of its coordinates, and the others follow
// clockwise as the picture shows them.
std::array<cv::Point2d, 4> inCardOrder(const std::vector<cv::Point2d> &points)
{
    cv::Point2d centre(0, 0);
    for (const cv::Point2d &point : points)
        centre += point / 4.0;
    std::vector<cv::Point2d> sorted = points;
    std::sort(sorted.begin(), sorted.end(), [&centre](const cv::Point2d &a, const cv::Point2d &b) {
        return std::atan2(a.y - centre.y, a.x - centre.x) <
               std::atan2(b.y - centre.y, b.x - centre.x);
    });
    const auto first = std::min_element(
        sorted.begin(), sorted.end(),
        [](const cv::Point2d &a, const cv::Point2d &b) { return a.x + a.y < b.x + b.y; });
    std::rotate(sorted.begin(), first, sorted.end());
    return {sorted[0], sorted[1], sorted[2], sorted[3]};
}

// A quadrilateral with a card's shape: convex, its corners near right
// angles, its sides in a card's proportions.
bool hasCardShape(const std::array<cv::Point2d, 4> &quad)
{
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = quad[std::size_t((i + 3) % 4)] - quad[std::size_t(i)];
        const cv::Point2d b = quad[std::size_t((i + 1) % 4)] - quad[std::size_t(i)];
        const double cosine = a.dot(b) / (std::hypot(a.x, a.y) * std::hypot(b.x, b.y));
        if (!(std::abs(cosine) < 0.35) || a.x * b.y - a.y * b.x > 0)
            return false;
    }
    const double width = (distance(quad[0], quad[1]) + distance(quad[3], quad[2])) / 2;
    const double height = (distance(quad[0], quad[3]) + distance(quad[1], quad[2])) / 2;
    const double proportion = std::max(width, height) / std::max(1.0, std::min(width, height));
    return proportion >= leastProportion && proportion <= mostProportion;
}

// How well a line follows an edge in the picture: the share of the points
// along it where the grey just left of it (outside, for a side of a
// quadrilateral in card order) differs from the grey just right of it while
// the grey right of it stays the same further in, the one side lighter at
// most of them or darker at most; and how strongly, the mean difference of
// those points up to a clear one.
struct Support
{
    double share = 0.0;
    double strength = 0.0;
};

Support sideSupport(const cv::Mat &picture, const cv::Point2d &from, const cv::Point2d &to)
{
    constexpr int samples = 48;
    constexpr int clear = 40;
    const cv::Rect inside(0, 0, picture.cols, picture.rows);
    const auto grey = [&picture, &inside](const cv::Point2d &point) {
        const cv::Point at(int(std::lround(point.x)), int(std::lround(point.y)));
        return inside.contains(at) ? int(picture.at<uchar>(at)) : -1;
    };
    const double length = distance(from, to);
    const cv::Point2d outward((to.y - from.y) / length, -(to.x - from.x) / length);
    int lighter = 0;
    int darker = 0;
    int lighterSum = 0;
    int darkerSum = 0;
    for (int s = 0; s < samples; ++s) {
        const cv::Point2d point = from + (to - from) * ((s + 0.5) / samples);
        const int in = grey(point - outward * edgeReach);
        const int deeper = grey(point - outward * (2 * edgeReach));
        const int out = grey(point + outward * edgeReach);
        if (in < 0 || out < 0 || deeper < 0)
            continue;
        // Just inside a card's side lies its margin, as grey at twice the
        // reach as at the reach; a line through a QR code, a picture or a
        // block of print has other print just inside it, as often as not
        // of another grey, and the change across it is no edge of a card.
        if (std::abs(in - deeper) > std::max(edgeContrast, std::abs(in - out) / 3))
            continue;
        if (in - out >= edgeContrast) {
            ++lighter;
            lighterSum += std::min(clear, in - out);
        } else if (out - in >= edgeContrast) {
            ++darker;
            darkerSum += std::min(clear, out - in);
        }
    }
    return {double(std::max(lighter, darker)) / samples,
            double(lighter >= darker ? lighterSum : darkerSum) / (clear * samples)};
}

// How well the sides of a quadrilateral follow edges in the picture: the
// least share and strength of its four sides. A card's sides show along
// their whole length; the lines that make up a quadrilateral by chance (the
// grain or boards of a desk, a paper's edge, a row of text) do not, or not
// as clearly.
Support edgeSupport(const cv::Mat &picture, const std::array<cv::Point2d, 4> &quad)
{
    Support least{1.0, 1.0};
    for (std::size_t side = 0; side < 4; ++side) {
        const Support support = sideSupport(picture, quad[side], quad[(side + 1) % 4]);
        least.share = std::min(least.share, support.share);
        least.strength = std::min(least.strength, support.strength);
    }
    return least;
}

// The quadrilaterals that a set of outlines approximates: the outline of a
// card is a quadrilateral once its corners' rounding and the print that
// touches its edges are smoothed away.
void addQuadrilaterals(const std::vector<std::vector<cv::Point>> &contours, double leastArea,
                       std::vector<std::array<cv::Point2d, 4>> &quads)
{
    for (const std::vector<cv::Point> &contour : contours) {
        std::vector<cv::Point> hull;
        cv::convexHull(contour, hull);
        if (cv::contourArea(hull) < leastArea)
            continue;
        std::vector<cv::Point> approximate;
        cv::approxPolyDP(hull, approximate, 0.02 * cv::arcLength(hull, true), true);
        if (approximate.size() != 4)
            continue;
        const std::vector<cv::Point2d> corners(approximate.begin(), approximate.end());
        quads.push_back(inCardOrder(corners));
    }
}

// A straight line through the picture: the angle of its normal in [0, pi)
// and its distance from the origin along it; and how long the edges found on
// it are.
struct Line
{
    double angle;
    double distance;
    double length;
};

bool sameLine(const Line &a, const Line &b)
{
    return std::abs(a.angle - b.angle) < 0.05 && std::abs(a.distance - b.distance) < 5.0;
}

// The longest straight edges of a picture, each once: the segments that
// Hough's transform finds in its edges, joined where they lie on one line.
std::vector<Line> straightEdges(const cv::Mat &edges)
{
    const int side = std::min(edges.cols, edges.rows);
    // Only long edges: the rows of characters on the card or on papers
    // beside it make up lines of many short edges.
    cv::Mat labels;
    cv::Mat stats;
    cv::Mat centroids;
    const int count = cv::connectedComponentsWithStats(edges, labels, stats, centroids, 8);
    std::vector<uchar> keep(std::size_t(count), 0);
    for (int label = 1; label < count; ++label)
        keep[std::size_t(label)] = std::max(stats.at<int>(label, cv::CC_STAT_WIDTH),
                                            stats.at<int>(label, cv::CC_STAT_HEIGHT)) >= side / 8
                                       ? 255
                                       : 0;
    cv::Mat longEdges(edges.size(), CV_8UC1);
    for (int y = 0; y < edges.rows; ++y) {
        for (int x = 0; x < edges.cols; ++x)
            longEdges.at<uchar>(y, x) = keep[std::size_t(labels.at<int>(y, x))];
    }
    std::vector<cv::Vec4i> segments;
    cv::HoughLinesP(longEdges, segments, 1, CV_PI / 180, side / 8, side / 8.0, side / 40.0);
    std::vector<Line> lines;
    for (const cv::Vec4i &segment : segments) {
        const cv::Point2d from(segment[0], segment[1]);
        const cv::Point2d to(segment[2], segment[3]);
        double angle = std::atan2(to.x - from.x, from.y - to.y);
        if (angle < 0)
            angle += CV_PI;
        if (angle >= CV_PI)
            angle -= CV_PI;
        const double along = from.x * std::cos(angle) + from.y * std::sin(angle);
        const double length = distance(from, to);
        const Line line{angle, along, length};
        const auto same = std::find_if(lines.begin(), lines.end(), [&line](const Line &other) {
            return sameLine(line, other);
        });
        if (same != lines.end())
            same->length += length;
        else
            lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end(),
              [](const Line &a, const Line &b) { return a.length > b.length; });
    if (lines.size() > 12)
        lines.resize(12);
    return lines;
}

std::optional<cv::Point2d> crossing(const Line &a, const Line &b)
{
    const double determinant =
        std::cos(a.angle) * std::sin(b.angle) - std::sin(a.angle) * std::cos(b.angle);
    if (std::abs(determinant) < 1e-6)
        return std::nullopt;
    return cv::Point2d(
        (a.distance * std::sin(b.angle) - b.distance * std::sin(a.angle)) / determinant,
        (b.distance * std::cos(a.angle) - a.distance * std::cos(b.angle)) / determinant);
}

// The difference between two lines' directions, 0 to pi / 2.
double angleBetween(const Line &a, const Line &b)
{
    const double difference = std::abs(a.angle - b.angle);
    return std::min(difference, CV_PI - difference);
}

// The quadrilaterals that two pairs of nearly parallel straight edges make,
// one pair across the other: a card's sides are straight edges even where a
// paper or the print beside them joins them into one outline with other
// edges.
void addQuadrilaterals(const std::vector<Line> &lines, const cv::Size &size,
                       std::vector<std::array<cv::Point2d, 4>> &quads)
{
    const double apart = 0.15 * std::min(size.width, size.height);
    const cv::Rect2d inside(-0.02 * size.width, -0.02 * size.height, 1.04 * size.width,
                            1.04 * size.height);
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            if (angleBetween(lines[i], lines[j]) < 0.4 &&
                std::abs(lines[i].distance - lines[j].distance) > apart)
                pairs.emplace_back(i, j);
        }
    }
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        for (std::size_t q = p + 1; q < pairs.size(); ++q) {
            const Line &a = lines[pairs[p].first];
            const Line &b = lines[pairs[p].second];
            const Line &c = lines[pairs[q].first];
            const Line &d = lines[pairs[q].second];
            if (angleBetween(a, c) < 0.9)
                continue;
            std::vector<cv::Point2d> corners;
            for (const auto &[one, other] : {std::make_pair(&a, &c), std::make_pair(&c, &b),
                                             std::make_pair(&b, &d), std::make_pair(&d, &a)}) {
                const std::optional<cv::Point2d> corner = crossing(*one, *other);
                if (!corner || !inside.contains(*corner))
                    break;
                corners.push_back(*corner);
            }
            if (corners.size() == 4)
                quads.push_back(inCardOrder(corners));
        }
    }
}

// Adds the quadrilaterals that may be the card in a small blurred copy of
// the picture, the outlines of its edges at three thresholds and of its
// light and dark regions, and adds its long straight edges to lines.
void addCandidates(const cv::Mat &blurred, std::vector<std::array<cv::Point2d, 4>> &quads,
                   std::vector<Line> &lines)
{
    const double area = leastArea * blurred.cols * blurred.rows;
    std::vector<std::vector<cv::Point>> contours;
    const cv::Mat joining = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    for (const double low : {10.0, 20.0, 50.0}) {
        cv::Mat edges;
        cv::Canny(blurred, edges, low, 2.5 * low);
        // The straight edges of a faint outline (a card on white papers)
        // show at the low threshold, those of a card on a textured desk at
        // the high one, where the desk's own long edges have faded.
        if (low != 20.0) {
            for (const Line &line : straightEdges(edges)) {
                if (std::none_of(lines.begin(), lines.end(),
                                 [&line](const Line &other) { return sameLine(line, other); }))
                    lines.push_back(line);
            }
        }
        cv::dilate(edges, edges, joining);
        cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
        addQuadrilaterals(contours, area, quads);
    }
    cv::Mat light;
    cv::threshold(blurred, light, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    const cv::Mat closing = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(9, 9));
    for (const bool inverse : {false, true}) {
        cv::Mat region = inverse ? 255 - light : light;
        cv::morphologyEx(region, region, cv::MORPH_OPEN, closing);
        cv::findContours(region, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        addQuadrilaterals(contours, area, quads);
    }
}

// A side of the quadrilateral moved onto the edge it follows in the whole
// picture: along the side, the point of the steepest change in grey within
// reach of it, and the line through those points. Returned as a point on the
// line and its direction.
std::pair<cv::Point2d, cv::Point2d> refinedSide(const cv::Mat &picture, const cv::Point2d &from,
                                                const cv::Point2d &to, double reach)
{
    constexpr int samples = 64;
    const double length = distance(from, to);
    const cv::Point2d along = (to - from) / length;
    const cv::Point2d outward(along.y, -along.x);
    const cv::Rect inside(1, 1, picture.cols - 2, picture.rows - 2);
    const int steps = std::max(2, int(std::ceil(reach)));
    std::vector<cv::Point2f> points;
    for (int s = 1; s < samples; ++s) {
        const cv::Point2d point = from + (to - from) * (double(s) / samples);
        double steepest = 0;
        cv::Point2d best;
        for (int step = -steps; step <= steps; ++step) {
            const cv::Point2d at = point + outward * double(step);
            const cv::Point before(int(std::lround(at.x - outward.x)),
                                   int(std::lround(at.y - outward.y)));
            const cv::Point after(int(std::lround(at.x + outward.x)),
                                  int(std::lround(at.y + outward.y)));
            if (!inside.contains(before) || !inside.contains(after))
                continue;
            const double change =
                std::abs(double(picture.at<uchar>(before)) - double(picture.at<uchar>(after)));
            if (change > steepest) {
                steepest = change;
                best = at;
            }
        }
        if (steepest >= edgeContrast)
            points.emplace_back(float(best.x), float(best.y));
    }
    if (points.size() < samples / 3)
        return {from, along};
    cv::Vec4f line;
    cv::fitLine(points, line, cv::DIST_HUBER, 0, 0.01, 0.01);
    return {cv::Point2d(line[2], line[3]), cv::Point2d(line[0], line[1])};
}

std::optional<cv::Point2d> crossing(const std::pair<cv::Point2d, cv::Point2d> &a,
                                    const std::pair<cv::Point2d, cv::Point2d> &b)
{
    const double cross = a.second.x * b.second.y - a.second.y * b.second.x;
    if (std::abs(cross) < 1e-6)
        return std::nullopt;
    const cv::Point2d between = b.first - a.first;
    const double t = (between.x * b.second.y - between.y * b.second.x) / cross;
    return a.first + a.second * t;
}

// Whether outer is the outline of a card of which inner outlines a part: a
// band or a frame printed along its edges. Two sides of inner at least lie
// along sides of outer (both their ends within a fiftieth of outer's size
// from it), some of those sides of outer go on beyond inner's, and there
// they follow edges too: the card's own edges go on along the band, where the grain of a
// desk that makes up a larger outline by chance does not.
bool holdsPart(const cv::Mat &picture, const std::array<cv::Point2d, 4> &outer,
               const std::array<cv::Point2d, 4> &inner)
{
    const double near = 0.02 * std::max(distance(outer[0], outer[2]), distance(outer[1], outer[3]));
    int shared = 0;
    int extended = 0;
    double support = 1.0;
    for (std::size_t side = 0; side < 4; ++side) {
        const cv::Point2d &from = outer[side];
        const cv::Point2d &to = outer[(side + 1) % 4];
        const cv::Point2d along = to - from;
        const auto at = [&from, &along](const cv::Point2d &point) {
            return std::clamp((point - from).dot(along) / std::max(1e-9, along.dot(along)), 0.0,
                              1.0);
        };
        const double start = at(inner[side]);
        const double end = at(inner[(side + 1) % 4]);
        if (distance(inner[side], from + along * start) > near ||
            distance(inner[(side + 1) % 4], from + along * end) > near)
            continue;
        ++shared;
        const double length = std::sqrt(along.dot(along));
        if (start * length > near) {
            support = std::min(support, sideSupport(picture, from, from + along * start).share);
            ++extended;
        }
        if ((1.0 - end) * length > near) {
            support = std::min(support, sideSupport(picture, from + along * end, to).share);
            ++extended;
        }
    }
    return shared >= 2 && extended > 0 && support >= leastSupport;
}

} // namespace

std::optional<CardCorners> findCardCorners(PIX *grey)
{
    const cv::Mat picture = matOf(grey);
    const double factor =
        std::min(1.0, double(outlineSide) / double(std::max(picture.cols, picture.rows)));
    cv::Mat small;
    cv::resize(picture, small, cv::Size(), factor, factor, cv::INTER_AREA);
    cv::Mat blurred;
    cv::GaussianBlur(small, blurred, cv::Size(5, 5), 0);

    // The outlines that follow edges all round; of those, the one that
    // follows them most clearly, then the largest that holds it as a part: the card
    // whose band or frame printed along its edges outlines a part of it,
    // rather than the part.
    struct Outline
    {
        std::array<cv::Point2d, 4> quad;
        double strength;
        double area;
    };
    std::vector<Outline> outlines;
    // The grain of wood or the weave of cloth makes edges of its own, long
    // ones among them; blurred further, it fades where a card's edges stay.
    cv::Mat smooth;
    cv::GaussianBlur(small, smooth, cv::Size(), 3.0);
    std::vector<std::array<cv::Point2d, 4>> quads;
    std::vector<Line> lines;
    addCandidates(blurred, quads, lines);
    addCandidates(smooth, quads, lines);
    addQuadrilaterals(lines, small.size(), quads);
    const double area = leastArea * small.cols * small.rows;
    for (const std::array<cv::Point2d, 4> &quad : quads) {
        const std::vector<cv::Point2f> points(quad.begin(), quad.end());
        const double quadArea = cv::contourArea(points);
        if (quadArea < area || !hasCardShape(quad))
            continue;
        const Support support = edgeSupport(blurred, quad);
        if (support.share >= leastSupport)
            outlines.push_back({quad, support.strength, quadArea});
    }
    if (outlines.empty())
        return std::nullopt;
    const Outline *best = &*std::max_element(
        outlines.begin(), outlines.end(),
        [](const Outline &a, const Outline &b) { return a.strength < b.strength; });
    for (const Outline &outline : outlines) {
        if (outline.area > best->area && holdsPart(blurred, outline.quad, best->quad))
            best = &outline;
    }
    const std::array<cv::Point2d, 4> rough = best->quad;

    std::array<std::pair<cv::Point2d, cv::Point2d>, 4> sides;
    for (int side = 0; side < 4; ++side)
        sides[std::size_t(side)] =
            refinedSide(picture, rough[std::size_t(side)] / factor,
                        rough[std::size_t((side + 1) % 4)] / factor, 2.5 / factor);
    CardCorners corners;
    for (int corner = 0; corner < 4; ++corner) {
        const std::optional<cv::Point2d> point =
            crossing(sides[std::size_t((corner + 3) % 4)], sides[std::size_t(corner)]);
        const cv::Point2d roughCorner = rough[std::size_t(corner)] / factor;
        // A refined corner far from the rough one is a side that followed
        // another edge; the rough corner is then as near as can be told.
        const cv::Point2d at =
            point && distance(*point, roughCorner) < 4.0 / factor ? *point : roughCorner;
        corners[std::size_t(corner)] = QPointF(at.x, at.y);
    }
    return corners;
}

Pix cardInCorners(PIX *grey, const CardCorners &corners)
{
    std::array<cv::Point2f, 4> from;
    for (std::size_t i = 0; i < 4; ++i)
        from[i] = cv::Point2f(float(corners[i].x()), float(corners[i].y()));
    const auto length = [](const cv::Point2f &a, const cv::Point2f &b) {
        return double(std::hypot(a.x - b.x, a.y - b.y));
    };
    const double width = std::max(length(from[0], from[1]), length(from[3], from[2]));
    const double height = std::max(length(from[0], from[3]), length(from[1], from[2]));
    // A margin of half a per cent of the card's size drops what the corners
    // missed of the ground: the card's corners go just outside the picture.
    const float margin = float(0.005 * std::max(width, height));
    const float right = float(width) - margin;
    const float bottom = float(height) - margin;
    const std::array<cv::Point2f, 4> to{cv::Point2f(-margin, -margin), cv::Point2f(right, -margin),
                                        cv::Point2f(right, bottom), cv::Point2f(-margin, bottom)};
    const cv::Mat transform = cv::getPerspectiveTransform(from.data(), to.data());
    cv::Mat card;
    cv::warpPerspective(matOf(grey), card, transform,
                        cv::Size(int(right - margin), int(bottom - margin)), cv::INTER_LINEAR,
                        cv::BORDER_REPLICATE);
    return pixOf(card);
}

} // namespace scan
