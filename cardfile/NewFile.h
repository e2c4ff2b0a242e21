#pragma once

#include <QByteArray>
#include <QFile>

namespace cardfile {

// A new file written under a temporary name beside its target and moved into
// place only once complete, so that no one ever sees half of it: a failure,
// a cancel or an exception leaves no file behind (the destructor removes the
// temporary file, and a journal SQLite may have left beside it). The
// temporary file is made as any new file is, readable and writable by all
// less the process's umask, which it never changes. Throws cardfile::Error.
class NewFile
{
public:
    enum class Replace
    {
        // An existing target (a dangling link included) is an error and stays
        // as it was; checked first, and again by the move into place.
        Never,
        // The target is replaced in one step.
        Allowed
    };
    enum class Folders
    {
        // A missing folder is an error.
        Existing,
        // Missing folders are made.
        Make
    };

    NewFile(const QByteArray &target, Replace replace, Folders folders = Folders::Existing);
    ~NewFile();
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    // The temporary file, open for writing.
    QFile &device() { return m_file; }
    // Its path, for writers that open it by name (SQLite).
    const QByteArray &temporaryPath() const { return m_temporary; }
    // Syncs what was written, closes the file and moves it into place.
    void commit();

private:
    QByteArray m_target;
    Replace m_replace;
    QByteArray m_folder;
    QByteArray m_temporary;
    QFile m_file;
};

} // namespace cardfile
