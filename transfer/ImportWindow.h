#pragma once

#include "Import.h"
#include "ui_ImportWindow.h"

#include <QDialog>
#include <QStringList>
#include <map>
#include <optional>

// The import window: what the files to import hold and how their cards would
// be saved (format and encoding, the mapping of their columns, the first
// cards, the values too long for their fields, the counts), read from their
// first cards each time the user changes a choice; 导入 then imports them all
// off the UI thread, in one transaction, all or none, and the window closes
// once the cards are written.
class ImportWindow : public QDialog, public Ui::ImportWindow
{
    Q_OBJECT
public:
    ImportWindow(const QString &cardFile, const QStringList &sources, QWidget *parent = nullptr);

    // How many cards of each file the preview reads, and shows at most.
    static constexpr int previewCards = 50;
    // How many problems the list shows one by one; a last line counts the rest.
    static constexpr int listedProblems = 1000;

    // Reads the first cards again with the window's choices and shows them.
    void Preview();
    void ButImportClick();
    // The import that wrote the cards, once there was one.
    const std::optional<cardfile::ImportResult> &imported() const { return m_imported; }

    // The choices the window shows: table, encoding, mapping and cut.
    cardfile::ImportOptions options() const;

private:
    // The tables of the first Access file, in the box that chooses the one
    // read from every Access file.
    void ShowTables(const QStringList &tables, const QString &current);
    void ShowResult(const cardfile::ImportResult &result);
    void ShowMapping(const cardfile::ImportResult &result);
    void ShowPreview(const cardfile::ImportResult &result);
    void ShowProblems(const cardfile::ImportResult &result);
    void ShowCounts(const cardfile::ImportResult &result);
    void MappingChanged(int sourceIndex, int choice);

    QString m_cardFile;
    QStringList m_sources;
    // The user's choices for the columns of the sources of one format (CSV
    // or Access), by their place: a card column, or -1 for 不导入.
    std::map<int, int> m_mapping;
    cardfile::SourceFormat m_mappedFormat = cardfile::SourceFormat::Csv;
    // The encoding the last preview found for every file, when it found one
    // for all of them: the import need not look through the files again.
    std::optional<cardfile::TextEncoding> m_foundEncoding;
    std::optional<cardfile::ImportResult> m_imported;
};

// The text of the message shown once an import has written its cards.
QString importedText(const cardfile::ImportResult &result);
