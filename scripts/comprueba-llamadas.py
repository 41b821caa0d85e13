#!/usr/bin/env python3
"""The house check on file-system calls.

Every file the programs open, create, append to, rename, remove or make in a
directory that others may write is reached through platform/ficheros (its
directory object and the open that follows no member's link). So a raw call
by path (open, fopen, std::ofstream, std::remove, rename, mkdir, unlink, a
QFile, a std::filesystem change...) is refused in the installed code outside
platform/, unless its line is on the allow-list
(scripts/comprueba-llamadas.permitidas), which says why for each.

tests/ and bench/ are not checked: they are not installed, and they build
the very links and files a member would plant.

Usage: comprueba-llamadas.py [--raiz DIR] [--permitidas FILE]
Ends 0 when nothing is refused, 1 otherwise (each refusal as
"path:line: [rule] ..."), 2 on a bad allow-list.
"""

import argparse
import os
import re
import sys

# The folders of installed code; platform/ is where the calls belong.
CARPETAS = ("apps", "core", "crypto", "formats", "server", "tools", "ui")
EXTENSIONES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp")

# A free function called by name: not a member (`f.open(`, `p->open(`) nor
# another namespace's (`x::open(`); `::open(` and `std::fopen(` are.
_LIBRE = r"(?<![\w.>:])(?:std::|::)?"

REGLAS = [
    ("abre", re.compile(_LIBRE + r"(open|open64|openat|openat2|creat|creat64|fopen|fopen64|freopen|opendir)\s*\("),
     "opens a name by path (follows a member's link, may block on a FIFO): use platform/ficheros"),
    ("cambia", re.compile(_LIBRE + r"(rename|renameat|renameat2|link|linkat|symlink|symlinkat|unlink|unlinkat"
                          r"|rmdir|mkdir|mkdirat|mkfifo|mkfifoat|mknod|mknodat|truncate|chmod|fchmodat|chown"
                          r"|lchown|fchownat|mkstemp|mkostemp|mkdtemp|tmpnam|tmpfile)\s*\("),
     "changes a directory by path: use platform/ficheros' directory object"),
    ("borra", re.compile(_LIBRE + r"remove\s*\("),
     "removes a name by path: use platform/ficheros' directory object"),
    ("flujo", re.compile(r"\b(?:basic_)?[oi]?fstream\b"),
     "a C++ file stream opens by path: use platform/ficheros"),
    ("qt", re.compile(r"\bQ(?:Save|Temporary)?File\b(?!::(?:encodeName|decodeName)\b)|\b(?:mkpath|rmpath|removeRecursively)\s*\("),
     "a Qt file or directory change by path: use platform/ficheros"),
    ("filesystem", re.compile(r"\b(?:std::filesystem|fs)::(?:remove|remove_all|rename|create_directory|create_directories"
                              r"|create_symlink|create_directory_symlink|create_hard_link|copy|copy_file|copy_symlink"
                              r"|permissions|resize_file|directory_iterator|recursive_directory_iterator)\b"),
     "std::filesystem works by path: use platform/ficheros"),
]


def SinComentariosNiTextos(texto):
    """The source with comments, string and character literals blanked
    (newlines kept, so line numbers stay) and preprocessor lines dropped."""
    salida = []
    i, n = 0, len(texto)
    while i < n:
        c = texto[i]
        if texto.startswith("//", i):
            fin = texto.find("\n", i)
            i = n if fin < 0 else fin
        elif texto.startswith("/*", i):
            fin = texto.find("*/", i + 2)
            fin = n if fin < 0 else fin + 2
            salida.append("\n" * texto.count("\n", i, fin))
            i = fin
        elif c == "R" and texto.startswith('R"', i) and (i == 0 or not (texto[i - 1].isalnum() or texto[i - 1] == "_")):
            abre = texto.find("(", i + 2)
            delim = texto[i + 2:abre]
            fin = texto.find(")" + delim + '"', abre)
            fin = n if fin < 0 else fin + len(delim) + 2
            salida.append('""' + "\n" * texto.count("\n", i, fin))
            i = fin
        elif c in "\"'":
            j = i + 1
            while j < n and texto[j] != c and texto[j] != "\n":
                j += 2 if texto[j] == "\\" else 1
            salida.append(c + c)
            i = j + 1
        else:
            salida.append(c)
            i += 1
    lineas = "".join(salida).split("\n")
    return ["" if l.lstrip().startswith("#") else l for l in lineas]


