/*
 * Offers and runs the conversion of an old Access card file. offerAccessConversion first checks
 * that the file is a Jet database and asks with accessConversionBox. On 是 it runs
 * replaceAccessFile in the background with cutting on, then reports any cut values with
 * accessCutsBox. Each caught failure is turned into text, JetError through jetErrorText, and
 * rethrown as one DataSetError.
 */
#include "AccessConversion.h"

#include "Application.h"
#include "BackgroundWork.h"
#include "CardFileMessages.h"
#include "Convert.h"
#include "DataSetError.h"
#include "Error.h"
#include "JetReader.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>

using widgets::Application;

namespace {

QString backupPath(const QString &path)
{
    // Example: /cards/old.mdb gives /cards/old.mdb.access-backup; the boxes show only the
    // file-name part.
    return path + QStringLiteral(".access-backup");
}

// The table the old program's cards are in. Tests name another through the
// environment, since no program here writes an Access file with table Dept.
QString cardTable()
{
    return qEnvironmentVariable("NAMECARDS_TEST_ACCESS_TABLE", cardfile::accessCardTable);
}

// Maps each JetError kind to a message naming the path; a kind outside the switch falls back to
// the error's own message.
QString jetErrorText(const cardfile::JetError &error, const QString &path)
{
    using Kind = cardfile::JetError::Kind;
    switch (error.kind()) {
    case Kind::CannotOpen:
        return QStringLiteral("无法打开 '%1'：%2")
            .arg(path, QString::fromLocal8Bit(std::strerror(error.systemError())));
    case Kind::NotAFile:
        return QStringLiteral("'%1' 不是普通文件").arg(path);
    case Kind::NotJet:
        return QStringLiteral("'%1' 不是 Access 数据库").arg(path);
    case Kind::Damaged:
        return QStringLiteral("'%1' 已损坏，不能完整读出：%2").arg(path, error.detail());
    case Kind::NoSuchTable:
        return QStringLiteral("'%1' 中没有名片表 %2，只有：%3")
            .arg(path, error.table(), error.tables().join(QStringLiteral("、")));
    }
    return error.message();
}

} // namespace

widgets::MessageBoxContent accessConversionBox(const QString &path)
{
    return {Application::instance().Title(),
            QStringLiteral("这是旧版程序的 Access 名片文件，是否转换为新格式？转换后原文件保存为 "
                           "%1。")
                .arg(QFileInfo(backupPath(path)).fileName()),
            QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes};
}

widgets::MessageBoxContent accessCutsBox(const QString &path, int cuts)
{
    return {Application::instance().Title(),
            QStringLiteral("有 %1 个值超过了新格式的字段长度，已截短。完整的值仍保存在 %2 中。")
                .arg(cuts)
                .arg(QFileInfo(backupPath(path)).fileName()),
            QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok};
}

void offerAccessConversion(const QString &path)
{
    // The Jet check comes first, so the question is never asked about any other file; 否 leaves the
    // file untouched.
    if (!cardfile::JetReader::isJetFile(QFile::encodeName(path)) ||
        Application::instance().MessageBox(accessConversionBox(path)) != QMessageBox::Yes)
        return;

    cardfile::ConvertOptions options;
    options.table = cardTable();
    // Values too long for their columns are cut instead of failing the conversion.
    options.cut = true;
    const auto failed = [&path](const QString &why) {
        return dataset::DataSetError(
            QStringLiteral("没有转换名片文件 '%1'，原文件保持原样：%2").arg(path, why));
    };
    try {
        const cardfile::ImportResult result = widgets::runInBackground(
            QStringLiteral("转换名片文件"), QStringLiteral("正在把旧版程序的名片转换为新格式……"),
            [&](widgets::WorkProgress &progress) {
                return cardfile::replaceAccessFile(QFile::encodeName(path),
                                                   QFile::encodeName(backupPath(path)), options,
                                                   progress.callback());
            });
        // The one file converted is the result's first source; its number of cuts goes in the box,
        // and with no cuts there is no box.
        const cardfile::SourceResult &source = result.sources.front();
        if (!source.cuts.empty())
            Application::instance().MessageBox(accessCutsBox(path, int(source.cuts.size())));
    } catch (const cardfile::Cancelled &) {
        throw failed(QStringLiteral("转换已取消"));
    } catch (const cardfile::JetError &error) {
        throw failed(jetErrorText(error, path));
    } catch (const cardfile::Error &error) {
        throw failed(cardFileErrorText(error));
    }
}
