"""A plain static web server for one folder, on 127.0.0.1 only.

Used by tools/web to serve build-web/ and by the browser test; it sends no
special headers, as any static host would not.
"""

import functools
import http.server
import threading


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
    }

    def log_message(self, format, *args):  # requests are not worth a line each
        pass


def make(directory, port=0):
    """A server of `directory` on 127.0.0.1:port (0: a free port)."""
    handler = functools.partial(QuietHandler, directory=str(directory))
    return http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)


def start(directory, port=0):
    """The same, serving from a thread of its own until the process ends."""
    server = make(directory, port)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    return server


def address(server):
    host, port = server.server_address[:2]
    return f"http://{host}:{port}/"
