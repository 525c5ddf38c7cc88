#!/usr/bin/env python3
"""Checks a report package written by kestrelix-cli.

Usage: check_docx.py [--render] [--timeout SECONDS] FILE.docx

Checks the archive (readable, CRCs right, entries in the writer's order, PNG media stored and
everything else deflated, every entry dated 1980-01-01 00:00 with Unix mode 100644, no extra fields or
data descriptors), that every XML, relationship and SVG part is well-formed, that every content-type
override and every relationship target names an entry, and that every relationship id the document
uses exists. With --render it also converts the file to PDF with LibreOffice and demands a non-empty
PDF: soffice exits 0 even when it cannot load a file.

Exit status 0 when every check passes, 1 otherwise; each problem is printed on its own line.
"""

import argparse
import os
import posixpath
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

FIXED_ENTRIES = [
    "[Content_Types].xml",
    "_rels/.rels",
    "docProps/core.xml",
    "docProps/app.xml",
    "word/document.xml",
    "word/styles.xml",
    "word/settings.xml",
    "word/footer1.xml",
    "word/_rels/document.xml.rels",
]
CONTENT_TYPES_NS = "{http://schemas.openxmlformats.org/package/2006/content-types}"
RELATIONSHIPS_NS = "{http://schemas.openxmlformats.org/package/2006/relationships}"
OFFICE_RELATIONSHIPS_NS = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
UNIX_REGULAR_0644 = 0o100644
UNIX_SYSTEM = 3
DATA_DESCRIPTOR_FLAG = 0x08


