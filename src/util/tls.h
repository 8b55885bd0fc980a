#pragma once

// The pieces the program's HTTPS and SMTP transfers share.

#include <QByteArray>
#include <QString>
#include <curl/curl.h>

namespace tarvel::util {

// Trusts the certificate authorities of the PEM file `caFile` beside the system's, never instead of
// them; nothing changes when `caFile` is empty. `bundle` holds the combined list and must outlive
// the transfer.
void trustAlso(CURL* curl, const QString& caFile, QByteArray& bundle);

// curl_easy_perform that calls Waiting::tick() while it waits, so the window can stay painted.
CURLcode performWaiting(CURL* curl);

} // namespace tarvel::util
