#include "Convert.h"

#include "CardTable.h"
#include "DataSetError.h"
#include "DatabaseFile.h"
#include "Error.h"
#include "NewFile.h"
#include "Statement.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cardfile {

namespace {

// Fills the new file: table Dept, then every card of the Access table through
// the import, in its one transaction.
ImportResult fill(NewFile &file, const QByteArray &source, const ConvertOptions &options,
                  const Progress &progress)
{
    {
        DatabaseFile db(file.temporaryPath(), SQLITE_OPEN_READWRITE);
        try {
            dataset::Statement create(db.handle(), store::createTableStatement().toUtf8());
            create.step();
        } catch (const dataset::DataSetError &error) {
            throw Error(Error::Kind::CannotWrite, displayName(file.temporaryPath()),
                        error.message());
        }
        const int rc = db.close();
        if (rc != SQLITE_OK)
            throw Error(Error::Kind::CannotClose, displayName(file.temporaryPath()),
                        QString::fromUtf8(sqlite3_errstr(rc)));
    }
    ImportOptions import;
    import.format = SourceFormat::Access;
    import.table = options.table;
    import.allCards = true;
    import.cut = options.cut;
    return importCards(QFile::decodeName(file.temporaryPath()), {QFile::decodeName(source)}, import,
                       progress);
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

ImportResult convertAccessFile(const QByteArray &source, const QByteArray &target,
                               const ConvertOptions &options, const Progress &progress)
{
    NewFile file(target, NewFile::Replace::Never);
    ImportResult result = fill(file, source, options, progress);
    if (result.imported)
        file.commit();
    return result;
}

ImportResult replaceAccessFile(const QByteArray &path, const QByteArray &backup,
                               const ConvertOptions &options, const Progress &progress)
{
    struct stat status;
    if (::lstat(backup.constData(), &status) == 0)
        throw Error(Error::Kind::AlreadyExists, displayName(backup));
    NewFile file(path, NewFile::Replace::Allowed);
    ImportResult result = fill(file, path, options, progress);
    if (!result.imported)
        return result;
    // The old file gets its second name while it still stands at path, and
    // the new file then replaces it there in one step. Where the file system
    // has no hard links, it moves aside just before the new one moves in,
    // and back should that fail.
    if (::link(path.constData(), backup.constData()) == 0) {
        try {
            file.commit();
        } catch (...) {
            ::unlink(backup.constData());
            throw;
        }
        return result;
    }
    const int linkError = errno;
    if (linkError != EPERM && linkError != ENOTSUP && linkError != EXDEV)
        throw Error(Error::Kind::CannotWrite, displayName(backup), systemReason(linkError));
    if (::lstat(backup.constData(), &status) == 0)
        throw Error(Error::Kind::AlreadyExists, displayName(backup));
    if (std::rename(path.constData(), backup.constData()) != 0)
        throw Error(Error::Kind::CannotWrite, displayName(backup), systemReason(errno));
    try {
        file.commit();
    } catch (...) {
        std::rename(backup.constData(), path.constData());
        throw;
    }
    return result;
}

} // namespace cardfile
