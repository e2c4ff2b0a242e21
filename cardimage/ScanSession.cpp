#include "ScanSession.h"

#include "Application.h"
#include "CardFileMessages.h"
#include "CardImage.h"
#include "CardWindow.h"
#include "Error.h"
#include "TfrmCardImage.h"

#include <QDateTime>
#include <QTimer>

using widgets::Application;

ScanSession::ScanSession(CardWindow &window, std::vector<scan::ScannedCard> cards)
    : QObject(&window), m_window(window), m_cards(std::move(cards))
{
    m_imageWindow = new TfrmCardImage(&window);
    connect(m_imageWindow, &QObject::destroyed, this, [this] {
        m_waiting = false;
        deleteLater();
    });
    connect(&window, &CardWindow::listBrowsing, this, &ScanSession::listBrowsing);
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

    m_rowsBefore = m_window.listedCount();
    cardfile::Card values(cardfile::column::Count);
    for (std::size_t i = 0; i < card.values.size(); ++i)
        values[i] = card.values[i];
    try {
        m_window.addCard(values);
    } catch (...) {
        end();
        throw;
    }
    m_waiting = true;
}

// The card being checked leaves add mode: saved (by 保存, or by a move that
// posts it) or dropped. The next card comes once the handler that ended this
// one has finished.
void ScanSession::listBrowsing()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    const bool saved = m_window.listedCount() > m_rowsBefore;
    const qint64 id = saved ? m_window.currentCardId() : 0;
    QTimer::singleShot(0, this, [this, saved, id] {
        Application::instance().Guard([this, saved, id] { cardDone(saved, id); });
    });
}

void ScanSession::cardDone(bool saved, qint64 id)
{
    if (saved) {
        try {
            cardfile::storeCardImage(m_window.cardFilePath(),
                                     {id, m_cards[m_index].jpeg, QDateTime::currentDateTimeUtc()});
        } catch (const cardfile::Error &error) {
            Application::instance().MessageBox(
                {QStringLiteral("扫描名片"),
                 QStringLiteral("名片已经保存，但它的图像没有保存：%1")
                     .arg(cardFileErrorText(error)),
                 QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok});
        }
    }
    if (++m_index >= m_cards.size() || !m_window.isVisible()) {
        end();
        return;
    }
    showCard();
}

void ScanSession::end()
{
    m_waiting = false;
    deleteLater();
}
