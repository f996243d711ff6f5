#!/usr/bin/python3
"""A real SMTP server for the mail tests, on a free loopback port.

Prints "READY <port>" once it listens, and runs until its standard input
closes. Each accepted message is written to the mail folder as JSON: the
envelope, the decoded subject and body, the attachments in base64, whether
the session was encrypted and who logged in. With --maildir and --mbox it
also delivers each message, as received, into a Maildir folder and an mbox
file through Python's mailbox module, as a local mail server would.
"""
import argparse
import asyncio
import base64
import email
import email.policy
import json
import mailbox
import os
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

parser = argparse.ArgumentParser()
parser.add_argument("--mail-dir", required=True)
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--user", default="")
parser.add_argument("--password", default="")
parser.add_argument("--maildir")
parser.add_argument("--mbox")
args = parser.parse_args()


class Handler:
    def __init__(self):
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.endswith("@recusado.test"):
            return "550 5.1.1 Caixa postal inexistente"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        message = email.message_from_bytes(envelope.content, policy=email.policy.default)
        body = ""
        attachments = []
        for part in message.walk():
            if part.is_multipart():
                continue
            if part.get_filename():
                attachments.append({"name": part.get_filename(), "type": part.get_content_type(),
                                    "data": base64.b64encode(part.get_payload(decode=True)).decode()})
            elif part.get_content_type() == "text/plain":
                body = part.get_content()
        self.count += 1
        record = {"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                  "from": str(message["From"]), "to": str(message["To"]), "subject": str(message["Subject"]),
                  "body": body, "attachments": attachments, "tls": session.ssl is not None,
                  "login": session.auth_data.login.decode() if session.auth_data else None}
        with open(os.path.join(args.mail_dir, "%03d.json" % self.count), "w", encoding="utf-8") as f:
            json.dump(record, f, ensure_ascii=False)
        if args.maildir:
            mailbox.Maildir(args.maildir).add(envelope.original_content)
        if args.mbox:
            box = mailbox.mbox(args.mbox)
            box.lock()
            try:
                box.add(envelope.original_content)
                box.flush()
            finally:
                box.unlock()
        return "250 Mensagem aceita"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = auth_data.login.decode() == args.user and auth_data.password.decode() == args.password
    return AuthResult(success=ok, handled=False, auth_data=auth_data)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


params = {"authenticator": authenticator, "auth_required": bool(args.user)}
if args.cert:
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    params.update(tls_context=context, require_starttls=True, auth_require_tls=True)
else:
    params.update(auth_require_tls=False)
port = free_port()
controller = Controller(Handler(), hostname="127.0.0.1", port=port, server_hostname="localhost", **params)
controller.start()
print("READY %d" % port, flush=True)
sys.stdin.read()
controller.stop()
