/*
 * Checks a typed group name before the dialog closes. OkClick turns the text into its kept form,
 * lets checkGroupName refuse it, then compares it with each taken name. The first refusal found
 * goes into a warning box and the dialog stays open; otherwise the kept name is stored for name()
 * and the dialog is accepted.
 */
#include "GroupNameWindow.h"

#include "Application.h"
#include "CardFileMessages.h"
#include "CardGroups.h"
#include "Error.h"

using widgets::Application;

GroupNameWindow::GroupNameWindow(const QString &caption, const QString &name,
                                 const QStringList &taken, QWidget *parent)
    : QDialog(parent), m_taken(taken)
{
    setupUi(this);
    setWindowTitle(caption);
    nameEdit->setText(name);
    nameEdit->selectAll();
    connect(okButton, &QPushButton::clicked, this,
            [this] { Application::instance().Guard([this] { OkClick(); }); });
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void GroupNameWindow::OkClick()
{
    const QString kept = cardfile::keptGroupName(nameEdit->text());
    QString refusal;
    try {
        cardfile::checkGroupName(kept);
    } catch (const cardfile::Error &error) {
        refusal = cardFileErrorText(error);
    }
    // A checkGroupName refusal wins over any match, and only the first matching taken name is
    // reported, because refusal is tested before each comparison.
    for (const QString &taken : m_taken)
        if (refusal.isEmpty() && cardfile::sameGroupName(taken, kept))
            refusal = QStringLiteral("已经有分组“%1”（不区分大小写）").arg(taken);
    if (!refusal.isEmpty()) {
        Application::instance().MessageBox({windowTitle(), refusal + QStringLiteral("。"),
                                            QMessageBox::Warning, QMessageBox::Ok,
                                            QMessageBox::Ok});
        nameEdit->setFocus();
        return;
    }
    m_name = kept;
    accept();
}
