/*
 * Tests Poruka and its dialog TDaNeForma, both shown for real and driven through Poruka::Script.
 * whenModal registers a callback that runs once the modal dialog is up. The callback must be set
 * before the call that blocks, and it must close the dialog, or the test hangs. The tests pin down
 * key handling: a Question closes only on F9 (yes) or Esc (no), while a Notice also closes on
 * Enter (no). They also pin down captions, label format, sound cues, the reminder timer, placement
 * over the owner, and scripted answers.
 */
#include "app/poruka.h"
#include "fixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace tarvel::app;

class TstPoruka : public QObject
{
    Q_OBJECT
    AppFixture fx;

    // Opens the real dialog, presses `keys` on it and returns the answer; `open` tells whether the
    // dialog was still open after the keys (then it is closed with Esc).
    bool run(Poruka::Kind kind, const QList<int>& keys, bool* stillOpen = nullptr, QString* caption = nullptr)
    {
        // Filled in by the callback and reported after show() returns.
        bool open = false;
        whenModal([&](QWidget* w) {
            if (caption)
                *caption = w->windowTitle();
            for (int key : keys)
                QTest::keyClick(w, Qt::Key(key));
            // Checked after the keys; if the dialog is still up, Esc closes it so that show() can
            // return.
            open = w->isVisible();
            if (open)
                QTest::keyClick(w, Qt::Key_Escape);
        });
        const bool answer = Poruka::show(nullptr, kind, QStringLiteral("Pitanje za test ?"));
        if (stillOpen)
            *stillOpen = open;
        return answer;
    }

private Q_SLOTS:
    void keys_data()
    {
        QTest::addColumn<bool>("question");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("answer");
        // A Question answers only on F9 (true) or Esc (false); Return, keypad Enter and other keys
        // leave it open.
        QTest::newRow("question F9") << true << int(Qt::Key_F9) << true << true;
        QTest::newRow("question Esc") << true << int(Qt::Key_Escape) << true << false;
        QTest::newRow("question Enter waits") << true << int(Qt::Key_Return) << false << false;
        QTest::newRow("question keypad Enter waits") << true << int(Qt::Key_Enter) << false << false;
        QTest::newRow("question other key waits") << true << int(Qt::Key_D) << false << false;
        // A Notice closes on Return with false but on F9 with true.
        QTest::newRow("notice Enter answers no") << false << int(Qt::Key_Return) << true << false;
        QTest::newRow("notice Esc") << false << int(Qt::Key_Escape) << true << false;
        QTest::newRow("notice F9") << false << int(Qt::Key_F9) << true << true;
    }
    void keys()
    {
        QFETCH(bool, question);
        QFETCH(int, key);
        QFETCH(bool, closes);
        QFETCH(bool, answer);
        bool stillOpen = true;
        const bool got = run(question ? Poruka::Kind::Question : Poruka::Kind::Notice, {key}, &stillOpen);
        QCOMPARE(!stillOpen, closes);
        // When the tested key did not close the dialog, the answer came from run()'s Esc, so it is
        // not compared.
        if (closes)
            QCOMPARE(got, answer);
    }

    // Enter in a question does nothing; F9 afterwards still answers yes.
    void questionEnterThenF9()
    {
        bool stillOpen = true;
        // An ignored Return leaves the dialog able to take F9, which still answers yes.
        QVERIFY(run(Poruka::Kind::Question, {Qt::Key_Return, Qt::Key_F9}, &stillOpen));
        QVERIFY(!stillOpen);
    }

