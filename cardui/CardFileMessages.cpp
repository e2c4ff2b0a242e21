#include "CardFileMessages.h"

#include "CardGroups.h"
#include "CardStore.h"
#include "CardTable.h"
#include "Error.h"

#include <QDir>
#include <QFileInfo>

namespace {

// "：reason" after a text, or nothing when there is no reason.
QString because(const QString &reason)
{
    return reason.isEmpty() ? QString() : QStringLiteral("：") + reason;
}

} // namespace

QString tooLongText(const cardfile::TooLong &excess)
{
    const dataset::FieldDef &field = store::cardColumns()[std::size_t(excess.column)];
    const QString caption = field.searchCaption.isEmpty() ? field.fieldName : field.searchCaption;
    return excess.kind == dataset::TextKind::Wide ? QStringLiteral("%1“%2”有 %3 个字，最多 %4 个")
                                                        .arg(caption, excess.value)
                                                        .arg(excess.size)
                                                        .arg(excess.limit)
                                                  : QStringLiteral("%1“%2”有 %3 个字节，最多 %4 个")
                                                        .arg(caption, excess.value)
                                                        .arg(excess.size)
                                                        .arg(excess.limit);
}

QString cardFileErrorText(const cardfile::Error &error)
{
    using Kind = cardfile::Error::Kind;
    const QString &path = error.path;
    const QString card =
        QStringLiteral("第 %1 张名片（共 %2 张）").arg(error.number).arg(error.count);
    switch (error.kind) {
    case Kind::NoFileName:
        return QStringLiteral("'%1' 不是文件名").arg(path);
    case Kind::AlreadyExists:
        return QStringLiteral("已经有 '%1'，它保持原样").arg(path);
    case Kind::FolderNotMade:
        return QStringLiteral("无法建立文件夹 '%1'").arg(path) + because(error.reason);
    case Kind::TemporaryNotMade:
        return QStringLiteral("无法在文件夹 '%1' 中建立文件").arg(path) + because(error.reason);
    case Kind::NoTemporaryName:
        return QStringLiteral("文件夹 '%1' 中没有可用的临时文件名").arg(path);
    case Kind::NotMoved:
        return QStringLiteral("无法把写好的文件放到 '%1'").arg(path) + because(error.reason);
    case Kind::NotRegularFile:
        return QStringLiteral("'%1' 不是普通文件").arg(path);
    case Kind::CannotOpen:
        return QStringLiteral("无法打开 '%1'").arg(path) + because(error.reason);
    case Kind::CannotRead:
        return QStringLiteral("无法读取 '%1'").arg(path) + because(error.reason);
    case Kind::CannotWrite:
        return QStringLiteral("无法写入 '%1'").arg(path) + because(error.reason);
    case Kind::CannotClose:
        return QStringLiteral("无法关闭 '%1'").arg(path) + because(error.reason);
    case Kind::CannotUse:
        return QStringLiteral("无法使用名片文件 '%1'").arg(path) + because(error.reason);
    case Kind::NotACardFile:
        return QStringLiteral("'%1' 不是名片文件").arg(path) + because(error.reason);
    case Kind::WrongValueCount:
        return card + QStringLiteral("有 %1 项，不是 %2 项")
                          .arg(error.values)
                          .arg(cardfile::column::Count);
    case Kind::CardTooLong:
        return card + QStringLiteral("的") + tooLongText(*error.tooLong);
    case Kind::NoWorkingFolder:
        return QStringLiteral("无法建立工作文件夹") + because(error.reason);
    case Kind::RecoveredCardNotWritten:
        return QStringLiteral("无法写入恢复的名片 %1").arg(error.number) + because(error.reason);
    case Kind::NoDecoder:
        return QStringLiteral("本系统无法解码 %1").arg(error.reason);
    case Kind::CsvTextAfterQuote:
        return QStringLiteral("'%1' 第 %2 行的第 %3 个字段在结束引号之后还有内容；"
                              "带引号的字段中的引号要写成两个引号（\"\"）")
            .arg(path)
            .arg(error.number)
            .arg(error.count);
    case Kind::CsvQuoteNotClosed:
        return QStringLiteral("'%1' 第 %2 行的第 %3 个字段以引号开头，但到文件末尾也没有结束引号")
            .arg(path)
            .arg(error.number)
            .arg(error.count);
    case Kind::NoNameColumn:
        return QStringLiteral("'%1' 的标题行中没有姓名列").arg(path);
    case Kind::VCardNotEnded:
        return QStringLiteral("'%1' 的第 %2 张 vCard 没有 END:VCARD").arg(path).arg(error.number);
    case Kind::GroupNameEmpty:
        return QStringLiteral("分组名称不能为空");
    case Kind::GroupNameTooLong:
        return QStringLiteral("分组名称有 %1 个字，最多 %2 个")
            .arg(error.number)
            .arg(cardfile::maxGroupNameLength);
    case Kind::GroupNameCharacter:
        return QStringLiteral("分组名称不能包含“%1”").arg(error.reason);
    case Kind::GroupExists:
        return QStringLiteral("已经有分组“%1”（不区分大小写）").arg(error.reason);
    case Kind::NoSuchGroup:
        return QStringLiteral("没有分组“%1”").arg(error.reason);
    }
    return error.reason;
}

QString dialogFolder(const QString &cardFile)
{
    if (store::isServerCardFile(cardFile))
        return QDir::homePath();
    return QFileInfo(cardFile).absolutePath();
}