def ComaFuera(resto):
    """Whether the argument list starting after '(' has a comma at its own
    depth before it closes (std::remove(first, last, value) is the
    algorithm, not the file call)."""
    nivel = 0
    for c in resto:
        if c in "([{":
            nivel += 1
        elif c in ")]}":
            if nivel == 0:
                return False
            nivel -= 1
        elif c == "," and nivel == 0:
            return True
    return False


def LeePermitidas(ruta):
    """Entries "path | rule | fragment of the line | why"; '#' starts a
    comment line."""
    entradas = []
    with open(ruta, encoding="utf-8") as f:
        for numero, linea in enumerate(f, 1):
            linea = linea.rstrip("\n")
            if not linea.strip() or linea.lstrip().startswith("#"):
                continue
            # The fragment may itself hold " | " (flags or'ed together): the
            # path and rule come first, the why last.
            cabeza = linea.split(" | ", 2)
            partes = cabeza[:2] + cabeza[2].rsplit(" | ", 1) if len(cabeza) == 3 else cabeza
            partes = [p.strip() for p in partes]
            if len(partes) != 4 or not all(partes) or partes[1] not in {r[0] for r in REGLAS}:
                raise ValueError(f"{ruta}:{numero}: expected 'path | rule | fragment | why' with a known rule "
                                 f"({', '.join(r[0] for r in REGLAS)})")
            entradas.append({"ruta": partes[0], "regla": partes[1], "fragmento": partes[2], "donde": f"{ruta}:{numero}",
                             "usada": False})
    return entradas


def Comprueba(raiz, permitidas):
    rechazos = []
    for carpeta in CARPETAS:
        base = os.path.join(raiz, carpeta)
        for dirpath, dirnames, ficheros in os.walk(base):
            dirnames.sort()
            for nombre in sorted(ficheros):
                if not nombre.endswith(EXTENSIONES):
                    continue
                ruta = os.path.join(dirpath, nombre)
                relativa = os.path.relpath(ruta, raiz).replace(os.sep, "/")
                with open(ruta, encoding="utf-8", errors="replace") as f:
                    original = f.read()
                crudas = original.split("\n")
                for i, linea in enumerate(SinComentariosNiTextos(original)):
                    for regla, patron, porque in REGLAS:
                        for m in patron.finditer(linea):
                            if regla == "borra" and ComaFuera(linea[m.end():]):
                                continue
                            cruda = crudas[i] if i < len(crudas) else ""
                            cubren = [e for e in permitidas if e["ruta"] == relativa and e["regla"] == regla
                                      and e["fragmento"] in cruda]
                            for e in cubren:
                                e["usada"] = True
                            if cubren:
                                continue
                            rechazos.append(f"{relativa}:{i + 1}: [{regla}] {porque}\n    {cruda.strip()}")
                            break
    return rechazos


def main():
    aqui = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser(description="Refuses raw file-system calls outside platform/.")
    p.add_argument("--raiz", default=os.path.dirname(aqui))
    p.add_argument("--permitidas", default=os.path.join(aqui, "comprueba-llamadas.permitidas"))
    a = p.parse_args()
    try:
        permitidas = LeePermitidas(a.permitidas)
    except (OSError, ValueError) as e:
        print(e, file=sys.stderr)
        return 2
    rechazos = Comprueba(a.raiz, permitidas)
    sobrantes = [e for e in permitidas if not e["usada"]]
    for r in rechazos:
        print(r)
    for e in sobrantes:
        print(f"{e['donde']}: allow-list entry matches no line ({e['ruta']} | {e['regla']} | {e['fragmento']}): "
              "remove it")
    if rechazos or sobrantes:
        print(f"\n{len(rechazos)} raw file-system call(s) outside platform/ and {len(sobrantes)} stale allow-list "
              f"entr(y/ies). Reach shared directories through platform/ficheros, or add the line to "
              f"{os.path.relpath(a.permitidas)} saying why it is safe.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
