/*
 * Encodes bytes as a QR or PDF417 symbol with zint and copies zint's RGB bitmap into a one-bit
 * QImage tagged with the text key "modules". isModuleImage checks exactly that format and tag, so
 * only images built by encode pass it. Failed symbol creation, empty input or an encode result at
 * or above ZINT_ERROR yields a null QImage.
 */
#include "reports/barcode.h"

#include <memory>
#include <zint.h>

namespace tarvel::reports::barcode {

namespace {

struct SymbolDeleter
{
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

QImage encode(int symbology, int option1, int option2, const QByteArray& data)
{
    std::unique_ptr<zint_symbol, SymbolDeleter> s(ZBarcode_Create());
    if (!s || data.isEmpty())
        return {};
    s->symbology = symbology;
    s->input_mode = DATA_MODE;
    s->option_1 = option1;
    s->option_2 = option2;
    s->show_hrt = 0;
    s->whitespace_width = 0;
    s->whitespace_height = 0;
    s->border_width = 0;
    s->scale = 0.5f; // one pixel per module
    if (ZBarcode_Encode_and_Buffer(s.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                                   int(data.size()), 0) >= ZINT_ERROR)
        return {};
    QImage img(s->bitmap_width, s->bitmap_height, QImage::Format_Mono);
    img.setColor(0, qRgb(255, 255, 255));
    img.setColor(1, qRgb(0, 0, 0));
    const unsigned char* px = s->bitmap;
    // zint's bitmap holds three bytes per pixel, row by row, so px steps by 3; a red value under
    // 128 counts as a dark module and sets colour index 1, black.
    for (int y = 0; y < s->bitmap_height; ++y)
        for (int x = 0; x < s->bitmap_width; ++x, px += 3)
            img.setPixel(x, y, px[0] < 128 ? 1 : 0);
    img.setText(QStringLiteral("modules"), QStringLiteral("1"));
    return img;
}

} // namespace

QImage qrCode(const QByteArray& text)
{
    return encode(BARCODE_QRCODE, 1 /* level L */, 0 /* smallest version */, text);
}

QImage pdf417(const QByteArray& bytes)
{
    return encode(BARCODE_PDF417, 4, 9, bytes);
}

bool isModuleImage(const QImage& image)
{
    return image.format() == QImage::Format_Mono &&
           image.text(QStringLiteral("modules")) == QLatin1String("1");
}

} // namespace tarvel::reports::barcode
