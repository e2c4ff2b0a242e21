#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// An address book of a test's own on the test run's Radicale server (whose
// folder NAMECARDS_CARDDAV_SERVER names): a new user, and under it a new
// address book. Its requests play the phone: they go straight to the server,
// not through the program's client.
class TestBook
{
public:
    // Nothing when the test run has no server.
    static std::optional<TestBook> make(const QString &password = QStringLiteral("密码 pass"));

    QUrl server() const { return m_server; }
    QUrl book() const { return m_book; }
    QString user() const { return m_user; }
    QString password() const { return m_password; }

    // The vCard of a card by its name within the book (NAME.vcf), as the
    // server keeps it; empty when there is none.
    QByteArray get(const QString &name) const;
    // Writes a card as a phone would; returns the HTTP status.
    int put(const QString &name, const QByteArray &vcard) const;
    int remove(const QString &name) const;
    // The names of the book's cards, sorted.
    QStringList names() const;
    // The vCards of all the book's cards.
    QList<QByteArray> vcards() const;

    // One request; returns the status and the body in body.
    int request(const QByteArray &verb, const QUrl &url, const QByteArray &payload = QByteArray(),
                QByteArray *body = nullptr,
                const QList<QPair<QByteArray, QByteArray>> &headers = {}) const;

private:
    QUrl m_server;
    QUrl m_book;
    QString m_user;
    QString m_password;
};
