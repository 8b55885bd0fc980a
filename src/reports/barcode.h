#pragma once

#include <QByteArray>
#include <QImage>

// Two-dimensional codes made by zint, as images of one pixel per module (a PDF417 row is three
// modules high). A picture item holding such an image (Format_Mono) is drawn as filled rectangles,
// so the code stays sharp at any resolution.
namespace tarvel::reports::barcode {

// The smallest QR code version holding `text` (UTF-8) at error correction level L; null on failure.
QImage qrCode(const QByteArray& text);
// A PDF417 symbol of the HUB-3 slip: 9 data columns, error correction level 4, the bytes as given.
QImage pdf417(const QByteArray& bytes);

// A module image is one made by the two functions above.
bool isModuleImage(const QImage& image);

} // namespace tarvel::reports::barcode
