#pragma once

#include "CardStore.h"
#include "CardWindow.h"
#include "ui_TfrmMain.h"

#include <array>

class CardListOrder;
class CardMenu;

namespace widgets {
class DataSource;
struct MessageBoxContent;
} // namespace widgets

// The warning shown when the card file fails its check at start-up and opens
// read-only.
widgets::MessageBoxContent damagedFileBox(const QString &cardFilePath);

// The main window: the card grid, the current card in fourteen edits, the
// navigator and command buttons, and the status bar. Its mode lives in the
// controls' states and the query's state; it keeps no flag of its own.
// The declared form is a public base: the handlers name its controls as the
// layout does, and the tests and the benchmark drive those same controls.
// The commands of its card menu and the windows they open ask it only what
// CardWindow offers; the card list, its query and connection stay its own.
class TfrmMain : public CardWindow, public Ui::TfrmMain
{
    Q_OBJECT
public:
    // Opens the card file at cardFilePath; it must exist.
    explicit TfrmMain(const QString &cardFilePath, QWidget *parent = nullptr);

    // What the commands ask of the window.
    QString cardFilePath() const override { return m_cardFilePath; }
    void openCardFile(const QString &cardFilePath) override;
    const dataset::Connection &connection() const override { return *ADOConnection1; }
    void listCards(const QString &statement,
                   const QStringList &parameters = QStringList()) override;
    void reloadCards() override;
    QString listStatement() const override;
    QStringList listParameters() const override;
    int listedCount() const override;
    void openQuickFind() override;
    bool hasCurrentCard() const override;
    qint64 currentCardId() const override;
    cardfile::Card currentCard() const override;
    bool cardBeingEdited() const override;
    void addCard(const cardfile::Card &values) override;
    std::vector<qint64> selectedCardIds() const override;
    std::optional<std::vector<qint64>> foundCardIds() const override;
    int selectedCount() const override;
    void removeListedCards(const std::vector<qint64> &ids) override;
    QList<QWidget *> dropTargets() override;

    // What the tests and the benchmark read: the listed cards, and the parts
    // of the window behind the card menu.
    const dataset::Query &cardQuery() const { return *ADOQuery1; }
    const store::CardList &cardList() const { return *Cards; }
    // The fourteen detail edits in their fixed order.
    const std::array<widgets::DBEdit *, 14> &detailEdits() const { return m_detailEdits; }
    CardMenu *cardMenu() const { return m_cardMenu; }
    // The find box and the sort by a column title.
    CardListOrder *listOrder() const { return m_listOrder; }

    void ShowCardCount();
    void BindDetailFields();
    void LockDetailFields();
    void UnlockDetailFields();
    bool ValidateRequired();

    void FormCreate(QObject *Sender);
    void ButNewClick(QObject *Sender);
    void ButMedClick(QObject *Sender);
    void ButSaveNewClick(QObject *Sender);
    void ButSaveEditClick(QObject *Sender);
    void ButCanClick(QObject *Sender);
    void ButDelClick(QObject *Sender);
    void ButQClick(QObject *Sender);
    void ButExiClick(QObject *Sender);
    void DBEJPhoneKeyPress(QObject *Sender, QChar &Key);
    void DBEFaxKeyPress(QObject *Sender, QChar &Key);
    void DBEHPhoneKeyPress(QObject *Sender, QChar &Key);
    void DBEMoblioKeyPress(QObject *Sender, QChar &Key);
    void DBGrid1KeyPress(QObject *Sender, QChar &Key);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowCardFile();
    void ShowOpeningProblems();
    bool PostCard();
    void ShowEditingButtons(QPushButton *save, QPushButton *otherSave);
    void ShowBrowseButtons();
    void wire(QPushButton *button, void (TfrmMain::*handler)(QObject *));
    template <typename Control>
    void wireKeyPress(Control *control, void (TfrmMain::*handler)(QObject *, QChar &));

    friend struct TfrmMainInternals;

    store::CardList *Cards;
    dataset::Connection *ADOConnection1;
    dataset::Query *ADOQuery1;
    widgets::DataSource *DataSource1;

    QString m_cardFilePath;
    std::array<widgets::DBEdit *, 14> m_detailEdits;
    CardMenu *m_cardMenu;
    CardListOrder *m_listOrder;
    bool m_placed = false;
};
