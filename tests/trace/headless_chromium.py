"""Debian's Chromium, headless, through chromium-driver and Selenium: a fresh profile each time,
--no-sandbox only when running as root, and the DevTools network log kept, so that a caller can
tell every request the page made."""
import json
import os
import shutil
import tempfile

CHROMIUM = "/usr/bin/chromium"
DRIVER = "/usr/bin/chromedriver"


def available():
    """Why the browser cannot run here, or None when it can."""
    for path in (CHROMIUM, DRIVER):
        if not os.access(path, os.X_OK):
            return f"{path} is missing (scripts/install-deps installs it)"
    try:
        import selenium  # noqa: F401
    except ImportError:
        return "python3-selenium is missing (scripts/install-deps installs it)"
    return None


class Browser:
    def __init__(self, width=1280, height=900):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        self.profile = tempfile.mkdtemp(prefix="pdvkit-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for arg in ("--headless=new", f"--user-data-dir={self.profile}", "--disable-gpu",
                    "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                    "--disable-background-networking", "--disable-component-update",
                    "--disable-sync", "--metrics-recording-only", "--disable-dev-shm-usage",
                    f"--window-size={width},{height}"):
            options.add_argument(arg)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # Chromium refuses its sandbox to root
        options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
        try:
            self.driver = webdriver.Chrome(service=Service(DRIVER), options=options)
        except Exception:
            shutil.rmtree(self.profile, ignore_errors=True)
            raise

    def open(self, url):
        """Loads `url` in a tab that held nothing before: the browser's own start page and its
        requests are gone from the log first."""
        self.driver.get("about:blank")
        self.requests()
        self.driver.get(url)

    def requests(self):
        """The URLs of every request made since the last call, but for those of the browser's
        own pages (chrome://), which no page can make."""
        urls = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message.get("method") != "Network.requestWillBeSent":
                continue
            params = message["params"]
            if params.get("documentURL", "").startswith("chrome://"):
                continue
            urls.append(params["request"]["url"])
        return urls

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
