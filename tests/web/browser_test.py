#!/usr/bin/python3
"""The web page in a real browser (headless Chromium through Selenium),
driven through its script interface and checked against the desktop program:
the same run gives the same screen, pixel for pixel, and the same output.

browser_test.py --web DIR --z100 PROGRAM --make-sample PROGRAM --corpus DIR

Exits 77 (skipped) when the web build or the browser is missing, unless
PLAX_REQUIRE_WEB=1 (tools/test), when that is a failure.
"""

import argparse
import base64
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SKIPPED = 77
ARGS = None


def unavailable(why):
    if os.environ.get("PLAX_REQUIRE_WEB") == "1":
        print(f"browser test cannot run: {why}", file=sys.stderr)
        sys.exit(1)
    print(f"browser test skipped: {why}", file=sys.stderr)
    sys.exit(SKIPPED)


sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
import web_support  # noqa: E402

try:
    from PIL import Image
    import selenium  # noqa: F401
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
except ImportError as error:
    unavailable(f"{error.name} is missing (tools/setup web installs it)")


def pixels(png_bytes):
    image = Image.open(io.BytesIO(png_bytes)).convert("RGB")
    return image.size, image.tobytes()


def desktop_options(options):
    """The page's run options as the z100 program's."""
    return [f"--{name}={value}" for name, value in options.items()]


def without_decoding_time(text):
    return re.sub(r"\d+ seconds to decode", "N seconds to decode", text)


