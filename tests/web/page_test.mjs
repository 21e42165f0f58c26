// The page of halvorsquint-roster serve in a real browser against the real
// serve on a temporary demo roster: what a person sees, types and pastes,
// and what the file holds afterwards.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  Cell, LaunchBrowser, OpenPage, ShowOnlyGroups, ShownRecords, StartServe, TempRoster,
  TypeInCell, WaitForCellText, WaitForShownRecords, WaitUntil, kRecordSize,
} from './support.mjs';

// Offsets in a record, spelled out so that a wrong layout fails here.
const kWeightOffset = 35;      // pounds minus 100
const kPositionOffset = 33;    // code 0 to 4: C, PF, SF, SG, PG
const kFirstNameOffset = 92;   // code page 437, NULs after
const kFgMadeOffset = 2;       // two bytes, low first
const kStaminaOffset = 45;     // stamina, then the shooting ratings, one byte each

let browser;
before(async () => {
  browser = await LaunchBrowser();
});
after(async () => {
  await browser?.close();
});

// A roster, serve on it and the page open; the test's body gets all three and
// they are taken down afterwards, the page's problems checked last.
async function WithPage(body, { records = 20, options = [], viewport } = {}) {
  const roster = new TempRoster(records);
  const serve = await StartServe(roster, options);
  let page;
  try {
    page = await OpenPage(browser, serve, viewport);
    await body({ roster, serve, page });
    assert.deepEqual(page.problems, []);
  } finally {
    await page?.context().close();
    await serve.Stop();
    roster.Remove();
  }
}

async function MessageText(page) {
  const message = page.locator('#message');
  await message.waitFor({ state: 'visible', timeout: 10000 });
  return message.textContent();
}

test('every record is a row, every item a column named as the item table names it', async () => {
  await WithPage(async ({ roster, page }) => {
    // The export's columns are named as the item table names the items.
    const itemNames = Object.keys(JSON.parse(roster.Export('json'))[0]).filter((n) => n !== 'record');
    assert.equal(itemNames.length, 47);
    const seen = new Set();
    for (const group of ['names', 'statistics', 'physical', 'ratings', 'derived']) {
      await ShowOnlyGroups(page, [group]);
      for (const cell of await page.locator('[role="columnheader"][col-id]').all()) {
        seen.add(await cell.getAttribute('col-id'));
      }
    }
    assert.deepEqual(itemNames.filter((name) => !seen.has(name)), []);
    assert.ok(seen.has('fgPercent') && seen.has('record'));
    await ShowOnlyGroups(page, ['names', 'statistics', 'physical', 'ratings', 'derived']);
    assert.deepEqual(await ShownRecords(page), Array.from({ length: 20 }, (_, i) => i + 1));
    // The record number and the two names stay on the left when scrolling sideways.
    const Left = async (column) => (await page.locator(
      `[role="columnheader"][col-id="${column}"]`).boundingBox())?.x;
    const pinned = [await Left('record'), await Left('firstName'), await Left('lastName')];
    const nickname = await Left('nickname');
    await page.mouse.move(700, 400);
    await page.mouse.wheel(1500, 0);
    await WaitUntil(page, (x) => {
      const header = document.querySelector('[role="columnheader"][col-id="nickname"]');
      return header === null || header.getBoundingClientRect().x < x;
    }, nickname);
    assert.deepEqual([await Left('record'), await Left('firstName'), await Left('lastName')], pinned);
    // The sheet's label is the column's tooltip.
    await page.locator('[role="columnheader"][col-id="lastName"]').hover();
    await page.locator('.ag-tooltip').waitFor({ timeout: 10000 });
    assert.match(await page.locator('.ag-tooltip').textContent(), /LAST NAME/);
    // Codes show as the sheet's words; hiding a group hides its columns only.
    await ShowOnlyGroups(page, ['physical']);
    assert.match(await Cell(page, 1, 'position').textContent(), /^(C|PF|SF|SG|PG)$/);
    assert.equal(await page.locator('[role="columnheader"][col-id="stamina"]').count(), 0);
    assert.equal(await page.locator('[role="columnheader"][col-id="firstName"]').count(), 1);
  }, { viewport: { width: 2600, height: 800 } });
});

