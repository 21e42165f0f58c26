// What the page's tests need: a temporary roster, the real serve on it, and
// Debian's chromium, headless, driven by playwright-core (never a browser
// of its own). CTest names the programs in the environment:
//   HQ_ROSTER_PROGRAM  halvorsquint-roster    HQ_EDITOR_PROGRAM  halvorsquint
//   HQ_DEMO_PROGRAM    make_demo_roster       HQ_NODE_MODULES    the build's node_modules
//   HQ_CHROMIUM        chromium, else found on the PATH
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

export const kRecordSize = 191;
const kDeadlineMilliseconds = 10000;

export function Program(name) {
  const program = process.env[name];
  if (!program) {
    throw new Error(`${name} is not set: run the test through ctest`);
  }
  return path.resolve(program);  // the editor runs in the roster's folder
}

const require = createRequire(path.resolve(Program('HQ_NODE_MODULES'), 'index.js'));
const { chromium } = require('playwright-core');

function FindOnPath(name) {
  for (const folder of (process.env.PATH ?? '').split(path.delimiter)) {
    const candidate = path.join(folder, name);
    if (fs.existsSync(candidate)) {
      return candidate;
    }
  }
  throw new Error(`${name} is not on the PATH`);
}

// A demo roster in a fresh folder, removed by Remove().
export class TempRoster {
  constructor(records = 20, seed = 1996) {
    this.folder = fs.mkdtempSync(path.join(os.tmpdir(), 'hq-page-'));
    this.path = path.join(this.folder, 'rosters.dat');
    execFileSync(Program('HQ_DEMO_PROGRAM'), [this.path, String(records), String(seed)]);
  }

  Bytes() {
    return fs.readFileSync(this.path);
  }

  // Record is 1-based, as the page and the tool count.
  ByteAt(record, offset) {
    return this.Bytes()[(record - 1) * kRecordSize + offset];
  }

  Export(format) {
    return execFileSync(Program('HQ_ROSTER_PROGRAM'),
                        ['export', '-f', this.path, '--format', format], { maxBuffer: 1 << 30 });
  }

  // The editor run on a pipe in the roster's folder, as a person would script it.
  RunEditor(input) {
    execFileSync(Program('HQ_EDITOR_PROGRAM'), [], { cwd: this.folder, input, timeout: 10000,
                                                      stdio: ['pipe', 'ignore', 'inherit'] });
  }

  Remove() {
    fs.rmSync(this.folder, { recursive: true, force: true });
  }
}

// The real serve on a roster; Stop() ends it with SIGINT, as Ctrl-C does.
// Without --no-browser when env is given, the environment it runs in.
export async function StartServe(roster, options = [], env = undefined) {
  const child = spawn(Program('HQ_ROSTER_PROGRAM'),
                      ['serve', '-f', roster.path, ...(env ? [] : ['--no-browser']), ...options],
                      { stdio: ['ignore', 'pipe', 'pipe'], env: env ?? process.env });
  let output = '';
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`serve printed no address: ${errors}`)),
                             kDeadlineMilliseconds);
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const found = /^Serving \S+ at (http:\/\/127\.0\.0\.1:\d+\/#token=[0-9a-f]{32})$/m.exec(output);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    });
    child.on('exit', (code) => reject(new Error(`serve ended with ${code}: ${errors}`)));
  });
  return {
    url,
    pid: child.pid,
    token: url.slice(url.indexOf('#token=') + 7),
    origin: new URL(url).origin,
    Stop: () => new Promise((resolve) => {
      if (child.exitCode !== null) {
        resolve();
        return;
      }
      child.on('exit', resolve);
      child.kill('SIGINT');
    }),
  };
}

export function LaunchBrowser() {
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) {
    args.push('--no-sandbox');  // chromium's sandbox refuses to run as root
  }
  // playwright gives every launch a fresh profile folder of its own.
  return chromium.launch({ executablePath: process.env.HQ_CHROMIUM || FindOnPath('chromium'),
                           headless: true, args });
}

