#!/usr/bin/env python3
"""Writes the page's index.html with its Content-Security-Policy: stamp_page.py IN.html OUT.html.
The policy lets the page load its own files only, and run its own scripts and styles only: the
inline script and style of IN are named by their SHA-256 digests, which this computes, in place of
@PAGE_POLICY@."""
import base64
import hashlib
import re
import sys


def digests(html, tag):
    return " ".join("'sha256-" + base64.b64encode(hashlib.sha256(body.encode()).digest()).decode() + "'"
                    for body in re.findall(rf"<{tag}>(.*?)</{tag}>", html, re.S))


def main():
    source, target = sys.argv[1], sys.argv[2]
    html = open(source, encoding="utf-8").read()
    policy = ("default-src 'none'; "
              f"script-src 'self' 'wasm-unsafe-eval' {digests(html, 'script')}; "
              f"style-src {digests(html, 'style')}; "
              "img-src 'self'; connect-src 'self'; worker-src 'self'; manifest-src 'self'; "
              "base-uri 'none'; form-action 'none'")
    if "@PAGE_POLICY@" not in html:
        sys.exit(f"{source}: no @PAGE_POLICY@ to fill in")
    open(target, "w", encoding="utf-8").write(html.replace("@PAGE_POLICY@", policy))


if __name__ == "__main__":
    main()
