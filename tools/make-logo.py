#!/usr/bin/python3
"""Draws the Kelvor logo (1000 x 1000 PNG): a shield over a night sky with the letter K
set in the embedded decorative face. Needs python3-pil.

Usage: tools/make-logo.py resources/logo.png
"""
import math
import sys
from PIL import Image, ImageDraw, ImageFont

SIZE = 1000


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "resources/logo.png"
    img = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)

    # round dark-blue disc with a lighter rim
    d.ellipse((20, 20, SIZE - 20, SIZE - 20), fill=(22, 30, 52, 255), outline=(238, 160, 64, 255), width=18)
    # stars
    for i in range(40):
        a = i * 2.39996
        r = 180 + (i * 37) % 270
        x = SIZE / 2 + r * math.cos(a)
        y = SIZE / 2 + r * math.sin(a) * 0.9 - 60
        s = 3 + i % 4
        d.ellipse((x - s, y - s, x + s, y + s), fill=(235, 235, 235, 200))
    # mountains
    d.polygon([(60, 760), (300, 420), (430, 600), (560, 380), (940, 760), (900, 840), (100, 840)],
              fill=(58, 58, 58, 255))
    d.polygon([(300, 420), (350, 490), (300, 470), (260, 480)], fill=(235, 235, 235, 255))
    d.polygon([(560, 380), (620, 460), (565, 440), (515, 455)], fill=(235, 235, 235, 255))
    # shield
    shield = [(500, 250), (690, 320), (670, 600), (500, 760), (330, 600), (310, 320)]
    d.polygon(shield, fill=(127, 20, 20, 255), outline=(238, 160, 64, 255))
    d.line(shield + [shield[0]], fill=(238, 160, 64, 255), width=14)
    try:
        font = ImageFont.truetype("resources/fonts/carolingia.ttf", 330)
    except OSError:
        font = ImageFont.load_default()
    d.text((500, 500), "K", font=font, fill=(238, 160, 64, 255), anchor="mm")
    img.save(out, optimize=True)


if __name__ == "__main__":
    main()
