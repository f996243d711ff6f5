#!/usr/bin/env python3
"""The revenue service's CNPJ pages, for tests, on a loopback port.

Serves the request page (setting a session cookie), its anti-robot image
(the JPEG the test wrote as STATE/captcha.jpg, at the address the page
gives with its "&amp;" decoded) and the query's answer, only when the
session cookie and the body the test expects (STATE/expected) come back.
The scenario the test writes into STATE/scenario picks the answer file or
the fault: valid, erro, erro_bold, invalid, missing, notjpeg, 500,
redirect (to a file: address) and slow (the request page and the
answer after STATE/delay seconds). Prints "READY <port>" once it listens.
"""
import argparse
import http.server
import os
import time

REQUEST = "/pessoajuridica/cnpj/cnpjreva/cnpjreva_solicitacao2.asp"
IMAGE = "/scripts/captcha/imagem.asp?type=rca&guid=abc&x=1"
POST = "/pessoajuridica/cnpj/cnpjreva/valida.asp"
COOKIE = "ASPSESSIONID=s3ss10n"
ANSWERS = {"valid": "answer_valid.html", "erro": "answer_erro.html", "erro_bold": "answer_erro_bold.html",
           "invalid": "answer_invalid.html", "missing": "answer_missing.html"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pages", required=True)
    parser.add_argument("--state", required=True)
    args = parser.parse_args()

    def state(name, default=b""):
        try:
            with open(os.path.join(args.state, name), "rb") as f:
                return f.read()
        except OSError:
            return default

    def page(name):
        with open(os.path.join(args.pages, name), "rb") as f:
            return f.read()

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *a):
            pass

        def answer(self, status, body, kind="text/html; charset=ISO-8859-1", headers=()):
            self.send_response(status)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            scenario = state("scenario", b"valid").decode().strip()
            if self.path == REQUEST:
                if scenario == "500":
                    return self.answer(500, b"falha")
                if scenario == "redirect":
                    return self.answer(302, b"", headers=[("Location", "file:///etc/passwd")])
                if scenario == "slow":
                    time.sleep(float(state("delay", b"3")))
                return self.answer(200, page("request_page.html"),
                                   headers=[("Set-Cookie", COOKIE + "; path=/")])
            if self.path == IMAGE:
                if scenario == "notjpeg":
                    return self.answer(200, b"<html>sem imagem</html>", "image/jpeg")
                return self.answer(200, state("captcha.jpg"), "image/jpeg")
            self.answer(404, b"")

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            with open(os.path.join(args.state, "posted"), "ab") as f:
                f.write(body + b"\n")
            scenario = state("scenario", b"valid").decode().strip()
            if scenario == "slow":
                time.sleep(float(state("delay", b"3")))
            if (self.path != POST or COOKIE not in (self.headers.get("Cookie") or "")
                    or body != state("expected").strip()
                    or self.headers.get("Content-Type") != "application/x-www-form-urlencoded"):
                return self.answer(403, b"recusado")
            self.answer(200, page(ANSWERS.get(scenario, "answer_valid.html")))

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("READY %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
