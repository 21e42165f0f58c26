// How fast the page of serve is in the real browser on a roster of 100,000
// records: the first rows on screen after opening, a sort, scrolling, and an
// edit saved and shown. Not a test: run it by hand (README, Reliability), with
// the programs named as for the page's tests:
//   HQ_ROSTER_PROGRAM=... HQ_DEMO_PROGRAM=... HQ_NODE_MODULES=... node page_benchmark.mjs [RECORDS [RUNS]]
import { Cell, LaunchBrowser, OpenPage, ShowOnlyGroups, StartServe, TempRoster, WaitForCellText }
  from '../web/support.mjs';

const records = Number(process.argv[2] ?? 100000);
const runs = Number(process.argv[3] ?? 5);

function Median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function Report(name, values, unit = 'ms') {
  const shown = values.map((v) => v.toFixed(1)).join(' ');
  console.log(`${name.padEnd(34)} median ${Median(values).toFixed(1)} ${unit}   (${shown})`);
}

// From the click on a header to the first frame that shows the sorted rows.
function SortInPage(column) {
  return new Promise((resolve) => {
    const header = document.querySelector(
      `[role="columnheader"][col-id="${column}"] .ag-header-cell-label`);
    const FirstRow = () => document.querySelector('.ag-row[row-index="0"]')?.getAttribute('row-id');
    const before = FirstRow();
    const started = performance.now();
    header.click();
    const Check = () => {
      if (FirstRow() !== before) {
        resolve(performance.now() - started);
      } else {
        requestAnimationFrame(Check);
      }
    };
    requestAnimationFrame(Check);
  });
}

// Scrolls down by step pixels every frame for the given time (a screenful
// is 600); the frames' lengths say how smooth it was.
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

const roster = new TempRoster(records);
const serve = await StartServe(roster);
const browser = await LaunchBrowser();
try {
  const open = [];
  const sort = [];
  const edit = [];
  const saved = [];
  const parts = {};
  const scroll = {};
  let rows = 0;
  for (let run = 0; run < runs; run++) {
    const started = Date.now();
    const page = await OpenPage(browser, serve);
    open.push(Date.now() - started);
    const marks = await page.evaluate(async () => {
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50)));
      const at = (name) => performance.getEntriesByName(name)[0]?.startTime;
      const roster = performance.getEntriesByType('resource').find((r) => r.name.endsWith('/api/roster'));
      return { script: performance.getEntriesByType('resource').find((r) => r.name.endsWith('/app.js')).responseEnd,
               rosterAsked: roster.requestStart, rosterReceived: roster.responseEnd,
               parsed: at('roster-parsed'), grid: at('grid-created'), shown: at('rows-shown') };
    });
    for (const [name, value] of Object.entries(marks)) {
      (parts[name] ??= []).push(value);
    }
    sort.push(await page.evaluate(SortInPage, 'lastName'));
    sort.push(await page.evaluate(SortInPage, 'gamesPlayed'));
    for (const step of [100, 600]) {
      const { frames, rowsInPage } = await page.evaluate(ScrollInPage, [2000, step]);
      (scroll[step] ??= []).push(...frames.slice(1));
      rows = rowsInPage;
    }
    await page.evaluate(() => {
      document.querySelector('.ag-body-viewport, .ag-grid-viewport').scrollTop = 0;
    });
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
          const cell = document.querySelector(
            `.ag-row[row-id="${id}"] .ag-cell[col-id="jerseyNumber"]`);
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
    const measured = page.evaluate(() => window.editShown);
    edit.push(await measured);
    await WaitForCellText(page, record, 'jerseyNumber', value);
    saved.push(Number(/in (\d+) ms/.exec(await page.locator('#status').textContent())[1]));
    await page.context().close();
  }
  console.log(`${records} records, ${runs} runs, ${await browser.version()}`);
  Report('open: first rows on screen', open);
  for (const [name, values] of Object.entries(parts)) {
    Report(`  open, in the page: ${name}`, values);
  }
  Report('sort by a column (text, number)', sort);
  Report('edit: Enter to the cell shown', edit);
  Report('edit: request to rows shown (page)', saved);
  for (const [step, frames] of Object.entries(scroll)) {
    const sorted = frames.slice().sort((a, b) => a - b);
    console.log(`scroll by ${step} px a frame: ${(frames.length / (2 * runs)).toFixed(0)} frames a second, ` +
                `frame median ${Median(frames).toFixed(1)} ms, 95th percentile ` +
                `${sorted[Math.floor(sorted.length * 0.95)].toFixed(1)} ms`);
  }
  console.log(`${rows} row elements in the page while scrolling`);
} finally {
  await browser.close();
  await serve.Stop();
  roster.Remove();
}
