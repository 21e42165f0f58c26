// How fast the page of serve is in the real browser on a large roster (100,000
// records unless told): the first rows on screen after opening, a sort, a
// filter, scrolling, an edit saved and shown, what the page and serve cost
// while nothing happens, and serve's memory across reloads. Not a test: run
// it by hand (README, Reliability), with the programs named as for the
// page's tests:
//   HQ_ROSTER_PROGRAM=... HQ_DEMO_PROGRAM=... HQ_NODE_MODULES=... node page_benchmark.mjs [RECORDS [RUNS]]
import fs from 'node:fs';

import { Cell, LaunchBrowser, OpenPage, ShowOnlyGroups, StartServe, TempRoster, WaitForCellText,
         kRecordSize } from '../web/support.mjs';

const records = Number(process.argv[2] ?? 100000);
const runs = Number(process.argv[3] ?? 3);
const kIdleSeconds = 10;
const kSettleSeconds = 3;

function Median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function Report(name, values, unit = 'ms') {
  const shown = values.map((v) => v.toFixed(1)).join(' ');
  console.log(`${name.padEnd(36)} median ${Median(values).toFixed(1)} ${unit}   (${shown})`);
}

// From a change of the view in the page to the first frame that shows the
// rows it asked for: a sort changes the first row's record, a filter the
// count in the bar, and the first row's cells are filled.
function ViewChangeInPage(how) {
  return new Promise((resolve) => {
    const Shown = () => {
      const row = document.querySelector('.ag-row[row-index="0"]');
      const filled = row && row.querySelector('.ag-cell[col-id]')?.textContent;
      return filled ? `${row.getAttribute('row-id')} ${document.querySelector('#records').textContent}` : null;
    };
    const before = Shown();
    const started = performance.now();
    if (how.sort) {
      document.querySelector(`[role="columnheader"][col-id="${how.sort}"] .ag-header-cell-label`).click();
    } else {
      const box = document.querySelector(`.ag-floating-filter[col-id="${how.filter}"] input`);
      box.value = how.text;
      box.dispatchEvent(new Event('input', { bubbles: true }));
    }
    const Check = () => {
      const now = Shown();
      if (now !== null && now !== before) {
        resolve(performance.now() - started);
      } else {
        requestAnimationFrame(Check);
      }
    };
    requestAnimationFrame(Check);
  });
}

// Scrolls down by step pixels every frame for the given time (a screenful
// is 600); the frames' lengths say how smooth it was, and the rows left
// blank at the end how far the fetching lagged.
function ScrollInPage([milliseconds, step]) {
  return new Promise((resolve) => {
    const viewport = document.querySelector('.ag-body-viewport, .ag-grid-viewport');
    const frames = [];
    let last = performance.now();
    const end = last + milliseconds;
    const Step = (now) => {
      frames.push(now - last);
      last = now;
      viewport.scrollTop += step;
      if (now < end) {
        requestAnimationFrame(Step);
      } else {
        resolve({ frames, rowsInPage: document.querySelectorAll('.ag-row').length });
      }
    };
    requestAnimationFrame(Step);
  });
}

// Seconds of CPU a process has used (Linux's /proc: user and system time).
function CpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

function ResidentMiB(pid) {
  return Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;
}

// What the page's main thread and serve use while the page only polls.
// The cost of a page left open, once the last edit's file stamp has settled
// (serve reads the whole file again for the polls of the 2 s after a change).
async function IdleCost(page, serve) {
  await new Promise((resolve) => setTimeout(resolve, kSettleSeconds * 1000));
  const session = await page.context().newCDPSession(page);
  await session.send('Performance.enable');
  const Task = async () => (await session.send('Performance.getMetrics')).metrics
    .find((metric) => metric.name === 'TaskDuration').value;
  const pageBefore = await Task();
  const serveBefore = CpuSeconds(serve.pid);
  await new Promise((resolve) => setTimeout(resolve, kIdleSeconds * 1000));
  return { page: (await Task() - pageBefore) / kIdleSeconds,
           serve: (CpuSeconds(serve.pid) - serveBefore) / kIdleSeconds };
}

