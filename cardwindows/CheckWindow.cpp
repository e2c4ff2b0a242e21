#include "CheckWindow.h"

#include "CardImage.h"
#include "CardRowsModel.h"
#include "CardTable.h"

#include <QStringListModel>

namespace {

QString storageName(cardfile::CheckProblem::Storage storage)
{
    switch (storage) {
    case cardfile::CheckProblem::Storage::Integer:
        return QStringLiteral("整数");
    case cardfile::CheckProblem::Storage::Real:
        return QStringLiteral("实数");
    case cardfile::CheckProblem::Storage::Blob:
        break;
    }
    return QStringLiteral("二进制数据");
}

} // namespace

QString checkProblemText(const cardfile::CheckProblem &problem, const QString &keyColumn,
                         const QString &cardFilePath)
{
    using Kind = cardfile::CheckProblem::Kind;
    const QString card = keyColumn == QLatin1String("ID")
                             ? QStringLiteral("名片 ID %1：").arg(problem.key)
                             : QStringLiteral("名片（%1 %2）：").arg(keyColumn).arg(problem.key);
    const QString field = problem.column >= 0 ? fieldCaption(problem.column) : QString();
    switch (problem.kind) {
    case Kind::UnfinishedSave:
        return QStringLiteral("日志文件 '%1-journal' 中有一次没有完成的保存；"
                              "下次写入这个名片文件时会撤销它，之后请再检查一次")
            .arg(cardFilePath);
    case Kind::Integrity:
        return QStringLiteral("完整性检查：%1").arg(problem.text);
    case Kind::IntegrityFailed:
        return QStringLiteral("完整性检查没有完成：%1").arg(problem.text);
    case Kind::NoTable:
        return QStringLiteral("缺少名片表 Dept");
    case Kind::NoColumn:
        return QStringLiteral("名片表缺少列 %1").arg(cardfile::columnName(problem.column));
    case Kind::NotText:
        return card +
               QStringLiteral("%1中存放的是%2，不是文字").arg(field, storageName(problem.storage));
    case Kind::NotUtf8:
        return card + QStringLiteral("%1不是有效的 UTF-8 文字").arg(field);
    case Kind::TooLong: {
        const cardfile::TooLong &excess = *problem.tooLong;
        return card + QStringLiteral("%1“%2”有 %3 个%4，最多 %5 个")
                          .arg(field, excess.value)
                          .arg(excess.size)
                          .arg(excess.kind == dataset::TextKind::Wide ? QStringLiteral("字")
                                                                      : QStringLiteral("字节"))
                          .arg(excess.limit);
    }
    case Kind::BadFlag:
        return card +
               (problem.value ? QStringLiteral("删除标记是“%1”").arg(*problem.value)
                              : QStringLiteral("删除标记为空")) +
               QStringLiteral("，既不是“%1”也不是“%2”").arg(store::liveFlag, store::deletedFlag);
    case Kind::ReadStopped:
        return QStringLiteral("读取名片表时中途停止：%1").arg(problem.text);
    case Kind::ReadFailed:
        return QStringLiteral("无法读取名片表：%1").arg(problem.text);
    case Kind::ImageWithoutCard:
        return card + QStringLiteral("表 CardImage 中有这张名片的图像，但没有这张名片");
    case Kind::ImageNotJpeg:
        return card + QStringLiteral("表 CardImage 中的名片图像不是 JPEG 图像");
    case Kind::ImageTooLarge:
        return card + QStringLiteral("表 CardImage 中的名片图像有 %1 字节，超过 %2 字节")
                          .arg(problem.text)
                          .arg(cardfile::maxCardImageBytes);
    case Kind::ImagesUnreadable:
        return QStringLiteral("无法读取表 CardImage：%1").arg(problem.text);
    case Kind::GroupWithoutCard:
        return card + QStringLiteral("表 CardGroup 把这张名片放在分组“%1”中，但没有这张名片")
                          .arg(problem.text);
    case Kind::GroupsUnreadable:
        return QStringLiteral("无法读取表 CardGroup：%1").arg(problem.text);
    case Kind::NoKeyColumn:
        return QStringLiteral("名片表缺少列 ID，没有逐张检查名片");
    case Kind::ColumnNotText:
        return QStringLiteral("名片表的列 %1 的类型是 %2，不是文字")
            .arg(cardfile::columnName(problem.column), problem.text);
    case Kind::NullKey:
        return QStringLiteral("有 %1 张名片没有 ID").arg(problem.text);
    case Kind::DuplicateKey:
        return card + QStringLiteral("有 %1 张名片使用这个 ID").arg(problem.text);
    }
    return problem.text;
}

bool damagedFile(const cardfile::CheckResult &result)
{
    using Kind = cardfile::CheckProblem::Kind;
    for (const cardfile::CheckProblem &problem : result.problems)
        switch (problem.kind) {
        case Kind::UnfinishedSave:
        case Kind::Integrity:
        case Kind::IntegrityFailed:
        case Kind::ReadStopped:
        case Kind::ReadFailed:
            return true;
        default:
            break;
        }
    return false;
}

CheckWindow::CheckWindow(const QString &cardFilePath, const cardfile::CheckResult &result,
                         QWidget *parent)
    : QDialog(parent), m_cardFilePath(cardFilePath)
{
    setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);
    QStringList lines;
    for (const cardfile::CheckProblem &problem : result.problems)
        lines.append(checkProblemText(problem, result.keyColumn, cardFilePath));
    problemList->setModel(new QStringListModel(lines, this));
    // A server is named by its server and database: its connection string
    // may hold a password. It is never recovered like a file.
    const bool server = !result.server.isEmpty();
    const QString named = server ? QStringLiteral("团队名片库 '%1' ").arg(result.server)
                                 : QStringLiteral("名片文件 '%1' ").arg(cardFilePath);
    const bool damaged = !server && damagedFile(result);
    if (lines.isEmpty())
        summaryLabel->setText(named + QStringLiteral("没有发现问题。"));
    else if (damaged)
        summaryLabel->setText(named + QStringLiteral("已损坏，发现 %1 个问题。"
                                                     "可以用“恢复到新文件…”把能读出的名片复制到"
                                                     "一个新的名片文件。")
                                          .arg(lines.size()));
    else
        summaryLabel->setText(named + QStringLiteral("有 %1 个问题。").arg(lines.size()));
    problemList->setVisible(!lines.isEmpty());
    recoverButton->setVisible(damaged);
    connect(recoverButton, &QPushButton::clicked, this, &CheckWindow::recoverClicked);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
}
