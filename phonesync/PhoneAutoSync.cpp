#include "PhoneAutoSync.h"

#include "Application.h"
#include "CardFileMessages.h"
#include "CardSync.h"
#include "CardWindow.h"
#include "DataSetError.h"
#include "DavError.h"
#include "Error.h"
#include "PasswordKeyring.h"
#include "PhoneAccount.h"

#include <QThread>

PhoneAutoSync::PhoneAutoSync(CardWindow &window, PasswordKeyring &keyring, QSettings &settings)
    : QObject(&window), m_window(window), m_keyring(keyring), m_settings(settings)
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PhoneAutoSync::syncNow);
}

PhoneAutoSync::~PhoneAutoSync()
{
    if (m_thread) {
        m_stop->store(true);
        m_thread->wait();
        delete m_thread;
    }
}

void PhoneAutoSync::setEnabled(bool enabled)
{
    if (enabled == m_timer.isActive())
        return;
    if (!enabled) {
        m_timer.stop();
        return;
    }
    m_timer.start();
    syncNow();
}

void PhoneAutoSync::syncNow()
{
    if (m_thread || m_window.cardBeingEdited())
        return;
    const PhoneAccount account = PhoneAccount::load(m_settings);
    carddav::SyncAccount sync;
    sync.book = QUrl(account.book);
    sync.user = account.user;
    if (account.book.isEmpty() || !account.rememberPassword) {
        m_problem = QStringLiteral("自动同步需要选好的通讯录和记住的密码：请在“与手机同步”"
                                   "窗口里同步一次，并选中“记住密码”。");
        emit ended();
        return;
    }
    try {
        sync.password = m_keyring.read(account.keyringKey());
    } catch (const KeyringError &error) {
        m_problem = QStringLiteral("无法从桌面密钥环读取记住的密码（%1）。").arg(error.detail);
        emit ended();
        return;
    }
    const QString path = m_window.cardFilePath();
    auto problem = std::make_shared<QString>();
    m_stop = std::make_shared<std::atomic<bool>>(false);
    m_thread = QThread::create([path, sync, problem, stop = m_stop] {
        try {
            carddav::syncCards(path, sync, carddav::FirstSync::Unchosen,
                               [stop](qint64, qint64) { return !stop->load(); });
        } catch (const carddav::DavError &error) {
            *problem = error.text;
        } catch (const dataset::Abort &) {
            *problem = QStringLiteral("自动同步被中断了。");
        } catch (const cardfile::Error &error) {
            *problem = cardFileErrorText(error);
        } catch (const dataset::DataSetError &error) {
            *problem = error.message();
        }
    });
    connect(m_thread, &QThread::finished, this, [this, problem] {
        m_thread->deleteLater();
        m_thread = nullptr;
        m_problem = *problem;
        // The list shows what the sync brought, unless the user is editing
        // a card: then it follows at the next reload.
        if (!m_window.cardBeingEdited())
            widgets::Application::instance().Guard([this] { m_window.reloadCards(); });
        emit ended();
    });
    m_thread->start();
}
