#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <initializer_list>

namespace cardfile {
struct Error;
struct TooLong;
} // namespace cardfile

namespace tools {

// What every command of namecards-db shares: its words, its output, its
// usage errors and the wording of the card-file library's failures.

// The words after a command's name, as the system passed them (file names
// need not be UTF-8) and decoded.
struct Arguments
{
    QByteArrayList bytes;
    QStringList decoded;
};

// A command line the command cannot run: printed with the command's synopsis
// and exit status 2.
struct UsageError
{
    QString problem;
};

// The options (words starting with "-", up to "--") and operands of a
// command that takes its file names as bytes.
struct Words
{
    explicit Words(const QByteArrayList &arguments);

    // The operands, exactly count of them, none empty; else a UsageError.
    const QByteArrayList &files(const char *command, int count, const char *names) const;
    // A UsageError for any option not among allowed.
    void allowOptions(std::initializer_list<const char *> allowed) const;

    QByteArrayList options;
    QByteArrayList operands;
};

// Standard output, UTF-8.
void printOut(const QString &text);
void printOut(const QByteArray &utf8);
// A line on standard error after the tool's name: "namecards-db: text".
void printError(const QString &text);

// A command: its name, its synopsis for usage errors, and what runs it.
struct Command
{
    const char *name;
    const char *synopsis;
    int (*run)(const Arguments &arguments);
};

// Runs a command and gives its exit status: what it returns, 2 after a
// UsageError (the problem, the synopsis and where to read more), 1 after a
// failure it raises (printed as an error).
int runCommand(const Command &command, const Arguments &arguments);

// The full usage text.
extern const char usage[];
// A usage error with no command to name: the problem and the full usage.
int usageErrorWithoutCommand(const QString &problem);

// The text of a card-file library failure.
QString describe(const cardfile::Error &error);
// The text of a failure of a command that writes the new file out (export,
// print): one that names the file as the user typed it.
QString newFileFailure(const cardfile::Error &error, const QString &out);
// "Name "…" is 13 UTF-16 units long; the column holds 12", the value left
// out when withValue is false.
QString tooLongText(const cardfile::TooLong &excess, bool withValue);

} // namespace tools
