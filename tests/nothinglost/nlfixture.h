#pragma once

#include "../servers/postgresql.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// A program folder with a database of this build, a company row (counter 1), an operator and a
// customer, written by plain SQL so the tests look at the file the way another program would.
struct Folder
{
    QTemporaryDir dir;
    QString db() const { return dir.path() + QStringLiteral("/baze/fiskal.db"); }
};

// A connection of the test's own to a database file.
class Raw
{
public:
    explicit Raw(const QString& file)
    {
        m_name = QStringLiteral("raw_%1").arg(++counter());
        if (onServer()) { // the database the program folder's [BAZA] names
            serverConnection(m_name);
            return;
        }
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        d.setDatabaseName(file);
        d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!d.open())
            qFatal("cannot open %s", qPrintable(file));
    }
    ~Raw()
    {
        QSqlDatabase::database(m_name).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name); }
    bool exec(const QString& sql, const QVariantList& binds = {})
    {
        QSqlQuery q(db());
        q.prepare(sql);
        for (const QVariant& b : binds)
            q.addBindValue(b);
        const bool ok = q.exec();
        if (!ok)
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return ok;
    }
    QVariant scalar(const QString& sql)
    {
        QSqlQuery q(db());
        if (q.exec(sql) && q.next())
            return q.value(0);
        return {};
    }
    QStringList column(const QString& sql)
    {
        QStringList out;
        QSqlQuery q(db());
        q.exec(sql);
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    // Every row of the table with its row key, in key order, as one digest.
    QByteArray fingerprint(const QString& table)
    {
        QCryptographicHash h(QCryptographicHash::Sha256);
        QSqlQuery q(db());
        q.exec(QStringLiteral("SELECT rowid, * FROM \"%1\" ORDER BY rowid").arg(table));
        while (q.next()) {
            for (int i = 0; i < q.record().count(); ++i)
                h.addData(q.value(i).toString().toUtf8() + '\x1f');
            h.addData("\n");
        }
        return h.result().toHex();
    }
    // (rowid, text of the row) for checking that a row keeps its key.
    QMap<qint64, QString> rowsByKey(const QString& table)
    {
        QMap<qint64, QString> out;
        QSqlQuery q(db());
        q.exec(QStringLiteral("SELECT rowid, * FROM \"%1\"").arg(table));
        while (q.next()) {
            QStringList v;
            for (int i = 1; i < q.record().count(); ++i)
                v << q.value(i).toString();
            out.insert(q.value(0).toLongLong(), v.join(QLatin1Char('|')));
        }
        return out;
    }

private:
    static int& counter()
    {
        static int c = 0;
        return c;
    }
    QString m_name;
};

// The worker program's lines.
struct WorkerOutput
{
    QStringList stored; // numbers, in the order stored
    int changed = 0;    // stores whose number differed from the proposal
    int busy = 0;
    QStringList errors;
    static WorkerOutput of(const QByteArray& out)
    {
        WorkerOutput w;
        for (const QByteArray& l : out.split('\n')) {
            const QString line = QString::fromUtf8(l);
            if (line.startsWith(QLatin1String("stored "))) {
                const QStringList p = line.mid(7).split(QLatin1Char('|'));
                w.stored << p.value(0);
                w.changed += p.value(1) == QLatin1String("1");
            } else if (line == QLatin1String("busy")) {
                ++w.busy;
            } else if (line.startsWith(QLatin1String("error "))) {
                w.errors << line;
            }
        }
        return w;
    }
};
