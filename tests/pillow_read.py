"""Prints what Pillow reads from an indexed picture (PCX, PNG): the pixel indices, then the palette, in hex."""
import sys

from PIL import Image

with Image.open(sys.argv[1]) as picture:
    # Pillow reads a palette that is an identity grey ramp as a grey picture.
    assert picture.mode in ("P", "L"), picture.mode
    print(picture.tobytes().hex())
    palette = picture.getpalette() if picture.mode == "P" else [v for i in range(256) for v in (i, i, i)]
    print(bytes(palette[:768]).hex())
