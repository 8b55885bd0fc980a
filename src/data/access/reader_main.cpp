/*
 * Entry point of the helper program, passing its arguments to readerMain.
 */
#include "data/access/reader.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return tarvel::data::access::readerMain(app.arguments().mid(1));
}