def expected_media_names(count):
    """figure1.png, figure1.svg, figure2.png, ... for `count` media entries."""
    names = []
    for i in range(count):
        names.append("word/media/figure%d.%s" % (i // 2 + 1, "png" if i % 2 == 0 else "svg"))
    return names


def check_entries(infos, problems):
    names = [info.filename for info in infos]
    if names[: len(FIXED_ENTRIES)] != FIXED_ENTRIES:
        problems.append("entries do not start with the nine fixed parts in order: %s" % names[:9])
    media = names[len(FIXED_ENTRIES):]
    if media != expected_media_names(len(media)):
        problems.append("media entries out of order or misnamed: %s" % media)
    for info in infos:
        name = info.filename
        stored = name.endswith(".png")
        want = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
        if info.compress_type != want:
            problems.append("%s: compression method %d, expected %d" % (name, info.compress_type, want))
        if info.date_time != (1980, 1, 1, 0, 0, 0):
            problems.append("%s: dated %s, expected 1980-01-01 00:00:00" % (name, info.date_time))
        if info.create_system != UNIX_SYSTEM or (info.external_attr >> 16) != UNIX_REGULAR_0644:
            problems.append("%s: mode %o from system %d, expected 100644 from Unix"
                            % (name, info.external_attr >> 16, info.create_system))
        if info.extra:
            problems.append("%s: has extra fields" % name)
        if info.flag_bits & DATA_DESCRIPTOR_FLAG:
            problems.append("%s: has a data descriptor" % name)


def parse_parts(archive, names, problems):
    """Parses every XML, relationship and SVG part; returns the trees by name."""
    trees = {}
    for name in names:
        if not (name.endswith(".xml") or name.endswith(".rels") or name.endswith(".svg")):
            continue
        try:
            trees[name] = ET.fromstring(archive.read(name))
        except ET.ParseError as error:
            problems.append("%s: not well-formed XML: %s" % (name, error))
    return trees


def check_content_types(trees, names, problems):
    types = trees.get("[Content_Types].xml")
    if types is None:
        return
    defaults = set()
    for element in types:
        if element.tag == CONTENT_TYPES_NS + "Default":
            defaults.add(element.get("Extension", "").lower())
        elif element.tag == CONTENT_TYPES_NS + "Override":
            part = element.get("PartName", "")
            if part.lstrip("/") not in names:
                problems.append("content type override for missing part %s" % part)
    for name in names:
        extension = name.rsplit(".", 1)[-1].lower() if "." in name else ""
        if name != "[Content_Types].xml" and extension not in defaults:
            overridden = any(e.get("PartName", "").lstrip("/") == name for e in types)
            if not overridden:
                problems.append("%s: no content type" % name)


def check_relationships(trees, names, problems):
    """Checks the targets of every .rels part; returns the ids of the document's relationships."""
    document_ids = set()
    for rels_name, tree in trees.items():
        if not rels_name.endswith(".rels"):
            continue
        # "word/_rels/document.xml.rels" describes "word/document.xml": targets are relative to "word/".
        source_dir = posixpath.dirname(posixpath.dirname(rels_name))
        for relationship in tree.iter(RELATIONSHIPS_NS + "Relationship"):
            if relationship.get("TargetMode") == "External":
                continue
            target = posixpath.normpath(posixpath.join(source_dir, relationship.get("Target", "")))
            if target not in names:
                problems.append("%s: relationship %s targets missing part %s"
                                % (rels_name, relationship.get("Id"), target))
            if rels_name == "word/_rels/document.xml.rels":
                document_ids.add(relationship.get("Id"))
    return document_ids


def check_document_references(trees, document_ids, problems):
    for part in ("word/document.xml", "word/footer1.xml"):
        tree = trees.get(part)
        if tree is None:
            continue
        for element in tree.iter():
            for key, value in element.attrib.items():
                if key.startswith(OFFICE_RELATIONSHIPS_NS) and value not in document_ids:
                    problems.append("%s: relationship id %s is not defined" % (part, value))


def render(path, timeout, problems):
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if soffice is None:
        problems.append("--render: soffice not found")
        return
    with tempfile.TemporaryDirectory(prefix="check_docx.") as work:
        # A profile of its own: parallel runs must not share one.
        profile = "file://" + os.path.join(work, "profile")
        command = [soffice, "-env:UserInstallation=" + profile, "--headless", "--norestore",
                   "--convert-to", "pdf", "--outdir", work, path]
        try:
            result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            problems.append("--render: LibreOffice did not finish within %d s" % timeout)
            return
        pdf = os.path.join(work, os.path.splitext(os.path.basename(path))[0] + ".pdf")
        if result.returncode != 0:
            problems.append("--render: soffice exited with status %d" % result.returncode)
        if not os.path.isfile(pdf) or os.path.getsize(pdf) == 0:
            problems.append("--render: LibreOffice wrote no PDF: %s"
                            % (result.stderr.decode(errors="replace").strip() or "no message"))
            return
        with open(pdf, "rb") as handle:
            if handle.read(5) != b"%PDF-":
                problems.append("--render: the converted file is not a PDF")


def check(path, render_too, timeout):
    problems = []
    try:
        archive = zipfile.ZipFile(path)
    except (OSError, zipfile.BadZipFile) as error:
        return ["not a readable ZIP archive: %s" % error]
    with archive:
        infos = archive.infolist()
        names = [info.filename for info in infos]
        try:
            bad = archive.testzip()
        except (zipfile.BadZipFile, OSError, EOFError, ValueError) as error:
            return ["archive data unreadable: %s" % error]
        if bad is not None:
            problems.append("%s: CRC mismatch" % bad)
        check_entries(infos, problems)
        trees = parse_parts(archive, names, problems)
        check_content_types(trees, set(names), problems)
        document_ids = check_relationships(trees, set(names), problems)
        check_document_references(trees, document_ids, problems)
    if render_too and not problems:
        render(path, timeout, problems)
    return problems


def main():
    parser = argparse.ArgumentParser(description="Checks a DOCX report package.")
    parser.add_argument("file")
    parser.add_argument("--render", action="store_true", help="also convert to PDF with LibreOffice")
    parser.add_argument("--timeout", type=int, default=180, help="seconds allowed for the conversion")
    arguments = parser.parse_args()
    problems = check(arguments.file, arguments.render, arguments.timeout)
    for problem in problems:
        print("check_docx: %s: %s" % (arguments.file, problem), file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
