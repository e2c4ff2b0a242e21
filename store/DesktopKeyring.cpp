/*
 * Each call makes a QtKeychain job under the program's service name and runs it to its end in a
 * nested event loop. A missing entry counts as no password on read and as nothing to do on remove;
 * every other job error becomes KeyringError.
 */
#include "DesktopKeyring.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace {

// The passwords of this program, apart from every other program's.
const QString service = QStringLiteral("namecards");

// Runs a job to its end while the event loop goes on.
void run(QKeychain::Job &job, const QString &key)
{
    // The job lives on the caller's stack, so it must not delete itself once it has finished.
    job.setAutoDelete(false);
    job.setKey(key);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    job.start();
    // A job that finishes inside start() has already set the flag; waiting on the loop then would
    // never return.
    if (!finished)
        loop.exec();
}

} // namespace

QString DesktopKeyring::read(const QString &key)
{
    QKeychain::ReadPasswordJob job(service);
    run(job, key);
    // A key with no password is not an error: read gives an empty text.
    if (job.error() == QKeychain::EntryNotFound)
        return {};
    if (job.error() != QKeychain::NoError)
        throw KeyringError{job.errorString()};
    return job.textData();
}

void DesktopKeyring::write(const QString &key, const QString &password)
{
    QKeychain::WritePasswordJob job(service);
    job.setTextData(password);
    run(job, key);
    if (job.error() != QKeychain::NoError)
        throw KeyringError{job.errorString()};
}

void DesktopKeyring::remove(const QString &key)
{
    QKeychain::DeletePasswordJob job(service);
    run(job, key);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        throw KeyringError{job.errorString()};
}
