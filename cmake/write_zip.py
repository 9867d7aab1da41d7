#!/usr/bin/env python3
"""write_zip.py ZIP FOLDER DATE: writes ZIP holding FOLDER (its name as the archive's one
top folder) and everything below it, in name order, every entry dated DATE (YYYY-MM-DD) and
carrying no other times or owners (programs 755, other files 644), so that the same files
always give the same archive."""
import os
import sys
import zipfile


def main():
    target, folder, date = sys.argv[1:4]
    year, month, day = (int(part) for part in date.split("-"))
    parent = os.path.dirname(os.path.abspath(folder))
    names = []
    for here, dirs, files in os.walk(folder):
        names.append(here)
        names.extend(os.path.join(here, f) for f in files)
    temporary = target + ".partial"
    with zipfile.ZipFile(temporary, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name in sorted(names, key=lambda n: os.path.relpath(n, parent)):
            stored = os.path.relpath(name, parent).replace(os.sep, "/")
            is_folder = os.path.isdir(name)
            entry = zipfile.ZipInfo(stored + ("/" if is_folder else ""), (year, month, day, 0, 0, 0))
            entry.create_system = 3  # Unix, so that the modes below mean what they say
            executable = is_folder or os.stat(name).st_mode & 0o100
            mode = (0o40000 if is_folder else 0o100000) | (0o755 if executable else 0o644)
            entry.external_attr = (mode << 16) | (0x10 if is_folder else 0)
            entry.compress_type = zipfile.ZIP_STORED if is_folder else zipfile.ZIP_DEFLATED
            data = b"" if is_folder else open(name, "rb").read()
            archive.writestr(entry, data)
    os.replace(temporary, target)


if __name__ == "__main__":
    main()
