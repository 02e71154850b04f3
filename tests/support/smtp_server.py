#!/usr/bin/python3
"""A local SMTP server for the tests, on Debian's aiosmtpd.

Usage: smtp_server.py MODE [--cert FILE --key FILE] [--user LOGIN --password SECRET] [--port N]
MODE: starttls (STARTTLS offered), implicit (TLS from the first byte), plain (no TLS at all),
hang (takes connections and never says a word).
Listens on 127.0.0.1 at a free port and prints "PORT n". Each mail it takes becomes one line of
JSON on stdout: envelope, login, whether TLS was on, the raw bytes (base64) and the subject and
body as Python's own mail parser decodes them. So does each connection as it opens and as it
closes: {"connection": number from 0 on, "event": "open" or "closed", "ms": the server's
monotonic clock}.
"""
import argparse
import asyncio
import base64
import email
import email.policy
import json
import logging
import ssl
import sys
import time
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def emit(record):
    sys.stdout.write(json.dumps(record, ensure_ascii=True) + "\n")
    sys.stdout.flush()


class Connections:
    """Numbers the connections in the order they open and reports their opening and closing."""

    def __init__(self):
        self.count = 0

    def opened(self):
        number = self.count
        self.count += 1
        self.report(number, "open")
        return number

    @staticmethod
    def report(number, event):
        emit({"connection": number, "event": event, "ms": time.monotonic() * 1000})


connections = Connections()


class ReportingSMTP(SMTP):
    connection_number = None
    connection_closed = False

    def connection_made(self, transport):
        if self.connection_number is None:  # STARTTLS makes the connection again, over TLS
            self.connection_number = connections.opened()
        super().connection_made(transport)

    def connection_lost(self, error):
        super().connection_lost(error)
        if self.connection_number is not None and not self.connection_closed:
            self.connection_closed = True
            connections.report(self.connection_number, "closed")


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.endswith("@refused.example"):
            return "550 5.1.1 No such mailbox here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content or envelope.content
        if isinstance(raw, str):
            raw = raw.encode("utf-8", "surrogateescape")
        message = email.message_from_bytes(raw, policy=email.policy.default)
        tls = session.ssl is not None or server.transport.get_extra_info("ssl_object") is not None
        emit({
            "from": envelope.mail_from,
            "rcpt": envelope.rcpt_tos,
            "login": session.auth_data.login.decode("utf-8") if session.authenticated else None,
            "tls": tls,
            "data": base64.b64encode(raw).decode("ascii"),
            "subject": str(message["subject"]),
            "body": message.get_content(),
            "charset": message.get_content_charset(),
        })
        return "250 OK"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["starttls", "implicit", "plain", "hang"])
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--port", type=int, default=0, help="0: a free port")
    args = parser.parse_args()
    # Quiet: failed handshakes are part of the tests, and aiosmtpd warns about its own names.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    warnings.simplefilter("ignore", DeprecationWarning)

    context = None
    if args.mode in ("starttls", "implicit"):
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and args.user is not None
              and auth_data.login.decode("utf-8") == args.user
              and auth_data.password.decode("utf-8") == args.password)
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)

    def factory():
        return ReportingSMTP(
            Handler(),
            hostname="tervane-test",
            tls_context=context if args.mode == "starttls" else None,
            auth_require_tls=args.mode == "starttls",
            authenticator=authenticator if args.user is not None else None,
            decode_data=False,
        )

    async def hang(reader, writer):
        number = connections.opened()
        await reader.read()  # nothing comes; the end of the stream is the client closing
        connections.report(number, "closed")
        writer.close()

    async def serve():
        if args.mode == "hang":
            server = await asyncio.start_server(hang, "127.0.0.1", args.port)
        else:
            server = await asyncio.get_running_loop().create_server(
                factory, "127.0.0.1", args.port, ssl=context if args.mode == "implicit" else None)
        sys.stdout.write("PORT %d\n" % server.sockets[0].getsockname()[1])
        sys.stdout.flush()
        await server.serve_forever()

    asyncio.run(serve())


if __name__ == "__main__":
    main()
