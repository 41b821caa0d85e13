#!/usr/bin/python3
"""An SMB file server on loopback for the connection tests, on Debian's
python3-impacket.

  servidor_smb.py DIR

Shares DIR/DATOS as "DATOS" to one account: the user name on the first line
of DIR/credenciales, its password on the second. Listens on a loopback port
chosen by the system and writes it to DIR/puerto once it accepts
connections. Stops when its parent process ends.
"""

import logging
import os
import sys
import threading
import time

from impacket import smbserver
from impacket.ntlm import compute_lmhash, compute_nthash


def vigila_padre(padre):
    while os.getppid() == padre:
        time.sleep(0.5)
    os._exit(0)


def main():
    directorio = sys.argv[1]
    logging.disable(logging.CRITICAL)
    with open(os.path.join(directorio, "credenciales"), encoding="utf-8") as f:
        usuario, password = f.read().split("\n", 1)
    servidor = smbserver.SimpleSMBServer(listenAddress="127.0.0.1", listenPort=0)
    servidor.addShare("DATOS", os.path.join(directorio, "DATOS"), "")
    servidor.addCredential(usuario, 0, compute_lmhash(password), compute_nthash(password))
    servidor.setSMB2Support(True)
    puerto = servidor._SimpleSMBServer__server.server_address[1]
    threading.Thread(target=vigila_padre, args=(os.getppid(),), daemon=True).start()
    temporal = os.path.join(directorio, "puerto.tmp")
    with open(temporal, "w") as f:
        f.write(str(puerto))
    os.rename(temporal, os.path.join(directorio, "puerto"))
    servidor.start()


if __name__ == "__main__":
    main()
