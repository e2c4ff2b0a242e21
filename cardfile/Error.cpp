/*
 * Turns an Error's kind, path and reason into one UTF-8 message, using a fixed English phrase for
 * each kind. It also turns a path held as bytes back into a QString with Qt's file-name decoding.
 */
#include "Error.h"

#include <QFile>

namespace cardfile {

namespace {

// Returns a static string literal for each kind, so the pointer stays valid after the call. A kind
// with no case here gets the fallback "failed".
const char *kindName(Error::Kind kind)
{
    using Kind = Error::Kind;
    switch (kind) {
    case Kind::NoFileName:
        return "no file name";
    case Kind::AlreadyExists:
        return "already exists";
    case Kind::FolderNotMade:
        return "folder not made";
    case Kind::TemporaryNotMade:
        return "temporary file not made";
    case Kind::NoTemporaryName:
        return "no temporary name free";
    case Kind::NotMoved:
        return "not moved into place";
    case Kind::NotRegularFile:
        return "not a regular file";
    case Kind::CannotOpen:
        return "cannot open";
    case Kind::CannotRead:
        return "cannot read";
    case Kind::CannotWrite:
        return "cannot write";
    case Kind::CannotClose:
        return "cannot close";
    case Kind::CannotUse:
        return "statement failed";
    case Kind::NotACardFile:
        return "not a card file";
    case Kind::WrongValueCount:
        return "wrong number of values";
    case Kind::CardTooLong:
        return "value too long";
    case Kind::NoWorkingFolder:
        return "no working folder";
    case Kind::RecoveredCardNotWritten:
        return "recovered card not written";
    case Kind::NoDecoder:
        return "no decoder";
    case Kind::CsvTextAfterQuote:
        return "CSV text after a closing quote";
    case Kind::CsvQuoteNotClosed:
        return "CSV quote not closed";
    case Kind::NoNameColumn:
        return "no name column";
    case Kind::VCardNotEnded:
        return "vCard not ended";
    case Kind::GroupNameEmpty:
        return "empty group name";
    case Kind::GroupNameTooLong:
        return "group name too long";
    case Kind::GroupNameCharacter:
        return "character not allowed in a group name";
    case Kind::GroupExists:
        return "group exists";
    case Kind::NoSuchGroup:
        return "no such group";
    }
    // Reached only by a Kind value that none of the cases names, such as an integer cast to the
    // enum.
    return "failed";
}

} // namespace

Error::Error(Kind kind, const QString &path, const QString &reason)
    : kind(kind), path(path), reason(reason)
{
    // With kind CannotOpen, path "a.db" and reason "locked", the message is "card file operation
    // failed: cannot open: 'a.db': locked". An empty reason leaves off the ": locked" part. The
    // text is kept as UTF-8 in m_what.
    m_what = QStringLiteral("card file operation failed: %1: '%2'%3")
                 .arg(QLatin1String(kindName(kind)), path,
                      reason.isEmpty() ? QString() : QStringLiteral(": ") + reason)
                 .toUtf8();
}

QString displayName(const QByteArray &path)
{
    // QFile::decodeName is the inverse of QFile::encodeName, using the local 8-bit encoding for
    // file names.
    return QFile::decodeName(path);
}

} // namespace cardfile
