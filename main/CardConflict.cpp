/*
 * Explains failed saves of a card on a server. showCardConflict decides from the conflict's kind
 * and the colleague's Del value whether the card was changed or deleted. When a version exists, it
 * can list every visible field with the colleague's value beside the typed one. showSaveFailure
 * builds its message from a PgError, leaving out the nothing-written line when the commit is
 * unconfirmed.
 */
#include "CardConflict.h"

#include "Application.h"
#include "CardTable.h"
#include "Field.h"
#include "PgError.h"
#include "Query.h"
#include "RowConflictError.h"

using widgets::Application;

namespace {

// The colleague's value of a field; empty when the conflict carries none.
QString theirValue(const dataset::RowConflictError &conflict, const QString &fieldName)
{
    // Matches the field name without regard to letter case; names past the end of theirs() are not
    // looked at, so they give an empty value.
    const QStringList &names = conflict.columnNames();
    for (int c = 0; c < names.size() && c < conflict.theirs().size(); ++c)
        if (names.at(c).compare(fieldName, Qt::CaseInsensitive) == 0)
            return conflict.theirs().at(c);
    return QString();
}

} // namespace

void showCardConflict(const dataset::RowConflictError &conflict, const dataset::Query &query)
{
    // Any kind other than Changed carries no colleague's version and counts as a deletion; a
    // Changed conflict whose Del value is the deleted flag is one too.
    const bool hasVersion = conflict.kind() == dataset::RowConflictError::Kind::Changed;
    const bool deleted =
        !hasVersion || theirValue(conflict, QStringLiteral("Del")) == store::deletedFlag;
    const QString what =
        deleted ? QStringLiteral("同事删除了这张名片") : QStringLiteral("同事修改了这张名片");
    const QString kept =
        QStringLiteral("您的修改没有保存，名片库中没有写入任何内容。您输入的内容仍保留在窗口中，"
                       "可以先抄下来；取消修改后，列表显示同事的版本。");
    if (!hasVersion) {
        Application::instance().MessageBox(
            {Application::instance().Title(),
             QStringLiteral("在您开始修改之后，%1。").arg(what) + kept, QMessageBox::Warning,
             QMessageBox::Ok, QMessageBox::Ok});
        return;
    }
    const QMessageBox::StandardButton answer = Application::instance().MessageBox(
        {Application::instance().Title(),
         QStringLiteral("在您开始修改之后，%1。").arg(what) + kept +
             QStringLiteral("\n\n要把同事的版本和您输入的内容并排显示吗？"),
         QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes});
    if (answer != QMessageBox::Yes)
        return;
    QStringList lines{QStringLiteral("字段：同事的版本 ｜ 您输入的内容")};
    for (const dataset::FieldDef &column : store::cardColumns()) {
        if (!column.visible)
            continue;
        const QString theirs = theirValue(conflict, column.fieldName);
        const QString typed = query.FieldByName(column.fieldName)->AsString();
        const QString label =
            column.displayLabel.isEmpty() ? column.fieldName : column.displayLabel;
        // Differing rows start with an asterisk and equal ones with two spaces, so the labels line
        // up. For example, label 电话 with 123 against a typed 456 gives "* 电话：123 ｜ 456".
        lines.append(QStringLiteral("%1%2：%3 ｜ %4")
                         .arg(theirs == typed ? QStringLiteral("  ") : QStringLiteral("* "), label,
                              theirs, typed));
    }
    Application::instance().MessageBox({QStringLiteral("同事的版本"), lines.join(QLatin1Char('\n')),
                                        QMessageBox::Information, QMessageBox::Ok,
                                        QMessageBox::Ok});
}

void showSaveFailure(const dataset::PgError &failure)
{
    const QString kept = QStringLiteral("您输入的内容仍保留在窗口中，可以稍后再保存。");
    // Unconfirmed means the commit's outcome is not known, so the failure's own message stands
    // without the line saying nothing was written.
    const QString text = failure.kind() == dataset::PgError::Kind::Unconfirmed
                             ? failure.message() + QLatin1Char('\n') + kept
                             : QStringLiteral("名片没有保存，名片库中没有写入任何内容。\n") +
                                   failure.message() + QLatin1Char('\n') + kept;
    Application::instance().MessageBox({Application::instance().Title(), text, QMessageBox::Warning,
                                        QMessageBox::Ok, QMessageBox::Ok});
}
