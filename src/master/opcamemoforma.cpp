/*
 * Edits the invoice footer kept in the FOOTER column of the single OPCI row. The constructor makes
 * sure the row exists, puts the table into edit mode and loads the footer into the text box.
 * zapamti writes the typed text back, posts it and accepts. done runs on every way of leaving and
 * calls cancel while the table is open, so an edit that was never posted is dropped. F9 and Esc
 * without Ctrl or Alt reach zapamti and izlaz through the key router.
 */
#include "master/opcamemoforma.h"

#include "app/grid.h"
#include "app/guarded.h"
#include "app/keys.h"
#include "data/tdm.h"
#include "master/opci.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvel::master {

TOpcaMemoForma::TOpcaMemoForma(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Upis podnožja računa"));
    setMinimumSize(851, 292);
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Upišite željeni sadržaj podnožja računa"), this));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("FOOTER"));
    v->addWidget(m_text);
    m_zapamti = new QPushButton(QStringLiteral("Zapamti - F9"), this);
    m_izlaz = new QPushButton(QStringLiteral("Izlaz - Esc"), this);
    auto* h = new QHBoxLayout;
    h->addWidget(m_zapamti);
    h->addStretch();
    h->addWidget(m_izlaz);
    v->addLayout(h);
    // The buttons never act as the default for Enter, and they take focus only by Tab, so Enter
    // stays in the text and a click does not pull focus out of the editor.
    for (QPushButton* b : {m_zapamti, m_izlaz}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::TabFocus);
    }
    connect(m_zapamti, &QPushButton::clicked, this, &TOpcaMemoForma::zapamti);
    connect(m_izlaz, &QPushButton::clicked, this, &TOpcaMemoForma::izlaz);
    // Keys with Ctrl or Alt pass through untouched. Returning true consumes F9 and Esc, and false
    // leaves every other key to the text editor.
    new app::KeyRouter(this, [this](QObject*, QKeyEvent* e) {
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        if (e->key() == Qt::Key_F9)
            zapamti();
        else if (e->key() == Qt::Key_Escape)
            izlaz();
        else
            return false;
        return true;
    });

    data::TableObject* opci = data::TDM::instance()->OpcaTable;
    app::guarded(this, [&] {
        osigurajOpciRed(*data::TDM::instance());
        opci->first();
        // The record is put into edit mode as soon as the dialog opens; done cancels it if nothing
        // was posted.
        opci->edit();
        m_text->setPlainText(opci->asString(QStringLiteral("FOOTER")));
    });
    m_text->setFocus();
}

void TOpcaMemoForma::zapamti()
{
    app::guarded(this, [this] {
        data::TableObject* opci = data::TDM::instance()->OpcaTable;
        opci->edit();
        // A footer that is empty or only whitespace is stored as "-", so "   " is saved as "-".
        opci->setValue(QStringLiteral("FOOTER"), podnozjeZaSpremanje(m_text->toPlainText()));
        opci->post();
        // If post throws, accept is never reached and the dialog stays open with the typed text.
        accept();
    });
}

void TOpcaMemoForma::izlaz()
{
    reject();
}

void TOpcaMemoForma::done(int r)
{
    // This runs for accept, reject and the window's close alike, so any edit still open on OPCI is
    // cancelled before the dialog ends.
    data::TableObject* opci = data::TDM::instance()->OpcaTable;
    if (opci->active())
        opci->cancel();
    QDialog::done(r);
}

} // namespace tarvel::master
