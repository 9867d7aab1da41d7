#!/usr/bin/env python3
"""Checks of what a compositor showed of the show.

fills PNG                    the picture reaches every edge of the screenshot (not a 640x480
                             corner of it, no bars)
shape PROTO WIDTH HEIGHT [TITLE]
                             in Weston's protocol dump, the show's buffers are WIDTH x HEIGHT
                             and no viewport scales a buffer to another size (which would
                             stretch the picture); with TITLE, only the client that set that
                             window title is looked at (a native Wayland show), else every
                             client (Xwayland draws for its X clients)
"""
import re
import sys

from PIL import Image


def fills(path):
    image = Image.open(path).convert("RGB")
    w, h = image.size
    pixels = image.load()
    band_w, band_h = max(1, w // 10), max(1, h // 10)
    bands = {
        "left": (0, 0, band_w, h),
        "right": (w - band_w, 0, w, h),
        "top": (0, 0, w, band_h),
        "bottom": (0, h - band_h, w, h),
    }
    for name, (x0, y0, x1, y1) in bands.items():
        lit = total = 0
        for y in range(y0, y1, 2):
            for x in range(x0, x1, 2):
                total += 1
                if max(pixels[x, y]) > 24:
                    lit += 1
        if lit < total // 200:
            sys.exit(f"the {name} edge of the {w}x{h} screenshot is black: the picture does "
                     f"not fill it ({lit} of {total} samples lit)")
    print(f"the picture fills the {w}x{h} screenshot")


LINE = re.compile(r"client (0x[0-9a-f]+) rq ([a-z_0-9]+)@(\d+)\.([a-z_]+)\((.*)\)\s*$")


def numbers(arguments):
    return [float(n) for n in re.findall(r"-?\d+(?:\.\d+)?", arguments)]


def shape(path, width, height, title):
    requests = []
    with open(path, errors="replace") as dump:
        for line in dump:
            m = LINE.search(line)
            if m:
                requests.append(m.groups())
    clients = None
    if title:
        clients = {c for c, iface, _, req, args in requests
                   if iface == "xdg_toplevel" and req == "set_title" and f'"{title}"' in args}
        if not clients:
            sys.exit(f'no client set the title "{title}" in the protocol dump')
    sizes = {}
    viewports = {}
    stretched = []
    for client, iface, obj, req, args in requests:
        if clients is not None and client not in clients:
            continue
        if iface == "wl_surface" and req == "damage_buffer":
            n = numbers(args)
            if len(n) == 4 and n[0] == 0 and n[1] == 0:
                sizes[(int(n[2]), int(n[3]))] = sizes.get((int(n[2]), int(n[3])), 0) + 1
        elif iface == "wl_shm_pool" and req == "create_buffer":
            n = numbers(args.split(",", 1)[1])
            if len(n) >= 2:
                sizes[(int(n[1]), int(n[2]))] = sizes.get((int(n[1]), int(n[2])), 0) + 1
        elif iface == "wp_viewport" and req == "set_source":
            n = numbers(args)
            viewports.setdefault((client, obj), {})["source"] = n[2:4] if len(n) == 4 else None
        elif iface == "wp_viewport" and req == "set_destination":
            n = numbers(args)
            port = viewports.setdefault((client, obj), {})
            source = port.get("source")
            if source and len(n) == 2 and n[0] > 0 and n != source:
                stretched.append(f"{source[0]:g}x{source[1]:g} shown as {n[0]:g}x{n[1]:g}")
    if stretched:
        sys.exit("a viewport scales the picture: " + ", ".join(sorted(set(stretched))))
    if (width, height) not in sizes:
        seen = ", ".join(f"{w}x{h}" for (w, h), _ in sorted(sizes.items(), key=lambda s: -s[1])[:5])
        sys.exit(f"no {width}x{height} buffer was drawn (the most drawn: {seen or 'none'})")
    print(f"the show drew {width}x{height} buffers, none scaled")


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "fills":
        fills(sys.argv[2])
    elif len(sys.argv) >= 5 and sys.argv[1] == "shape":
        shape(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]),
              sys.argv[5] if len(sys.argv) > 5 else "")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
