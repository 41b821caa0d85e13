#!/usr/bin/env python3
"""Prints, in few lines, why each test of a ctest log did not pass.

    salida-fallos.py LOG

ctest's --output-on-failure prints a failed test's output where it ends,
amid a thousand others; a CI summary that keeps only the last lines of the
log never shows it. `make test` calls this last after a failed run, so the
tail holds each failure's own words: the test's name, then its assertion
messages (a failed check and the lines that explain it) or a sanitizer's
summary, or else the last lines of its output. LOG is a copy of the run's
Testing/Temporary/LastTest.log.
"""
import re
import sys

POR_FALLO = 6     # lines kept from each failed check
POR_PRUEBA = 24   # at most this many lines for one test
ULTIMAS = 8       # the output's last lines when nothing else tells

def resumen(salida):
    lineas = salida.splitlines()
    r = []
    for i, l in enumerate(lineas):
        if re.search(r": Failure$|^SUMMARY: |ERROR: \w+Sanitizer|runtime error:|no se cumplió|mensaje inesperado", l):
            r.extend(lineas[i:i + POR_FALLO])
    if not r:
        r = lineas[-ULTIMAS:]
    return r[:POR_PRUEBA]

def main():
    try:
        texto = open(sys.argv[1], encoding="utf-8", errors="replace").read()
    except (IndexError, OSError) as e:
        print(f"no ctest log to read: {e}")
        return 0
    # Each test's record: its name, its output between the dashes and its
    # verdict ("Test Passed.", "Test Failed.", "Test Pass Reason:" for a
    # skipped one...), after the "Test time" line.
    patron = re.compile(
        r'^\d+/\d+ Test: (?P<nombre>.+?)\n.*?^Output:\n-+\n(?P<salida>.*?)<end of output>\n'
        r'.*?^Test (?!time =)(?P<veredicto>[^\n]*)', re.S | re.M)
    fallos = [m for m in patron.finditer(texto) if not m.group("veredicto").startswith("Pass")]
    if fallos:
        print("== why each failed test failed (its first run) ==")
    for m in fallos:
        print(f"-- {m.group('nombre')}: {m.group('veredicto').strip()}")
        for l in resumen(m.group("salida")):
            print("   " + l[:300])
    return 0

if __name__ == "__main__":
    sys.exit(main())
