#include "ScanBench.h"

#include "BenchSupport.h"
#include "CardScanner.h"
#include "ScanCards.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

namespace bench {

namespace {

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    return file.readAll().simplified().split(' ').mid(0, 3).join(' ');
}

double percent(int part, int whole)
{
    return whole == 0 ? 0.0 : 100.0 * part / whole;
}

} // namespace

int scanBench(int count, unsigned seed, const QString &keepFolder, bool verbose)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "namecards-bench";
    char *argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);

    QTemporaryDir temporary;
    const QString folder = keepFolder.isEmpty() ? temporary.path() : keepFolder;
    QDir().mkpath(folder);
    std::printf("cards: %d, seed %u\n", count, seed);
    std::printf("load average before: %s\n", loadAverage().constData());
    std::fflush(stdout);

    scan::CardScanner scanner;
    ScanCards cards(seed);
    constexpr int fields = cardfile::column::Del;
    std::array<int, fields> shown{};
    std::array<int, fields> exact{};
    std::array<int, fields> wrong{};
    std::vector<double> times;
    std::vector<double> cpuTimes;
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        const TestCard card = cards.next();
        const QString path = QDir(folder).filePath(
            QStringLiteral("card-%1.jpg").arg(i + 1, 3, 10, QLatin1Char('0')));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(card.jpeg) != card.jpeg.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        file.close();
        const double cpuStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const auto start = std::chrono::steady_clock::now();
        const scan::ScanResult result = scanner.scanFile(path);
        times.push_back(msSince(start));
        cpuTimes.push_back(cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpuStart);
        if (result.status != scan::ScanStatus::Done)
            ++failed;
        QStringList differences;
        for (int f = 0; f < fields; ++f) {
            const QString &want = card.expected[std::size_t(f)];
            const QString got = result.values[std::size_t(f)].value_or(QString());
            if (!want.isEmpty())
                ++shown[std::size_t(f)];
            if (!want.isEmpty() && got == want)
                ++exact[std::size_t(f)];
            if (!got.isEmpty() && got != want)
                ++wrong[std::size_t(f)];
            if (got != want)
                differences.append(QStringLiteral("  %1: want \"%2\", got \"%3\"%4")
                                       .arg(cardfile::columnCaption(f), want, got,
                                            got.isEmpty() ? QString() : QStringLiteral("  WRONG")));
        }
        if (verbose) {
            std::printf("card %d (%s) %.0f ms (cpu %.0f ms), turned %d, skew %.2f%s\n", i + 1,
                        qPrintable(card.description), times.back(), cpuTimes.back(),
                        result.rotation, result.skew,
                        result.status == scan::ScanStatus::Done
                            ? ""
                            : qPrintable(QStringLiteral(", failed: ") + result.error));
            for (const QString &difference : differences)
                std::printf("%s\n", qPrintable(difference));
            if (!differences.isEmpty()) {
                for (const scan::TextLine &line : result.lines)
                    std::printf("    | %s  (h %d, conf %d, weakest %d)\n", qPrintable(line.text),
                                line.box.height(), line.confidence, line.weakest);
            }
            std::fflush(stdout);
        }
    }

    std::printf("load average after: %s\n", loadAverage().constData());
    std::printf("cards not recognised at all: %d\n", failed);
    std::printf("%-10s %6s %6s %6s\n", "field", "shown", "exact", "wrong");
    for (int f = 0; f < fields; ++f)
        std::printf("%-10s %6d %6d %6d\n", qPrintable(cardfile::columnCaption(f)),
                    shown[std::size_t(f)], exact[std::size_t(f)], wrong[std::size_t(f)]);
    for (int f = 0; f < fields; ++f)
        std::printf("field %s: exact %.1f%%, wrong %.1f%%\n",
                    qPrintable(cardfile::columnCaption(f)),
                    percent(exact[std::size_t(f)], shown[std::size_t(f)]),
                    percent(wrong[std::size_t(f)], count));
    std::printf("median processor time per card: %.0f ms\n", median(cpuTimes));
    std::printf("median time per card: %.0f ms\n", median(times));
    return 0;
}

} // namespace bench