    void buttons()
    {
        struct Seen
        {
            QString caption;
            QStringList buttons;
            QString text;
            QSize size;
            bool bold = false;
            bool wraps = false;
            bool onTop = false;
        } seen;
        auto inspect = [&seen](QWidget* w) {
            seen.caption = w->windowTitle();
            for (QPushButton* b : w->findChildren<QPushButton*>())
                seen.buttons << b->text();
            QLabel* l = w->findChild<QLabel*>();
            seen.text = l->text();
            seen.bold = l->font().bold();
            seen.wraps = l->wordWrap();
            seen.size = w->size();
            // The dialog is expected to stay above other windows.
            seen.onTop = w->windowFlags() & Qt::WindowStaysOnTopHint;
        };
        whenModal([&](QWidget* w) {
            inspect(w);
            // A click on "Da - F9".
            QTest::mouseClick(w->findChildren<QPushButton*>().first(), Qt::LeftButton);
        });
        QVERIFY(Poruka::ask(nullptr, QStringLiteral("Brišete stavku ?")));
        QCOMPARE(seen.caption, QStringLiteral("Poruka"));
        QCOMPARE(seen.buttons, (QStringList{QStringLiteral("Da - F9"), QStringLiteral("Ne - Esc")}));
        QCOMPARE(seen.text, QStringLiteral("Brišete stavku ?"));
        QVERIFY(seen.bold);
        QVERIFY(seen.wraps);
        QVERIFY(seen.onTop);
        // The minimum size is 360 by 220, whatever the text.
        QVERIFY(seen.size.width() >= 360 && seen.size.height() >= 220);

        // Cleared between dialogs so one dialog's findings cannot pass for the next one's.
        seen = {};
        whenModal([&](QWidget* w) {
            inspect(w);
            QTest::mouseClick(w->findChildren<QPushButton*>().first(), Qt::LeftButton);
        });
        // The Notice's single button "U redu - Ent" makes show() return true when clicked, unlike
        // Return, which gives false.
        QVERIFY(Poruka::show(nullptr, Poruka::Kind::Notice, QStringLiteral("Spremljeno.")));
        QCOMPARE(seen.buttons, QStringList{QStringLiteral("U redu - Ent")});

        seen = {};
        // The last button of a Question is "Ne - Esc", so ask() returns false.
        whenModal(
            [&](QWidget* w) { QTest::mouseClick(w->findChildren<QPushButton*>().last(), Qt::LeftButton); });
        QVERIFY(!Poruka::ask(nullptr, QStringLiteral("Brišete stavku ?")));
    }

