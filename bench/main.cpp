// namecards-bench: how long a load of the card list and the user's actions
// take and how much memory they hold, against SQLite alone doing the same; how
// long namecards-db import, export and the duplicate report take; how fast the
// find as you type and the pinyin sort are; and how well and how fast cards
// are recognised from their pictures.

#include "Actions.h"
#include "BenchCards.h"
#include "BenchFind.h"
#include "BenchGroups.h"
#include "BenchPrint.h"
#include "BenchSupport.h"
#include "BenchSync.h"
#include "BenchTransfer.h"
#include "BenchWindowTransfer.h"
#include "DuplicatesWindowBench.h"
#include "Families.h"
#include "PgBench.h"
#include "ScanBench.h"

#include "CardStore.h"
#include "Connection.h"
#include "DataSetError.h"
#include "DuplicateReport.h"
#include "Query.h"

#include <QCommandLineParser>
#include <QDir>
#include <QString>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::median;
using bench::mib;
using bench::msSince;
using bench::runs;
using bench::statusKiB;

// Prints every command and its options to standard error. main calls it and then returns 2
// whenever it rejects the command line, so exit code 2 always means a usage error and never a
// failed measurement.
void usage()
{
    std::fprintf(stderr,
                 "usage: namecards-bench load --cards N [--store sqlite|postgresql]\n"
                 "  Makes bench-N.mdb in the current folder if it is missing, then times\n"
                 "  loading its live cards through the card query against stepping the\n"
                 "  same statement with SQLite alone, and measures the memory of one load.\n"
                 "  With --store postgresql: starts a private PostgreSQL server\n"
                 "  (scripts/pg-server.sh), copies the cards into it and times the card\n"
                 "  list's load from it against libpq alone reading the same statement\n"
                 "  as COPY text and in single-row mode (the faster is the floor); the\n"
                 "  server is stopped and removed at the end.\n"
                 "       namecards-bench load-peak --cards N\n"
                 "  One load of bench-N.mdb in this process; prints its peak resident\n"
                 "  memory in KiB, the loaded text bytes and the rows (used by load).\n"
                 "       namecards-bench import --cards N\n"
                 "  Times namecards-db import of bench-N.csv (made from bench-N.mdb) into\n"
                 "  an empty card file against the sqlite3 shell's .import of the same\n"
                 "  file, and compares the peak memory for N and N/10 cards.\n"
                 "       namecards-bench export --cards N\n"
                 "  Times namecards-db export of bench-N.mdb to CSV against the sqlite3\n"
                 "  shell writing the same rows as CSV.\n"
                 "       namecards-bench print --cards N [--layout list|cards|labels]\n"
                 "  Times namecards-db print of bench-N.mdb to a PDF (the phone list unless\n"
                 "  told) against namecards-db export of the same cards to CSV, and the\n"
                 "  memory that drawing the pages takes beyond the laid-out cards, for all\n"
                 "  the cards and for a tenth of them.\n"
                 "       namecards-bench import-window --cards N\n"
                 "  Imports bench-N.csv into an empty card file through the import window\n"
                 "  (offscreen) against namecards-db import of the same file, with the\n"
                 "  longest stall of the window's event loop.\n"
                 "       namecards-bench export-window --cards N\n"
                 "  Exports bench-N.mdb to CSV through the export window against\n"
                 "  namecards-db export, with the longest stall of the event loop.\n"
                 "       namecards-bench duplicates --cards N\n"
                 "  Times the duplicate report of bench-N.mdb (made if missing), as a table\n"
                 "  and as CSV, against one read of its live cards with SQLite alone.\n"
                 "       namecards-bench duplicates-window --cards N\n"
                 "  Times 查找重复名片… up to its window over bench-N.mdb (made if missing)\n"
                 "  against the report of namecards-db duplicates, in the same run.\n"
                 "       namecards-bench actions --cards N [--store sqlite|postgresql]\n"
                 "  Makes bench-N.mdb if it is missing, then times start-up, a search,\n"
                 "  all cards, saves, a deletion and a scroll through the program's\n"
                 "  windows offscreen (on a copy of the file), each against SQLite alone.\n"
                 "  With --store postgresql: on a private server holding the same cards,\n"
                 "  each against libpq alone (a save against one INSERT or UPDATE), and\n"
                 "  the median time from a save on another connection to the card\n"
                 "  showing in the window's list.\n"
                 "       namecards-bench find --cards N\n"
                 "  Times the find as you type over the live cards of bench-N.mdb (made if\n"
                 "  missing) against SQLite's LIKE over the fourteen fields, the longest\n"
                 "  stall of an event loop while finds run on a worker, and the memory.\n"
                 "       namecards-bench sort --cards N\n"
                 "  Times the pinyin sort of those cards: the first sort by name and later\n"
                 "  sorts by each field, with the memory of the find index and the sort.\n"
                 "       namecards-bench groups --cards N\n"
                 "  Makes bench-N.mdb if it is missing and, once, bench-N-groups.mdb: the\n"
                 "  same cards in 50 groups with 2 N memberships, one group of N/10 cards.\n"
                 "  On a copy, through the program's windows offscreen: times choosing that\n"
                 "  group in the 分组 window until its cards are listed and counted, against\n"
                 "  SQLite stepping the same statement (group list ratio), and Ctrl+A with\n"
                 "  删除选中的名片… until the list is empty, against one UPDATE of those\n"
                 "  cards (bulk delete ratio), with the longest stall of the event loop.\n"
                 "       namecards-bench sync --cards N\n"
                 "  Times the first sync of the live cards of bench-N.mdb (made if missing)\n"
                 "  to an empty address book on a CardDAV server of the bench's own against\n"
                 "  a minimal client sending the same PUTs one by one on one connection,\n"
                 "  and a second sync with nothing changed.\n"
                 "       namecards-bench scan --cards N [--family A|B|C|all]\n"
                 "         [--variant flat|scan|photo|all] [--seed S] [--keep DIR] [--verbose]\n"
                 "  Draws N test cards of each family (seed S, 28 by default) and gives each\n"
                 "  to the recogniser in each variant: flat as drawn, as a flatbed scan, as a\n"
                 "  phone photo. Prints for each family and variant per field the share read\n"
                 "  exactly and the share read wrong, the pictures that gave no card and the\n"
                 "  processor time per picture, then a table of every field by family and\n"
                 "  variant. --keep keeps the pictures and their expected values in DIR;\n"
                 "  --verbose prints every picture's differences.\n"
                 "       namecards-bench draw-cards --cards N --keep DIR [--family A|B|C|all]\n"
                 "         [--variant flat|scan|photo|all] [--seed S]\n"
                 "  Draws the same pictures into DIR with their expected values, without\n"
                 "  recognising them.\n");
}

