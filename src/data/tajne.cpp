/*
 * Keeps passwords in the operating system's secret store through QtKeychain and gives the caller a
 * value to save in the database: the marker plus an entry key when the store accepted the
 * password, otherwise the older form (a certificate password enciphered, an e-mail password as
 * typed). Reading takes either form, so older values keep working. Every store job runs through
 * finish, which blocks with a ten-second limit. Only the first failure is reported, through the
 * installed notice callback or qWarning, until resetSecretStoreNotice clears the flag.
 */
#include "data/tajne.h"

#include "core/cipher.h"

#include <QEventLoop>
#include <QTimer>
#include <QUuid>
#include <optional>
#include <qt6keychain/keychain.h>

namespace tarvel::data {

namespace {

// A stored value starting with this marker names a secret-store entry by the rest of its text.
const QString Marker = QStringLiteral("@tajna:");

std::function<void(const QString&)> g_notice;
// Set by the first notice; later failures stay silent until resetSecretStoreNotice clears it.
bool g_said = false;

void sayOnce(const QString& text)
{
    if (g_said)
        return;
    g_said = true;
    if (g_notice)
        g_notice(text);
    else
        qWarning("%s", qPrintable(text));
}

// Runs a job to its end; the store answers over D-Bus (or the system's API), which can hang: after
// ten seconds the job counts as failed.
bool finish(QKeychain::Job& job, QString* error)
{
    // The job lives on the caller's stack, so it must not delete itself after finishing.
    job.setAutoDelete(false);
    QEventLoop loop;
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    job.start();
    // The finished signal may already have come during start; then the loop is skipped. User input
    // is held back while waiting.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!done) {
        *error = QStringLiteral("spremište tajni se ne javlja");
        return false;
    }
    if (job.error() == QKeychain::NoError)
        return true;
    *error = job.errorString();
    return false;
}

QString entryOf(const QString& stored)
{
    // For example "@tajna:abc" gives "abc", since the marker is seven characters long.
    return stored.mid(Marker.size());
}

QString olderForm(Lozinka kind, const QString& password)
{
    return kind == Lozinka::Certifikat ? encipherPassword(password) : password;
}

QString what(Lozinka kind)
{
    return kind == Lozinka::Certifikat ? QStringLiteral("Lozinka certifikata")
                                       : QStringLiteral("Lozinka e-pošte");
}

void removeEntry(const QString& entry)
{
    QKeychain::DeletePasswordJob job(QString::fromLatin1(SecretService));
    job.setKey(entry);
    QString error;
    // Removal is best effort; its error is dropped.
    finish(job, &error);
}

} // namespace

bool uSpremistuTajni(const QString& stored)
{
    return stored.startsWith(Marker);
}

void setSecretStoreNotice(std::function<void(const QString&)> notice)
{
    g_notice = std::move(notice);
}

void resetSecretStoreNotice()
{
    g_said = false;
}

namespace {

std::optional<QString> readEntry(const QString& stored, QString* error)
{
    QKeychain::ReadPasswordJob job(QString::fromLatin1(SecretService));
    job.setKey(entryOf(stored));
    if (finish(job, error))
        return job.textData();
    return std::nullopt;
}

} // namespace

QString procitajLozinku(Lozinka kind, const QString& stored)
{
    // A value without the marker is in the older form and is read directly.
    if (!uSpremistuTajni(stored))
        return kind == Lozinka::Certifikat ? decipherPassword(stored) : stored;
    QString error;
    if (const auto password = readEntry(stored, &error))
        return *password;
    sayOnce(QStringLiteral("%1 nije dostupna u spremištu tajni ovog računala (%2).\n"
                           "Upišite je ponovno u Općim podacima.")
                .arg(what(kind), error));
    // An empty password tells the caller the entry could not be read.
    return QString();
}

QString spremiLozinku(Lozinka kind, const QString& password, const QString& storedBefore)
{
    // Computed first, so this form is ready if writing to the store fails.
    const QString older = olderForm(kind, password); // also refuses a certificate password too long
    if (uSpremistuTajni(storedBefore)) {
        // Unchanged, or not known on this workstation and not typed again: the entry stays, so saving
        // the company data here never takes the password away from the workstation that has it.
        QString error;
        const auto current = readEntry(storedBefore, &error);
        if ((current && *current == password) || (!current && password.isEmpty()))
            return storedBefore;
    }
    // An empty password clears the secret: the entry is deleted and nothing is kept in the
    // database.
    if (password.isEmpty()) {
        if (uSpremistuTajni(storedBefore))
            removeEntry(entryOf(storedBefore));
        return QString();
    }
    // Reusing the entry key keeps the saved database value unchanged; only a first save makes a
    // new UUID.
    const QString entry = uSpremistuTajni(storedBefore) ? entryOf(storedBefore)
                                                        : QUuid::createUuid().toString(QUuid::WithoutBraces);
    QKeychain::WritePasswordJob job(QString::fromLatin1(SecretService));
    job.setKey(entry);
    job.setTextData(password);
    QString error;
    if (finish(job, &error))
        return Marker + entry;
    sayOnce(QStringLiteral("Spremište tajni operacijskog sustava nije dostupno (%1).\n"
                           "Lozinke se zato čuvaju u bazi podataka kao do sada.")
                .arg(error));
    // The database now holds the older form, so a leftover entry would only keep a stale password.
    if (uSpremistuTajni(storedBefore))
        removeEntry(entryOf(storedBefore));
    return older;
}

std::optional<QString> lozinkaPosluzitelja(const QString& entry)
{
    // Server passwords use entry keys without the marker and never trigger the notice; failure
    // gives nullopt.
    QKeychain::ReadPasswordJob job(QString::fromLatin1(SecretService));
    job.setKey(entry);
    QString error;
    if (finish(job, &error))
        return job.textData();
    return std::nullopt;
}

bool spremiLozinkuPosluzitelja(const QString& entry, const QString& password)
{
    QKeychain::WritePasswordJob job(QString::fromLatin1(SecretService));
    job.setKey(entry);
    job.setTextData(password);
    QString error;
    // Only success is reported; the error text is dropped.
    return finish(job, &error);
}

} // namespace tarvel::data
