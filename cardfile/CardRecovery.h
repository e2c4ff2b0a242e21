#pragma once

#include "Progress.h"

#include <QByteArray>
#include <QString>

namespace cardfile {

// Why a team card file on a server is not recovered: the recovery reads the
// damaged pages of an SQLite file, and a server keeps its own files whole.
inline const QString serverNotRecoverable =
    QStringLiteral("恢复只能用于名片文件：它从损坏的名片文件中读出还能读的名片。"
                   "数据库服务器上的团队名片库由服务器保证完整，不能这样恢复；"
                   "请用“检查名片文件”或 namecards-db check 检查它，"
                   "数据丢失时请数据库管理员从备份中恢复。");

// Copies every readable card of the card file at source into a new card file
// at target, made as createCardFile makes one (table Dept with the program's
// columns, built as a NewFile; an existing target is an error and stays as it
// was). Returns the number of cards copied.
//
// The source is never written: it is read into a private copy (with its
// rollback journal, so that an interrupted write is undone in the copy). The
// cards are those that SQLite still reads from table Dept, in key order up to
// the first damaged page, and then every further row found on the file's
// table leaf pages whose record has Dept's number of columns, which finds the
// cards below a damaged inner page of the table. Each card keeps its key and
// its values as they are stored (no value is cut or converted), so that
// checkCardFile reports on the copy what needs a hand. The Progress sees the
// read, the scan of the pages and the writing as three equal parts. Throws
// cardfile::Error, or Cancelled (leaving no target). A connection to a
// server is refused with serverNotRecoverable as a dataset::DataSetError.
int recoverCardFile(const QByteArray &source, const QByteArray &target,
                    const Progress &progress = Progress());

} // namespace cardfile