// The card list as the program sets it up, with the base statement.
struct CardQuery
{
    // The reference query binds to the list's ADOQuery1 before the body runs. The body then points
    // the list at the card file and replaces the query's SQL with the list's CurrentSQL, so Open()
    // runs the statement the card list runs. list is declared before query, so it is built before
    // the initialiser dereferences it.
    explicit CardQuery(const QString &path) : query(*list.ADOQuery1)
    {
        list.setCardFile(path);
        query.SQL->Clear();
        query.SQL->Add(list.CurrentSQL);
    }
    store::CardList list;
    // Refers into list, so it is valid only while this CardQuery lives.
    dataset::Query &query;
};

// The load-peak command, run as a child by measurePeak. It opens the card query once and prints
// three numbers on one line: VmHWM (peak resident memory in KiB), the text bytes loaded and the
// row count. The line follows the format that measurePeak reads back with sscanf.
int loadPeak(const QString &path)
{
    CardQuery cards(path);
    cards.query.Open();
    std::printf("%ld %zu %d\n", statusKiB("VmHWM"), cards.query.loadedTextBytes(),
                cards.query.RecordCount());
    return 0;
}

// Runs "load-peak" in a fresh process, so that its peak memory is that of one
// load and nothing else.
bool measurePeak(int cards, long &peakKiB, std::size_t &textBytes, int &rows)
{
    // The child's standard output comes back to the parent through this pipe.
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0)
        return false;
    // In the child, stdout becomes the pipe's write end and both original descriptors are closed.
    // The parent's read then sees end of file once the child exits.
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        const std::string count = std::to_string(cards);
        // Re-executes this same binary through /proc/self/exe with load-peak. The measured process
        // therefore starts with a fresh address space instead of the forked copy of the parent's
        // heap, and its VmHWM is one load alone.
        execl("/proc/self/exe", "namecards-bench", "load-peak", "--cards", count.c_str(),
              static_cast<char *>(nullptr));
        // _exit does not run atexit handlers or flush the stdio buffers copied from the parent.
        // 127 is the usual status for a command that could not be started.
        _exit(127);
    }
    // The parent must close its write end, or read would never return 0 while a writer stays open.
    close(pipeFds[1]);
    std::string output;
    char buffer[256];
    ssize_t got;
    // Reads until end of file. A read error (-1) also ends the loop with whatever arrived so far.
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, std::size_t(got));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Succeeds only when the child exited normally with status 0 and its output parsed into all
    // three values. For example, "123456 7890 1000" gives peakKiB 123456, textBytes 7890 and rows
    // 1000.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           std::sscanf(output.c_str(), "%ld %zu %d", &peakKiB, &textBytes, &rows) == 3;
}