// The page opened on serve's address (or on address, when given) in a fresh
// context; page.problems collects script errors, console errors and any
// request that leaves the server, which a test expects to stay empty.
export async function OpenPage(browser, serve, viewport = { width: 1400, height: 800 },
                               address = serve.url) {
  const context = await browser.newContext({ viewport, acceptDownloads: true });
  const page = await context.newPage();
  page.setDefaultTimeout(kDeadlineMilliseconds);
  page.problems = [];
  page.on('pageerror', (error) => page.problems.push(`script error: ${error.message}`));
  page.on('console', (message) => {
    // A refused edit answers 400 or 409, which the browser logs as an error.
    if (message.type() === 'error' && !/status of (400|409)/.test(message.text())) {
      page.problems.push(`console: ${message.text()}`);
    }
  });
  page.on('request', (request) => {
    if (!request.url().startsWith(`${serve.origin}/`) && !request.url().startsWith('data:') &&
        !request.url().startsWith(`blob:${serve.origin}/`) &&
        request.url() !== address) {
      page.problems.push(`request outside the server: ${request.url()}`);
    }
  });
  await page.goto(address);
  await page.locator('.ag-row').first().waitFor({ timeout: kDeadlineMilliseconds });
  return page;
}

export function Cell(page, record, column) {
  return page.locator(`.ag-row[row-id="${record}"] .ag-cell[col-id="${column}"]`);
}

// Waits until fn (run in the page with arg) returns true, or fails after the deadline.
export async function WaitUntil(page, fn, arg) {
  await page.waitForFunction(fn, arg, { timeout: kDeadlineMilliseconds, polling: 50 });
}

export async function WaitForCellText(page, record, column, text) {
  await WaitUntil(page, ([selector, wanted]) => {
    const cell = document.querySelector(selector);
    return cell !== null && cell.textContent === wanted;
  }, [`.ag-row[row-id="${record}"] .ag-cell[col-id="${column}"]`, text]);
}

// The record numbers in the order the grid shows them (a row has a part in
// each of the grid's sections: the pinned columns and the rest).
export function ShownRecords(page) {
  return page.evaluate(() => {
    const rows = new Map();
    for (const row of document.querySelectorAll('.ag-row[row-id]')) {
      rows.set(Number(row.getAttribute('row-index')), Number(row.getAttribute('row-id')));
    }
    return [...rows].sort((a, b) => a[0] - b[0]).map(([, record]) => record);
  });
}

export async function WaitForShownRecords(page, records) {
  const deadline = Date.now() + kDeadlineMilliseconds;
  let shown;
  while (Date.now() < deadline) {
    shown = await ShownRecords(page);
    if (JSON.stringify(shown) === JSON.stringify(records)) {
      return;
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`the grid shows records ${shown}, not ${records}`);
}

// Only the groups named stay shown, so that their columns are on screen.
export async function ShowOnlyGroups(page, groups) {
  for (const box of await page.locator('#groups input').all()) {
    await box.setChecked(groups.includes(await box.getAttribute('data-group')));
  }
  // The grid lays its columns out anew; a person clicks once it holds still.
  await WaitUntil(page, () => new Promise((settled) => {
    const places = () => [...document.querySelectorAll('.ag-header-cell[col-id], .ag-cell[col-id]')]
      .map((cell) => `${cell.getAttribute('col-id')}@${cell.getBoundingClientRect().x}`).join();
    const before = places();
    requestAnimationFrame(() => requestAnimationFrame(() => settled(places() === before)));
  }));
}

// Types into a cell as a person does: focus it, type, end with a key.
export async function TypeInCell(page, record, column, text, endKey = 'Enter') {
  await Cell(page, record, column).click();
  await page.keyboard.type(text);
  await page.keyboard.press(endKey);
}