test('a sort and a filter find rows, and an edited row keeps its place under them', async () => {
  await WithPage(async ({ roster, page }) => {
    const exported = JSON.parse(roster.Export('json'));
    await ShowOnlyGroups(page, ['physical']);
    await page.locator('.ag-header-cell[col-id="weightPounds"] .ag-header-cell-label').click();
    const byWeight = exported.slice().sort((a, b) => a.weightPounds - b.weightPounds ||
                                                     a.record - b.record);
    await WaitForShownRecords(page, byWeight.map((p) => p.record));

    // A numeric range: 200 to 260 pounds, both ends included.
    await page.locator('.ag-floating-filter[col-id="weightPounds"] .ag-floating-filter-button button')
      .click();
    const inputs = page.locator('.ag-filter input[type="number"]:visible');
    await inputs.nth(0).fill('200');
    await inputs.nth(1).fill('260');
    const wanted = byWeight.filter((p) => p.weightPounds >= 200 && p.weightPounds <= 260)
      .map((p) => p.record);
    await WaitForShownRecords(page, wanted);
    await page.keyboard.press('Escape');

    // Heavier than the filter allows and than every other row: the row stays.
    const first = wanted[0];
    await TypeInCell(page, wanted[1], 'weightPounds', '350');
    await WaitForCellText(page, wanted[1], 'weightPounds', '350');
    assert.deepEqual(await ShownRecords(page), wanted);
    assert.equal(roster.ByteAt(wanted[1], kWeightOffset), 250);
    // A text filter on the last name, typed in the filter row, filters again.
    const lastName = exported[first - 1].lastName;
    await page.locator('.ag-floating-filter[col-id="lastName"] input').fill(lastName);
    await WaitForShownRecords(page, wanted.filter((r) => r !== wanted[1] &&
      exported[r - 1].lastName.toLowerCase().includes(lastName.toLowerCase())));
  });
});

test('an edit is written in place, Escape keeps the old value, Tab goes on', async () => {
  await WithPage(async ({ roster, page }) => {
    const original = roster.Bytes();
    await ShowOnlyGroups(page, ['physical']);
    await TypeInCell(page, 3, 'weightPounds', '220');
    await WaitForCellText(page, 3, 'weightPounds', '220');
    const expected = Buffer.from(original);
    expected[2 * kRecordSize + kWeightOffset] = 120;
    assert.deepEqual(roster.Bytes(), expected);

    await TypeInCell(page, 3, 'weightPounds', '230', 'Escape');
    await WaitForCellText(page, 3, 'weightPounds', '220');
    // Tab commits and moves one column right, where typing edits that cell.
    await TypeInCell(page, 4, 'weightPounds', '199', 'Tab');
    await page.keyboard.type('7');
    await page.keyboard.press('Enter');
    await WaitForCellText(page, 4, 'collegeId', '7');
    assert.equal(roster.ByteAt(4, kWeightOffset), 99);
    // An arrow moves back, Enter opens the editor on the value shown.
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Control+a');
    await page.keyboard.type('201');
    await page.keyboard.press('Enter');
    await WaitForCellText(page, 4, 'weightPounds', '201');
    assert.equal(roster.ByteAt(4, kWeightOffset), 101);
    assert.equal(roster.ByteAt(3, kWeightOffset), 120);  // Escape sent nothing
  });
});

test('a refused value says why beside the cell and leaves the file alone', async () => {
  await WithPage(async ({ roster, page }) => {
    const original = roster.Bytes();
    await ShowOnlyGroups(page, ['physical']);
    const shown = await Cell(page, 3, 'weightPounds').textContent();
    await TypeInCell(page, 3, 'weightPounds', '400');
    assert.equal(await MessageText(page), 'record 3, weightPounds: 400 is above 355');
    await WaitForCellText(page, 3, 'weightPounds', shown);
    // Beside the cell: its top, right of its left edge.
    const cell = await Cell(page, 3, 'weightPounds').boundingBox();
    const message = await page.locator('#message').boundingBox();
    assert.ok(Math.abs(message.y - cell.y) < 2 && message.x > cell.x, JSON.stringify({ cell, message }));
    assert.deepEqual(roster.Bytes(), original);
  });
});

test('a limit that depends on another item of the record is applied', async () => {
  await WithPage(async ({ roster, page }) => {
    await ShowOnlyGroups(page, ['statistics', 'derived']);
    await page.setViewportSize({ width: 3600, height: 800 });
    const attempted = Number(await Cell(page, 2, 'fgAttempted').textContent());
    const original = roster.Bytes();
    await TypeInCell(page, 2, 'fgMade', String(attempted + 1));
    assert.match(await MessageText(page), new RegExp(`^record 2, fgMade: ${attempted + 1} is above ${attempted}`));
    assert.deepEqual(roster.Bytes(), original);
    // All made: the row shows the derived percentage the file now gives.
    await TypeInCell(page, 2, 'fgMade', String(attempted));
    await WaitForCellText(page, 2, 'fgMade', String(attempted));
    await WaitForCellText(page, 2, 'fgPercent', '100');
    const bytes = roster.Bytes();
    assert.equal(bytes.readInt16LE(kRecordSize + kFgMadeOffset), attempted);
  });
});

