#pragma once

#include "PrintCards.h"
#include "PrintOptions.h"
#include "PrintPages.h"
#include "ui_PrintWindow.h"

#include <QDialog>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class QPrinter;

// The print window: which cards (those listed now, the selected ones or a
// group's), the layout (通讯录, 名片,
// 标签), the columns of the phone list, the paper and its orientation, and
// the first label of a sheet used before; a preview follows every choice.
// 打印… prints through Qt's print dialog, 导出 PDF… writes a PDF file. The
// cards are read and the pages laid out off the UI thread, as are the
// printing and the PDF; the preview draws the first pages only.
class PrintWindow : public QDialog, public Ui::PrintWindow
{
    Q_OBJECT
public:
    // listStatement selects the cards listed now (the parameters $1, $2,
    // ... take listParameters), listed of them; narrowed when it lists fewer
    // than all live cards.
    PrintWindow(const QString &cardFile, const QString &listStatement,
                const QStringList &listParameters, int listed, bool narrowed,
                QWidget *parent = nullptr);

    // The keys of the cards selected in the main window, which the window
    // offers beside those listed.
    void setSelectedCards(const std::vector<long long> &ids);
    // The cards the find box lists: 列出的名片 prints these.
    void setFoundCards(const std::vector<long long> &ids) { m_found = ids; }

    // The most pages the preview shows.
    static constexpr int previewPages = 20;

    // Lists the groups, reads the chosen cards and lays out their pages.
    void Preview();
    void ButPrintClick();
    void ButPdfClick();

    // The pages as now laid out.
    const cardprint::PrintPages &pages() const { return *m_pages; }
    cardprint::PrintOptions chosenOptions() const;

private:
    // Reads the cards again after another choice of cards, and lays them out.
    void CardsChange();
    // Lays out the pages again after a choice changed.
    void ChoiceChange();
    // Reads the chosen cards off the UI thread.
    void readCards();
    // Lays out the cards read for options, off the UI thread.
    void layOut(const cardprint::PrintOptions &options);
    void drawPreview(QPrinter *printer);
    // Enables the choices that apply to the layout chosen.
    void showChoices();

    QString m_cardFile;
    QString m_listStatement;
    QStringList m_listParameters;
    bool m_narrowed;
    std::vector<long long> m_selected;
    std::optional<std::vector<long long>> m_found;
    std::shared_ptr<const cardprint::PrintCards> m_cards;
    std::unique_ptr<cardprint::PrintPages> m_pages;
};
