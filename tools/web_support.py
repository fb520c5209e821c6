"""What tools/web, the browser test and the web benchmark share: a plain
static web server for one folder, on 127.0.0.1 only, which sends no special
headers (as most static hosts do not), and headless Chromium under Selenium.
"""

import functools
import http.server
import os
import shutil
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


def start_browser(profile):
    """Headless Chromium with a fresh profile in the folder `profile`, driven
    through Debian's chromedriver. Both are reached without the name
    "localhost", which a machine without /etc/hosts cannot resolve."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service as ChromeService
    from selenium.webdriver.common import utils

    class Service(ChromeService):
        # Selenium would reach the driver at "localhost".
        @property
        def service_url(self):
            return f"http://127.0.0.1:{self.port}"

        def is_connectable(self):
            return utils.is_connectable(self.port, "127.0.0.1")

    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", f"--user-data-dir={profile}"):
        options.add_argument(flag)
    # chromedriver then talks to Chromium through a pipe, not at "localhost".
    options.add_argument("--remote-debugging-pipe")
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to run as root otherwise
    service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_script_timeout(300)
    return driver
