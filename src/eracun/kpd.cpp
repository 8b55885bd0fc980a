/*
 * Reads the bundled KPD code list once, on first use, into a set, and checks codes against it
 * after removing every whitespace character.
 */
#include "eracun/kpd.h"

#include <QFile>
#include <QSet>

static void ucitajResurs()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so it is wrapped in this function outside
    // tarvel::eracun.
    Q_INIT_RESOURCE(eracun);
}

namespace tarvel::eracun {

namespace {

const QSet<QString>& sifre()
{
    static const QSet<QString> s = [] {
        ucitajResurs();
        QSet<QString> out;
        QFile f(QStringLiteral(":/eracun/kpd2025.txt"));
        // An unreadable resource leaves the set empty, which brojKpdSifara reports as 0; blank
        // lines and lines starting with '#' are skipped.
        if (f.open(QIODevice::ReadOnly | QIODevice::Text))
            while (!f.atEnd()) {
                const QString line = QString::fromLatin1(f.readLine()).trimmed();
                if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
                    out.insert(line);
            }
        return out;
    }();
    return s;
}

} // namespace

QString kpdOblik(const QString& kod)
{
    QString k = kod;
    // "26. 20.11" becomes "26.20.11".
    k.removeIf([](QChar c) { return c.isSpace(); });
    return k;
}

bool jeKpdSifra(const QString& kod)
{
    return sifre().contains(kpdOblik(kod));
}

int brojKpdSifara()
{
    return int(sifre().size());
}

} // namespace tarvel::eracun
