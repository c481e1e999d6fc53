#!/usr/bin/env python3
"""Writes a PDF of A4 pages that are each one full-page colour image, as a
scanner at 150 dpi makes them: the case where an image is scaled up four
times and crosses every strip of the page.

    bench/scan_pdf.py /tmp/scan.pdf [--pages 2]
"""
import argparse
import zlib

WIDTH, HEIGHT = 1240, 1754  # A4 at 150 dpi
A4_POINTS = (595.276, 841.89)


def image_stream() -> bytes:
    rows = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            rows += bytes(((x * 7 + y * 3) & 255, (x * 3 + y * 5) & 255, (x + y) & 255))
    data = zlib.compress(bytes(rows), 6)
    return (b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
            b"/BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\nstream\n" % (WIDTH, HEIGHT, len(data))
            + data + b"\nendstream")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--pages", type=int, default=2)
    args = parser.parse_args()

    content = b"q %.3f 0 0 %.3f 0 0 cm /Im Do Q" % A4_POINTS
    page_ids = [5 + i for i in range(args.pages)]
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % i for i in page_ids) + b"] /Count %d >>" % args.pages,
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        image_stream(),
    ]
    for _ in page_ids:
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.3f %.3f] /Contents 3 0 R "
                       b"/Resources << /XObject << /Im 4 0 R >> >> >>" % A4_POINTS)
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(args.output, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
