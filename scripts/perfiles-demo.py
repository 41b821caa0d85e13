#!/usr/bin/env python3
"""Writes profile records for the demo installation, byte for byte in the
store's layouts (cp1252 texts in fixed fields, 32-bit little-endian
integers, each record followed by its status byte 'A').

  perfiles-demo.py DIR usuario ALIAS TIPO DN [SERIE]
  perfiles-demo.py DIR aplicacion NOMBRE SENTIDO MODO DATOS FIRMAS PLANTILLA VISOR [HABILITACION_AUTOMATICA [ATTACHED]]
  perfiles-demo.py DIR relacion USUARIO GRUPO APLICACION

Each call appends one record to its file in the profiles directory DIR.
"""
import struct
import sys


def texto(valor, ancho):
    b = valor.encode('cp1252')[: ancho - 1]
    return b + b'\0' * (ancho - len(b))


def entero(v):
    return struct.pack('<i', int(v))


def usuario(alias, tipo, dn, serie=''):
    cert = texto(dn, 450) + texto('', 450) + texto(serie, 41)
    r = texto(alias, 25) + entero(tipo) + entero(1) + cert + bytes(941 * 2) + texto(alias.lower() + '@empresa.demo', 100) + entero(0)
    assert len(r) == 2960
    return 'userqz.cfg', r


def aplicacion(nombre, sentido, modo, datos, firmas, plantilla, visor, automatica='0', attached='1'):
    r = (texto(nombre, 25) + entero(sentido) + texto(modo, 50) + entero(attached) + entero(0) + entero(0) + texto(datos, 260) +
         texto(firmas, 260) + texto('', 260) + entero(0) + texto('', 260) + texto('', 260) + texto(plantilla, 260) +
         texto(visor, 260) + texto('', 100) + entero(0) + entero(automatica) + entero(0) + texto('', 260) + texto('', 35) +
         texto('', 100))
    assert len(r) == 2422
    return 'aplicqz.cfg', r


def relacion(usuario_, grupo, aplicacion_):
    r = (texto(usuario_, 25) + texto(grupo, 25) + texto(aplicacion_, 25) + texto('', 1000) + texto('', 1000) + entero(1) +
         entero(1) + entero(1) + texto('', 25) + texto('Madrid', 35) + texto('Madrid', 35) + texto('28001', 16) +
         texto('ES', 16) + texto('Apoderado', 20) + texto('Aprobado', 20))
    assert len(r) == 2254
    return 'aplicgroupuserqz.cfg', r


def main():
    directorio, tipo, *args = sys.argv[1:]
    nombre, registro = {'usuario': usuario, 'aplicacion': aplicacion, 'relacion': relacion}[tipo](*args)
    with open(f'{directorio}/{nombre}', 'ab') as f:
        f.write(registro + b'A')


if __name__ == '__main__':
    main()
