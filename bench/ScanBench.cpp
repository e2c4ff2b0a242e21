/*
 * Measures the card recogniser on generated pictures. For each family in the plan it draws count
 * cards and renders each in every plan variant. Each picture is written as a JPEG and handed to
 * scan::CardScanner. drawPictures makes the pictures and calls a visitor for each. scanBench's
 * visitor times recognition in processor time and tallies, per family and variant, the fields read
 * exactly or wrongly and the pictures giving no card. It then prints one table per tally and a
 * summary grid. drawCards uses the same drawing only to leave pictures and expected-value files in
 * a folder.
 */
#include "ScanBench.h"

#include "BenchSupport.h"
#include "CardScanner.h"
#include "ExpectedCard.h"
#include "Families.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

namespace bench {

namespace {

namespace column = cardfile::column;

// The columns a card shows: all but the deleted flag.
constexpr int fieldCount = column::Del;

// What the recogniser made of one picture.
struct Reading
{
    bool found = false;
    QString error;
    cardfile::Card card;
    // How it turned and straightened the picture, and the lines it read.
    QString note;
    QStringList lines;
};

// The one call of the recogniser; its authors adapt this function when its
// interface changes.
Reading recognise(scan::CardScanner &scanner, const QString &path)
{
    const scan::ScanResult result = scanner.scanFile(path);
    Reading reading;
    // A picture counts as found only when the scanner reports Done. The fields start blank and
    // take only the values the scanner gave.
    reading.found = result.status == scan::ScanStatus::Done;
    reading.error = result.error;
    reading.card = blankCard();
    for (int c = 0; c < fieldCount; ++c) {
        if (result.values[std::size_t(c)])
            reading.card[std::size_t(c)] = result.values[std::size_t(c)];
    }
    // Rotation and skew, the skew to two decimals, for the verbose listing.
    reading.note =
        QStringLiteral("turned %1, skew %2").arg(result.rotation).arg(result.skew, 0, 'f', 2);
    for (const scan::TextLine &line : result.lines)
        reading.lines.append(QStringLiteral("%1  (h %2, conf %3, weakest %4)")
                                 .arg(line.text)
                                 .arg(line.box.height())
                                 .arg(line.confidence)
                                 .arg(line.weakest));
    return reading;
}

// The first three fields of /proc/loadavg (the 1, 5 and 15 minute averages), or "unknown" when the
// file cannot be opened.
QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    return file.readAll().simplified().split(' ').mid(0, 3).join(' ');
}

double percent(int part, int whole)
{
    // An empty whole gives 0 instead of dividing by zero; 3 of 4 gives 75.
    return whole == 0 ? 0.0 : 100.0 * part / whole;
}

QString value(const cardfile::Card &card, int c)
{
    return card[std::size_t(c)].value_or(QString());
}

// The text padded to a width in terminal columns, a Chinese character
// taking two.
QString padded(const QString &text, int width)
{
    int used = 0;
    for (const QChar ch : text)
        used += ch.unicode() >= 0x2e80 ? 2 : 1;
    return text + QString(std::max(0, width - used), QLatin1Char(' '));
}

// How a family fared in one variant.
struct Tally
{
    QString family;
    Variant variant = Variant::Flat;
    int pictures = 0;
    int noCard = 0;
    // Per field, shown counts pictures whose card has an expected value. Exact counts those read
    // equal to it, and wrong counts those read non-empty and different. A missing value is neither
    // exact nor wrong.
    std::array<int, fieldCount> shown{};
    std::array<int, fieldCount> exact{};
    std::array<int, fieldCount> wrong{};
    std::vector<double> cpuMs;

