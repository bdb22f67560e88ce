# A local HTTPS server for the transfer tests: serves <root>/files, answers
# 404, redirects, stalls and pauses; every request path is appended to
# <root>/requests.log. Prints its port, then serves until its input closes.
import http.server
import os
import ssl
import sys
import threading
import time
import urllib.parse

cert, key, root = sys.argv[1:4]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path
        with open(os.path.join(root, "requests.log"), "a") as log:
            log.write(path + "\n")
        port = self.server.server_port
        if path.startswith("/redirect-http/"):
            rest = path[len("/redirect-http/"):]
            return self.send(302, headers=[("Location", "http://catalogue.test:%d/files/%s" % (port, rest))])
        if path.startswith("/redirect/"):
            return self.send(302, headers=[("Location", "/files/" + path[len("/redirect/"):])])
        if path.startswith("/stall"):
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            if path == "/stall-after-some":
                self.wfile.write(b"x" * 10)
            self.wfile.flush()
            time.sleep(300)
            return
        if path.startswith("/pause/"):
            # Half the file, a pause shorter than the client's low-speed limit, then the rest.
            name = urllib.parse.unquote(path[len("/pause/"):])
            with open(os.path.join(root, "files", name), "rb") as data:
                body = data.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            time.sleep(1.2)
            self.wfile.write(body[len(body) // 2 :])
            return
        if path.startswith("/files/"):
            name = urllib.parse.unquote(path[len("/files/"):])
            file = os.path.join(root, "files", name)
            if "/" not in name and os.path.isfile(file):
                with open(file, "rb") as data:
                    return self.send(200, data.read())
        self.send(404, b"not found")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)


def end_with_parent():
    sys.stdin.buffer.read()
    os._exit(0)


threading.Thread(target=end_with_parent, daemon=True).start()
print(server.server_port, flush=True)
server.serve_forever()