test('a code is chosen as its word and stored as its number', async () => {
  await WithPage(async ({ roster, page }) => {
    await ShowOnlyGroups(page, ['physical']);
    const current = await Cell(page, 5, 'position').textContent();
    const word = current === 'SG' ? 'PG' : 'SG';
    await Cell(page, 5, 'position').click();
    await page.keyboard.press('Enter');
    await page.getByRole('option', { name: word, exact: true }).click();
    await WaitForCellText(page, 5, 'position', word);
    assert.equal(roster.ByteAt(5, kPositionOffset), ['C', 'PF', 'SF', 'SG', 'PG'].indexOf(word));
  });
});

test('a name with é is stored as the code page byte and shown back', async () => {
  await WithPage(async ({ roster, page }) => {
    await TypeInCell(page, 6, 'firstName', 'José');
    await WaitForCellText(page, 6, 'firstName', 'José');
    const start = 5 * kRecordSize + kFirstNameOffset;
    assert.deepEqual([...roster.Bytes().subarray(start, start + 5)], [0x4a, 0x6f, 0x73, 0x82, 0x00]);
  });
});

// A paste as the browser delivers one from a spreadsheet.
async function Paste(page, record, column, text) {
  await Cell(page, record, column).click();
  await page.evaluate((block) => {
    const data = new DataTransfer();
    data.setData('text/plain', block);
    document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data,
                                                                       bubbles: true }));
  }, text);
}

test('a pasted block is written whole, or not at all', async () => {
  await WithPage(async ({ roster, page }) => {
    await ShowOnlyGroups(page, ['ratings']);
    const original = roster.Bytes();
    await Paste(page, 7, 'stamina', '11\t12\t13\n21\t22\t999\n');
    assert.match(await MessageText(page), /^record 8, threePointShooting: 999 is above/);
    assert.deepEqual(roster.Bytes(), original);

    await Paste(page, 7, 'stamina', '11\t12\t13\r\n21\t22\t23\r\n');
    await WaitForCellText(page, 8, 'threePointShooting', '23');
    const expected = Buffer.from(original);
    [[7, [11, 12, 13]], [8, [21, 22, 23]]].forEach(([record, values]) => {
      values.forEach((value, i) => {
        expected[(record - 1) * kRecordSize + kStaminaOffset + i] = value;
      });
    });
    assert.deepEqual(roster.Bytes(), expected);
    assert.equal(await Cell(page, 7, 'fieldGoalShooting').textContent(), '12');
  });
});

test('undo and redo send this run\'s changes back, and the panel lists them', async () => {
  await WithPage(async ({ roster, page }) => {
    const original = roster.Bytes();
    await ShowOnlyGroups(page, ['physical']);
    const before = await Cell(page, 3, 'weightPounds').textContent();
    await TypeInCell(page, 3, 'weightPounds', '220');
    await WaitForCellText(page, 3, 'weightPounds', '220');
    const edited = roster.Bytes();
    await page.locator('#changes-toggle').click();
    await WaitUntil(page, () => document.querySelector('#changes-list').textContent.includes(
      'weightPounds'));
    assert.deepEqual(await page.locator('#changes-list li').allTextContents(),
                     [`record 3 weightPounds: ${before} -> 220`]);

    await page.keyboard.press('Control+z');
    await WaitForCellText(page, 3, 'weightPounds', before);
    assert.deepEqual(roster.Bytes(), original);
    await WaitUntil(page, () => document.querySelectorAll('#changes-list li').length === 0);
    await page.locator('#redo').click();
    await WaitForCellText(page, 3, 'weightPounds', '220');
    assert.deepEqual(roster.Bytes(), edited);
  });
});

test('a change the editor makes beside serve shows, and an edit over it is refused', async () => {
  await WithPage(async ({ roster, page }) => {
    await ShowOnlyGroups(page, ['physical']);
    const shown = await Cell(page, 3, 'weightPounds').textContent();
    assert.notEqual(shown, '215');
    roster.RunEditor('\n3\n26\n215\n0\n0\n');
    await WaitForCellText(page, 3, 'weightPounds', '215');
    assert.equal(roster.ByteAt(3, kWeightOffset), 115);
    // The page expected the old value of a cell the editor then changed.
    await Cell(page, 3, 'heightInches').click();
    await page.keyboard.type('80');
    // The poll brings the editor's change while the cell's editor is open.
    roster.RunEditor('\n3\n25\n6\n9\n0\n0\n');
    await WaitUntil(page, () => document.querySelector('#changes-count').textContent === '2');
    await page.keyboard.press('Enter');
    assert.match(await MessageText(page), /^record 3, heightInches: changed on disk meanwhile \(now 81\)/);
    await WaitForCellText(page, 3, 'heightInches', '81');
  });
});

