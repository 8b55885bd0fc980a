#pragma once

// A workbook as python3-openpyxl reads it (tests/util/read_xlsx.py): the sheets with their rows of
// cells, each [type "n"/"d"/"s", value, number format] or null.
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

namespace tarvel::testutil {

inline QJsonArray readXlsx(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(TARVEL_SOURCE_DIR "/tests/util/read_xlsx.py"), file});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qWarning() << "openpyxl:" << p.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

} // namespace tarvel::testutil
