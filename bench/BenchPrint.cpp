/*
 * Times printing cards to PDF against an export to CSV, both run as child processes of the
 * namecards-db tool for transferRuns passes each. It records wall time, processor time and the
 * print's peak resident memory. Then, in-process under an offscreen QGuiApplication,
 * measureDrawing lays out all the cards and then a tenth of them. It reports how much resident
 * memory drawing the pages adds beyond the layout, and the ratio between the two sizes, before
 * both output files are removed.
 */
#include "BenchPrint.h"

#include "BenchSupport.h"
#include "BenchTransfer.h"
#include "PrintPdf.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <numeric>
#include <vector>

namespace bench {

namespace {

// The pages of part of the cards laid out, then written: the peak of the
// resident memory while they are written, over what the laid-out cards hold.
struct DrawingMemory
{
    int cards = 0;
    int pages = 0;
    double laidOutMiB = 0;
    double drawingMiB = 0;
};

// The IDs 1..cards are chosen, so the tenth case takes the first cards by ID. malloc_trim runs
// before each VmRSS reading so freed heap is not counted.
DrawingMemory measureDrawing(const QString &cardFile, int cards, cardprint::Layout layout,
                             const QString &target)
{
    cardprint::CardChoice choice;
    choice.ids = std::vector<long long>(std::size_t(cards));
    std::iota(choice.ids->begin(), choice.ids->end(), 1);
    cardprint::PrintOptions options;
    options.layout = layout;
    malloc_trim(0);
    const long before = statusKiB("VmRSS");
    auto printed = std::make_shared<const cardprint::PrintCards>(cardFile, choice);
    const std::unique_ptr<cardprint::PrintPages> pages =
        cardprint::PrintPages::make(printed, options);
    malloc_trim(0);
    const long laidOut = statusKiB("VmRSS");
    // Resetting the peak here means VmHWM afterwards covers only writePdf. For example, laid out
    // at 200000 KiB with a peak of 260000 KiB gives 58.6 MiB of drawing.
    std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak (VmHWM)
    cardprint::writePdf(*pages, target, cardfile::NewFile::Replace::Allowed);
    DrawingMemory memory;
    // The count comes from PrintCards, not from the request, and is printed as the live number.
    memory.cards = printed->count();
    memory.pages = pages->pageCount();
    memory.laidOutMiB = double(laidOut - before) / 1024.0;
    memory.drawingMiB = double(statusKiB("VmHWM") - laidOut) / 1024.0;
    return memory;
}

} // namespace

int printBench(int count, const QString &cardFile, const QString &layout)
{
    const QString folder = QFileInfo(cardFile).absolutePath();
    const QString pdf = folder + QStringLiteral("/bench-print.pdf");
    const QString csv = folder + QStringLiteral("/bench-print-floor.csv");
    // Any layout other than cards or labels is laid out as a phone list in-process, while the
    // child processes receive the string as given.
    cardprint::Layout chosen = cardprint::Layout::PhoneList;
    if (layout == QLatin1String("cards"))
        chosen = cardprint::Layout::Cards;
    else if (layout == QLatin1String("labels"))
        chosen = cardprint::Layout::Labels;

    std::vector<double> floorMs, printMs, floorCpuMs, printCpuMs;
    long printPeakKiB = 0;
    for (int run = 0; run < transferRuns; ++run) {
        const ChildRun floor = runChild({tool(), "export", local(cardFile), local(csv), "--force"});
        floorMs.push_back(floor.ms);
        floorCpuMs.push_back(floor.cpuMs);
        const ChildRun print = runChild({tool(), "print", local(cardFile), local(pdf), "--layout",
                                         layout.toStdString(), "--force"});
        printMs.push_back(print.ms);
        printCpuMs.push_back(print.cpuMs);
        // Keeps the highest peak over all runs.
        printPeakKiB = std::max(printPeakKiB, print.peakKiB);
    }
    // Read after the last child print, before measureDrawing overwrites the same PDF.
    const double pdfMiB = double(QFileInfo(pdf).size()) / (1024.0 * 1024.0);

    int argc = 1;
    char name[] = "namecards-bench";
    char *argv[] = {name, nullptr};
    // Set before QGuiApplication is built, so drawing needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const DrawingMemory all = measureDrawing(cardFile, count, chosen, pdf);
    const DrawingMemory tenth = measureDrawing(cardFile, count / 10, chosen, pdf);
    QFile::remove(pdf);
    QFile::remove(csv);

    std::printf("cards: %d (%d live)\n", count, all.cards);
    for (int run = 0; run < transferRuns; ++run) {
        const std::size_t r = std::size_t(run);
        std::printf("run %d: floor (namecards-db export to CSV) %.1f ms (cpu %.1f), namecards-db "
                    "print %.1f ms (cpu %.1f)\n",
                    run + 1, floorMs[r], floorCpuMs[r], printMs[r], printCpuMs[r]);
    }
    std::printf("floor median: %.1f ms, cpu %.1f ms\n", median(floorMs), median(floorCpuMs));
    std::printf("print %s %d: %.1f ms (cpu %.1f ms), limit 20000 ms; %d pages, PDF %.1f MiB, "
                "peak resident memory %.1f MiB\n",
                qPrintable(layout), count, median(printMs), median(printCpuMs), all.pages, pdfMiB,
                double(printPeakKiB) / 1024.0);
    std::printf("print ratio: %.2f (cpu %.2f)\n", median(printMs) / median(floorMs),
                median(printCpuMs) / median(floorCpuMs));
    for (const DrawingMemory &memory : {all, tenth})
        std::printf("%d cards, %d pages: laid out %.1f MiB, drawing the pages %.1f MiB more\n",
                    memory.cards, memory.pages, memory.laidOutMiB, memory.drawingMiB);
    std::printf("drawing memory ratio (%d pages / %d pages): %.2f\n", all.pages, tenth.pages,
                all.drawingMiB / std::max(tenth.drawingMiB, 0.1));
    return 0;
}

} // namespace bench
