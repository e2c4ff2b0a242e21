#pragma once

#include "Export.h"
#include "ui_ExportWindow.h"

#include <QDialog>
#include <QStringList>
#include <optional>
#include <vector>

// The export window: which cards to export (those listed now or all, the
// deleted ones too or not); 导出… asks for the file and its type, and writes
// it off the UI thread as a new file, so that no half-written file is ever
// left. The window closes once the file is written.
class ExportWindow : public QDialog, public Ui::ExportWindow
{
    Q_OBJECT
public:
    // listStatement selects the cards listed now, listed of them; narrowed
    // when it lists fewer than all live cards (after a search).
    ExportWindow(const QString &cardFile, const QString &listStatement, int listed, bool narrowed,
                 QWidget *parent = nullptr);

    // The values of listStatement's parameters $1, $2, ..., when it has any.
    void setListParameters(const QStringList &parameters) { m_listParameters = parameters; }
    // Exports exactly the live cards with these keys (the cards selected in
    // the main window) instead of a choice of listed or all cards.
    void setSelectedCards(const std::vector<long long> &ids);
    // The cards the find box lists: 只导出列出的名片 exports these.
    void setFoundCards(const std::vector<long long> &ids) { m_found = ids; }

    // The types of the save dialog, in its order.
    static const QStringList &fileTypes();

    void ButExportClick();
    // The file written and how many cards it holds, once it is.
    const QString &target() const { return m_target; }
    int exported() const { return m_exported; }

private:
    QString m_cardFile;
    QString m_listStatement;
    QStringList m_listParameters;
    std::optional<std::vector<long long>> m_selected;
    std::optional<std::vector<long long>> m_found;
    QString m_target;
    int m_exported = 0;
};
