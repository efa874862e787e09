#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Makes OCR test tracks from known text: lines rendered with Debian's DejaVu
fonts by ImageMagick, some italic, some on two lines, light text with a dark
outline and dark text with a light one, as

  hd.sup           1920x1080 PGS, anti-aliased, written by make_pgs.py; every
                   fifth cue yellow in a black box
  sd.idx, sd.sub   720x576 VobSub from spumux (three colours, as DVDs carry)
  fr.sup           1920x1080 PGS of French lines (accents), read with --lang fra
  hi_fr.sup        1920x1080 PGS as film tracks for the hard of hearing show
  hi_de.sup        them: sound descriptions and speakers in white, yellow, cyan,
                   green, magenta, red and light grey, with a dark, a light or
                   no outline or in a box, single short words up to three
                   lines, italics; French and German
  hi_fr576.sup     the French ones at 720x576, for a VobSub made of it by
                   `subdec convert` (listed as hi_fr576.idx)
  expected.json    per track, per cue: start, end, lines, italic

Usage: make_ocr_tracks.py OUTDIR [COUNT]   (COUNT cues per track, default 12)
"""
import json
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "subdec", "tests"))
import make_pgs  # noqa: E402
from pngread import read_png  # noqa: E402

TEXTS = [
    ["Where were you last night?", "I waited for hours."],
    ["Nobody told me the train was late."],
    ["We have to leave before dawn,", "or they will find us."],
    ["It's only 42 kilometres from here."],
    ["Don't look back. Just keep walking!"],
    ["She said: \"Call me tomorrow.\""],
    ["The museum opens at half past nine,", "except on Mondays."],
    ["Can you hear me? Hello?"],
    ["I never wanted any of this."],
    ["Thank you, Doctor Martin."],
    ["If the river rises again,", "the bridge will not hold."],
    ["Quiet, please. The judge is coming."],
    ["Everything changed in the winter of 1998."],
    ["Give me the keys, now."],
    ["They sold the farm and moved", "to a small flat in the city."],
    ["What time does the last bus leave?"],
]


TEXTS_FR = [
    ["Où étais-tu hier soir ?", "Je t'ai attendu des heures."],
    ["Personne ne m'a dit que le train était en retard."],
    ["Il faut partir avant l'aube,", "sinon ils nous trouveront."],
    ["C'est à quarante-deux kilomètres d'ici."],
    ["Ne te retourne pas. Continue à marcher !"],
    ["Le musée ouvre à neuf heures et demie,", "sauf le lundi."],
    ["Merci, docteur Lefèvre."],
    ["Tout a changé pendant l'hiver 1998."],
]


# Film tracks for the hard of hearing: (lines, fill, outline) with the
# outline "dark", "light", "none" or "box".
HI_FR = [
    (["[Musique inquiétante]"], "#e020e0", "dark"),
    (["Oui."], "white", "dark"),
    (["(Il soupire)"], "#f0e010", "dark"),
    (["- Tu es là ?", "- Évidemment."], "white", "none"),
    (["[Sonnerie de téléphone]"], "#00e0e0", "dark"),
    (["Non !"], "#20e020", "dark"),
    (["Ça ne changera rien,", "crois-moi, à ce qu'on a vécu", "pendant ces années-là."],
     "white", "dark"),
    (["[Cris au loin]"], "#e02020", "light"),
    (["Où est passé le garçon ?"], "#c0c0c0", "dark"),
    (["(Elle chuchote) Pas maintenant."], "#e020e0", "light"),
    (["Déjà ?"], "#f0e010", "box"),
    (["[Porte qui claque]"], "#00e0e0", "none"),
    (["Hélène, écoute-moi bien."], "#20e020", "light"),
    (["Bien sûr."], "white", "box"),
]

HI_DE = [
    (["[Unheimliche Musik]"], "#e020e0", "dark"),
    (["Ja."], "white", "dark"),
    (["Was ist los?", "Ich weiß es nicht."], "#f0e010", "dark"),
    (["(Er flüstert) Die Straße ist gesperrt."], "#00e0e0", "dark"),
    (["Tschüss!"], "#20e020", "light"),
    (["Für Jürgen war es", "zu spät, und die Brücke", "lag schon im Wasser."], "white", "none"),
    (["[Hund bellt]"], "#e02020", "dark"),
    (["Größer als das Haus?"], "#c0c0c0", "box"),
    (["Schön."], "#e020e0", "light"),
    (["Übermorgen kommt sie zurück."], "white", "dark"),
]


def run(*args, **kw):
    kw.setdefault("stdout", subprocess.DEVNULL)
    r = subprocess.run(args, stderr=subprocess.PIPE, **kw)
    if r.returncode != 0:
        sys.exit("%s failed: %s" % (args[0], r.stderr.decode(errors="replace")[-2000:]))


def style(i):
    """Italic every third cue, dark text every fourth, yellow text in a black
    box (as broadcasts show it) every fifth."""
    return i % 3 == 2, i % 4 == 3, i % 5 == 4


def render(path, lines, italic, dark, pointsize, stroke, antialias, boxed=False):
    font = "DejaVu-Sans-Oblique" if italic else "DejaVu-Sans"
    fill, edge = ("#101010", "#f0f0f0") if dark else ("white", "black")
    if boxed:
        fill, edge, stroke = "#f0e010", "black", 0
    text = "\n".join(lines)
    args = ["convert", "-size", "2000x400", "xc:none", "-font", font, "-pointsize", str(pointsize),
            "-gravity", "center"]
    if not antialias:
        args.append("+antialias")
    args += ["-stroke", edge, "-strokewidth", str(stroke), "-fill", edge, "-annotate", "+0+0", text,
             "-stroke", "none", "-fill", fill, "-annotate", "+0+0", text, "-trim", "+repage"]
    if boxed:
        args += ["-background", "black", "-flatten", "-bordercolor", "black", "-border", "12"]
    if antialias:
        args += ["+dither", "-colors", "200"]
    run(*args, "png32:" + path)
    return read_png(path)


def render_hi(path, lines, italic, fill, outline, pointsize, stroke):
    """A hard-of-hearing caption: any fill colour, its outline dark, light,
    none or a box behind it, anti-aliased."""
    font = "DejaVu-Sans-Oblique" if italic else "DejaVu-Sans"
    text = "\n".join(lines)
    args = ["convert", "-size", "2000x600", "xc:none", "-font", font, "-pointsize", str(pointsize),
            "-gravity", "center"]
    if outline in ("dark", "light"):
        edge = "#101010" if outline == "dark" else "#f4f4f4"
        args += ["-stroke", edge, "-strokewidth", str(stroke), "-fill", edge, "-annotate", "+0+0",
                 text]
    args += ["-stroke", "none", "-fill", fill, "-annotate", "+0+0", text, "-trim", "+repage"]
    if outline == "box":
        args += ["-background", "#202020", "-flatten", "-bordercolor", "#202020", "-border",
                 str(stroke * 2)]
    args += ["+dither", "-colors", "200"]
    run(*args, "png32:" + path)
    return read_png(path)


def make_hi(out, cues, work, name, width, height, pointsize, stroke):
    pictures = [render_hi(os.path.join(work, "%s%d.png" % (name, n)), cue["lines"], cue["italic"],
                          cue["fill"], cue["outline"], pointsize, stroke)
                for n, cue in enumerate(cues)]
    write_pgs(os.path.join(out, name), cues, pictures, width, height, height // 14)


def write_pgs(path, cues, pictures, width, height, bottom):
    """Each picture centred, @p bottom lines above the canvas's foot."""
    stream = bytearray()
    blank = bytearray(width * 4)
    for n, (cue, (w, h, rows)) in enumerate(zip(cues, pictures)):
        x0, y0 = (width - w) // 2, height - bottom - h
        canvas = [blank] * height
        for y in range(h):
            row = bytearray(blank)
            row[x0 * 4:(x0 + w) * 4] = rows[y]
            canvas[y0 + y] = row
        stream += make_pgs.display_sets(width, height, n, cue["start"], cue["end"], False, canvas)
    with open(path, "wb") as f:
        f.write(stream)


