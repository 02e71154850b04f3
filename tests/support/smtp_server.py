#!/usr/bin/python3
"""A local SMTP server for the tests, on Debian's aiosmtpd.

Usage: smtp_server.py MODE [--cert FILE --key FILE] [--user LOGIN --password SECRET] [--port N]
MODE: starttls (STARTTLS offered), implicit (TLS from the first byte), plain (no TLS at all),
hang (takes connections and never says a word).
Listens on 127.0.0.1 at a free port and prints "PORT n". Each mail it takes becomes one line of
JSON on stdout: envelope, login, whether TLS was on, the raw bytes (base64) and the subject and
body as Python's own mail parser decodes them.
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
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def emit(record):
    sys.stdout.write(json.dumps(record, ensure_ascii=True) + "\n")
    sys.stdout.flush()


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
        return SMTP(
            Handler(),
            hostname="tervane-test",
            tls_context=context if args.mode == "starttls" else None,
            auth_require_tls=args.mode == "starttls",
            authenticator=authenticator if args.user is not None else None,
            decode_data=False,
        )

    async def hang(reader, writer):
        await asyncio.Event().wait()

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
