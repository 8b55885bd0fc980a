/*
 * Runs the reading of Access files in a separate helper process and connects it to the program. On
 * the program's side, importInHelper and readPrinterControlInHelper go through runHelper.
 * runHelper starts the helper with a memory-limit argument, writes the table definitions to its
 * stdin as compact JSON, and sorts its stdout lines: "P pos max status" is progress, "R json" the
 * import result, "C prefix suffix" or "N" the printer codes, "E message" an error and "M" memory
 * exhaustion. readerMain is the helper's side: it takes the same arguments, sets the limits on
 * Linux, does the work and writes those lines. g_limits and g_executable are process-wide settings
 * read on every run.
 */
#include "data/access/reader.h"

#include "core/errors.h"
#include "core/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <new>
#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

namespace tarvel::data::access {

namespace {

// Read by runHelper each time a helper starts, so a change through setReaderLimits applies from
// the next run on.
ReaderLimits g_limits;
QString g_executable;

QString fileName(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The flush after each line sends progress into the pipe at once, so the parent's idle timer is
// restarted while the helper is still working.
void emitLine(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The type goes over as its enum number in text; tablesFromJson reads it back with toInt, so both
// sides must share ColType's numbering.
QString typeName(ColType t)
{
    return QString::number(int(t));
}

// Runs the helper with `args`, feeding it `input`, and returns its result lines (everything but
// progress). A helper stopped by a limit, or one that crashed, makes the file damaged.
QList<QByteArray> runHelper(const QString& mdbPath, const QStringList& args, const QByteArray& input,
                            const ImportProgress& progress)
{
    const QString exe = readerExecutable();
    if (!QFileInfo(exe).isExecutable())
        throw TarvelError(
            ErrorKind::Other,
            QStringLiteral("Program za čitanje Access baza (%1) nije pronađen.").arg(fileName(exe)));
    QProcess p;
    p.setProgram(exe);
    // The memory limit must be the first argument: readerMain only looks for "--memorija=" in that
    // place.
    p.setArguments(QStringList{QStringLiteral("--memorija=%1").arg(g_limits.memoryBytes)} + args);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    // The timer is restarted on every chunk of output, so it measures silence, not total time:
    // with the default 15 s, a helper is killed after 15 s without any output.
    idle.setInterval(g_limits.idleSeconds * 1000);
    bool stalled = false;
    QByteArray pending;
    QList<QByteArray> results;
    // The flag marks a kill by the timer, which would otherwise look like a crash in the exit
    // status.
    QObject::connect(&idle, &QTimer::timeout, &p, [&] {
        stalled = true;
        p.kill();
    });
    QObject::connect(&p, &QProcess::readyReadStandardOutput, &p, [&] {
        idle.start();
        // A chunk may end in the middle of a line, so output collects in `pending` and only
        // complete lines are taken from it.
        pending += p.readAllStandardOutput();
        int nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl);
            pending.remove(0, nl + 1);
            if (line.startsWith("P ")) {
                const QList<QByteArray> parts = line.mid(2).split(' ');
                // For "P 3 10 Tablica X" the status starts at 2 + 1 + 1 + 2 + 1 = 7 in the line,
                // giving "Tablica X" with its spaces kept, which splitting on spaces would break.
                if (progress && parts.size() >= 2)
                    progress(parts[0].toInt(), parts[1].toInt(),
                             QString::fromUtf8(line.mid(2 + parts[0].size() + 1 + parts[1].size() + 1)));
            } else {
                results << line;
            }
        }
    });
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    // A helper that fails to start emits no finished signal, so only that error ends the loop
    // here.
    QObject::connect(&p, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            loop.quit();
    });
    p.start();
    if (!p.waitForStarted(10000))
        throw TarvelError(
            ErrorKind::Other,
            QStringLiteral("Program za čitanje Access baza se ne može pokrenuti: %1").arg(p.errorString()));
    // The whole input is written and the channel closed, so the helper's readAll on stdin reaches
    // the end of the data.
    p.write(input);
    p.closeWriteChannel();
    idle.start();
    // A helper that has already ended would leave nothing to quit the loop.
    if (p.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    idle.stop();
    // This collects the output left after the exit, including a last line without a newline;
    // progress lines found here are dropped without being reported.
    pending += p.readAllStandardOutput();
    for (const QByteArray& line : pending.split('\n'))
        if (!line.isEmpty() && !line.startsWith("P "))
            results << line;

    // The helper's own error message takes precedence over any limit reason and is shown as it
    // stands.
    for (const QByteArray& line : results)
        if (line.startsWith("E "))
            throw TarvelError(ErrorKind::Other, QString::fromUtf8(line.mid(2)));
    // A stall is checked first because the timer's kill also gives an abnormal exit. Exit code 2
    // (unknown command or unreadable stdin) also ends up as "prekinuto".
    QString reason;
    if (stalled)
        reason = QStringLiteral("čitanje nije napredovalo %1 s").arg(g_limits.idleSeconds);
    else if (results.contains("M"))
        reason = QStringLiteral("čitanje je tražilo više od %1 MB memorije").arg(g_limits.memoryBytes >> 20);
    else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        reason = QStringLiteral("čitanje je prekinuto");
    if (!reason.isEmpty())
        throw TarvelError(ErrorKind::Other,
                          QStringLiteral("Datoteka \"%1\" je oštećena (%2). Iz nje nije ništa preneseno.")
                              .arg(fileName(mdbPath), reason));
    return results;
}

} // namespace

void setReaderLimits(const ReaderLimits& limits)
{
    g_limits = limits;
}

ReaderLimits readerLimits()
{
    return g_limits;
}

// A path set with setReaderExecutable takes precedence. Otherwise the helper is looked for beside
// the application (".exe" on Windows), and the build-time path is used only when that file is
// absent.
QString readerExecutable()
{
    if (!g_executable.isEmpty())
        return g_executable;
    QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/tarvel-mdb");
#ifdef Q_OS_WIN
    exe += QStringLiteral(".exe");
#endif
#ifdef TARVEL_BUILD_HELPER
    if (!QFileInfo::exists(exe))
        return QStringLiteral(TARVEL_BUILD_HELPER);
#endif
    return exe;
}

void setReaderExecutable(const QString& path)
{
    g_executable = path;
}

// The short keys must match tablesFromJson; "w" holds the width in a column but the where clause
// in an index.
QJsonObject toJson(const QList<TableDef>& tables)
{
    QJsonArray list;
    for (const TableDef& t : tables) {
        QJsonArray cols, idx;
        for (const ColumnDef& c : t.columns)
            cols.append(
                QJsonObject{{"n", c.name}, {"t", typeName(c.type)}, {"w", c.width}, {"k", c.primaryKey}});
        for (const IndexDef& i : t.indexes)
            idx.append(QJsonObject{{"n", i.name},
                                   {"c", QJsonArray::fromStringList(i.columns)},
                                   {"u", i.unique},
                                   {"w", i.where}});
        list.append(QJsonObject{{"name", t.name}, {"columns", cols}, {"indexes", idx}});
    }
    return QJsonObject{{"tables", list}};
}

// Keys that are missing read as empty, zero or false, and text that is not valid JSON yields no
// tables at all.
QList<TableDef> tablesFromJson(const QJsonObject& o)
{
    QList<TableDef> out;
    for (const QJsonValue& v : o.value(QStringLiteral("tables")).toArray()) {
        const QJsonObject t = v.toObject();
        TableDef d;
        d.name = t.value(QStringLiteral("name")).toString();
        for (const QJsonValue& c : t.value(QStringLiteral("columns")).toArray()) {
            const QJsonObject co = c.toObject();
            d.columns << ColumnDef{co.value(QStringLiteral("n")).toString(),
                                   ColType(co.value(QStringLiteral("t")).toString().toInt()),
                                   co.value(QStringLiteral("w")).toInt(),
                                   co.value(QStringLiteral("k")).toBool()};
        }
        for (const QJsonValue& i : t.value(QStringLiteral("indexes")).toArray()) {
            const QJsonObject io = i.toObject();
            QStringList cols;
            for (const QJsonValue& c : io.value(QStringLiteral("c")).toArray())
                cols << c.toString();
            d.indexes << IndexDef{io.value(QStringLiteral("n")).toString(), cols,
                                  io.value(QStringLiteral("u")).toBool(),
                                  io.value(QStringLiteral("w")).toString()};
        }
        out << d;
    }
    return out;
}

QJsonObject toJson(const ImportResult& r)
{
    QJsonArray tables;
    for (const ImportedTable& t : r.tables)
        tables.append(QJsonObject{{"name", t.name},
                                  {"rows", double(t.rows)},
                                  {"missing", QJsonArray::fromStringList(t.missingColumns)},
                                  {"extra", QJsonArray::fromStringList(t.extraColumns)}});
    return QJsonObject{{"tables", tables},
                       {"absent", QJsonArray::fromStringList(r.absentTables)},
                       {"foreign", QJsonArray::fromStringList(r.foreignTables)},
                       {"total", double(r.totalRows)}};
}

ImportResult importResultFromJson(const QJsonObject& o)
{
    auto strings = [](const QJsonValue& v) {
        QStringList out;
        for (const QJsonValue& s : v.toArray())
            out << s.toString();
        return out;
    };
    ImportResult r;
    for (const QJsonValue& v : o.value(QStringLiteral("tables")).toArray()) {
        const QJsonObject t = v.toObject();
        r.tables << ImportedTable{
            t.value(QStringLiteral("name")).toString(), qint64(t.value(QStringLiteral("rows")).toDouble()),
            strings(t.value(QStringLiteral("missing"))), strings(t.value(QStringLiteral("extra")))};
    }
    r.absentTables = strings(o.value(QStringLiteral("absent")));
    r.foreignTables = strings(o.value(QStringLiteral("foreign")));
    r.totalRows = qint64(o.value(QStringLiteral("total")).toDouble());
    return r;
}

ImportResult importInHelper(const QString& mdbPath, const QString& target, const QList<TableDef>& tables,
                            const ImportProgress& progress)
{
    const QList<QByteArray> lines =
        runHelper(mdbPath, {QStringLiteral("uvoz"), mdbPath, target},
                  QJsonDocument(toJson(tables)).toJson(QJsonDocument::Compact), progress);
    // Only the first "R" line counts. A helper that ends cleanly without one still counts as a
    // failure.
    for (const QByteArray& line : lines)
        if (line.startsWith("R "))
            return importResultFromJson(QJsonDocument::fromJson(line.mid(2)).object());
    throw TarvelError(
        ErrorKind::Other,
        QStringLiteral("Datoteka \"%1\" nije prenesena: čitač nije javio rezultat.").arg(fileName(mdbPath)));
}

std::optional<PrinterControl> readPrinterControlInHelper(const QString& pathMje)
{
    const QString path = pathMje.trimmed();
    // An empty path or one that is not a file gives no codes without starting the helper.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    for (const QByteArray& line : runHelper(path, {QStringLiteral("pisac"), path}, {}, {})) {
        if (line == "N")
            return std::nullopt;
        if (line.startsWith("C ")) {
            const QList<QByteArray> parts = line.split(' ');
            // value() turns missing parts into empty arrays, so a short "C" line gives empty
            // prefix and suffix rather than failing.
            return PrinterControl{QByteArray::fromHex(parts.value(1)), QByteArray::fromHex(parts.value(2))};
        }
    }
    return std::nullopt;
}