def hi_cues(table):
    cues = []
    for n, (lines, fill, outline) in enumerate(table):
        start = 1.0 + 3.0 * n
        cues.append(dict(start=start, end=start + 2.0, lines=lines, italic=n % 4 == 2, fill=fill,
                         outline=outline))
    return cues


def make_hd(out, cues, work, name="hd.sup"):
    pictures = [render(os.path.join(work, "%s%d.png" % (name, n)), cue["lines"], cue["italic"],
                       cue["dark"], 54, 8, True, cue["boxed"]) for n, cue in enumerate(cues)]
    write_pgs(os.path.join(out, name), cues, pictures, 1920, 1080, 80)


def stamp(seconds):
    return "00:%02d:%05.2f" % (int(seconds) // 60, seconds % 60)


def make_sd(out, cues, work):
    last = cues[-1]["end"] + 2
    run("ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
        "color=c=black:s=720x576:r=25:d=%d" % last, "-c:v", "mpeg2video", "-b:v", "100k",
        "-aspect", "4:3", "-f", "dvd", os.path.join(work, "video.mpg"))
    spus = []
    for n, cue in enumerate(cues):
        png = os.path.join(work, "sd%d.png" % n)
        w, h, _ = render(png, cue["lines"], cue["italic"], cue["dark"], 26, 4, False)
        spus.append('<spu start="%s" end="%s" image="%s" xoffset="%d" yoffset="%d"/>' %
                    (stamp(cue["start"]), stamp(cue["end"]), png, ((720 - w) // 2) & ~1,
                     (576 - 40 - h) & ~1))
    with open(os.path.join(work, "spu.xml"), "w") as f:
        f.write("<subpictures><stream>\n%s\n</stream></subpictures>\n" % "\n".join(spus))
    with open(os.path.join(work, "video.mpg"), "rb") as src, \
            open(os.path.join(work, "dvd.mpg"), "wb") as dst:
        run("spumux", "-m", "dvd", "-s", "0", os.path.join(work, "spu.xml"), stdin=src, stdout=dst)
    run("ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-copyts", "-i",
        os.path.join(work, "dvd.mpg"), "-map", "0:s", "-c:s", "copy", os.path.join(work, "sd.mkv"))
    run("mkvextract", os.path.join(work, "sd.mkv"), "tracks", "0:" + os.path.join(work, "sd.idx"))
    # spumux keeps the palette for the IFO; every colour it met goes into the
    # .idx as a ripper reading the IFO would write it.
    palette = ", ".join(["000000", "ffffff", "101010", "f0f0f0"] + ["000000"] * 12)
    with open(os.path.join(work, "sd.idx")) as f:
        idx = f.read().split("\n")
    idx.insert(1, "size: 720x576\npalette: " + palette)
    with open(os.path.join(out, "sd.idx"), "w") as f:
        f.write("\n".join(idx))
    os.replace(os.path.join(work, "sd.sub"), os.path.join(out, "sd.sub"))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 12
    os.makedirs(out, exist_ok=True)
    cues = []
    for n in range(count):
        italic, dark, boxed = style(n)
        start = 1.0 + 3.0 * n
        cues.append(dict(start=start, end=start + 2.0, lines=TEXTS[n % len(TEXTS)],
                         italic=italic, dark=dark, boxed=boxed))
    french = []
    for n in range(min(count, len(TEXTS_FR))):
        italic, dark, boxed = style(n)
        start = 1.0 + 3.0 * n
        french.append(dict(start=start, end=start + 2.0, lines=TEXTS_FR[n], italic=italic,
                           dark=dark, boxed=boxed))
    with tempfile.TemporaryDirectory() as work:
        make_hd(out, cues, work)
        make_sd(out, cues, work)
        make_hd(out, french, work, "fr.sup")
        hi_fr, hi_de = hi_cues(HI_FR), hi_cues(HI_DE)
        make_hi(out, hi_fr, work, "hi_fr.sup", 1920, 1080, 54, 6)
        make_hi(out, hi_de, work, "hi_de.sup", 1920, 1080, 54, 6)
        make_hi(out, hi_fr, work, "hi_fr576.sup", 720, 576, 28, 3)
    with open(os.path.join(out, "expected.json"), "w") as f:
        json.dump({"hd.sup": cues, "sd.idx": cues, "fr.sup": french, "hi_fr.sup": hi_fr,
                   "hi_de.sup": hi_de, "hi_fr576.idx": hi_fr}, f, indent=1, ensure_ascii=False)


if __name__ == "__main__":
    main()
