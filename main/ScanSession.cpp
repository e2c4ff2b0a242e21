/*
 * Takes the user through scanned cards one at a time. A side window shows each card's picture and
 * recognised lines while the main window holds a new card filled with the recognised values. The
 * session follows the list's state changes: when the new card leaves its edit state, a grown row
 * count means it was saved. On the next pass of the event loop, its picture is then stored under
 * the new card's ID and the next card is shown. The session deletes itself after the last card,
 * when the main window is hidden, when the picture window is destroyed, or when filling a card
 * throws. m_index, m_waiting and m_rowsBefore carry the current card between these steps.
 */
#include "ScanSession.h"

#include "Application.h"
#include "CardFileMessages.h"
#include "CardImage.h"
#include "DBEdit.h"
#include "Error.h"
#include "Field.h"
#include "Query.h"
#include "TfrmCardImage.h"
#include "TfrmMain.h"

#include <QDateTime>
#include <QTimer>

using widgets::Application;

ScanSession::ScanSession(TfrmMain &window, std::vector<scan::ScannedCard> cards)
    : QObject(&window), m_window(window), m_cards(std::move(cards))
{
    m_imageWindow = new TfrmCardImage(&window);
    // Closing the picture window ends the session; clearing m_waiting makes any later state change
    // do nothing.
    connect(m_imageWindow, &QObject::destroyed, this, [this] {
        m_waiting = false;
        deleteLater();
    });
    connect(window.ADOQuery1, &dataset::Query::stateChanged, this, &ScanSession::listStateChanged);
}

ScanSession::~ScanSession()
{
    if (m_imageWindow)
        m_imageWindow->close();
}

void ScanSession::start()
{
    m_imageWindow->PlaceBeside(&m_window);
    m_imageWindow->show();
    showCard();
}

// The card in add mode with its values, nothing saved yet.
void ScanSession::showCard()
{
    const scan::ScannedCard &card = m_cards[m_index];
    m_imageWindow->ShowCaption(
        QStringLiteral("第 %1 张，共 %2 张").arg(m_index + 1).arg(m_cards.size()));
    m_imageWindow->ShowPicture(QImage::fromData(card.jpeg, "JPEG"));
    m_imageWindow->ShowLines(card.lines);
    m_imageWindow->setToolTip(card.path);

    // Counted before the append, so a save shows as one row more.
    m_rowsBefore = m_window.ADOQuery1->RecordCount();
    try {
        // Adds a new card just as the New button does.
        m_window.ButNewClick(m_window.ButNew);
        const auto &edits = m_window.detailEdits();
        for (std::size_t i = 0; i < edits.size(); ++i) {
            // Only values that were recognised are set; the others stay blank for the user to
            // fill.
            if (card.values[i])
                m_window.ADOQuery1->FieldByName(edits[i]->DataField())
                    ->SetAsString(*card.values[i]);
        }
    } catch (...) {
        // A failure while adding the card ends the session before the error goes on.
        end();
        throw;
    }
    // Set only after the append, so the state changes caused by the append itself are ignored.
    m_waiting = true;
}

// The card being checked leaves add mode: saved (by 保存, or by a move that
// posts it) or dropped. The next card comes once the handler that ended this
// one has finished.
void ScanSession::listStateChanged()
{
    dataset::Query *cards = m_window.ADOQuery1;
    if (!m_waiting || cards->editing())
        return;
    m_waiting = false;
    // With 10 rows before, a saved card leaves 11; a dropped card leaves 10 again.
    const bool saved = cards->RecordCount() > m_rowsBefore;
    // Read now, while the saved card is still the current row.
    const qint64 id = saved ? cards->columnText(QStringLiteral("ID")).toLongLong() : 0;
    QTimer::singleShot(0, this, [this, saved, id] {
        Application::instance().Guard([this, saved, id] { cardDone(saved, id); });
    });
}

void ScanSession::cardDone(bool saved, qint64 id)
{
    if (saved) {
        try {
            cardfile::storeCardImage(m_window.CardFilePath(),
                                     {id, m_cards[m_index].jpeg, QDateTime::currentDateTimeUtc()});
        } catch (const cardfile::Error &error) {
            // A picture that cannot be stored only gives a warning; the card stays saved and the
            // session goes on.
            Application::instance().MessageBox(
                {QStringLiteral("扫描名片"),
                 QStringLiteral("名片已经保存，但它的图像没有保存：%1")
                     .arg(cardFileErrorText(error)),
                 QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok});
        }
    }
    // The session ends after the last card, or as soon as the main window is no longer visible.
    if (++m_index >= m_cards.size() || !m_window.isVisible()) {
        end();
        return;
    }
    showCard();
}

void ScanSession::end()
{
    m_waiting = false;
    // Deferred deletion lets the handler that called it finish first.
    deleteLater();
}
