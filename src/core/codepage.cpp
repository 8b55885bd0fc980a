/*
 * Converts text to and from Windows-1250, or another named 8-bit code page, through Qt's string
 * encoders. When Qt does not know the code page, it goes through iconv instead. A character with
 * no code in the target page makes the conversion give no value rather than a substituted byte.
 */
#include "core/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <iconv.h>

namespace tarvel {

namespace {

constexpr const char* CodePage = "windows-1250";

// Used only where Qt was built without ICU and knows no Windows-1250.
std::optional<QByteArray> iconvConvert(const char* to, const char* from, const QByteArray& in)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return std::nullopt;
    // Four output bytes per input byte plus four are reserved; iconv writes into this room and the
    // unused tail is cut off after the call.
    QByteArray out(in.size() * 4 + 4, Qt::Uninitialized);
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = size_t(in.size());
    char* dst = out.data();
    size_t dstLeft = size_t(out.size());
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    // A failed call and input left unconverted both count as failure, so a character iconv cannot
    // map gives no value rather than a shortened text.
    if (r == size_t(-1) || srcLeft != 0)
        return std::nullopt;
    out.truncate(out.size() - qsizetype(dstLeft));
    return out;
}

} // namespace

std::optional<QByteArray> toCodePage(const char* codePage, const QString& text)
{
    QStringEncoder enc(codePage);
    if (!enc.isValid())
        return iconvConvert(codePage, "UTF-8", text.toUtf8());
    QByteArray out = enc.encode(text);
    if (enc.hasError())
        return std::nullopt;
    return out;
}

std::optional<QByteArray> toWindows1250(const QString& text)
{
    return toCodePage(CodePage, text);
}

QString fromWindows1250(const QByteArray& bytes)
{
    QStringDecoder dec(CodePage);
    if (!dec.isValid()) {
        // Decoding falls back the same way, and when iconv also fails the result is an empty
        // string.
        const std::optional<QByteArray> utf8 = iconvConvert("UTF-8", "WINDOWS-1250", bytes);
        return utf8 ? QString::fromUtf8(*utf8) : QString();
    }
    return dec.decode(bytes);
}

} // namespace tarvel
