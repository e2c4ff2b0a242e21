#pragma once

#include "CardStore.h"
#include "ui_TfrmMain.h"

#include <QWidget>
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
class TfrmMain : public QWidget, public Ui::TfrmMain
{
    Q_OBJECT
public:
    // Opens the card file at cardFilePath; it must exist.
    explicit TfrmMain(const QString &cardFilePath, QWidget *parent = nullptr);

    store::CardList *Cards;
    dataset::Connection *ADOConnection1;
    dataset::Query *ADOQuery1;
    widgets::DataSource *DataSource1;

    // The fourteen detail edits in their fixed order.
    const std::array<widgets::DBEdit *, 14> &detailEdits() const { return m_detailEdits; }
    CardMenu *cardMenu() const { return m_cardMenu; }
    // The find box and the sort by a column title.
    CardListOrder *listOrder() const { return m_listOrder; }

    // The card file the window lists.
    QString CardFilePath() const { return m_cardFilePath; }
    // Lists the live cards of another card file instead. A file that cannot be
    // opened or listed leaves the window on the file it had, with its cards
    // listed, and the error says so.
    void OpenCardFile(const QString &cardFilePath);

    void ShowCardCount();
    void BindDetailFields();
    void LockDetailFields();
    void UnlockDetailFields();
    bool ValidateRequired();
    // True while a card is being added or modified and its change is not yet
    // saved: the window is in an editing mode and the list holds the change.
    bool CardBeingEdited() const;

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

    QString m_cardFilePath;
    std::array<widgets::DBEdit *, 14> m_detailEdits;
    CardMenu *m_cardMenu;
    CardListOrder *m_listOrder;
    bool m_placed = false;
};
