// page.mjs - opens the play page in Debian's Chromium, from file://, with a
// profile of its own, for the page's tests and its benchmark.
//
// The browser is Chromium from PATH (or KORVA_CHROMIUM); playwright-core
// drives it and downloads no browser of its own. --no-sandbox only as root,
// where Chromium's sandbox cannot start.

import { chromium } from "playwright-core";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

export function pagePath() {
  return process.env.KORVA_PLAY_PAGE || path.join(root, "out", "play.html");
}

function chromiumPath() {
  if (process.env.KORVA_CHROMIUM) return process.env.KORVA_CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`]).toString().trim();
    } catch {
      // not this one
    }
  }
  throw new Error("no Chromium on PATH (scripts/install-deps.sh browser), nor KORVA_CHROMIUM");
}

export async function openPage({ width = 1280, height = 800 } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "korva-play-profile-"));
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "korva-play-downloads-"));
  const args = ["--disable-gpu", "--no-first-run", "--no-default-browser-check"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(),
    headless: true,
    args,
    viewport: { width, height },
    acceptDownloads: true,
    downloadsPath: downloads,
  });
  const page = context.pages()[0] || (await context.newPage());
  const problems = [];
  page.on("console", (m) => {
    if (m.type() === "error") problems.push(m.text());
  });
  page.on("pageerror", (e) => problems.push(String(e)));
  // The page asks before it throws a session away: yes, unless a test says.
  const dialogs = { accept: true, asked: [] };
  page.on("dialog", (d) => {
    dialogs.asked.push(d.message());
    return dialogs.accept ? d.accept() : d.dismiss();
  });
  await page.goto(pathToFileURL(pagePath()).href);
  await page.waitForSelector("body[data-ready='1']", { timeout: 30000 });
  const close = async () => {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(downloads, { recursive: true, force: true });
  };
  return { page, context, problems, close, downloads, dialogs, profile };
}

// Save: the scenario and its trace of one moment, as two downloads, saved
// into dir; their paths by kind.
export async function savePair(page, dir) {
  const downloads = [];
  const both = new Promise((resolve) => {
    const on = (d) => {
      downloads.push(d);
      if (downloads.length === 2) {
        page.off("download", on);
        resolve();
      }
    };
    page.on("download", on);
  });
  await page.click("#save");
  await both;
  const files = {};
  for (const d of downloads) {
    const to = path.join(dir, d.suggestedFilename());
    await d.saveAs(to);
    files[d.suggestedFilename().endsWith(".trace.jsonl") ? "trace" : "scenario"] = to;
  }
  return files;
}
