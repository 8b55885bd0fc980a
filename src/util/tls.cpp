/*
 * Gives libcurl transfers an extended trust list and a blocking perform that keeps the window
 * alive. trustAlso puts the system bundle and an extra PEM file into one in-memory blob.
 * performWaiting drives the transfer through a multi handle so Waiting::tick runs between short
 * polls.
 */
#include "util/tls.h"

#include "core/waiting.h"

#include <QFile>
#include <memory>

namespace tarvel::util {

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // An unreadable file gives an empty array, so only the other part of the bundle is trusted.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

void trustAlso(CURL* curl, const QString& caFile, QByteArray& bundle)
{
    if (caFile.isEmpty())
        return;
    bundle.clear();
    char* systemBundle = nullptr;
    // CURLINFO_CAINFO is libcurl's default CA file path. The newline keeps the two PEM lists from
    // running into each other.
    if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &systemBundle) == CURLE_OK && systemBundle)
        bundle = readFile(QFile::decodeName(systemBundle)) + "\n";
    bundle += readFile(caFile);
    // With CURL_BLOB_NOCOPY libcurl reads the caller's array, hence the lifetime rule on bundle.
    curl_blob blob{bundle.data(), size_t(bundle.size()), CURL_BLOB_NOCOPY};
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
}

CURLcode performWaiting(CURL* curl)
{
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), curl_multi_cleanup);
    if (!multi || curl_multi_add_handle(multi.get(), curl) != CURLM_OK)
        return curl_easy_perform(curl);
    CURLcode result = CURLE_OK;
    for (int running = 1; running;) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
        // Waits at most 50 ms for activity, so Waiting::tick runs about every 50 ms while the
        // server is silent.
        if (running && curl_multi_poll(multi.get(), nullptr, 0, 50, nullptr) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
        Waiting::tick();
    }
    int left = 0;
    // The result is read from this handle's done message. A multi failure keeps CURLE_RECV_ERROR
    // unless a done message replaces it.
    while (CURLMsg* m = curl_multi_info_read(multi.get(), &left))
        if (m->msg == CURLMSG_DONE && m->easy_handle == curl)
            result = m->data.result;
    // Detaching the handle leaves it usable by the caller for curl_easy_getinfo and cleanup.
    curl_multi_remove_handle(multi.get(), curl);
    return result;
}

} // namespace tarvel::util