// The load command. It makes the bench file if needed and measures one load's peak memory in a
// child process. Each run then times three reads: SQLite stepping the base statement (the floor),
// the card list on one thread, and the card list as the program reads it. It prints every run, the
// medians, the memory target and the ratios.
int load(int count, const QString &path)
{
    bench::ensureBenchFile(count, path);

    long peakKiB = 0;
    std::size_t peakText = 0;
    int peakRows = 0;
    // A failed child fails the whole command, since the row check below needs peakRows.
    if (!measurePeak(count, peakKiB, peakText, peakRows)) {
        std::fprintf(stderr, "the memory measurement failed\n");
        return 1;
    }

    // The query read by one thread, as the floor is, and as the program reads
    // it: by two where the file is large enough.
    CardQuery cards(path);
    // INT_MAX as the threshold keeps this query on one thread whatever the file's size, to match
    // the single-threaded floor.
    cards.query.setParallelLoadRows(INT_MAX);
    // Both queries are opened once before the loop, so the loop times only ReloadCards.
    cards.query.Open();
    CardQuery parallel(path);
    parallel.query.Open();
    // The floor steps the statement on the single-threaded list's own connection handle.
    sqlite3 *db = cards.list.ADOConnection1->handle();
    std::vector<double> floorMs;
    std::vector<double> queryMs;
    std::vector<double> parallelMs;
    int floorRows = 0;
    // Within each run the three reads go in the same order, so every run yields one sample of
    // each. runs comes from BenchSupport.
    for (int run = 0; run < runs; ++run) {
        auto start = std::chrono::steady_clock::now();
        floorRows = bench::floorLoad(db, store::baseStatement);
        floorMs.push_back(msSince(start));
        start = std::chrono::steady_clock::now();
        cards.list.ReloadCards();
        queryMs.push_back(msSince(start));
        start = std::chrono::steady_clock::now();
        parallel.list.ReloadCards();
        parallelMs.push_back(msSince(start));
    }
    // All four counts must agree, or the ratios would compare loads of different data. A mismatch
    // ends the command with exit 1.
    const int rows = cards.query.RecordCount();
    if (rows != floorRows || rows != peakRows || rows != parallel.query.RecordCount()) {
        std::fprintf(stderr, "row counts differ: query %d, floor %d, memory run %d, parallel %d\n",
                     rows, floorRows, peakRows, parallel.query.RecordCount());
        return 1;
    }

    const std::size_t textBytes = cards.query.loadedTextBytes();
    // The target grows with the text loaded. For example, 100 MiB of text gives 1.5 × 100 + 64 =
    // 214 MiB. It is only printed, not checked.
    const double targetBytes = 1.5 * double(textBytes) + 64.0 * 1024 * 1024;
    const double floorMedian = bench::median(floorMs);
    const double queryMedian = bench::median(queryMs);
    std::printf("cards: %d\n", count);
    std::printf("rows loaded: %d\n", rows);
    for (int run = 0; run < runs; ++run)
        std::printf("run %d: floor %.1f ms, query %.1f ms\n", run + 1, floorMs[std::size_t(run)],
                    queryMs[std::size_t(run)]);
    std::printf("floor median: %.1f ms\n", floorMedian);
    std::printf("query median: %.1f ms\n", queryMedian);
    std::printf("query peak resident memory: %.1f MiB (VmHWM of a process that loaded once)\n",
                double(peakKiB) / 1024.0);
    std::printf("loaded text bytes: %zu (%.1f MiB)\n", textBytes, mib(double(textBytes)));
    std::printf("memory target: %.1f MiB (1.5 x text + 64 MiB)\n", mib(targetBytes));
    // Each ratio is a median divided by the floor's median. 1.00 means as fast as SQLite alone;
    // 2.00 means twice as slow.
    std::printf("parallel ratio: %.2f\n", bench::median(parallelMs) / floorMedian);
    std::printf("load ratio: %.2f\n", queryMedian / floorMedian);
    return 0;
}

