#!/usr/bin/python3
"""A test SMTP server on 127.0.0.1 (Debian's aiosmtpd).

Usage: smtp_server.py PORT FOLDER USER PASSWORD [refuse]

Requires a login with USER and PASSWORD (over plain SMTP: it is a test on the loopback), keeps
every accepted message as FOLDER/<n>.eml with the envelope in FOLDER/<n>.envelope, writes every
command line a client sent, byte for byte up to its LF, into FOLDER/dialogue, and with "refuse"
answers every recipient with 550. Prints "ready" when it listens; ends on SIGTERM.
"""
import asyncio
import logging
import os
import signal
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

port, folder, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
refuse = len(sys.argv) > 5 and sys.argv[5] == "refuse"


class Handler:
    def __init__(self):
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if refuse:
            return "550 5.7.1 Relaying denied for " + address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(folder, str(self.count))
        with open(base + ".eml", "wb") as out:
            out.write(envelope.original_content)
        with open(base + ".envelope", "w") as out:
            out.write("from " + envelope.mail_from + "\n")
            for rcpt in envelope.rcpt_tos:
                out.write("to " + rcpt + "\n")
        return "250 2.0.0 Message accepted"


def authenticate(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user
          and auth_data.password.decode() == password)
    return AuthResult(success=ok, handled=False)


class Dialogue(logging.Handler):
    """The server logs each command line it read ("%r >> %r", peer, line): kept as it came."""

    def emit(self, record):
        if record.msg == "%r >> %r" and isinstance(record.args[1], bytes):
            with open(os.path.join(folder, "dialogue"), "ab") as out:
                out.write(record.args[1] + b"\n")


mail_log = logging.getLogger("mail.log")
mail_log.setLevel(logging.INFO)
mail_log.addHandler(Dialogue())

controller = Controller(Handler(), hostname="127.0.0.1", port=port, authenticator=authenticate,
                        auth_required=True, auth_require_tls=False)
controller.start()
print("ready", flush=True)
signal.sigwait({signal.SIGTERM, signal.SIGINT})
controller.stop()
