#pragma once

#include "CardPicture.h"
#include "TfrmCardImage.h"

#include <QObject>
#include <QPointer>
#include <vector>

class CardWindow;

// The check of scanned cards, one after another, in the main window: each
// card enters add mode with its recognised values, its picture and the text
// read shown in a 名片图像 window beside the main window. 保存 saves the card
// with the usual checks and keeps its picture with it; 取消 skips it. The
// session ends after the last card, or when its picture window is closed.
class ScanSession : public QObject
{
    Q_OBJECT
public:
    ScanSession(CardWindow &window, std::vector<scan::ScannedCard> cards);
    ~ScanSession() override;

    // Enters add mode with the first card.
    void start();

    TfrmCardImage *imageWindow() const { return m_imageWindow; }

private:
    void showCard();
    void listBrowsing();
    void cardDone(bool saved, qint64 id);
    void end();

    CardWindow &m_window;
    std::vector<scan::ScannedCard> m_cards;
    std::size_t m_index = 0;
    QPointer<TfrmCardImage> m_imageWindow;
    // While a card waits for 保存 or 取消: the number of listed cards before
    // it was added, which a save raises by one.
    bool m_waiting = false;
    int m_rowsBefore = 0;
};
