#pragma once

#include "CardCheck.h"
#include "ui_CheckWindow.h"

#include <QDialog>

// A problem of a card file as the window lists it, in Chinese.
QString checkProblemText(const cardfile::CheckProblem &problem, const QString &keyColumn,
                         const QString &cardFilePath);

// Whether the problems show a damaged file, one that only a recovery to a
// new file can mend (rather than a value to correct by hand).
bool damagedFile(const cardfile::CheckResult &result);

// 检查名片文件: the problems a check found, one a line, and a summary. On a
// damaged file it offers 恢复到新文件…, which asks its owner through
// recoverClicked() to copy the readable cards into a new file.
class CheckWindow : public QDialog, public Ui::CheckWindow
{
    Q_OBJECT
public:
    CheckWindow(const QString &cardFilePath, const cardfile::CheckResult &result,
                QWidget *parent = nullptr);

    QString cardFilePath() const { return m_cardFilePath; }

signals:
    void recoverClicked();

private:
    QString m_cardFilePath;
};
