#include "NewFile.h"

#include "Error.h"

#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cardfile {

namespace {

using Kind = Error::Kind;

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// An existing entry at path, a link that leads nowhere included.
bool entryExists(const QByteArray &path)
{
    struct stat status;
    return ::lstat(path.constData(), &status) == 0;
}

// The folder part of path: "." for a bare name, "/" for a name in the root.
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

// Makes folder and its missing parents.
void makeFolders(const QByteArray &folder)
{
    for (qsizetype at = folder.indexOf('/', 1); at >= 0; at = folder.indexOf('/', at + 1))
        ::mkdir(folder.left(at).constData(), 0777);
    if (::mkdir(folder.constData(), 0777) != 0 && errno != EEXIST)
        throw Error(Kind::FolderNotMade, displayName(folder), systemError(errno));
    struct stat status;
    if (::stat(folder.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        throw Error(Kind::FolderNotMade, displayName(folder));
}

// Opens a new empty file with a free name in folder, beside the target:
// its path and descriptor.
QByteArray makeTemporaryFile(const QByteArray &folder, const QByteArray &fileName, int &fd)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name =
            folder + "/." + fileName + '.' +
            QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0') +
            ".tmp";
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return name;
        if (errno != EEXIST)
            throw Error(Kind::TemporaryNotMade, displayName(folder), systemError(errno));
    }
    throw Error(Kind::NoTemporaryName, displayName(folder));
}

// Moves source to target: over an existing target only when replace, else in
// one step that fails when the target exists, where the file system allows.
void moveIntoPlace(const QByteArray &source, const QByteArray &target, bool replace)
{
    if (replace) {
        if (::rename(source.constData(), target.constData()) == 0)
            return;
    } else {
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(),
                        RENAME_NOREPLACE) == 0)
            return;
        if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
            // No RENAME_NOREPLACE here: a hard link never replaces either.
            if (::link(source.constData(), target.constData()) == 0) {
                ::unlink(source.constData());
                return;
            }
        }
    }
    const int error = errno;
    if (error == EEXIST)
        throw Error(Kind::AlreadyExists, displayName(target));
    throw Error(Kind::NotMoved, displayName(target), systemError(error));
}

void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

NewFile::NewFile(const QByteArray &target, Replace replace, Folders folders)
    : m_target(target), m_replace(replace), m_folder(folderOf(target))
{
    const QByteArray fileName = target.mid(target.lastIndexOf('/') + 1);
    if (fileName.isEmpty())
        throw Error(Kind::NoFileName, displayName(target));
    if (replace == Replace::Never && entryExists(target))
        throw Error(Kind::AlreadyExists, displayName(target));
    if (folders == Folders::Make)
        makeFolders(m_folder);
    int fd = -1;
    m_temporary = makeTemporaryFile(m_folder, fileName, fd);
    if (!m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ::unlink(m_temporary.constData());
        throw Error(Kind::CannotWrite, displayName(m_temporary), m_file.errorString());
    }
}

NewFile::~NewFile()
{
    if (m_temporary.isEmpty())
        return;
    m_file.close();
    ::unlink((m_temporary + "-journal").constData());
    ::unlink(m_temporary.constData());
}

void NewFile::commit()
{
    if (!m_file.flush())
        throw Error(Kind::CannotWrite, displayName(m_target), m_file.errorString());
    if (::fsync(m_file.handle()) != 0)
        throw Error(Kind::CannotWrite, displayName(m_target), systemError(errno));
    m_file.close();
    moveIntoPlace(m_temporary, m_target, m_replace == Replace::Allowed);
    m_temporary.clear();
    syncFolder(m_folder);
}

} // namespace cardfile
