#!/usr/bin/python3
"""A small SMTP server on 127.0.0.1 for the mail tests.

It prints "PORT <n>" once it listens, records every connection, command and
accepted message under --out, and stops by itself after --lifetime seconds.
Messages are parsed with the email package so that the tests read plain JSON.
"""

import argparse
import asyncio
import base64
import email
import email.policy
import json
import logging
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

VERBS = ("EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "RSET",
         "NOOP", "QUIT")


class Recorder:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0
        os.makedirs(folder, exist_ok=True)
        self.events = open(os.path.join(folder, "events.jsonl"), "a", encoding="utf-8")

    def event(self, **fields):
        self.events.write(json.dumps(fields) + "\n")
        self.events.flush()


def parse_message(raw):
    msg = email.message_from_bytes(raw, policy=email.policy.default)

    def mailboxes(name):
        header = msg[name]
        if header is None:
            return []
        return [{"name": a.display_name, "address": a.addr_spec} for a in header.addresses]

    body = msg.get_body(preferencelist=("plain",))
    attachments = []
    for part in msg.iter_attachments():
        data = part.get_payload(decode=True) or b""
        attachments.append({
            "filename": part.get_filename(),
            "content_type": part.get_content_type(),
            "data": base64.b64encode(data).decode("ascii"),
        })
    raw_headers = {}
    for name, value in msg.raw_items():
        raw_headers.setdefault(name.lower(), []).append(str(value))
    return {
        "subject": str(msg["subject"]) if msg["subject"] is not None else None,
        "from": mailboxes("from"),
        "reply_to": mailboxes("reply-to"),
        "to": mailboxes("to"),
        "cc": mailboxes("cc"),
        "header_names": [k.lower() for k in msg.keys()],
        "raw_headers": raw_headers,
        "content_type": msg.get_content_type(),
        "body": body.get_content() if body is not None else None,
        "attachments": attachments,
        "defects": [type(d).__name__ for d in msg.defects],
    }


class Handler:
    def __init__(self, options, recorder):
        self.options = options
        self.recorder = recorder

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.options.refuse_rcpt:
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.options.delay_data:
            await asyncio.sleep(self.options.delay_data)
        if self.options.reject_data:
            self.recorder.event(event="rejected")
            return "552 5.3.4 Message size exceeds fixed limit"
        self.recorder.count += 1
        base = os.path.join(self.recorder.folder, "message%d" % self.recorder.count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        record = parse_message(envelope.original_content)
        auth = session.auth_data
        login = auth.login if isinstance(auth, LoginPassword) else None
        record.update({
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "auth_user": login.decode("utf-8", "replace") if isinstance(login, bytes) else login,
            "tls": server._tls_protocol is not None,
        })
        with open(base + ".json", "w", encoding="utf-8") as f:
            json.dump(record, f)
        self.recorder.event(event="message", file=base + ".json")
        return "250 2.0.0 Ok: queued"


class Authenticator:
    def __init__(self, options, recorder):
        self.options = options
        self.recorder = recorder

    def __call__(self, server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and not self.options.refuse_auth
              and auth_data.login.decode() == self.options.user
              and auth_data.password.decode() == self.options.password)
        self.recorder.event(event="auth", mechanism=mechanism,
                            user=auth_data.login.decode("utf-8", "replace"), ok=ok)
        return AuthResult(success=ok, handled=False, auth_data=auth_data)


def make_smtp_class(options, recorder):
    class RecordingSMTP(SMTP):
        def connection_made(self, transport):
            # STARTTLS calls this again for the same connection.
            if self._original_transport is None:
                recorder.event(event="connect")
            super().connection_made(transport)

        def connection_lost(self, error):
            recorder.event(event="disconnect")
            super().connection_lost(error)

        async def smtp_DATA(self, arg):
            if not options.drop_in_data or not self.envelope.rcpt_tos:
                return await super().smtp_DATA(arg)
            await self.push("354 End data with <CR><LF>.<CR><LF>")
            await self._reader.readuntil(b"\r\n")
            recorder.event(event="dropped")
            self.transport.abort()

    def recording(verb):
        original = getattr(SMTP, "smtp_" + verb)

        async def command(self, arg):
            recorder.event(event="command", verb=verb)
            return await original(self, arg)
        return command

    for verb in VERBS:
        if verb == "DATA":
            continue
        setattr(RecordingSMTP, "smtp_" + verb, recording(verb))
    original_data = RecordingSMTP.smtp_DATA

    async def data(self, arg):
        recorder.event(event="command", verb="DATA")
        return await original_data(self, arg)
    RecordingSMTP.smtp_DATA = data
    return RecordingSMTP


async def serve(options):
    recorder = Recorder(options.out)
    loop = asyncio.get_running_loop()
    if options.silent:
        # Accepts and never greets.
        async def silent(reader, writer):
            recorder.event(event="connect")
            try:
                await reader.read()
            finally:
                recorder.event(event="disconnect")
                writer.close()
        server = await asyncio.start_server(silent, "127.0.0.1", 0)
    else:
        tls = None
        if options.tls_cert:
            tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            tls.load_cert_chain(options.tls_cert, options.tls_key)
        smtp_class = make_smtp_class(options, recorder)
        kwargs = {"hostname": "mail.test", "tls_context": tls, "timeout": 60}
        if options.auth == "none":
            # Without TLS this hides AUTH from the EHLO reply.
            kwargs["auth_require_tls"] = True
            kwargs["tls_context"] = None
        else:
            kwargs["authenticator"] = Authenticator(options, recorder)
            kwargs["auth_require_tls"] = bool(tls)
            if options.auth == "plain":
                kwargs["auth_exclude_mechanism"] = ["LOGIN"]
            elif options.auth == "login":
                kwargs["auth_exclude_mechanism"] = ["PLAIN"]
        handler = Handler(options, recorder)
        server = await loop.create_server(lambda: smtp_class(handler, loop=loop, **kwargs),
                                          "127.0.0.1", 0)
    port = server.sockets[0].getsockname()[1]
    print("PORT %d" % port, flush=True)
    await asyncio.sleep(options.lifetime)
    server.close()


def main():
    # aiosmtpd logs a warning about its own deprecated attribute at every AUTH.
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--auth", choices=("none", "login", "plain"), default="none")
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--refuse-auth", action="store_true")
    parser.add_argument("--refuse-rcpt", action="append", default=[])
    parser.add_argument("--reject-data", action="store_true")
    parser.add_argument("--drop-in-data", action="store_true")
    parser.add_argument("--delay-data", type=float, default=0)
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    parser.add_argument("--lifetime", type=float, default=60)
    options = parser.parse_args()
    asyncio.run(serve(options))


if __name__ == "__main__":
    sys.exit(main())
