#!/usr/bin/python3
"""Builds the two embedded fonts from freely licensed faces of Debian's font packages.

  fonts/Consolas.ttf    <- DejaVu Sans Mono (fonts-dejavu-core; Bitstream Vera licence
                           with public-domain DejaVu changes)
  fonts/carolingia.ttf  <- Blankenburg (fonts-blankenburg; SIL Open Font License 1.1)

Both licences allow modified copies as long as they carry another family name, which is
what this script does: the naming table is rewritten so that the faces answer to the
family names the program asks for. Needs python3-fonttools.

Usage: tools/make-fonts.py resources/fonts
"""
import sys
from fontTools.ttLib import TTFont

FACES = [
    ("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "Consolas.ttf", "Consolas"),
    ("/usr/share/fonts/truetype/blankenburg/Blankenburg_UNZ1A.ttf", "carolingia.ttf", "Carolingia"),
]


def rename(src, dst, family):
    font = TTFont(src)
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (1, 16, 21):
            names.setName(family, record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID in (4, 18):
            names.setName(family, record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID in (2, 17, 22):
            names.setName("Regular", record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID in (3,):
            names.setName(family + " Regular (Kelvor)", record.nameID, record.platformID,
                          record.platEncID, record.langID)
        elif record.nameID in (6, 20):
            names.setName(family, record.nameID, record.platformID, record.platEncID, record.langID)
    font.save(dst)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "resources/fonts"
    for src, name, family in FACES:
        rename(src, f"{out}/{name}", family)


if __name__ == "__main__":
    main()