    // Exact: read as expected, of the cards that show the field; wrong: a
    // value that differs, of all pictures.
    double exactPercent(int c) const
    {
        // Example: shown 8 and exact 6 give 75; wrong 1 of 10 pictures gives 10.
        return percent(exact[std::size_t(c)], shown[std::size_t(c)]);
    }
    double wrongPercent(int c) const { return percent(wrong[std::size_t(c)], pictures); }
};

// The pictures of one card in each variant come from a generator of their
// own, so that a variant, a family or a card left out changes no other
// picture.
std::mt19937 pictureRandom(unsigned seed, int family, Variant variant, int card)
{
    std::seed_seq sequence{seed, unsigned(family) + 1, unsigned(variant) + 1, unsigned(card) + 1};
    return std::mt19937(sequence);
}

// The text written beside a kept picture: the card and picture descriptions, then a caption: value
// line for every shown column, empty where nothing is expected.
QString expectedText(const DrawnCard &card, const QString &variantDescription)
{
    QString text =
        QStringLiteral("card: %1\npicture: %2\n\n").arg(card.description, variantDescription);
    for (int c = 0; c < fieldCount; ++c)
        text += QStringLiteral("%1: %2\n").arg(columnCaption(c), value(card.expected, c));
    return text;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the file opens and every byte is written; otherwise the path goes to standard
    // error.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

// Draws every picture of the plan and hands each to the visitor with its
// card and the path of its file in folder; stops when the visitor says so.
template <typename Visit>
bool drawPictures(const ScanPlan &plan, const QString &folder, Visit visit)
{
    for (int f = 0; f < plan.families.size(); ++f) {
        const QString &name = plan.families.at(f);
        // The index comes from the full list of family names, not from the plan, so dropping a
        // family from the plan leaves the others' seeds unchanged.
        const int familyIndex = familyNames().indexOf(name);
        // Each family is built from the plan's seed, so the same seed draws the same cards.
        const std::unique_ptr<CardFamily> family = makeFamily(name, plan.seed);
        for (int i = 0; i < plan.count; ++i) {
            // One card is drawn per index and every variant is made from its picture, so all
            // variants of a card share the same expected values.
            const DrawnCard card = family->next();
            for (const Variant variant : plan.variants) {
                std::mt19937 random = pictureRandom(plan.seed, familyIndex, variant, i);
                const VariantPicture picture = makeVariant(variant, card.picture, random);
                // Files are named family-number-variant, with the number padded to three digits:
                // the seventh card is numbered 007.
                const QString base = QDir(folder).filePath(QStringLiteral("%1-%2-%3")
                                                               .arg(name)
                                                               .arg(i + 1, 3, 10, QLatin1Char('0'))
                                                               .arg(variantName(variant)));
                if (!writeFile(base + QStringLiteral(".jpg"), picture.jpeg))
                    return false;
                // Expected-value files are written only into a kept folder.
                if (!plan.keepFolder.isEmpty() &&
                    !writeFile(base + QStringLiteral(".txt"),
                               expectedText(card, picture.description).toUtf8()))
                    return false;
                // A visitor returning false, like a failed write, stops the drawing and makes it
                // return false.
                if (!visit(f, i, variant, card, picture, base + QStringLiteral(".jpg")))
                    return false;
            }
        }
    }
    return true;
}

void startQt()
{
    // Set before any QGuiApplication is made, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

void printTally(const Tally &tally)
{
    std::printf("\nfamily %s, %s: %d pictures, no card from %d; processor time per picture: median "
                "%.0f ms, max %.0f ms\n",
                qPrintable(tally.family), qPrintable(variantName(tally.variant)), tally.pictures,
                tally.noCard, median(tally.cpuMs),
                tally.cpuMs.empty() ? 0.0
                                    : *std::max_element(tally.cpuMs.begin(), tally.cpuMs.end()));
    std::printf("%s %6s %8s %8s\n", qPrintable(padded(QStringLiteral("field"), 10)), "shown",
                "exact %", "wrong %");
    for (int c = 0; c < fieldCount; ++c)
        std::printf("%s %6d %8.1f %8.1f\n", qPrintable(padded(columnCaption(c), 10)),
                    tally.shown[std::size_t(c)], tally.exactPercent(c), tally.wrongPercent(c));
}

void printSummary(const std::vector<Tally> &tallies)
{
    std::printf("\nexact %% / wrong %% by field, family and variant (- where no card shows the "
                "field)\n%s",
                qPrintable(padded(QStringLiteral("field"), 10)));
    for (const Tally &tally : tallies)
        std::printf(" %11s",
                    qPrintable(tally.family + QLatin1Char(' ') + variantName(tally.variant)));
    std::printf("\n");
    for (int c = 0; c < fieldCount; ++c) {
        std::printf("%s", qPrintable(padded(columnCaption(c), 10)));
        for (const Tally &tally : tallies) {
            // Each cell is exact / wrong, rounded to whole percents, or - where no card of that
            // tally shows the field.
            const QString cell = tally.shown[std::size_t(c)] == 0
                                     ? QStringLiteral("-")
                                     : QStringLiteral("%1 / %2")
                                           .arg(tally.exactPercent(c), 0, 'f', 0)
                                           .arg(tally.wrongPercent(c), 0, 'f', 0);
            std::printf(" %11s", qPrintable(cell));
        }
        std::printf("\n");
    }
    std::printf("%s", qPrintable(padded(QStringLiteral("no card"), 10)));
    for (const Tally &tally : tallies)
        std::printf(" %11d", tally.noCard);
    std::printf("\n%s", qPrintable(padded(QStringLiteral("median ms"), 10)));
    for (const Tally &tally : tallies)
        std::printf(" %11.0f", median(tally.cpuMs));
    std::printf("\n");
}

} // namespace

int scanBench(const ScanPlan &plan)
{
    startQt();
    int argc = 1;
    char name[] = "namecards-bench";
    char *argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);

    // Pictures go to a temporary folder, removed when it goes out of scope, unless the plan names
    // a folder to keep.
    QTemporaryDir temporary;
    const QString folder = plan.keepFolder.isEmpty() ? temporary.path() : plan.keepFolder;
    QDir().mkpath(folder);
    std::printf("cards: %d of each family (%s), variants %d, seed %u\n", plan.count,
                qPrintable(plan.families.join(QLatin1Char(' '))), int(plan.variants.size()),
                plan.seed);
    // The load average before and after lets the timings be read against other work on the
    // machine.
    std::printf("load average before: %s\n", loadAverage().constData());
    std::fflush(stdout);

    scan::CardScanner scanner;
    // Tallies are made up front in family-then-variant order, which fixes the order of the printed
    // tables and summary columns. The visitor finds its tally by family and variant.
    std::vector<Tally> tallies;
    for (const QString &family : plan.families) {
        for (const Variant variant : plan.variants) {
            Tally tally;
            tally.family = family;
            tally.variant = variant;
            tallies.push_back(tally);
        }
    }
    const bool drawn = drawPictures(
        plan, folder,
        [&](int f, int i, Variant variant, const DrawnCard &card, const VariantPicture &picture,
            const QString &path) {
            const auto at = std::find_if(tallies.begin(), tallies.end(), [&](const Tally &t) {
                return t.family == plan.families.at(f) && t.variant == variant;
            });
            Tally &tally = *at;
            // Only the recogniser's call lies inside the processor-time span; drawing and writing
            // the picture do not.
            const double cpuStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
            const Reading reading = recognise(scanner, path);
            tally.cpuMs.push_back(cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpuStart);
            ++tally.pictures;
            if (!reading.found)
                ++tally.noCard;
            QStringList differences;
            for (int c = 0; c < fieldCount; ++c) {
                const QString want = value(card.expected, c);
                const QString got = value(reading.card, c);
                if (!want.isEmpty())
                    ++tally.shown[std::size_t(c)];
                if (!want.isEmpty() && got == want)
                    ++tally.exact[std::size_t(c)];
                if (!got.isEmpty() && got != want)
                    ++tally.wrong[std::size_t(c)];
                // Every difference is listed, marked WRONG only when a value was read, so a
                // missing value shows without the mark.
                if (got != want)
                    differences.append(
                        QStringLiteral("  %1: want \"%2\", got \"%3\"%4")
                            .arg(columnCaption(c), want, got,
                                 got.isEmpty() ? QString() : QStringLiteral("  WRONG")));
            }
            if (plan.verbose) {
                std::printf(
                    "%s %d (%s; %s) cpu %.0f ms, %s%s\n", qPrintable(plan.families.at(f)), i + 1,
                    qPrintable(card.description), qPrintable(picture.description),
                    tally.cpuMs.back(), qPrintable(reading.note),
                    reading.found ? "" : qPrintable(QStringLiteral(", no card: ") + reading.error));
                for (const QString &difference : differences)
                    std::printf("%s\n", qPrintable(difference));
                // The recogniser's text lines are shown only for pictures with a difference.
                if (!differences.isEmpty()) {
                    for (const QString &line : reading.lines)
                        std::printf("    | %s\n", qPrintable(line));
                }
                // Flushed per picture so the verbose listing keeps up when output is piped.
                std::fflush(stdout);
            }
            return true;
        });
    // A failed write ends the bench with status 1 and prints no tallies.
    if (!drawn)
        return 1;

    std::printf("load average after: %s\n", loadAverage().constData());
    for (const Tally &tally : tallies)
        printTally(tally);
    printSummary(tallies);
    return 0;
}

int drawCards(const ScanPlan &plan)
{
    startQt();
    int argc = 1;
    char name[] = "namecards-bench";
    char *argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    // Failing to make the plan's folder ends with status 1 before any picture is drawn.
    if (!QDir().mkpath(plan.keepFolder)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(plan.keepFolder));
        return 1;
    }
    int pictures = 0;
    const bool drawn = drawPictures(plan, plan.keepFolder,
                                    [&](int, int, Variant, const DrawnCard &card,
                                        const VariantPicture &picture, const QString &path) {
                                        ++pictures;
                                        if (plan.verbose)
                                            std::printf("%s: %s; %s\n", qPrintable(path),
                                                        qPrintable(card.description),
                                                        qPrintable(picture.description));
                                        return true;
                                    });
    if (!drawn)
        return 1;
    std::printf("%d pictures with their expected values in %s\n", pictures,
                qPrintable(plan.keepFolder));
    return 0;
}

} // namespace bench