async function EditInPage(page, run) {
  await ShowOnlyGroups(page, ['physical']);
  const record = Number(await page.locator('.ag-row[row-index="2"]').first().getAttribute('row-id'));
  const value = String(150 + run);
  await Cell(page, record, 'jerseyNumber').click();
  await page.keyboard.type(value);
  // From the Enter key in the page to the frame after the cell shows the value.
  await page.evaluate(([id, wanted]) => {
    window.editShown = new Promise((resolve) => {
      let pressed;
      document.addEventListener('keydown', () => { pressed = performance.now(); },
                                { capture: true, once: true });
      const Check = () => {
        const cell = document.querySelector(`.ag-row[row-id="${id}"] .ag-cell[col-id="jerseyNumber"]`);
        if (pressed !== undefined && cell?.textContent === wanted) {
          resolve(performance.now() - pressed);
        } else {
          requestAnimationFrame(Check);
        }
      };
      requestAnimationFrame(Check);
    });
  }, [record, value]);
  await page.keyboard.press('Enter');
  const shown = await page.evaluate(() => window.editShown);
  await WaitForCellText(page, record, 'jerseyNumber', value);
  return shown;
}

// The demo roster is at most 100,000 players; a larger one repeats them.
const kMostDemo = 100000;

function LargeRoster(count) {
  const roster = new TempRoster(Math.min(count, kMostDemo));
  if (count > kMostDemo) {
    const demo = roster.Bytes();
    const bytes = Buffer.alloc(count * kRecordSize);
    for (let at = 0; at < bytes.length; at += demo.length) {
      demo.copy(bytes, at, 0, Math.min(demo.length, bytes.length - at));
    }
    fs.writeFileSync(roster.path, bytes);
  }
  return roster;
}

const roster = LargeRoster(records);
const serve = await StartServe(roster);
const browser = await LaunchBrowser();
try {
  const figures = { open: [], sort: [], filter: [], edit: [], idlePage: [], idleServe: [] };
  const scroll = {};
  let rows = 0;
  for (let run = 0; run < runs; run++) {
    const started = Date.now();
    const page = await OpenPage(browser, serve);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
    figures.open.push(Date.now() - started);
    console.error(`run ${run + 1}: opened, now a sort, a filter, scrolling, an edit, idle`);
    figures.sort.push(await page.evaluate(ViewChangeInPage, { sort: 'lastName' }));
    figures.sort.push(await page.evaluate(ViewChangeInPage, { sort: 'gamesPlayed' }));
    figures.filter.push(await page.evaluate(ViewChangeInPage, { filter: 'lastName', text: 'ro' }));
    for (const step of [100, 600]) {
      const { frames, rowsInPage } = await page.evaluate(ScrollInPage, [2000, step]);
      (scroll[step] ??= []).push(...frames.slice(1));
      rows = rowsInPage;
    }
    await page.evaluate(() => { document.querySelector('.ag-body-viewport, .ag-grid-viewport').scrollTop = 0; });
    console.error('  scrolled');
    figures.edit.push(await EditInPage(page, run));
    console.error('  edited');
    const idle = await IdleCost(page, serve);
    figures.idlePage.push(idle.page * 100);
    figures.idleServe.push(idle.serve * 100);
    await page.context().close();
  }
  // serve's memory across reloads of the page.
  const memoryBefore = ResidentMiB(serve.pid);
  const page = await OpenPage(browser, serve);
  for (let reload = 0; reload < 20; reload++) {
    await page.reload();
    await page.locator('.ag-row').first().waitFor();
  }
  const memoryAfter = ResidentMiB(serve.pid);
  await page.context().close();

  console.log(`${records} records, ${runs} runs, ${await browser.version()}`);
  Report('open: first rows on screen', figures.open);
  Report('sort by a column (text, number)', figures.sort);
  Report('filter: a last name containing "ro"', figures.filter);
  Report('edit: Enter to the cell shown', figures.edit);
  for (const [step, frames] of Object.entries(scroll)) {
    const sorted = frames.slice().sort((a, b) => a - b);
    console.log(`scroll by ${step} px a frame: ${(frames.length / (2 * runs)).toFixed(0)} frames a second, ` +
                `frame median ${Median(frames).toFixed(1)} ms, 95th percentile ` +
                `${sorted[Math.floor(sorted.length * 0.95)].toFixed(1)} ms`);
  }
  console.log(`${rows} row elements in the page while scrolling`);
  Report(`idle over ${kIdleSeconds} s: the page's main thread`, figures.idlePage, '% of a core');
  Report(`idle over ${kIdleSeconds} s: serve`, figures.idleServe, '% of a core');
  console.log(`serve's memory: ${memoryBefore.toFixed(0)} MiB, after 20 reloads ${memoryAfter.toFixed(0)} MiB ` +
              `(the roster is ${(records * kRecordSize / 1048576).toFixed(0)} MiB)`);
} finally {
  await browser.close();
  await serve.Stop();
  roster.Remove();
}