    // The program's questions break their lines with carriage returns; the dialog shows them as
    // line breaks, and shows a name with markup characters as typed.
    void carriageReturnsBreakLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("lines");
        // Each \r becomes a line break, so "\r\r" gives an empty middle line: three lines in all.
        QTest::newRow("e-mail") << "Račun će biti poslan na adresu a@b.hr\r\rNastavljate slanje ?"
                                << "Račun će biti poslan na adresu a@b.hr\n\nNastavljate slanje ?" << 3;
        QTest::newRow("cancel") << "Račun je fiskaliziran i ne smije se brisati!\r\rIzvršiti će se storno"
                                << "Račun je fiskaliziran i ne smije se brisati!\n\nIzvršiti će se storno"
                                << 3;
        // CR LF becomes one break, not two.
        QTest::newRow("CR LF") << "Prvi red\r\nDrugi red"
                               << "Prvi red\nDrugi red" << 2;
        // Tags and the ampersand stay literal because the label uses Qt::PlainText.
        QTest::newRow("markup shown as typed") << "Kupac <b>Ivo</b> & <i>sin</i>"
                                               << "Kupac <b>Ivo</b> & <i>sin</i>" << 1;
    }
    void carriageReturnsBreakLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(int, lines);
        // Built directly and never executed, so no modal loop runs and no callback is needed.
        TDaNeForma dialog(nullptr, Poruka::Kind::Question, text);
        auto* label = dialog.findChild<QLabel*>();
        QCOMPARE(label->text(), shown);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // what the label lays out: as many lines as the text has, in a wide dialog
        const QFontMetrics fm(label->font());
        // At width 2000 nothing wraps, so the height counts only real lines. With 3 lines and a
        // line spacing of 16, h must lie in [48, 64).
        const int h = label->heightForWidth(2000);
        QVERIFY2(h >= lines * fm.lineSpacing() && h < (lines + 1) * fm.lineSpacing(),
                 qPrintable(QString::number(h)));
    }

    void reminderCueAndFrontTimer()
    {
        fx.cues.clear();
        bool timerRunning = false;
        whenModal([&](QWidget* w) {
            const auto timers = w->findChildren<QTimer*>();
            for (QTimer* t : timers)
                if (t->interval() == 1000 && t->isActive())
                    timerRunning = true;
            QTest::keyClick(w, Qt::Key_Escape);
        });
        Poruka::inform(nullptr, QStringLiteral("x"));
        QCOMPARE(fx.cues.cues(), QList<Zvuk>{Zvuk::Podsjetnik});
        QVERIFY(timerRunning);
    }

    // A cue whose file is missing is unplayable (the program beeps instead); a file beside the
    // program folder, in "../Zvuci", is played.
    void cueFiles()
    {
        fx.cues.clear();
        // Played before the file exists, so it is recorded as unplayable.
        playCue(Zvuk::Pitanje);
        QDir().mkpath(tarvel::Paths::file(QStringLiteral("../Zvuci")));
        QFile wav(tarvel::Paths::file(QStringLiteral("../Zvuci/pitanje.wav")));
        QVERIFY(wav.open(QIODevice::WriteOnly));
        // A small stub starting with "RIFF" is enough for the cue to count as playable.
        wav.write(QByteArray("RIFF") + QByteArray(400, '\0'));
        wav.close();
        playCue(Zvuk::Pitanje);
        // Only pitanje.wav was written, so Podsjetnik stays unplayable.
        playCue(Zvuk::Podsjetnik);
        QCOMPARE(fx.cues.cues(), (QList<Zvuk>{Zvuk::Pitanje, Zvuk::Pitanje, Zvuk::Podsjetnik}));
        QCOMPARE(fx.cues.playable(), (QList<bool>{false, true, false}));
        // Removed so later tests see the cue missing again; the Zvuci folder stays.
        wav.remove();
    }

    void centredOverOwner()
    {
        QWidget owner;
        owner.setGeometry(100, 100, 900, 700);
        owner.show();
        // Waits for exposure so the owner's frame geometry is final before it is compared.
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QPoint centre;
        whenModal([&](QWidget* w) {
            centre = w->frameGeometry().center();
            QTest::keyClick(w, Qt::Key_Escape);
        });
        Poruka::inform(&owner, QStringLiteral("x"));
        // The dialog's centre must lie within 40 pixels (Manhattan distance) of the owner's
        // centre.
        QVERIFY((centre - owner.frameGeometry().center()).manhattanLength() < 40);
    }

    void script()
    {
        // Answers are used in order by ask() only. inform() and error() are recorded but use none,
        // so two asks empty the script, and error() is recorded as a Notice.
        Poruka::Script s({true, false});
        QVERIFY(Poruka::ask(nullptr, QStringLiteral("Prvo ?")));
        Poruka::inform(nullptr, QStringLiteral("Obavijest."));
        QVERIFY(!Poruka::ask(nullptr, QStringLiteral("Drugo ?")));
        Poruka::error(nullptr, QStringLiteral("Greška."));
        QCOMPARE(s.texts(), (QStringList{QStringLiteral("Prvo ?"), QStringLiteral("Obavijest."),
                                         QStringLiteral("Drugo ?"), QStringLiteral("Greška.")}));
        QCOMPARE(s.kinds(), (QList<Poruka::Kind>{Poruka::Kind::Question, Poruka::Kind::Notice,
                                                 Poruka::Kind::Question, Poruka::Kind::Notice}));
        QCOMPARE(s.remaining(), 0);
        // With no answers left, ask() warns and returns false, yet its text is still kept as
        // lastText.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no scripted answer")));
        QVERIFY(!Poruka::ask(nullptr, QStringLiteral("Treće ?")));
        QCOMPARE(Poruka::lastText(), QStringLiteral("Treće ?"));
        s.clear();
        QVERIFY(s.texts().isEmpty());
    }
};

TARVEL_TEST_MAIN(TstPoruka)
#include "tst_poruka.moc"
