# Reads the two-dimensional codes of a greyscale PGM page with zxing-cpp (python3-zxing-cpp); prints one
# line per code: format, the code's bytes in hex, the same bytes read as ISO 8859-2 (the HUB-3 character
# set) in UTF-8 hex, and the code's four corners in pixels.
import sys

import numpy
import zxingcpp


def pgm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos : pos + 1].isspace():
            pos += 1
        if data[pos : pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end : end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    width, height = int(fields[1]), int(fields[2])
    pixels = numpy.frombuffer(data, dtype=numpy.uint8, count=width * height, offset=pos + 1)
    return pixels.reshape(height, width)


for result in zxingcpp.read_barcodes(pgm(sys.argv[1])):
    p = result.position
    corners = [p.top_left, p.top_right, p.bottom_right, p.bottom_left]
    latin2 = result.bytes.decode("iso-8859-2", errors="replace").encode("utf-8")
    print(result.format.name, result.bytes.hex(), latin2.hex(), " ".join("%d,%d" % (c.x, c.y) for c in corners))