// What a server on another port of 127.0.0.1 receives from the same
// browser: every request's address and headers, as text.
async function OtherPortServer() {
  const seen = [];
  const server = http.createServer((request, response) => {
    seen.push(`${request.url}\n${JSON.stringify(request.headers)}`);
    response.end('<!doctype html><p>another server</p>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { seen, port: server.address().port, Close: () => new Promise((r) => server.close(r)) };
}

// Every running program's arguments, one line each (Linux's /proc).
function AllArguments() {
  const lines = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (/^\d+$/.test(entry)) {
      try {
        lines.push(fs.readFileSync(`/proc/${entry}/cmdline`, 'latin1').replaceAll('\0', ' '));
      } catch {
        // ended meanwhile
      }
    }
  }
  return lines;
}

test('the browser opened by serve gets the token in no argument and no cookie', async () => {
  const roster = new TempRoster();
  // xdg-open stands in for the browser's start: it tells what it was asked
  // to open, and the test opens that in the browser.
  const bin = path.join(roster.folder, 'bin');
  fs.mkdirSync(bin);
  const opened = path.join(roster.folder, 'opened.txt');
  fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\necho "$1" >'${opened}'\n`,
                   { mode: 0o755 });
  const serve = await StartServe(roster, [], { ...process.env, XDG_RUNTIME_DIR: roster.folder,
                                               PATH: `${bin}:${process.env.PATH}` });
  const other = await OtherPortServer();
  let page;
  try {
    for (const deadline = Date.now() + 10000; !fs.existsSync(opened) && Date.now() < deadline;) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const file = fs.readFileSync(opened, 'utf8').trim();
    assert.ok(!file.includes(serve.token), file);
    assert.equal(fs.statSync(file).mode & 0o777, 0o600);
    page = await OpenPage(browser, serve, undefined, `file://${file}`);
    assert.equal(page.url(), `${serve.origin}/`);
    // The page works: an edit goes through with the token it holds.
    await ShowOnlyGroups(page, ['physical']);
    await TypeInCell(page, 3, 'weightPounds', '222');
    await WaitForCellText(page, 3, 'weightPounds', '222');
    assert.equal(roster.ByteAt(3, kWeightOffset), 122);
    for (const line of AllArguments()) {
      assert.ok(!line.includes(serve.token), line);
    }
    for (const cookie of await page.context().cookies()) {
      assert.ok(!cookie.value.includes(serve.token), cookie.name);
    }
    assert.deepEqual(page.problems, []);
    // Another port's server, opened in the same browser, and fetched from
    // its page, receives nothing of the token.
    await page.goto(`http://127.0.0.1:${other.port}/`);
    await page.evaluate((port) => fetch(`http://127.0.0.1:${port}/api`, { credentials: 'include' }),
                        other.port);
    assert.ok(other.seen.length >= 2, other.seen.join('\n'));
    for (const request of other.seen) {
      assert.ok(!request.includes(serve.token), request);
    }
  } finally {
    await page?.context().close();
    await other.Close();
    await serve.Stop();
    roster.Remove();
  }
});

test('the downloads are the export\'s bytes', async () => {
  await WithPage(async ({ roster, page }) => {
    for (const format of ['csv', 'json']) {
      const [download] = await Promise.all([page.waitForEvent('download'),
                                            page.locator(`#download-${format}`).click()]);
      assert.equal(download.suggestedFilename(), `rosters.${format}`);
      const saved = await download.path();
      assert.deepEqual(fs.readFileSync(saved), roster.Export(format), format);
    }
  });
});

test('the row menu adds a copy at the end, moves and removes records, each a new version', async () => {
  await WithPage(async ({ roster, page }) => {
    const original = roster.Bytes();
    const Record = (bytes, number) => bytes.subarray((number - 1) * kRecordSize, number * kRecordSize);
    const firstLastName = await Cell(page, 1, 'lastName').textContent();
    const secondLastName = await Cell(page, 2, 'lastName').textContent();
    assert.notEqual(firstLastName, secondLastName);

    await Cell(page, 2, 'lastName').click({ button: 'right' });
    await page.locator('#row-copy').click();
    await WaitForShownRecords(page, Array.from({ length: 21 }, (_, i) => i + 1));
    assert.equal(roster.Bytes().length, 21 * kRecordSize);
    assert.deepEqual(Record(roster.Bytes(), 21), Record(original, 2));
    assert.deepEqual(fs.readFileSync(`${roster.path}.bak`), original);

    await Cell(page, 1, 'lastName').click({ button: 'right' });
    page.once('dialog', (dialog) => dialog.accept('21'));
    await page.locator('#row-move').click();
    await WaitForCellText(page, 21, 'lastName', firstLastName);
    assert.deepEqual(Record(roster.Bytes(), 21), Record(original, 1));
    assert.deepEqual(Record(roster.Bytes(), 1), Record(original, 2));

    await Cell(page, 21, 'lastName').click({ button: 'right' });
    await page.locator('#row-remove').click();
    await WaitForShownRecords(page, Array.from({ length: 20 }, (_, i) => i + 1));
    assert.equal(roster.Bytes().length, 20 * kRecordSize);
    await WaitForCellText(page, 20, 'lastName', secondLastName);
  });
});

test('players added from a file are checked, then appended as a new version', async () => {
  await WithPage(async ({ roster, page }) => {
    const original = roster.Bytes();
    await page.locator('#add-file').setInputFiles({
      name: 'new.csv', mimeType: 'text/csv', buffer: Buffer.from('lastName,stamina\nBee,300\n') });
    assert.match(await MessageText(page), /^new\.csv:2: record 21, stamina: 300 is above 255/);
    assert.deepEqual(roster.Bytes(), original);

    await page.locator('#add-file').setInputFiles({
      name: 'new.csv', mimeType: 'text/csv', buffer: Buffer.from('lastName,stamina\nBee,50\nDee,60\n') });
    await WaitForShownRecords(page, Array.from({ length: 22 }, (_, i) => i + 1));
    await WaitForCellText(page, 22, 'lastName', 'Dee');
    assert.equal(roster.ByteAt(21, kStaminaOffset), 50);
    assert.equal(roster.ByteAt(22, kStaminaOffset), 60);
    assert.deepEqual(roster.Bytes().subarray(0, original.length), original);
    assert.equal(await page.locator('#status').textContent(), 'added records 21-22');

    // A roster file's records, every byte of them.
    await page.locator('#add-file').setInputFiles({
      name: 'other.dat', mimeType: 'application/octet-stream', buffer: original.subarray(0, 2 * kRecordSize) });
    await WaitForShownRecords(page, Array.from({ length: 24 }, (_, i) => i + 1));
    assert.deepEqual(roster.Bytes().subarray(22 * kRecordSize), original.subarray(0, 2 * kRecordSize));
  });
});

test('read-only: no cell opens an editor and nothing is written', async () => {
  await WithPage(async ({ roster, page }) => {
    const original = roster.Bytes();
    assert.equal(await page.locator('#read-only').isVisible(), true);
    await ShowOnlyGroups(page, ['physical']);
    await TypeInCell(page, 3, 'weightPounds', '220');
    await Paste(page, 3, 'weightPounds', '221');
    assert.equal(await page.locator('.ag-cell-inline-editing').count(), 0);
    assert.notEqual(await Cell(page, 3, 'weightPounds').textContent(), '220');
    assert.deepEqual(roster.Bytes(), original);
  }, { options: ['--read-only'] });
});

test('the page on the demo roster, as the README shows it', async () => {
  await WithPage(async ({ roster, page }) => {
    assert.equal(await page.locator('#file').textContent(), 'rosters.dat');
    assert.equal(await page.locator('#records').textContent(), '20 records');
    // One change saved and listed, one refused with its message.
    await ShowOnlyGroups(page, ['physical', 'ratings', 'derived']);
    await TypeInCell(page, 3, 'weightPounds', '220');
    await WaitForCellText(page, 3, 'weightPounds', '220');
    await page.locator('#changes-toggle').click();
    await WaitUntil(page, () => document.querySelectorAll('#changes-list li').length === 1);
    await TypeInCell(page, 5, 'weightPounds', '400');
    assert.equal(await MessageText(page), 'record 5, weightPounds: 400 is above 355');
    assert.equal(roster.ByteAt(3, kWeightOffset), 120);
    if (process.env.HQ_SCREENSHOT) {
      await page.screenshot({ path: process.env.HQ_SCREENSHOT });
    }
  }, { viewport: { width: 1280, height: 560 } });
});