class Desktop:
    """build/z100 on a picture named as the page names it, in a folder of
    its own (the picture linked there, never copied)."""

    def __init__(self, folder):
        self.folder = Path(folder)

    def run(self, picture, args, options=()):
        if args and not args[0].startswith("/"):
            # The file the page makes of the bytes: the first word, with
            # ".gif" where it has none; none without bytes.
            name = args[0] if args[0].lower().endswith(".gif") else f"{args[0]}.gif"
            link = self.folder / name
            link.parent.mkdir(parents=True, exist_ok=True)
            link.unlink(missing_ok=True)
            if picture is not None:
                link.symlink_to(Path(picture).resolve())
        shot = self.folder / "shot.png"
        shot.unlink(missing_ok=True)
        result = subprocess.run(
            [ARGS.z100, "--headless", f"--screenshot={shot}", *options, "--", *args],
            cwd=self.folder, capture_output=True, timeout=120,
            env={**os.environ, "DISPLAY": "", "WAYLAND_DISPLAY": ""})
        screen = shot.read_bytes() if shot.exists() else None
        self.stderr = result.stderr.decode("latin-1")
        return result.returncode, result.stdout.decode("latin-1"), screen


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory()
        temp = Path(cls.temp.name)
        # The page's folder as served: build-web's files linked, and a picture
        # beside them for the address test.
        cls.site = temp / "site"
        cls.site.mkdir()
        for name in ("index.html", "plax.js", "console.js", "controls.js", "worker.js",
                     "style.css", "plax_web.js", "plax_web.wasm"):
            (cls.site / name).symlink_to(Path(ARGS.web).resolve() / name)
        cls.corpus = Path(ARGS.corpus) / "real"
        (cls.site / "hat.gif").symlink_to((cls.corpus / "wuffs-hat.gif").resolve())
        cls.sample = temp / "sample.gif"
        subprocess.run([ARGS.make_sample, str(cls.sample)], check=True, capture_output=True)
        desktop_dir = temp / "desktop"
        desktop_dir.mkdir()
        cls.desktop = Desktop(desktop_dir)

        cls.server = web_support.start(cls.site)
        cls.url = web_support.address(cls.server)
        cls.driver = web_support.start_browser(temp / "profile")
        cls.driver.get(cls.url + "index.html")

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.shutdown()
        cls.temp.cleanup()

    # ---- the script interface ----

    def call(self, script, *arguments):
        """Runs `script` with arguments, the last being `done`; returns what
        it passes to done."""
        return self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];" + script, *arguments)

    def page_run(self, picture, args, options=None):
        data = None if picture is None else base64.b64encode(Path(picture).read_bytes()).decode()
        return self.call(
            "const bytes = arguments[0] === null ? null"
            "    : Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));"
            "plax.run(bytes, arguments[1], arguments[2]).then(done, (e) => done(String(e)));",
            data, args, options or {})

    def page_key(self, text):
        return self.call("plax.key(arguments[0]).then(done);", text)

    def page_screen(self):
        url = self.driver.execute_script("return plax.screen();")
        if url is None:
            return None
        self.assertTrue(url.startswith("data:image/png;base64,"))
        return base64.b64decode(url.split(",", 1)[1])

    def page_output(self):
        return self.driver.execute_script("return plax.output();")

    def bell_flashed(self):
        return self.driver.execute_script(
            "return document.getElementById('screen-box').classList.contains('bell');")

    def assertSameScreen(self, page_png, desktop_png, what):
        self.assertIsNotNone(desktop_png, f"{what}: the desktop wrote no screenshot")
        self.assertIsNotNone(page_png, f"{what}: the page has no screen")
        page_size, page_pixels = pixels(page_png)
        desktop_size, desktop_pixels = pixels(desktop_png)
        self.assertEqual(page_size, desktop_size, what)
        if page_pixels != desktop_pixels:
            differ = sum(1 for i in range(0, len(page_pixels), 3)
                         if page_pixels[i:i + 3] != desktop_pixels[i:i + 3])
            self.fail(f"{what}: {differ} pixels differ from the desktop's screenshot")

    def wait_until(self, condition, seconds=60):
        """Whether the script expression `condition` came true within `seconds`."""
        return self.call(
            f"const end = performance.now() + {seconds * 1000};"
            f"const wait = () => ({condition}) ? done(true)"
            "    : performance.now() > end ? done(false) : setTimeout(wait, 20);"
            "wait();")

    def record_ended_runs(self):
        """From now on window.ended lists the runs of a show as they end,
        each with what the page showed of it then."""
        self.driver.execute_script(
            "window.ended = [];"
            "if (!window.recordingEnded) {"
            "  window.recordingEnded = true;"
            "  window.addEventListener('plax-ended', (event) => window.ended.push({"
            "    ...event.detail, output: plax.output(), screen: plax.screen(),"
            "    milliseconds: plax.runMilliseconds(), at: performance.now()}));"
            "}")

    def ended_runs(self):
        return self.driver.execute_script("return window.ended;")

    def assertEndedAsAlone(self, ended, picture, name, what):
        """A show's run ended as a single run of the picture on the desktop
        ends with Escape at its first wait."""
        code, out, shot = self.desktop.run(picture, [name], ["--keys="])
        self.assertEqual(ended["exitCode"], code, what)
        self.assertEqual(without_decoding_time(ended["output"]), without_decoding_time(out), what)
        self.assertRegex(ended["output"], rf"{name}\.gif:  \d+ seconds to decode", what)
        self.assertSameScreen(base64.b64decode(ended["screen"].split(",", 1)[1]), shot, what)

    def shown_picture(self):
        return self.driver.find_element("id", "picture-name").text

    # ---- the tests ----

    def test_screens_equal_the_desktop_screenshots(self):
        cases = [  # picture, PLAX's switches, machine options
            (self.sample, [], {}),
            (self.sample, ["/D8"], {}),
            (self.corpus / "pillow-hopper.gif", ["/D8"], {}),
            (self.corpus / "pillow-hopper.gif", ["/D64", "/M"], {"monitor": "mono"}),
            (self.corpus / "giflib-treescap-interlaced.gif", ["/D4"], {}),
            (self.corpus / "wuffs-bricks-dither.gif", ["/1"], {"config": "1B"}),
            (self.corpus / "imagegif-interlaced.gif", ["/I", "/D2"], {}),
            (self.corpus / "wuffs-harvesters.gif", ["/D16", "/Q"], {}),
            (self.corpus / "giflib-welcome2.gif", [], {"heap": "20000"}),  # rows spilled
        ]
        for picture, switches, options in cases:
            with self.subTest(picture=picture.name, switches=switches, options=options):
                args = ["pic", *switches]
                result = self.page_run(picture, args, {**options, "keys": ""})
                self.assertEqual(result, {"waiting": False, "exitCode": 0})
                code, out, shot = self.desktop.run(
                    picture, args, desktop_options(options) + ["--keys="])
                self.assertEqual(code, 0)
                self.assertSameScreen(self.page_screen(), shot, picture.name)
                self.assertEqual(without_decoding_time(self.page_output()),
                                 without_decoding_time(out))

    def test_keys_redraw_and_escape_ends_with_the_decoding_time(self):
        picture = self.corpus / "pillow-hopper.gif"
        result = self.page_run(picture, ["hopper"])
        self.assertEqual(result, {"waiting": True, "exitCode": None})
        self.assertTrue(self.bell_flashed(), "PLAX rang the bell after decoding")
        _, _, first = self.desktop.run(picture, ["hopper"], ["--keys="])
        self.assertSameScreen(self.page_screen(), first, "before the keys")

        self.assertEqual(self.page_key("3\r"), {"waiting": True, "exitCode": None})
        _, out, redrawn = self.desktop.run(picture, ["hopper"], ["--keys=3\\r"])
        self.assertNotEqual(pixels(first), pixels(redrawn))
        self.assertSameScreen(self.page_screen(), redrawn, "after 3 and Enter")

        self.assertEqual(self.page_key("\x1b"), {"waiting": False, "exitCode": 0})
        output = self.page_output()
        self.assertRegex(output, r"\x1bzhopper\.gif:  \d+ seconds to decode\.\n")
        self.assertEqual(without_decoding_time(output), without_decoding_time(out))

    def test_keys_typed_on_the_page_and_the_buttons_reach_the_keyboard(self):
        picture = self.corpus / "wuffs-hat.gif"
        self.page_run(picture, ["hat"])
        # The Escape button, then a keyboard key once the run is over: nothing.
        self.driver.find_element("css selector", "button[data-key='5']").click()
        ActionChains(self.driver).send_keys(Keys.ENTER).perform()
        self.call("const wait = () => plax.waiting() && plax.output().includes('\\x07\\x07')"
                  "    ? done() : setTimeout(wait, 20); wait();")
        _, _, redrawn = self.desktop.run(picture, ["hat"], ["--keys=5\\r"])
        self.assertSameScreen(self.page_screen(), redrawn, "after the 5 button and Enter")
        self.driver.find_element("css selector", "button[data-key='Escape']").click()
        self.call("const wait = () => plax.exitCode() !== null ? done() : setTimeout(wait, 20);"
                  " wait();")
        self.assertEqual(self.driver.execute_script("return plax.exitCode();"), 0)

    def test_the_controls_make_the_command_line_and_a_chosen_file_runs_with_it(self):
        from selenium.webdriver.support.ui import Select

        picture = self.corpus / "pillow-hopper.gif"
        Select(self.driver.find_element("id", "dither")).select_by_visible_text("16")
        self.driver.find_element("id", "switch-m").click()
        Select(self.driver.find_element("id", "monitor")).select_by_value("mono")
        heap = self.driver.find_element("id", "heap")
        heap.clear()
        heap.send_keys("30000")
        self.driver.find_element("id", "pace").send_keys("0.5")
        try:
            self.driver.find_element("id", "file").send_keys(str(picture))
            self.call("const wait = () => plax.waiting() ? done() : setTimeout(wait, 20); wait();")
            self.assertEqual(self.driver.find_element("id", "plax-command").text,
                             "PLAX pillow-hopper /D16 /M")
            self.assertEqual(self.driver.find_element("id", "command").text,
                             "z100 --config=0B --monitor=mono --heap=30000 --pace=0.5 "
                             "-- pillow-hopper /D16 /M")
            _, _, shot = self.desktop.run(picture, ["pillow-hopper", "/D16", "/M"],
                                          ["--monitor=mono", "--heap=30000", "--pace=0.5",
                                           "--keys="])
            self.assertSameScreen(self.page_screen(), shot, "the chosen file")
        finally:
            self.driver.get(self.url + "index.html")  # the controls as they were

    def test_a_paced_run_shows_its_build_up_and_ends_on_the_desktop_screen(self):
        data = base64.b64encode(self.sample.read_bytes()).decode()
        # The canvas looked at every 50 ms while the run goes on: a build-up
        # shown as it comes is many different screens, not only the last.
        result = self.call(
            "const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));"
            "const screens = new Set();"
            "const look = setInterval(() => screens.add(plax.screen()), 50);"
            "const start = performance.now();"
            "plax.run(bytes, ['sample', '/D4'], {keys: '', pace: 1}).then((result) => {"
            "  clearInterval(look);"
            "  screens.add(plax.screen());"
            "  screens.delete(null);"
            "  done({...result, milliseconds: performance.now() - start,"
            "        screens: screens.size, command: plax.commandLine()});"
            "}, (e) => done(String(e)));",
            data)
        self.assertEqual((result["waiting"], result["exitCode"]), (False, 0), (result, self.page_output()))
        self.assertEqual(result["command"], "z100 --keys= --pace=1 -- sample /D4")
        self.assertGreaterEqual(result["milliseconds"], 750, "the build-up takes about a second")
        self.assertGreaterEqual(result["screens"], 5, "the screen is shown as it builds up")
        code, out, shot = self.desktop.run(self.sample, ["sample", "/D4"],
                                           ["--pace=1", "--keys="])
        self.assertEqual(code, 0)
        self.assertSameScreen(self.page_screen(), shot, "the paced run")
        self.assertEqual(without_decoding_time(self.page_output()), without_decoding_time(out))

    def test_report_gives_the_desktop_report(self):
        for picture in (self.corpus / "wuffs-animated-red-blue.gif",
                        self.corpus / "pillow-multiple_comments.gif"):
            with self.subTest(picture=picture.name):
                result = self.page_run(picture, ["pic", "/?"])
                self.assertEqual(result, {"waiting": False, "exitCode": 0})
                code, out, _ = self.desktop.run(picture, ["pic", "/?"], ["--keys="])
                self.assertEqual(code, 0)
                self.assertIn("GIF", out)
                self.assertEqual(self.page_output(), out)
                self.assertFalse(self.bell_flashed(), "a report rings no bell")
                self.assertEqual(self.driver.find_element("id", "console").text.strip(),
                                 out.strip())

    def test_bad_input_ends_cleanly_and_the_page_stays_usable(self):
        malformed = Path(ARGS.corpus) / "malformed"
        not_gif = Path(self.temp.name) / "notes.txt"
        not_gif.write_bytes(b"just some text, not a picture\n" * 10)
        cases = [  # picture, args, machine options
            (malformed / "nsgif-afl-001.gif", ["pic"], {}),
            (malformed / "imagegif-issue-101-infinite-empty-loop.gif", ["pic"], {}),
            (malformed / "imagegif-issue-117-out-of-range.gif", ["pic", "/D8"], {}),
            (not_gif, ["notes"], {}),
            # No file: "bad file", though the run before had a pic.gif (the
            # page's runs share a worker, never its files).
            (None, ["pic"], {}),
            (self.sample, [], {}),       # no name: the usage text
            (self.sample, ["pic", "/X"], {}),
            (self.sample, ["pic"], {"heap": "0"}),  # no room for the input buffer
            (self.sample, ["pic"], {"heap": "8500"}),  # nor for a row
        ]
        for picture, args, options in cases:
            with self.subTest(picture=picture and picture.name, args=args, options=options):
                result = self.page_run(picture, args, {**options, "keys": ""})
                code, out, shot = self.desktop.run(
                    picture, args, desktop_options(options) + ["--keys="])
                self.assertEqual(result, {"waiting": False, "exitCode": code})
                self.assertEqual(without_decoding_time(self.page_output()),
                                 without_decoding_time(out))
                if shot is not None:
                    self.assertSameScreen(self.page_screen(), shot, str(args))
                # The desktop's warnings, as the desktop words them.
                warning = self.driver.execute_script(
                    "return document.getElementById('warning').textContent;")
                self.assertEqual(warning, self.desktop.stderr)
                gif = picture is None or Path(picture).read_bytes()[:6] in (b"GIF87a", b"GIF89a")
                self.assertEqual(bool(warning), not gif, warning)
        # Then a good picture, from the program-start state.
        result = self.page_run(self.sample, ["sample", "/D4"], {"keys": ""})
        self.assertEqual(result, {"waiting": False, "exitCode": 0})
        _, _, shot = self.desktop.run(self.sample, ["sample", "/D4"], ["--keys="])
        self.assertSameScreen(self.page_screen(), shot, "a good picture after bad ones")

    def test_a_picture_of_another_kind_is_said_to_be_for_the_desktop(self):
        from PIL import Image
        png = Path(self.temp.name) / "hat.png"
        Image.open(self.corpus / "wuffs-hat.gif").convert("RGB").save(png)
        hat = self.corpus / "wuffs-hat.gif"
        # Chosen alone, it is not run; chosen with a GIF, the GIF runs.
        try:
            for chosen in ([png], [png, hat]):
                self.driver.get(self.url + "index.html")
                self.assertTrue(self.wait_until("window.plax !== undefined"))
                self.driver.find_element("id", "file").send_keys(
                    "\n".join(str(p) for p in chosen))
                said = ("hat.png is a PNG picture: only GIFs are shown on this page (plax and "
                        "z100 on the desktop show the others).")
                self.assertTrue(self.wait_until(
                    f"document.getElementById('warning').textContent.includes({said!r})", 10),
                    self.driver.execute_script(
                        "return document.getElementById('warning').textContent;"))
                if len(chosen) == 2:
                    self.assertTrue(self.wait_until(
                        "plax.current() && plax.current().name === 'wuffs-hat.gif'"))
        finally:
            self.driver.get(self.url + "index.html")  # the file chooser empty again

    def test_the_name_is_taken_as_the_desktop_takes_it(self):
        picture = self.corpus / "wuffs-hat.gif"
        for args in (["HAT.GIF", "/D8"], ["pictures/hat"], ["Hat.gif"]):
            with self.subTest(args=args):
                result = self.page_run(picture, args, {"keys": ""})
                code, out, shot = self.desktop.run(picture, args, ["--keys="])
                self.assertEqual(result, {"waiting": False, "exitCode": code})
                self.assertEqual(code, 0)
                self.assertEqual(without_decoding_time(self.page_output()),
                                 without_decoding_time(out))
                self.assertSameScreen(self.page_screen(), shot, str(args))

    def test_a_second_run_replaces_one_that_waits(self):
        self.page_run(self.corpus / "pillow-hopper.gif", ["hopper", "/D64"])
        result = self.page_run(self.sample, ["sample"], {"keys": ""})
        self.assertEqual(result, {"waiting": False, "exitCode": 0})
        _, out, shot = self.desktop.run(self.sample, ["sample"], ["--keys="])
        self.assertSameScreen(self.page_screen(), shot, "the second run")
        self.assertEqual(without_decoding_time(self.page_output()), without_decoding_time(out))

    def test_runs_started_at_once_show_the_last(self):
        hopper = base64.b64encode((self.corpus / "pillow-hopper.gif").read_bytes()).decode()
        sample = base64.b64encode(self.sample.read_bytes()).decode()
        results = self.call(
            "const bytes = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));"
            "Promise.all([plax.run(bytes(arguments[0]), ['hopper', '/D64'], {keys: ''}),"
            "             plax.run(bytes(arguments[1]), ['sample'], {keys: ''})]).then(done);",
            hopper, sample)
        self.assertEqual(results, [{"waiting": False, "exitCode": None},
                                   {"waiting": False, "exitCode": 0}])
        _, out, shot = self.desktop.run(self.sample, ["sample"], ["--keys="])
        self.assertSameScreen(self.page_screen(), shot, "the last run")
        self.assertEqual(without_decoding_time(self.page_output()), without_decoding_time(out))

    def test_the_address_names_a_picture_beside_the_page(self):
        try:
            self.driver.get(self.url + "index.html?gif=hat.gif&args=/D8%20/M")
            self.call("const wait = () => document.getElementById('status').textContent"
                      "    .includes('waits') ? done() : setTimeout(wait, 20); wait();")
            _, _, shot = self.desktop.run(self.corpus / "wuffs-hat.gif", ["hat", "/D8", "/M"],
                                          ["--keys="])
            self.assertSameScreen(self.page_screen(), shot, "hat.gif from the address")
            self.assertEqual(self.driver.execute_script("return plax.commandLine();"),
                             "z100 --config=0B --monitor=colour --heap=655360 -- hat /D8 /M")
            for name in ("../index.html", "sub/hat.gif", "http://example.invalid/x.gif"):
                self.driver.get(self.url + "index.html?gif=" + name)
                status = self.driver.find_element("id", "status").text
                self.assertIn("only a plain file name", status)
                self.assertIsNone(self.driver.execute_script("return plax.exitCode();"))
        finally:
            self.driver.get(self.url + "index.html")


    def test_dropped_pictures_page_by_keys_and_buttons(self):
        hopper = self.corpus / "pillow-hopper.gif"
        pictures = {"pic2": hopper, "pic10": self.sample}  # shown in this order
        _, _, hopper_shot = self.desktop.run(hopper, ["pic2"], ["--keys="])
        _, _, sample_shot = self.desktop.run(self.sample, ["pic10"], ["--keys="])
        self.record_ended_runs()
        # Dropped in the other order: the page shows them in their names' order.
        self.driver.execute_script(
            "const file = (name, text) => new File("
            "    [Uint8Array.from(atob(text), (c) => c.charCodeAt(0))], name, {type: 'image/gif'});"
            "const data = new DataTransfer();"
            "data.items.add(file('pic10.gif', arguments[0]));"
            "data.items.add(file('pic2.gif', arguments[1]));"
            "document.body.dispatchEvent(new DragEvent('drop',"
            "    {dataTransfer: data, bubbles: true, cancelable: true}));",
            base64.b64encode(self.sample.read_bytes()).decode(),
            base64.b64encode(hopper.read_bytes()).decode())
        try:
            def shows(index):
                self.assertTrue(self.wait_until(
                    f"plax.current() && plax.current().index === {index} && plax.waiting()"),
                    f"picture {index} waits")
                name = ["pic2", "pic10"][index]
                self.assertEqual(self.shown_picture(), f"{name}.gif ({index + 1} of 2)")
                self.assertEqual(self.driver.find_element("id", "plax-command").text,
                                 f"PLAX {name}")
                self.assertSameScreen(self.page_screen(), [hopper_shot, sample_shot][index],
                                      f"picture {index}")

            shows(0)
            self.assertEqual(self.driver.execute_script("return plax.commandLine();"),
                             "z100 --config=0B --monitor=colour --heap=655360 -- pic2 pic10")
            self.assertEqual(self.driver.execute_script("return plax.current();"),
                             {"index": 0, "count": 2, "name": "pic2.gif"})
            self.assertEqual(self.driver.title, "PLAX on a Zenith Z-100 — pic2.gif (1 of 2)")
            moves = [  # what is pressed, the picture then shown
                (Keys.PAGE_UP, None),  # on the first: nothing
                (Keys.PAGE_DOWN, 1), (Keys.PAGE_UP, 0), (Keys.END, 1), (Keys.LEFT, 0),
                (Keys.RIGHT, 1), (Keys.HOME, 0), ("next", 1), ("previous", 0), ("last", 1),
            ]
            for move, index in moves:
                with self.subTest(move=move):
                    before = len(self.ended_runs())
                    if move in ("first", "previous", "next", "last"):
                        self.driver.find_element("css selector", f"[data-page='{move}']").click()
                    else:
                        ActionChains(self.driver).send_keys(move).perform()
                    if index is None:
                        self.assertFalse(self.wait_until("window.ended.length > 0", 1))
                        self.assertTrue(self.driver.execute_script("return plax.waiting();"))
                        continue
                    shows(index)
                    # The run before ended as Escape ends it, on its own screen.
                    ended = self.ended_runs()
                    self.assertEqual(len(ended), before + 1)
                    self.assertEqual(ended[-1]["index"], 1 - index)
                    name = ["pic2", "pic10"][1 - index]
                    self.assertEndedAsAlone(ended[-1], pictures[name], name, f"{move}: {name}")
            # Next on the last does nothing, as on the desktop; Escape ends the
            # run and the show, and the last screen stays.
            before = len(self.ended_runs())
            ActionChains(self.driver).send_keys(Keys.PAGE_DOWN).perform()
            self.assertFalse(self.wait_until("window.ended.length > %d" % before, 1))
            self.assertTrue(self.driver.execute_script("return plax.waiting();"))
            self.page_key("\x1b")
            self.assertTrue(self.wait_until("plax.exitCode() !== null"))
            self.assertFalse(self.wait_until("plax.exitCode() === null", 1), "no run follows")
            self.assertEqual(self.driver.execute_script("return plax.current().index;"), 1)
            self.assertEndedAsAlone(self.ended_runs()[-1], self.sample, "pic10", "the end")
            self.assertSameScreen(self.page_screen(), sample_shot, "the show's end")
            # Escape goes on to the next picture, as the show's own end does.
            self.driver.find_element("css selector", "[data-page='first']").click()
            shows(0)
            self.page_key("\x1b")
            shows(1)
        finally:
            self.driver.get(self.url + "index.html")

    def test_paging_a_paced_build_up_ends_it_soon(self):
        hopper = self.corpus / "pillow-hopper.gif"
        self.record_ended_runs()
        # A build-up of a minute, paged after a moment: the worker is busy
        # drawing it and never hears a message meanwhile.
        result = self.call(
            "const bytes = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));"
            "plax.runAll([{name: 'hopper.gif', bytes: bytes(arguments[0])},"
            "             {name: 'sample.gif', bytes: bytes(arguments[1])}], [], {pace: 60});"
            "setTimeout(() => {"
            "  const start = performance.now();"
            "  plax.page('next');"
            "  window.addEventListener('plax-ended', () => done({"
            "      seconds: (performance.now() - start) / 1000}), {once: true});"
            "}, 500);",
            base64.b64encode(hopper.read_bytes()).decode(),
            base64.b64encode(self.sample.read_bytes()).decode())
        self.assertLess(result["seconds"], 30, "the paged build-up is no longer paced")
        self.assertTrue(self.wait_until("plax.current().index === 1", 10))
        ended = self.ended_runs()
        self.assertEqual(len(ended), 1)
        self.assertEndedAsAlone(ended[0], hopper, "hopper", "the paged build-up")
        # The next picture is paced again.
        self.assertTrue(self.wait_until("plax.screen() !== null", 10))
        self.assertFalse(self.driver.execute_script("return plax.waiting();"),
                         "the next build-up takes its minute")
        # Asked for before the run has begun, in a worker already warm.
        self.record_ended_runs()
        result = self.call(
            "const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));"
            "const start = performance.now();"
            "plax.runAll([{name: 'one.gif', bytes}, {name: 'two.gif', bytes}], [], {pace: 60});"
            "plax.page('next');"
            "window.addEventListener('plax-ended', () => done({"
            "    seconds: (performance.now() - start) / 1000}), {once: true});",
            base64.b64encode(hopper.read_bytes()).decode())
        self.assertLess(result["seconds"], 30, "paged at once")
        self.assertEndedAsAlone(self.ended_runs()[0], hopper, "one", "paged at once")
        self.page_run(self.sample, ["sample"], {"keys": ""})  # ends the show

    def test_a_slideshow_of_chosen_files_shows_each_in_turn(self):
        folder = Path(self.temp.name) / "slides"
        folder.mkdir(exist_ok=True)
        pictures = {"slide1": self.corpus / "wuffs-hat.gif", "slide2": self.sample}
        for name, picture in pictures.items():
            (folder / f"{name}.gif").unlink(missing_ok=True)
            (folder / f"{name}.gif").symlink_to(picture.resolve())
        self.record_ended_runs()
        try:
            self.driver.find_element("id", "slideshow").send_keys("0.2")
            self.driver.find_element("id", "file").send_keys(
                "\n".join(str(folder / f"{name}.gif") for name in pictures))
            self.assertTrue(self.wait_until("window.ended.length >= 2"))
            self.assertEqual(self.driver.find_element("id", "command").text,
                             "z100 --config=0B --monitor=colour --heap=655360 --slideshow=0.2 "
                             "-- slide1 slide2")
            self.assertFalse(self.wait_until("window.ended.length > 2", 1),
                             "the show ends after the last")
            ended = self.ended_runs()
            for index, name in enumerate(pictures):
                self.assertEqual((ended[index]["index"], ended[index]["name"]),
                                 (index, f"{name}.gif"))
                self.assertEndedAsAlone(ended[index], pictures[name], name, name)
                # PLAX's run lasts its decode and the 0.2 s of its wait.
                self.assertGreaterEqual(ended[index]["milliseconds"], 200)
            self.assertEqual(self.shown_picture(), "slide2.gif (2 of 2)")
            self.assertSameScreen(self.page_screen(),
                                  self.desktop.run(self.sample, ["slide2"], ["--keys="])[2],
                                  "the last picture stays")
        finally:
            self.driver.get(self.url + "index.html")

    def test_a_looped_slideshow_comes_round_and_a_redraw_waits_again(self):
        hat = self.corpus / "wuffs-hat.gif"
        self.record_ended_runs()
        try:
            # 3 and Enter 0.5 s into the first wait of a 2 s slideshow: the
            # redraw's wait lasts the whole 2 s again.
            result = self.call(
                "const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));"
                "plax.runAll([{name: 'one.gif', bytes}, {name: 'two.gif', bytes}], ['/D4'],"
                "            {slideshow: 2, loop: true}).then(() => setTimeout(() =>"
                "  plax.key('3\\r').then((result) => done({...result, at: performance.now(),"
                "                                        command: plax.commandLine()})), 500));",
                base64.b64encode(hat.read_bytes()).decode())
            self.assertEqual((result["waiting"], result["exitCode"]), (True, None), result)
            self.assertEqual(result["command"], "z100 --slideshow=2 --loop -- one two /D4")
            self.assertTrue(self.wait_until("window.ended.length >= 3"))
            ended = self.ended_runs()
            self.assertEqual([run["index"] for run in ended[:3]], [0, 1, 0])
            self.assertGreaterEqual(ended[0]["at"] - result["at"], 1800)
            code, out, shot = self.desktop.run(hat, ["one", "/D4"], ["--keys=3\\r"])
            self.assertEqual(ended[0]["exitCode"], code)
            self.assertEqual(without_decoding_time(ended[0]["output"]), without_decoding_time(out))
            self.assertSameScreen(base64.b64decode(ended[0]["screen"].split(",", 1)[1]), shot,
                                  "redrawn, then ended by the slideshow")
            for run in ended[1:3]:
                _, out, shot = self.desktop.run(hat, [run["name"][:-4], "/D4"], ["--keys="])
                self.assertEqual(without_decoding_time(run["output"]), without_decoding_time(out))
                self.assertSameScreen(base64.b64decode(run["screen"].split(",", 1)[1]), shot,
                                      run["name"])
        finally:
            self.driver.get(self.url + "index.html")


