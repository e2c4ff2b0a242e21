#include "Application.h"

#include "Abort.h"
#include "DataSetError.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QWidget>
#include <exception>

namespace widgets {

bool MessageBoxContent::operator==(const MessageBoxContent &other) const
{
    return caption == other.caption && text == other.text && icon == other.icon &&
           buttons == other.buttons && defaultButton == other.defaultButton;
}

QString MessageBoxContent::describe() const
{
    return QStringLiteral("[caption \"%1\", text \"%2\", icon %3, buttons 0x%4, default 0x%5]")
        .arg(caption, text)
        .arg(int(icon))
        .arg(int(buttons), 0, 16)
        .arg(int(defaultButton), 0, 16);
}

namespace {

// Runs a modal box or dialog. It belongs to the application: when it closes,
// the window that was active gets its focus back where it was.
template <typename Show> auto runModal(Show show)
{
    QWidget *active = QApplication::activeWindow();
    QWidget *focus = QApplication::focusWidget();
    const auto answer = show(active);
    if (active && active->isVisible())
        active->activateWindow();
    if (focus && focus->isVisible())
        focus->setFocus();
    return answer;
}

} // namespace

Application::Application() : QObject(qApp) {}

Application &Application::instance()
{
    static Application *application = new Application;
    return *application;
}

QString Application::titleFromExecutable(const QString &executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name.left(1) + name.mid(1).toLower();
}

QString Application::Title() const
{
    return titleFromExecutable(QCoreApplication::applicationFilePath());
}

bool Application::LoadChineseTranslations()
{
    if (!m_qtTranslations.isEmpty())
        return true;
    if (!m_qtTranslations.load(QStringLiteral("qtbase_zh_CN"),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return QCoreApplication::installTranslator(&m_qtTranslations);
}

QString Application::errorText(const QString &message)
{
    if (message.isEmpty() || message.back() <= QLatin1Char('.'))
        return message;
    return message + QLatin1Char('.');
}

void Application::Guard(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const dataset::Abort &) {
        // Refused by a check that has already shown its message.
    } catch (const dataset::DataSetError &error) {
        ShowException(error.message());
    } catch (const std::exception &error) {
        ShowException(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowException(QStringLiteral("Unknown error"));
    }
}

void Application::ShowException(const QString &message)
{
    MessageBox(
        {Title(), errorText(message), QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok});
}

void Application::ShowMessage(const QString &text)
{
    MessageBox({Title(), text, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok});
}

QMessageBox::StandardButton Application::MessageBox(const MessageBoxContent &box)
{
    // Only a test, which pre-answers boxes, looks at the boxes shown.
    if (m_answersRequired || !m_expected.isEmpty())
        m_shown.append(box);
    if (!m_expected.isEmpty()) {
        const Expected expected = m_expected.takeFirst();
        if (!(expected.box == box))
            m_failures.append(QStringLiteral("expected box %1, shown %2")
                                  .arg(expected.box.describe(), box.describe()));
        return expected.answer;
    }
    if (m_answersRequired) {
        m_failures.append(QStringLiteral("unexpected box %1").arg(box.describe()));
        return box.defaultButton;
    }
    return runModal([&box](QWidget *active) {
        QMessageBox dialog(box.icon, box.caption, box.text, box.buttons, active);
        dialog.setWindowModality(Qt::ApplicationModal);
        if (box.defaultButton != QMessageBox::NoButton)
            dialog.setDefaultButton(box.defaultButton);
        return QMessageBox::StandardButton(dialog.exec());
    });
}

QStringList Application::FileDialog(const FileDialogContent &dialog, QString *selectedFilter)
{
    if (!m_expectedDialogs.isEmpty()) {
        const ExpectedDialog expected = m_expectedDialogs.takeFirst();
        if (!(expected.dialog == dialog))
            m_failures.append(QStringLiteral("expected file dialog %1, shown %2")
                                  .arg(expected.dialog.describe(), dialog.describe()));
        if (selectedFilter)
            *selectedFilter = expected.filter.isEmpty() ? dialog.filters.value(0) : expected.filter;
        return expected.answer;
    }
    if (m_answersRequired) {
        m_failures.append(QStringLiteral("unexpected file dialog %1").arg(dialog.describe()));
        return {};
    }
    return runModal([&dialog, selectedFilter](QWidget *active) {
        return execFileDialog(dialog, active, selectedFilter);
    });
}

void Application::requireAnswers(bool required)
{
    m_answersRequired = required;
}

void Application::expectBox(const MessageBoxContent &box, QMessageBox::StandardButton answer)
{
    m_expected.append({box, answer});
}

void Application::expectFileDialog(const FileDialogContent &dialog, const QStringList &answer,
                                   const QString &filter)
{
    if (answer.size() > 1 && dialog.kind != FileDialogContent::Kind::OpenMany)
        m_failures.append(QStringLiteral("%1 files queued for the one-file dialog %2")
                              .arg(answer.size())
                              .arg(dialog.describe()));
    m_expectedDialogs.append({dialog, answer, filter});
}

QStringList Application::takeBoxFailures()
{
    QStringList failures = m_failures;
    for (const Expected &expected : m_expected)
        failures.append(QStringLiteral("expected box never shown %1").arg(expected.box.describe()));
    for (const ExpectedDialog &expected : m_expectedDialogs)
        failures.append(
            QStringLiteral("expected file dialog never shown %1").arg(expected.dialog.describe()));
    m_failures.clear();
    m_expected.clear();
    m_expectedDialogs.clear();
    m_shown.clear();
    return failures;
}

} // namespace widgets
