#pragma once

// What the e-invoice tests share: one value of a document by XPath, and the official rules run once
// over every document a test wrote.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

namespace eracuntest {

// The string value of `expr` in the document, the UBL prefixes cbc and cac bound.
inline QString xpath(const QByteArray& xml, const char* expr)
{
    xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), "e.xml", nullptr, XML_PARSE_NONET);
    if (!doc)
        return QStringLiteral("<nije XML>");
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    xmlXPathRegisterNs(ctx, BAD_CAST "cbc",
                       BAD_CAST "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2");
    xmlXPathRegisterNs(ctx, BAD_CAST "cac",
                       BAD_CAST "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2");
    xmlXPathObjectPtr r = xmlXPathEvalExpression(BAD_CAST expr, ctx);
    QString out;
    if (r) {
        xmlChar* s = xmlXPathCastToString(r);
        out = QString::fromUtf8(reinterpret_cast<const char*>(s));
        xmlFree(s);
        xmlXPathFreeObject(r);
    }
    xmlXPathFreeContext(ctx);
    xmlFreeDoc(doc);
    return out;
}

// validate-eracun of the copied kit over all the files in one run (XSD, EN 16931, HR-CIUS). Empty when
// every file passed; otherwise the validator's report.
inline QString prigovoriPravila(const QStringList& files)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), QStringList{QStringLiteral(TARVEL_FIXTURES "/validation/validate-eracun"),
                                                QStringLiteral("--no-warnings")} +
                                        files);
    if (!p.waitForFinished(600000))
        return QStringLiteral("validate-eracun did not finish");
    const QString out = QString::fromUtf8(p.readAll());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return out.isEmpty() ? QStringLiteral("validate-eracun failed") : out;
    for (const QString& f : files)
        if (!out.contains(f + QStringLiteral(": PASS")))
            return out;
    return {};
}

} // namespace eracuntest
