#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <memory>

class CardWindow;
class PasswordKeyring;
class QSettings;
class QThread;

// The sync that runs by itself: when the program starts and every 15
// minutes, with the account the settings keep and its remembered password,
// on a thread of its own and without a window. It waits while a card is
// being edited, and the main list follows what it brought. A sync that
// cannot run (no remembered password, no first sync made from the window)
// or fails keeps its reason for the sync window to show.
class PhoneAutoSync : public QObject
{
    Q_OBJECT
public:
    static constexpr int intervalMs = 15 * 60 * 1000;

    // A child of the window.
    PhoneAutoSync(CardWindow &window, PasswordKeyring &keyring, QSettings &settings);
    ~PhoneAutoSync() override;

    // Syncs at once and then every intervalMs while enabled.
    void setEnabled(bool enabled);
    bool enabled() const { return m_timer.isActive(); }
    bool running() const { return m_thread != nullptr; }
    // Why the last automatic sync did not complete; empty when it did.
    QString problem() const { return m_problem; }

    // One sync now, unless one runs or a card is being edited.
    void syncNow();

signals:
    // A sync ended, completed or not.
    void ended();

private:
    CardWindow &m_window;
    PasswordKeyring &m_keyring;
    QSettings &m_settings;
    QTimer m_timer;
    QThread *m_thread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_stop;
    QString m_problem;
};