// Wall and processor time of one call.
struct Timing
{
    // Index r of wallMs and cpuMs belongs to the same call, since time() appends to both.
    std::vector<double> wallMs;
    std::vector<double> cpuMs;
    // Records one sample of each clock around call. Wall time comes from steady_clock. Processor
    // time comes from CLOCK_PROCESS_CPUTIME_ID, which counts every thread of the process, so cpu
    // can exceed wall when the call works on several threads.
    template <typename Call> void time(Call call)
    {
        const double cpuStart = bench::cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const auto start = std::chrono::steady_clock::now();
        call();
        wallMs.push_back(msSince(start));
        cpuMs.push_back(bench::cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpuStart);
    }
};

// The duplicate report, as namecards-db duplicates builds it (without
// printing it), against one read of the live cards with SQLite alone. Wall
// time suffers from other programs on a busy machine; processor time less so.
int duplicates(int count, const QString &path)
{
    bench::ensureBenchFile(count, path);
    dataset::Connection connection;
    connection.ConnectionString = store::connectionString(path);
    // Read-only, because the floor only reads. duplicateReport opens the file itself by path.
    connection.ReadOnly = true;
    connection.Open();

    // formats, names and reports are parallel arrays indexed by f: 0 is the table report and 1 is
    // the CSV report.
    const tools::ReportFormat formats[] = {tools::ReportFormat::Table, tools::ReportFormat::Csv};
    const char *names[] = {"table report", "csv report"};
    Timing floor;
    Timing reports[2];
    int rows = 0;
    qsizetype reportLines[2] = {0, 0};
    for (int run = 0; run < runs; ++run) {
        // Each run times the floor and both reports one after the other, so every Timing gets
        // exactly runs samples and the per-run lines below can index all three.
        floor.time([&] { rows = bench::floorLoad(connection.handle(), store::baseStatement); });
        for (int f = 0; f < 2; ++f)
            reports[f].time(
                [&] { reportLines[f] = tools::duplicateReport(path, formats[f]).count('\n'); });
    }
    std::printf("cards: %d\n", count);
    std::printf("live cards read: %d\n", rows);
    std::printf("report lines: table %lld, csv %lld\n", static_cast<long long>(reportLines[0]),
                static_cast<long long>(reportLines[1]));
    for (int run = 0; run < runs; ++run) {
        const std::size_t r = std::size_t(run);
        std::printf("run %d: floor %.1f ms (cpu %.1f), table report %.1f ms (cpu %.1f), csv report "
                    "%.1f ms (cpu %.1f)\n",
                    run + 1, floor.wallMs[r], floor.cpuMs[r], reports[0].wallMs[r],
                    reports[0].cpuMs[r], reports[1].wallMs[r], reports[1].cpuMs[r]);
    }
    std::printf("floor median: %.1f ms, cpu %.1f ms\n", median(floor.wallMs), median(floor.cpuMs));
    for (int f = 0; f < 2; ++f)
        std::printf("%s median: %.1f ms, cpu %.1f ms\n", names[f], median(reports[f].wallMs),
                    median(reports[f].cpuMs));
    // Both ratios divide medians by the floor's medians, wall by wall and cpu by cpu. For example,
    // a 300 ms report over a 100 ms floor prints 3.00.
    for (int f = 0; f < 2; ++f)
        std::printf("%s ratio: %.2f (cpu %.2f)\n", names[f],
                    median(reports[f].wallMs) / median(floor.wallMs),
                    median(reports[f].cpuMs) / median(floor.cpuMs));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Arguments are converted from the local 8-bit encoding. The parser is given the list directly
    // because no QCoreApplication is created here.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    // --cards has no default; a missing one is rejected below through isSet.
    const QCommandLineOption cardsOption(
        QStringLiteral("cards"), QStringLiteral("The number of cards."), QStringLiteral("N"));
    parser.addOption(cardsOption);
    // The seed defaults to 28, as usage states. It must parse as an unsigned number and is checked
    // only for scan and draw-cards.
    const QCommandLineOption seedOption(QStringLiteral("seed"),
                                        QStringLiteral("The seed of the test cards."),
                                        QStringLiteral("S"), QStringLiteral("28"));
    const QCommandLineOption keepOption(QStringLiteral("keep"),
                                        QStringLiteral("Keep the card pictures here."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"),
                                           QStringLiteral("Print every card's differences."));
    const QCommandLineOption storeOption(
        QStringLiteral("store"), QStringLiteral("Where the cards are: sqlite or postgresql."),
        QStringLiteral("STORE"), QStringLiteral("sqlite"));
    const QCommandLineOption layoutOption(QStringLiteral("layout"),
                                          QStringLiteral("The layout printed."),
                                          QStringLiteral("LAYOUT"), QStringLiteral("list"));
    const QCommandLineOption familyOption(QStringLiteral("family"),
                                          QStringLiteral("The family of test cards, or all."),
                                          QStringLiteral("NAME"), QStringLiteral("all"));
    const QCommandLineOption variantOption(QStringLiteral("variant"),
                                           QStringLiteral("flat, scan, photo or all."),
                                           QStringLiteral("VARIANT"), QStringLiteral("all"));
    parser.addOptions({seedOption, keepOption, verboseOption, storeOption, familyOption,
                       variantOption, layoutOption});
    // The sixteen accepted commands. Any other single positional argument shows usage.
    const QStringList commands{QStringLiteral("load"),          QStringLiteral("load-peak"),
                               QStringLiteral("duplicates"),    QStringLiteral("actions"),
                               QStringLiteral("import"),        QStringLiteral("export"),
                               QStringLiteral("find"),          QStringLiteral("sort"),
                               QStringLiteral("scan"),          QStringLiteral("duplicates-window"),
                               QStringLiteral("import-window"), QStringLiteral("export-window"),
                               QStringLiteral("print"),         QStringLiteral("groups"),
                               QStringLiteral("draw-cards"),    QStringLiteral("sync")};
    // Requires exactly one positional argument, a known command and --cards. parse also fails on
    // an unknown option.
    if (!parser.parse(arguments) || parser.positionalArguments().size() != 1 ||
        !commands.contains(parser.positionalArguments().constFirst()) ||
        !parser.isSet(cardsOption)) {
        usage();
        return 2;
    }
    const QString command = parser.positionalArguments().constFirst();
    const QString store = parser.value(storeOption);
    const bool server = store == QLatin1String("postgresql");
    // --store takes only sqlite or postgresql, and postgresql only with load or actions. Every
    // other command reads the SQLite file.
    if ((!server && store != QLatin1String("sqlite")) ||
        (server && command != QLatin1String("load") && command != QLatin1String("actions"))) {
        usage();
        return 2;
    }
    // The import, export and print commands, and every command ending in -window
    // (duplicates-window included), get bench-N.mdb made before they are dispatched.
    const bool transfer = command == QLatin1String("import") ||
                          command == QLatin1String("export") || command == QLatin1String("print") ||
                          command.endsWith(QLatin1String("-window"));
    bool number = false;
    const long count = parser.value(cardsOption).toLong(&number);
    // Accepts 1 to 100000000 cards. The upper bound keeps the int(count) casts below within int's
    // range, and a non-number is rejected.
    if (!number || count <= 0 || count > 100000000) {
        usage();
        return 2;
    }
    // scan and draw-cards draw their own pictures and never use a bench file, so they are handled
    // before the path is built.
    if (command == QLatin1String("scan") || command == QLatin1String("draw-cards")) {
        bench::ScanPlan plan;
        bool seedNumber = false;
        plan.seed = parser.value(seedOption).toUInt(&seedNumber);
        plan.count = int(count);
        plan.keepFolder = parser.value(keepOption);
        plan.verbose = parser.isSet(verboseOption);
        const QString family = parser.value(familyOption);
        // "all" expands to every family name. Any other value becomes a one-name list that is
        // checked below against familyNames.
        plan.families = family == QLatin1String("all") ? bench::familyNames() : QStringList{family};
        const QString variant = parser.value(variantOption);
        if (variant == QLatin1String("all")) {
            plan.variants = {bench::Variant::Flat, bench::Variant::Scan, bench::Variant::Photo};
        } else if (const std::optional<bench::Variant> one = bench::variantNamed(variant)) {
            plan.variants = {*one};
        }
        const bool drawOnly = command == QLatin1String("draw-cards");
        // draw-cards needs --keep, since its pictures have nowhere else to go.
        if (!seedNumber || plan.variants.empty() ||
            !bench::familyNames().contains(plan.families.constFirst()) ||
            (drawOnly && plan.keepFolder.isEmpty())) {
            usage();
            return 2;
        }
        return drawOnly ? bench::drawCards(plan) : bench::scanBench(plan);
    }
    // bench-N.mdb in the current folder; for example, --cards 1000 gives bench-1000.mdb. Every
    // command from here on uses this path.
    const QString path = QDir::current().filePath(QStringLiteral("bench-%1.mdb").arg(count));
    try {
        // load-peak comes first and makes no file: it is the child that load starts after load has
        // already made the file.
        if (command == QLatin1String("load-peak"))
            return loadPeak(path);
        if (transfer)
            bench::ensureBenchFile(int(count), path);
        if (command == QLatin1String("import"))
            return bench::importBench(int(count), path);
        if (command == QLatin1String("export"))
            return bench::exportBench(int(count), path);
        // --layout is checked only here, since print is the one command that reads it.
        if (command == QLatin1String("print")) {
            const QString layout = parser.value(layoutOption);
            if (layout != QLatin1String("list") && layout != QLatin1String("cards") &&
                layout != QLatin1String("labels")) {
                usage();
                return 2;
            }
            return bench::printBench(int(count), path, layout);
        }
        if (command == QLatin1String("import-window"))
            return bench::importWindowBench(int(count), path);
        if (command == QLatin1String("export-window"))
            return bench::exportWindowBench(int(count), path);
        if (command == QLatin1String("duplicates"))
            return duplicates(int(count), path);
        if (command == QLatin1String("actions"))
            return bench::actions(int(count), path, server);
        if (command == QLatin1String("find"))
            return bench::find(int(count), path);
        if (command == QLatin1String("sort"))
            return bench::sort(int(count), path);
        if (command == QLatin1String("sync"))
            return bench::syncBench(int(count), path);
        if (command == QLatin1String("duplicates-window"))
            return bench::duplicatesWindowBench(int(count), path);
        if (command == QLatin1String("groups"))
            return bench::groupsBench(int(count), path);
        // Only load reaches this point. With --store postgresql it goes to the PostgreSQL version.
        if (server)
            return bench::pgLoad(int(count), path);
        return load(int(count), path);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "namecards-bench: %s\n", error.what());
        return 1;
    }
}
