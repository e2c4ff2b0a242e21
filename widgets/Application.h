#pragma once

#include "FileDialog.h"

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <functional>

namespace widgets {

// What a message box shows: enough to tell one box from another.
struct MessageBoxContent
{
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;

    bool operator==(const MessageBoxContent &other) const;
    QString describe() const;
};

// The program's application object: its title, the handler guard and every
// box and file dialog the program shows. Boxes and dialogs are
// application-modal.
//
// Tests pre-answer boxes and file dialogs: queue what is expected with
// expectBox() and expectFileDialog() before the action, then check
// takeBoxFailures() is empty. While answers are required, neither is ever
// shown: a box or dialog with no queued answer, or another one than the one
// expected, is a failure (a box then takes its default answer, a dialog is
// cancelled).
class Application : public QObject
{
    Q_OBJECT
public:
    static Application &instance();

    // The executable's name without its folder, cut before its first period,
    // every character after the first in lower case.
    static QString titleFromExecutable(const QString &executablePath);
    QString Title() const;

    // Installs Qt's own Simplified Chinese texts (standard buttons, the edit
    // context menus) whatever the system's locale; false when they are not
    // installed on this system.
    bool LoadChineseTranslations();

    // The error box's text: the message and a period, unless the message is
    // empty or already ends in a character that sorts at or before ".".
    static QString errorText(const QString &message);

    // Runs one handler. An error ends it at the failing step and is shown in
    // the error box; no exception leaves this call.
    void Guard(const std::function<void()> &handler);

    void ShowException(const QString &message);
    QMessageBox::StandardButton MessageBox(const MessageBoxContent &box);
    // The simple message dialog: the title as caption, no icon, one OK.
    void ShowMessage(const QString &text);

    // Asks for files in a file dialog: the chosen files, none when cancelled.
    // selectedFilter, when given, gets the filter the user left selected.
    QStringList FileDialog(const FileDialogContent &dialog, QString *selectedFilter = nullptr);

    void requireAnswers(bool required);
    void expectBox(const MessageBoxContent &box, QMessageBox::StandardButton answer);
    // The answer is the files chosen; none stands for cancel. The filter
    // selected is the given one, else the dialog's first.
    void expectFileDialog(const FileDialogContent &dialog, const QStringList &answer,
                          const QString &filter = QString());
    // Boxes and file dialogs that did not go as expected, and expected ones
    // that never came.
    QStringList takeBoxFailures();
    // Every box answered or shown since answers were required or queued,
    // oldest first.
    const QList<MessageBoxContent> &shownBoxes() const { return m_shown; }

private:
    Application();
    struct Expected
    {
        MessageBoxContent box;
        QMessageBox::StandardButton answer;
    };
    struct ExpectedDialog
    {
        FileDialogContent dialog;
        QStringList answer;
        QString filter;
    };

    QTranslator m_qtTranslations;
    bool m_answersRequired = false;
    QList<Expected> m_expected;
    QList<ExpectedDialog> m_expectedDialogs;
    QList<MessageBoxContent> m_shown;
    QStringList m_failures;
};

} // namespace widgets