class GalleryTest(unittest.TestCase):
    """A batch's gallery page, opened from the file system as a user opens it."""

    def test_the_corpus_gallery_shows_every_screenshot_and_names_as_text(self):
        with tempfile.TemporaryDirectory() as temp:
            temp = Path(temp)
            pictures = temp / "pictures"
            pictures.mkdir()
            corpus = Path(ARGS.corpus)
            count = 0
            for folder in ("real", "malformed"):
                for picture in sorted((corpus / folder).glob("*.gif")):
                    (pictures / picture.name).symlink_to(picture.resolve())
                    count += 1
            odd = "a <b> & c.gif"
            (pictures / odd).symlink_to((corpus / "real" / "wuffs-hat.gif").resolve())
            count += 1
            result = subprocess.run(
                [ARGS.z100, "--keys=", "--gallery", str(temp / "gallery"), "--", str(pictures),
                 "/D8"], cwd=temp, capture_output=True, timeout=300,
                env={**os.environ, "DISPLAY": "", "WAYLAND_DISPLAY": ""})
            self.assertIn(result.returncode, (0, 3), result.stderr.decode("latin-1")[-400:])
            driver = web_support.start_browser(temp / "profile")
            try:
                driver.get((temp / "gallery" / "index.html").as_uri())
                loaded = driver.execute_script(
                    "const images = [...document.images];"
                    "return [images.length,"
                    "        images.filter((i) => !i.complete || i.naturalWidth !== 640"
                    "                             || i.naturalHeight !== 480).map((i) => i.alt)];")
                self.assertEqual(loaded[0], count)
                self.assertEqual(loaded[1], [], "images not shown")
                captions = driver.execute_script(
                    "return [...document.querySelectorAll('figcaption')].map((c) => c.innerText);")
                self.assertTrue(any(caption.startswith(odd) for caption in captions), captions[:3])
                # A click on a thumbnail shows the full screenshot.
                link = driver.execute_script(
                    "return [...document.querySelectorAll('a')]"
                    "    .find((a) => a.querySelector('img').alt === arguments[0]).href;", odd)
                driver.get(link)
                self.assertTrue(driver.current_url.endswith("a%20%3Cb%3E%20%26%20c.png"))
            finally:
                driver.quit()


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--web", required=True)
    parser.add_argument("--z100", required=True)
    parser.add_argument("--make-sample", required=True)
    parser.add_argument("--corpus", required=True)
    ARGS, rest = parser.parse_known_args()
    for name in ("web", "z100", "make_sample", "corpus"):  # the runs change folders
        setattr(ARGS, name, str(Path(getattr(ARGS, name)).resolve()))
    if not (Path(ARGS.web) / "plax_web.wasm").exists():
        unavailable(f"no web build in {ARGS.web} (tools/web --build makes it)")
    if not (shutil.which("chromium") or Path("/usr/bin/chromium").exists()):
        unavailable("chromium is missing (tools/setup web installs it)")
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
