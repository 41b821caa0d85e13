#!/usr/bin/python3
"""An SMTP sink for the tests, on Debian's aiosmtpd.

Listens on a loopback port chosen by the system and writes it to
DIR/puerto. Every mail received is decoded with Python's own mail parser
and stored in DIR/mensaje-N/ (N from 1, the directory renamed into place
only when complete):

  sobre        the envelope: "MAIL FROM:<x>", then one "RCPT TO:<y>" per line
  usuario      the login name the client authenticated with (empty: none)
  tls          "1" when the mail came over STARTTLS
  crudo.eml    the message as received
  cabeceras    the header names of the message, one a line, in order
  asunto, para the decoded Subject and To headers (UTF-8)
  charset      the charset declared for the text part
  cuerpo       the text part, decoded (UTF-8, line ends as received)
  adjunto-K.nombre, adjunto-K.datos   each attachment's file name and bytes

Options: --tls CERT KEY offers STARTTLS; --credenciales FILE (the user
name on its first line, the password on its second) demands a login with
those credentials (over STARTTLS when --tls is given). The
sink stops when DIR/parar appears or its parent process ends.
"""

import argparse
import asyncio
import email
import email.header
import email.policy
import os
import socket
import ssl

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Receptor:
    def __init__(self, directorio):
        self.directorio = directorio
        self.cuenta = 0

    async def handle_DATA(self, server, session, envelope):
        self.cuenta += 1
        final = os.path.join(self.directorio, "mensaje-%d" % self.cuenta)
        tmp = final + ".tmp"
        os.makedirs(tmp)

        def escribe(nombre, datos):
            with open(os.path.join(tmp, nombre), "wb") as f:
                f.write(datos if isinstance(datos, bytes) else datos.encode("utf-8"))

        sobre = "MAIL FROM:<%s>\n" % envelope.mail_from
        sobre += "".join("RCPT TO:<%s>\n" % r for r in envelope.rcpt_tos)
        escribe("sobre", sobre)
        escribe("usuario", getattr(session, "qz_usuario", ""))
        escribe("tls", "1" if session.ssl else "0")
        crudo = envelope.original_content
        escribe("crudo.eml", crudo)

        m = email.message_from_bytes(crudo, policy=email.policy.compat32)
        escribe("cabeceras", "".join(k + "\n" for k in m.keys()))

        def decodifica(valor):
            if valor is None:
                return ""
            return str(email.header.make_header(email.header.decode_header(valor)))

        escribe("asunto", decodifica(m.get("Subject")))
        escribe("para", decodifica(m.get("To")))
        k = 0
        for parte in m.walk():
            if parte.is_multipart():
                continue
            if parte.get_content_disposition() == "attachment":
                k += 1
                escribe("adjunto-%d.nombre" % k, parte.get_filename() or "")
                escribe("adjunto-%d.datos" % k, parte.get_payload(decode=True))
            elif parte.get_content_type() == "text/plain":
                charset = parte.get_content_charset() or ""
                escribe("charset", charset)
                escribe("cuerpo", parte.get_payload(decode=True).decode(charset or "ascii"))
        os.rename(tmp, final)
        return "250 OK"


def autenticador(usuario, password):
    def comprueba(server, session, envelope, mechanism, auth_data):
        if (isinstance(auth_data, LoginPassword)
                and auth_data.login.decode() == usuario
                and auth_data.password.decode() == password):
            session.qz_usuario = usuario
            return AuthResult(success=True)
        return AuthResult(success=False, handled=False)
    return comprueba


async def principal(args):
    padre = os.getppid()
    parametros = {"hostname": "sumidero.prueba"}
    if args.tls:
        contexto = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        contexto.load_cert_chain(args.tls[0], args.tls[1])
        parametros["tls_context"] = contexto
    if args.credenciales is not None:
        with open(args.credenciales, encoding="utf-8") as f:
            usuario, password = f.read().split("\n")[:2]
        parametros["authenticator"] = autenticador(usuario, password)
        parametros["auth_required"] = True
        parametros["auth_require_tls"] = bool(args.tls)
    else:
        parametros["auth_require_tls"] = False

    receptor = Receptor(args.directorio)
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", 0))
    bucle = asyncio.get_running_loop()
    servidor = await bucle.create_server(lambda: SMTP(receptor, **parametros), sock=sock)
    puerto = sock.getsockname()[1]
    with open(os.path.join(args.directorio, "puerto.tmp"), "w") as f:
        f.write(str(puerto))
    os.rename(os.path.join(args.directorio, "puerto.tmp"), os.path.join(args.directorio, "puerto"))

    parar = os.path.join(args.directorio, "parar")
    while not os.path.exists(parar) and os.getppid() == padre:
        await asyncio.sleep(0.05)
    servidor.close()


if __name__ == "__main__":
    p = argparse.ArgumentParser()
    p.add_argument("directorio")
    p.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    p.add_argument("--credenciales")
    asyncio.run(principal(p.parse_args()))
