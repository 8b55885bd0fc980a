#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace tarvel::app {

// The file dialog: every screen that asks the user for a file goes through the two static functions
// below. Both give the chosen file, or an empty text when the user cancelled.
//
//   const QString f = Datoteka::open(this, "Izaberite bazu mjenjačnice", "MDB files (*.mdb)|*.mdb", start);
//   const QString f = Datoteka::save(this, "Prebaci u Excel", folder + "/Vezbar.xlsx",
//                                      "Excel radna knjiga (*.xlsx)");
//
// A filter is either Qt's "Description (*.ext *.EXT)" or the program's older "Description|*.ext" pairs
// (several joined by '|'). A save dialog appends the first pattern's extension when the user typed none.
//
// Tests script the answers instead of showing dialogs, and read what was asked, as with Poruka:
//
//   Datoteka::Script files({path, QString()}); // the next dialog answers `path`, the one after cancels
//   ... drive the screen ...
//   QCOMPARE(files.asked().first().title, QStringLiteral("Prebaci u Excel"));
//
// While a Script lives, no dialog opens; a dialog with no answer left is cancelled (and warned about).
// Scripts do not nest.
class Datoteka
{
public:
    enum class Kind { Open, Save };

    // An existing file; `start` is the file or folder the dialog opens at.
    static QString open(QWidget* owner, const QString& title, const QString& filter,
                        const QString& start = {});
    // A file to write; `proposed` is the proposed path (folder and name).
    static QString save(QWidget* owner, const QString& title, const QString& proposed, const QString& filter);

    // One dialog as a script saw it.
    struct Question
    {
        Kind kind;
        QString title;
        QString proposed; // the start of an open dialog, the proposed path of a save dialog
        QString filter;   // as the screen gave it
    };

    class Script
    {
    public:
        explicit Script(const QStringList& answers = {});
        ~Script();
        Script(const Script&) = delete;
        Script& operator=(const Script&) = delete;
        void addAnswers(const QStringList& answers);
        QList<Question> asked() const; // every dialog asked for, in order
        int remaining() const;         // scripted answers not used yet
        void clear();                  // forgets the dialogs recorded so far
    };
};

} // namespace tarvel::app