// Exit codes: 0 done, 1 TarvelError (also sent as "E"), 3 out of memory (sent as "M"), 2 unknown
// command or stdin that cannot be opened.
int readerMain(const QStringList& arguments)
{
    QStringList args = arguments;
    qint64 memory = 0;
    if (!args.isEmpty() && args.first().startsWith(QLatin1String("--memorija="))) {
        memory = args.takeFirst().section(QLatin1Char('='), 1).toLongLong();
    }
#ifdef Q_OS_LINUX
    // The program that started it may be killed; the helper must not go on writing behind it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Capping the address space makes allocations beyond the limit fail; the resulting bad_alloc
    // is caught below and reported as "M". The limit applies only on Linux.
    if (memory > 0) {
        const rlimit limit{rlim_t(memory), rlim_t(memory)};
        setrlimit(RLIMIT_AS, &limit);
    }
#endif
    try {
        if (args.value(0) == QLatin1String("pisac")) {
            const auto codes = readPrinterControl(args.value(1));
            emitLine(codes ? "C " + codes->prefix.toHex() + ' ' + codes->suffix.toHex() : QByteArray("N"));
            return 0;
        }
        if (args.value(0) == QLatin1String("uvoz")) {
            QFile in;
            if (!in.open(stdin, QIODevice::ReadOnly))
                return 2;
            const QList<TableDef> tables = tablesFromJson(QJsonDocument::fromJson(in.readAll()).object());
            const QString connection = QStringLiteral("tarvel-mdb");
            ImportResult result;
            {
                // The connection lives in its own block so the database handle is destroyed before
                // removeDatabase is called for its name.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
                db.setDatabaseName(args.value(2));
                if (!db.open())
                    throw TarvelError(ErrorKind::Other,
                                      QStringLiteral("Baza podataka \"%1\" ne može se stvoriti: %2")
                                          .arg(fileName(args.value(2)), db.lastError().text()));
                // The target file is made private right after it is opened, before any row is
                // written into it.
                Paths::makePrivate(args.value(2));
                result =
                    importAccessDatabase(args.value(1), db, tables, [](int pos, int max, const QString& s) {
                        emitLine("P " + QByteArray::number(pos) + ' ' + QByteArray::number(max) + ' ' +
                                 s.toUtf8());
                    });
                db.close();
            }
            QSqlDatabase::removeDatabase(connection);
            // The result is sent only after the database is closed and its connection removed, so
            // the parent never reads a result while the file is still open.
            emitLine("R " + QJsonDocument(toJson(result)).toJson(QJsonDocument::Compact));
            return 0;
        }
    } catch (const TarvelError& e) {
        emitLine("E " + e.message().toUtf8());
        return 1;
    } catch (const std::bad_alloc&) {
        emitLine("M");
        return 3;
    }
    return 2;
}

} // namespace tarvel::data::access
