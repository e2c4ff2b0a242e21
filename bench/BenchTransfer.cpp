/*
 * Times namecards-db import and export, each run as a child process, against the sqlite3 shell
 * doing the same transfer. runChild forks, sends the child's standard output to a file or
 * /dev/null, and reads wall time, processor time and peak resident memory from wait4; tool finds
 * namecards-db beside this executable. Each import run gets a fresh empty card file and reads a
 * CSV made once by the shell and kept beside the card file; the export runs overwrite their CSV
 * outputs and remove them at the end.
 */
#include "BenchTransfer.h"

#include "BenchSupport.h"
#include "CardFile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

ChildRun runChild(const std::vector<std::string> &argv, const std::string &outputPath)
{
    // The pointers borrow from argv's strings, which outlive the exec; execvp needs the closing
    // null.
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    // Taken before fork, so the wall time includes starting the child.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("cannot start " + argv[0]);
    if (child == 0) {
        const int out = outputPath.empty()
                            ? open("/dev/null", O_WRONLY)
                            : open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Only standard output is redirected; standard error still reaches the bench's terminal.
        // If exec fails the child exits 127, which the parent then reports as a failure.
        dup2(out, STDOUT_FILENO);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the child's own resource use: ru_maxrss is in KiB on Linux, and the processor
    // time is user plus system.
    wait4(child, &status, 0, &usage);
    ChildRun run;
    run.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    const auto ms = [](const timeval &time) {
        return double(time.tv_sec) * 1000.0 + double(time.tv_usec) / 1000.0;
    };
    run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    // A child ended by a signal or with a non-zero status throws; the message reads argv[1], so
    // argv needs at least two elements.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv[0] + " " + argv[1] + " failed");
    return run;
}

std::string tool()
{
    // section(..., 0, -2) drops the last path element: /opt/x/bin/namecards-bench gives
    // /opt/x/bin.
    return QFileInfo(QStringLiteral("/proc/self/exe"))
        .canonicalFilePath()
        .section(QLatin1Char('/'), 0, -2)
        .append(QStringLiteral("/namecards-db"))
        .toStdString();
}

std::string local(const QString &path)
{
    // QFile::encodeName gives the bytes of the path in the local file-name encoding, as open and
    // exec take them.
    return QFile::encodeName(path).toStdString();
}

// Written by the sqlite3 shell (RFC 4180 quoting).
QString makeCsv(const QString &cardFile, int limit)
{
    const QString csv =
        QFileInfo(cardFile).absolutePath() + QStringLiteral("/bench-%1.csv").arg(limit);
    if (QFileInfo::exists(csv))
        return csv;
    const QString partial = csv + QStringLiteral(".part");
    // With no WHERE clause this takes the first limit rows whatever their Del value, and every
    // column, to match the table the shell's .import fills.
    runChild({"sqlite3", "-csv", "-header", local(cardFile),
              "SELECT * FROM Dept ORDER BY ID LIMIT " + std::to_string(limit)},
             local(partial));
    if (!QFile::rename(partial, csv))
        throw std::runtime_error("cannot rename the CSV file");
    return csv;
}

QString emptyCardFile(const QString &folder)
{
    const QString path = folder + QStringLiteral("/bench-import-target.mdb");
    QFile::remove(path);
    // The old file is removed first, so each import goes into a new empty table.
    cardfile::createCardFile(path, {});
    return path;
}

namespace {

struct ImportRuns
{
    std::vector<double> shellMs;
    std::vector<double> toolMs;
    std::vector<double> shellCpuMs;
    std::vector<double> toolCpuMs;
    long shellPeakKiB = 0;
    long toolPeakKiB = 0;
};

ImportRuns timeImport(const QString &csv, const QString &folder, int times)
{
    ImportRuns result;
    for (int run = 0; run < times; ++run) {
        const QString target = emptyCardFile(folder);
        // --skip 1 drops the CSV header line, as the table already exists with its columns.
        ChildRun shell =
            runChild({"sqlite3", local(target), ".import --csv --skip 1 " + local(csv) + " Dept"});
        result.shellMs.push_back(shell.ms);
        result.shellCpuMs.push_back(shell.cpuMs);
        result.shellPeakKiB = std::max(result.shellPeakKiB, shell.peakKiB);

        // The tool's target has the same path: the shell's filled file is replaced by a new empty
        // one before the tool runs.
        const QString ours = emptyCardFile(folder);
        ChildRun tool = runChild({bench::tool(), "import", local(ours), local(csv)});
        result.toolMs.push_back(tool.ms);
        result.toolCpuMs.push_back(tool.cpuMs);
        result.toolPeakKiB = std::max(result.toolPeakKiB, tool.peakKiB);
    }
    QFile::remove(folder + QStringLiteral("/bench-import-target.mdb"));
    return result;
}

} // namespace

int importBench(int count, const QString &cardFile)
{
    const QString folder = QFileInfo(cardFile).absolutePath();
    // A tenth of the cards, at least 1, gives the memory ratio a second point: 5000 cards give a
    // small CSV of 500.
    const int small = std::max(1, count / 10);
    const QString csv = makeCsv(cardFile, count);
    const QString smallCsv = makeCsv(cardFile, small);
    const ImportRuns full = timeImport(csv, folder, transferRuns);
    // One run is enough for the tenth, as only its peak memory is reported.
    const ImportRuns tenth = timeImport(smallCsv, folder, 1);

    std::printf("cards: %d (CSV of %.1f MiB)\n", count,
                double(QFileInfo(csv).size()) / (1024.0 * 1024.0));
    for (int run = 0; run < transferRuns; ++run)
        std::printf("run %d: sqlite3 .import %.1f ms (CPU %.1f ms), namecards-db import %.1f ms "
                    "(CPU %.1f ms)\n",
                    run + 1, full.shellMs[std::size_t(run)], full.shellCpuMs[std::size_t(run)],
                    full.toolMs[std::size_t(run)], full.toolCpuMs[std::size_t(run)]);
    const double shellMedian = median(full.shellMs);
    const double toolMedian = median(full.toolMs);
    std::printf("sqlite3 .import median: %.1f ms\n", shellMedian);
    std::printf("namecards-db import median: %.1f ms\n", toolMedian);
    std::printf("peak resident memory, %d cards: sqlite3 %.1f MiB, namecards-db %.1f MiB\n", count,
                double(full.shellPeakKiB) / 1024.0, double(full.toolPeakKiB) / 1024.0);
    std::printf("peak resident memory, %d cards: sqlite3 %.1f MiB, namecards-db %.1f MiB\n", small,
                double(tenth.shellPeakKiB) / 1024.0, double(tenth.toolPeakKiB) / 1024.0);
    std::printf("memory ratio (%d cards / %d cards): %.2f\n", count, small,
                double(full.toolPeakKiB) / double(tenth.toolPeakKiB));
    std::printf("import CPU time ratio: %.2f\n", median(full.toolCpuMs) / median(full.shellCpuMs));
    std::printf("import ratio: %.2f\n", toolMedian / shellMedian);
    return 0;
}

int exportBench(int count, const QString &cardFile)
{
    const QString folder = QFileInfo(cardFile).absolutePath();
    const QString shellOut = folder + QStringLiteral("/bench-export-shell.csv");
    const QString toolOut = folder + QStringLiteral("/bench-export-tool.csv");
    std::vector<double> shellMs;
    std::vector<double> toolMs;
    std::vector<double> shellCpuMs;
    std::vector<double> toolCpuMs;
    long toolPeakKiB = 0;
    for (int run = 0; run < transferRuns; ++run) {
        const ChildRun shell = runChild({"sqlite3", "-csv", "-header", local(cardFile),
                                         "SELECT Name,Dept,Part,Job,JPhone,Fax,JAddress,City,WWW,"
                                         "E_Mail,HPhone,Moblio,HAddress,Des FROM Dept WHERE "
                                         "del='否' ORDER BY rowid"},
                                        local(shellOut));
        shellMs.push_back(shell.ms);
        shellCpuMs.push_back(shell.cpuMs);
        // The shell's output is truncated when opened; the tool's file is removed first, so each
        // export writes a new file.
        QFile::remove(toolOut);
        const ChildRun tool = runChild({bench::tool(), "export", local(cardFile), local(toolOut)});
        toolMs.push_back(tool.ms);
        toolCpuMs.push_back(tool.cpuMs);
        toolPeakKiB = std::max(toolPeakKiB, tool.peakKiB);
    }
    std::printf("cards: %d\n", count);
    for (int run = 0; run < transferRuns; ++run)
        std::printf("run %d: sqlite3 CSV output %.1f ms, namecards-db export %.1f ms\n", run + 1,
                    shellMs[std::size_t(run)], toolMs[std::size_t(run)]);
    std::printf("sqlite3 median: %.1f ms\n", median(shellMs));
    std::printf("namecards-db export median: %.1f ms\n", median(toolMs));
    std::printf("namecards-db export peak resident memory: %.1f MiB\n",
                double(toolPeakKiB) / 1024.0);
    std::printf("export CPU time ratio: %.2f\n", median(toolCpuMs) / median(shellCpuMs));
    std::printf("export ratio: %.2f\n", median(toolMs) / median(shellMs));
    QFile::remove(shellOut);
    QFile::remove(toolOut);
    return 0;
}

} // namespace bench
