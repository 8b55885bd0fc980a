/*
 * Routes every file request through one process-wide script state first. While a Script lives,
 * each call is recorded as a Question and answered with the next scripted text, and no dialog
 * opens. Otherwise a QFileDialog is built with its filters converted into Qt's form, and the
 * chosen path is returned, or empty text on cancel. The Script constructor fills that shared state
 * and its destructor empties it, which is why Scripts cannot nest.
 */
#include "app/datoteka.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <optional>

namespace tarvel::app {

namespace {

// Answers are taken from the front, and asked grows with every call, answered or not.
struct ScriptState
{
    bool active = false;
    QStringList answers;
    QList<Datoteka::Question> asked;
};

ScriptState& script()
{
    static ScriptState s;
    return s;
}

// Qt's name filters from either form: "PFX files (*.pfx)|*.pfx" gives "PFX files (*.pfx)", "XML|*.xml"
// gives "XML (*.xml)", "Access baza (*.mdb *.MDB)" stays as it is.
QStringList nameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    if (parts.size() < 2)
        return {filter};
    QStringList names;
    // The loop walks the parts in pairs, so an odd last part is dropped: "A|*.a|B" gives only "A
    // (*.a)".
    for (int i = 0; i + 1 < parts.size(); i += 2)
        names << (parts[i].contains(QLatin1Char('('))
                      ? parts[i]
                      : QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]));
    return names;
}

// The extension of the first pattern ("xlsx" of "*.xlsx"); empty when it names none.
QString firstSuffix(const QStringList& filters)
{
    static const QRegularExpression pattern(QStringLiteral(R"(\*\.(\w+))"));
    const QRegularExpressionMatch m =
        filters.isEmpty() ? QRegularExpressionMatch() : pattern.match(filters[0]);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The scripted answer, when a script lives.
std::optional<QString> scripted(Datoteka::Kind kind, const QString& title, const QString& proposed,
                                const QString& filter)
{
    ScriptState& s = script();
    if (!s.active)
        return std::nullopt;
    s.asked << Datoteka::Question{kind, title, proposed, filter};
    // Running out of answers returns empty text, the same as a user's cancel.
    if (s.answers.isEmpty()) {
        qWarning("Datoteka: no scripted answer for \"%s\"", qPrintable(title));
        return QString();
    }
    return s.answers.takeFirst();
}

QString run(QFileDialog& dlg)
{
    return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()
               ? dlg.selectedFiles().constFirst()
               : QString();
}

} // namespace

QString Datoteka::open(QWidget* owner, const QString& title, const QString& filter, const QString& start)
{
    if (auto answer = scripted(Kind::Open, title, start, filter))
        return *answer;
    QFileDialog dlg(owner, title, start);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setNameFilters(nameFilters(filter));
    // Only an existing file is preselected; a folder start only sets where the dialog opens.
    if (!start.isEmpty() && QFileInfo(start).isFile())
        dlg.selectFile(start);
    return run(dlg);
}

QString Datoteka::save(QWidget* owner, const QString& title, const QString& proposed, const QString& filter)
{
    if (auto answer = scripted(Kind::Save, title, proposed, filter))
        return *answer;
    const QFileInfo at(proposed);
    QFileDialog dlg(owner, title, at.absolutePath());
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    const QStringList filters = nameFilters(filter);
    dlg.setNameFilters(filters);
    // An empty suffix, when the first filter names no extension, adds nothing to a typed name.
    dlg.setDefaultSuffix(firstSuffix(filters));
    dlg.selectFile(at.fileName());
    return run(dlg);
}

Datoteka::Script::Script(const QStringList& answers)
{
    ScriptState& s = script();
    Q_ASSERT(!s.active);
    // The whole state is replaced, so answers or questions left from before are dropped.
    s = ScriptState{true, answers, {}};
}

Datoteka::Script::~Script()
{
    script() = ScriptState{};
}

void Datoteka::Script::addAnswers(const QStringList& answers)
{
    script().answers << answers;
}

QList<Datoteka::Question> Datoteka::Script::asked() const
{
    return script().asked;
}

int Datoteka::Script::remaining() const
{
    return int(script().answers.size());
}

void Datoteka::Script::clear()
{
    // Only the record of questions is cleared; answers not yet used stay queued.
    script().asked.clear();
}

} // namespace tarvel::app
