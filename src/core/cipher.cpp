/*
 * Turns a certificate password into storable text and back. The password's bytes are Windows-1250,
 * or a zero byte followed by UTF-8 when that conversion fails or the password holds a NUL. They
 * are XORed with a running 16-bit key that each cipher byte advances, then packed six bits per
 * character into Alphabet with no padding. decipherPassword undoes each step in reverse.
 */
#include "core/cipher.h"

#include "core/codepage.h"
#include "core/errors.h"

#include <QStringDecoder>

namespace tarvel {

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int sextet(QChar c)
{
    for (int i = 0; i < 64; ++i)
        if (c == QLatin1Char(Alphabet[i]))
            return i;
    return -1;
}

constexpr quint16 StartKey = 0x6C2B;
constexpr quint16 KeyMul = 52845;
constexpr quint16 KeyAdd = 22719;

quint16 nextKey(quint16 key, quint8 cipherByte)
{
    return quint16((quint32(cipherByte) + key) * KeyMul + KeyAdd);
}

QString pack(const QByteArray& bytes)
{
    QString out;
    for (qsizetype i = 0; i < bytes.size(); i += 3) {
        const qsizetype n = qMin<qsizetype>(3, bytes.size() - i);
        quint32 v = 0;
        for (qsizetype j = 0; j < 3; ++j)
            v = (v << 8) | (j < n ? quint8(bytes[i + j]) : 0u);
        // n bytes give n+1 characters: 1 byte → 2, 2 → 3, 3 → 4. The rest of the 24-bit group is
        // dropped.
        for (qsizetype j = 0; j <= n; ++j)
            out += QLatin1Char(Alphabet[(v >> (18 - 6 * j)) & 0x3F]);
    }
    return out;
}

std::optional<QByteArray> unpack(const QString& text)
{
    // A last group of one character cannot hold a whole byte, so that length is rejected.
    if (text.size() % 4 == 1)
        return std::nullopt;
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); i += 4) {
        const qsizetype n = qMin<qsizetype>(4, text.size() - i); // characters in this group
        quint32 v = 0;
        for (qsizetype j = 0; j < 4; ++j) {
            int s = 0;
            if (j < n) {
                s = sextet(text[i + j]);
                if (s < 0)
                    return std::nullopt;
            }
            v = (v << 6) | quint32(s);
        }
        // Example: a two-character group gives one byte, and the low 16 bits of v must then be
        // zero. A full group of four has no spare bits to check.
        const qsizetype bytes = n - 1;
        // bits below the last whole byte must be zero, or the text was not made by pack()
        if ((v & ((1u << (24 - 8 * bytes)) - 1)) != 0)
            return std::nullopt;
        for (qsizetype j = 0; j < bytes; ++j)
            out += char((v >> (16 - 8 * j)) & 0xFF);
    }
    return out;
}

} // namespace

QString encipherPassword(const QString& password)
{
    if (password.isEmpty())
        return QString();
    QByteArray plain;
    const std::optional<QByteArray> cp = password.contains(QChar(0)) ? std::nullopt : toWindows1250(password);
    if (cp) {
        plain = *cp;
    } else {
        plain = QByteArray(1, '\0');
        plain += password.toUtf8();
    }
    QByteArray cipher(plain.size(), Qt::Uninitialized);
    quint16 key = StartKey;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const quint8 c = quint8(plain[i]) ^ quint8(key >> 8);
        cipher[i] = char(c);
        // The next key depends on the cipher byte, so decipherPassword can rebuild the same key
        // sequence from the stored text alone.
        key = nextKey(key, c);
    }
    const QString packed = pack(cipher);
    // A password whose packed text would be longer than the stored width is refused with an error
    // instead of being cut.
    if (packed.size() > PassCertWidth)
        throw TarvelError(ErrorKind::InvalidField,
                          QStringLiteral("Lozinka certifikata je preduga za spremanje."));
    return packed;
}

QString decipherPassword(const QString& stored)
{
    const std::optional<QByteArray> cipher = unpack(stored);
    if (!cipher || cipher->isEmpty())
        return QString();
    QByteArray plain(cipher->size(), Qt::Uninitialized);
    quint16 key = StartKey;
    for (qsizetype i = 0; i < cipher->size(); ++i) {
        const quint8 c = quint8(cipher->at(i));
        plain[i] = char(c ^ quint8(key >> 8));
        key = nextKey(key, c);
    }
    // A leading zero byte marks the UTF-8 form. Bad or empty stored text, and invalid UTF-8, all
    // give an empty string.
    if (plain.at(0) != '\0')
        return fromWindows1250(plain);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(plain.mid(1));
    return utf8.hasError() ? QString() : text;
}

} // namespace tarvel
