// The page of halvorsquint-roster serve in a real browser against the real
// serve on a temporary demo roster: what a person sees, types and pastes,
// and what the file holds afterwards.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  Cell, LaunchBrowser, OpenPage, Program, ShowOnlyGroups, ShownRecords, StartServe, TempRoster,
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
  await page.locator('#message').waitFor({ state: 'visible', timeout: 10000 });
  return page.locator('#message-text').textContent();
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
    // The record number sorts as well: a second click, from the last record down.
    // The row made heavier is out of the weights' filter once it is asked again.
    const inRange = wanted.filter((r) => r !== wanted[1]);
    await page.locator('.ag-floating-filter[col-id="lastName"] input').fill('');
    await WaitForShownRecords(page, inRange);
    assert.ok(inRange.length > 2);
    const recordHeader = page.locator('.ag-header-cell[col-id="record"] .ag-header-cell-label');
    await recordHeader.click();
    await recordHeader.click();
    await WaitForShownRecords(page, inRange.slice().sort((a, b) => b - a));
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

test('a refused value says why in the message line, marks its cell and leaves the file alone', async () => {
  await WithPage(async ({ roster, page }) => {
    const original = roster.Bytes();
    await ShowOnlyGroups(page, ['physical']);
    await TypeInCell(page, 3, 'weightPounds', '220');
    await WaitForCellText(page, 3, 'weightPounds', '220');
    await TypeInCell(page, 3, 'weightPounds', '400');
    assert.equal(await MessageText(page), 'record 3, weightPounds: 400 is above 355');
    await WaitForCellText(page, 3, 'weightPounds', '220');
    assert.equal(await page.locator('#status').textContent(), 'not saved');
    // The grid marks the cell in its next frame.
    await WaitUntil(page, () => document.querySelector(
      '.ag-row[row-id="3"] .ag-cell[col-id="weightPounds"]').classList.contains('refused'));
    // The message covers no cell and leaves the focus in the grid: the next
    // cell opens with it still shown, and it goes only when closed.
    const message = await page.locator('#message').boundingBox();
    assert.ok(message.y + message.height <= (await page.locator('#grid').boundingBox()).y);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.type('2');
    assert.equal(await page.locator('.ag-cell-inline-editing').count(), 1);
    assert.equal(await page.locator('#message').isVisible(), true);
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await page.locator('#message').waitFor({ state: 'hidden' });
    // Delete on a code or a number cell is refused in words, not sent.
    await Cell(page, 3, 'position').click();
    await page.keyboard.press('Delete');
    assert.equal(await MessageText(page),
                 'record 3, position: cannot be empty; choose one of C, PF, SF, SG, PG');
    await page.locator('#message-close').click();
    await Cell(page, 3, 'weightPounds').click();
    await page.keyboard.press('Delete');
    assert.equal(await MessageText(page), 'record 3, weightPounds: cannot be empty; type a number');
    const expected = Buffer.from(original);
    expected[2 * kRecordSize + kWeightOffset] = 120;
    assert.deepEqual(roster.Bytes(), expected);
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

test('a code is typed or chosen as its word and stored as its number', async () => {
  await WithPage(async ({ roster, page }) => {
    await ShowOnlyGroups(page, ['physical']);
    for (const [record, word] of [[5, 'PG'], [6, 'SG'], [7, 'C']]) {
      await TypeInCell(page, record, 'position', word);
      await WaitForCellText(page, record, 'position', word);
      assert.equal(roster.ByteAt(record, kPositionOffset), ['C', 'PF', 'SF', 'SG', 'PG'].indexOf(word));
    }
    // Enter opens the box on the word shown, and the words are offered.
    await Cell(page, 5, 'position').click();
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('.word-editor').inputValue(), 'PG');
    assert.deepEqual(await page.locator('.ag-cell-inline-editing datalist option').evaluateAll(
      (options) => options.map((option) => option.value)), ['C', 'PF', 'SF', 'SG', 'PG']);
    await page.keyboard.type('pf');
    await page.keyboard.press('Enter');
    await WaitForCellText(page, 5, 'position', 'PF');
    assert.equal(roster.ByteAt(5, kPositionOffset), 1);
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
    // Every refused value is told and its cell marked, not only the first.
    await Paste(page, 7, 'stamina', '11\t12\t13\n21\t998\t999\n300\t1\t2\n');
    assert.deepEqual((await MessageText(page)).split('\n').map((line) => line.replace(/ is above.*/, '')),
                     ['record 8, fieldGoalShooting: 998', 'record 8, threePointShooting: 999',
                      'record 9, stamina: 300']);
    await WaitUntil(page, () => document.querySelectorAll('.ag-cell.refused').length === 3);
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

test('a paste of more rows than one request fetches is written whole', async () => {
  await WithPage(async ({ roster, page }) => {
    const original = roster.Bytes();
    await ShowOnlyGroups(page, ['ratings']);
    const values = Array.from({ length: 2400 }, (_, i) => (i * 7) % 256);
    await Paste(page, 1, 'stamina', `${values.join('\n')}\n`);
    await WaitForCellText(page, 2, 'stamina', String(values[1]));
    const expected = Buffer.from(original);
    values.forEach((value, i) => {
      expected[i * kRecordSize + kStaminaOffset] = value;
    });
    assert.deepEqual(roster.Bytes(), expected);
  }, { records: 2500 });
});

test('undo and redo are serve\'s, kept across a reload, and the panel lists the changes', async () => {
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
    // serve keeps the history: a reload can still redo.
    await page.reload();
    await page.locator('.ag-row').first().waitFor();
    await WaitUntil(page, () => !document.querySelector('#redo').disabled);
    await page.locator('#redo').click();
    await WaitForCellText(page, 3, 'weightPounds', '220');
    assert.deepEqual(roster.Bytes(), edited);
    // The buttons follow serve's history, asked for once the redo is answered.
    await WaitUntil(page, () => !document.querySelector('#undo').disabled);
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

test('the downloads are the export\'s bytes, or what is shown, named after the roster', async () => {
  await WithPage(async ({ roster, page }) => {
    const Save = async (id) => {
      const [download] = await Promise.all([page.waitForEvent('download'), page.locator(id).click()]);
      return { name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path()) };
    };
    for (const format of ['csv', 'json']) {
      assert.deepEqual(await Save(`#download-${format}`),
                       { name: `rosters.${format}`, bytes: roster.Export(format) }, format);
    }
    await page.locator('#bom').check();
    const withBom = await Save('#download-csv');
    assert.deepEqual(withBom.bytes, Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), roster.Export('csv')]));
    // What is shown: the rows of the search, the columns of the groups shown,
    // codes as words.
    await page.locator('#bom').uncheck();
    await ShowOnlyGroups(page, ['physical']);
    const exported = JSON.parse(roster.Export('json'));
    const lastName = exported[4].lastName;
    await page.locator('#search').fill(lastName);
    const wanted = exported.filter((p) => [p.firstName, p.lastName, p.nickname].some(
      (name) => name.toLowerCase().includes(lastName.toLowerCase())));
    await WaitForShownRecords(page, wanted.map((p) => p.record));
    const shown = await Save('#download-shown');
    assert.equal(shown.name, 'rosters.csv');
    const lines = shown.bytes.toString('utf8').trim().split(/\r?\n/);
    assert.equal(lines.length, wanted.length + 1);
    const header = lines[0].split(',');
    assert.ok(header.includes('position') && !header.includes('stamina'), lines[0]);
    const position = header.indexOf('position');
    assert.deepEqual(lines.slice(1).map((line) => line.split(',')[position]),
                     wanted.map((p) => ['C', 'PF', 'SF', 'SG', 'PG'][p.position] ?? p.position));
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

// A press on one cell, the mouse moved with the button held, let go on another.
async function Drag(page, from, to) {
  await Cell(page, ...from).hover();
  await page.mouse.down();
  const box = await Cell(page, ...to).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 5 });
  await page.mouse.up();
}

// Waits until the cells the page marks as selected are those named
// "record:column", or fails after the deadline.
async function WaitForSelected(page, cells) {
  await WaitUntil(page, (wanted) => JSON.stringify([...document.querySelectorAll('.ag-cell.selected')]
    .map((cell) => `${cell.closest('.ag-row').getAttribute('row-id')}:${cell.getAttribute('col-id')}`)
    .sort()) === wanted, JSON.stringify(cells));
}

function CellNames(records, columns) {
  return records.flatMap((record) => columns.map((column) => `${record}:${column}`)).sort();
}

test('a drag, Shift+click and Shift+arrows select a range; Ctrl+C copies it as text', async () => {
  await WithPage(async ({ roster, page, serve }) => {
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'],
                                          { origin: serve.origin });
    await ShowOnlyGroups(page, ['ratings']);
    const columns = ['stamina', 'fieldGoalShooting', 'threePointShooting'];
    await Drag(page, [4, 'stamina'], [6, 'threePointShooting']);
    await WaitForSelected(page, CellNames([4, 5, 6], columns));
    assert.equal(await page.locator('#selected').textContent(), '9 cells selected');
    // Shift+click moves the far corner; Shift+arrows move it a cell at a time.
    await Cell(page, 7, 'fieldGoalShooting').click({ modifiers: ['Shift'] });
    await WaitForSelected(page, CellNames([4, 5, 6, 7], columns.slice(0, 2)));
    await page.keyboard.press('Shift+ArrowDown');
    await page.keyboard.press('Shift+ArrowRight');
    await WaitForSelected(page, CellNames([4, 5, 6, 7, 8], columns));

    await page.keyboard.press('Control+c');
    const exported = JSON.parse(roster.Export('json'));
    const text = [4, 5, 6, 7, 8].map((record) => `${columns.map(
      (column) => exported[record - 1][column]).join('\t')}\n`).join('');
    let copied;
    for (const deadline = Date.now() + 10000; copied !== text && Date.now() < deadline;) {
      copied = await page.evaluate(() => navigator.clipboard.readText());
    }
    assert.equal(copied, text);
    // An arrow without Shift ends the range.
    await page.keyboard.press('ArrowUp');
    await WaitForSelected(page, []);
  });
});

test('Ctrl+Enter puts the typed value into every selected cell, as one undo step', async () => {
  await WithPage(async ({ roster, page }) => {
    const original = roster.Bytes();
    await ShowOnlyGroups(page, ['ratings']);
    await Drag(page, [2, 'stamina'], [4, 'fieldGoalShooting']);
    await page.keyboard.type('77');
    await page.keyboard.press('Control+Enter');
    await WaitForCellText(page, 2, 'stamina', '77');
    await WaitForCellText(page, 4, 'fieldGoalShooting', '77');
    assert.equal(await page.locator('#status').textContent(), 'changed 6 values in 3 records');
    const expected = Buffer.from(original);
    for (const record of [2, 3, 4]) {
      expected[(record - 1) * kRecordSize + kStaminaOffset] = 77;
      expected[(record - 1) * kRecordSize + kStaminaOffset + 1] = 77;
    }
    assert.deepEqual(roster.Bytes(), expected);
    await page.locator('#undo').click();
    await WaitForCellText(page, 4, 'fieldGoalShooting', String(original[3 * kRecordSize + kStaminaOffset + 1]));
    assert.deepEqual(roster.Bytes(), original);
  });
});

test('Change... adds to every shown row of a filter, refused past the limit or clamped', async () => {
  await WithPage(async ({ roster, page }) => {
    const original = roster.Bytes();
    const exported = JSON.parse(roster.Export('json'));
    await ShowOnlyGroups(page, ['physical', 'ratings']);
    await page.locator('.ag-floating-filter[col-id="position"] input').fill('PG');
    const guards = exported.filter((p) => p.position === 4);
    assert.ok(guards.length > 1 && guards.length < exported.length);
    await WaitForShownRecords(page, guards.map((p) => p.record));
    assert.equal(await page.locator('#records').textContent(), `${guards.length} of 40 records`);
    // With nothing selected, the focused cell's column of every shown row.
    await Cell(page, guards[0].record, 'stamina').click();
    await page.locator('#change-open').click();
    assert.equal(await page.locator('#change-scope').textContent(),
                 'Applies to stamina of every shown row.');
    await page.locator('#change-op').selectOption('add');
    await page.locator('#change-value').fill('200');
    await page.locator('#change-apply').click();
    await WaitUntil(page, () => document.querySelector('#change-said').textContent !== '');
    assert.match(await page.locator('#change-said').textContent(), /^record \d+, stamina: \d+ is above 255/);
    assert.deepEqual(roster.Bytes(), original);

    await page.locator('#change-clamp').check();
    await page.locator('#change-preview').click();
    const summary = `changed ${guards.length} values in ${guards.length} records`;
    await WaitUntil(page, (wanted) => document.querySelector('#change-said').textContent === wanted,
                    `would change ${guards.length} values in ${guards.length} records`);
    assert.deepEqual(roster.Bytes(), original);
    await page.locator('#change-apply').click();
    await WaitUntil(page, (wanted) => document.querySelector('#status').textContent === wanted, summary);
    const expected = Buffer.from(original);
    for (const guard of guards) {
      expected[(guard.record - 1) * kRecordSize + kStaminaOffset] = Math.min(guard.stamina + 200, 255);
    }
    assert.deepEqual(roster.Bytes(), expected);
    await WaitForCellText(page, guards[0].record, 'stamina', String(Math.min(guards[0].stamina + 200, 255)));
  }, { records: 40 });
});

// serve's summary of a change of many values.
function ValuesIn(values, records) {
  return `${values} value${values === 1 ? '' : 's'} in ${records} record${records === 1 ? '' : 's'}`;
}

test('find and replace counts first, then replaces in the shown rows\' texts', async () => {
  await WithPage(async ({ roster, page }) => {
    const original = roster.Bytes();
    const exported = JSON.parse(roster.Export('json'));
    const part = exported[0].lastName.slice(1, 3).toLowerCase();
    const texts = ['firstName', 'lastName', 'nickname', 'birthDate', 'birthPlace'];
    const hits = exported.flatMap((p) => texts.filter((name) => p[name].toLowerCase().includes(part))
      .map((name) => [p.record, name]));
    const records = new Set(hits.map(([record]) => record)).size;
    await page.locator('#replace-open').click();
    await page.locator('#replace-find').fill(part.toUpperCase());
    await page.locator('#replace-with').fill('Zz');
    await page.locator('#replace-case').check();
    await page.locator('#replace-preview').click();
    await WaitUntil(page, () => document.querySelector('#replace-said').textContent !== '');
    assert.equal(await page.locator('#replace-said').textContent(), 'would change 0 values in 0 records');
    // Case ignored: every cell holding the part in any letters.
    await page.locator('#replace-case').uncheck();
    await page.locator('#replace-preview').click();
    await WaitUntil(page, (wanted) => document.querySelector('#replace-said').textContent === wanted,
                    `would change ${ValuesIn(hits.length, records)}`);
    assert.deepEqual(roster.Bytes(), original);
    await page.locator('#replace-apply').click();
    const Replaced = (text) => text.replace(new RegExp(part, 'gi'), 'Zz');
    await WaitForCellText(page, 1, 'lastName', Replaced(exported[0].lastName));
    assert.equal(await page.locator('#status').textContent(), `changed ${ValuesIn(hits.length, records)}`);
    const after = JSON.parse(roster.Export('json'));
    for (const [record, name] of hits) {
      assert.equal(after[record - 1][name], Replaced(exported[record - 1][name]));
    }
    assert.equal(after.filter((p, i) => JSON.stringify(p) !== JSON.stringify(exported[i])).length, records);
  });
});

test('the statistics of a selection show in the footer', async () => {
  await WithPage(async ({ roster, page }) => {
    const exported = JSON.parse(roster.Export('json'));
    await ShowOnlyGroups(page, ['physical']);
    await Drag(page, [2, 'position'], [11, 'heightInches']);
    const chosen = exported.slice(1, 11);
    const heights = chosen.map((p) => p.heightInches);
    const mean = heights.reduce((sum, h) => sum + h, 0) / heights.length;
    const words = {};
    for (const p of chosen) {
      const word = ['C', 'PF', 'SF', 'SG', 'PG'][p.position];
      words[word] = (words[word] ?? 0) + 1;
    }
    // A drag asks as it goes; the last answer is the whole range's.
    await WaitUntil(page, () => document.querySelector('#stats').textContent.startsWith(
      '10 rows: position: 10 values, '));
    const stats = await page.locator('#stats').textContent();
    for (const [word, count] of Object.entries(words)) {
      assert.ok(stats.includes(`${word} ${count}`), `${word} ${count} in ${stats}`);
    }
    assert.ok(stats.includes(`heightInches: 10 values, min ${Math.min(...heights)}, max ` +
                             `${Math.max(...heights)}, mean ${Number.isInteger(mean) ? mean : mean.toFixed(2)}`),
              stats);
    // Ctrl+A: every shown row of every shown column.
    await page.keyboard.press('Control+a');
    await WaitUntil(page, () => document.querySelector('#stats').textContent.startsWith('20 rows: '));
    const columns = await page.locator('.ag-row[row-index="0"] .ag-cell[col-id]').count();
    assert.equal(await page.locator('#selected').textContent(), `${20 * columns} cells selected`);
  });
});

test('a comparison with the backup marks and lists the changes, each reverted by a click', async () => {
  await WithPage(async ({ roster, page }) => {
    const original = roster.Bytes();
    const exported = JSON.parse(roster.Export('json'));
    await ShowOnlyGroups(page, ['physical']);
    await TypeInCell(page, 3, 'weightPounds', '220');
    await WaitForCellText(page, 3, 'weightPounds', '220');
    const word = exported[7].position === 4 ? 'C' : 'PG';
    await TypeInCell(page, 8, 'position', word);
    await WaitForCellText(page, 8, 'position', word);
    await page.locator('#compare-open').click();
    // Without --compare the backup is all there is to choose.
    assert.deepEqual(await page.locator('#compare-with option').evaluateAll(
      (options) => options.map((option) => option.value)), ['backup']);
    await page.locator('#compare-run').click();
    await WaitUntil(page, () => document.querySelectorAll('#compare-list li').length === 2);
    const Player = (p) => `${p.firstName} ${p.lastName}`;
    const before = ['C', 'PF', 'SF', 'SG', 'PG'][exported[7].position];
    assert.deepEqual(await page.locator('#compare-list li .jump').allTextContents(), [
      `record 3 ${Player(exported[2])}, weightPounds: ${exported[2].weightPounds} -> 220`,
      `record 8 ${Player(exported[7])}, position: ${before} -> ${word}`]);
    await WaitUntil(page, () => JSON.stringify([...document.querySelectorAll('.ag-cell.compared')].map(
      (cell) => `${cell.closest('.ag-row').getAttribute('row-id')}:${cell.getAttribute('col-id')}`).sort()) ===
      '["3:weightPounds","8:position"]');
    // A line jumps to its cell; its button reverts that change alone.
    await page.locator('#compare-list li .jump').nth(1).click();
    await WaitUntil(page, () => document.activeElement?.getAttribute('col-id') === 'position' &&
      document.activeElement.closest('.ag-row').getAttribute('row-id') === '8');
    await page.locator('#compare-list li .revert').nth(1).click();
    await WaitForCellText(page, 8, 'position', before);
    await WaitUntil(page, () => document.querySelectorAll('#compare-list li').length === 1);
    const expected = Buffer.from(original);
    expected[2 * kRecordSize + kWeightOffset] = 120;
    assert.deepEqual(roster.Bytes(), expected);
  });
});

test('a comparison with the roster given to --compare names it and its changes', async () => {
  const other = new TempRoster(20);
  const bytes = other.Bytes();
  bytes[5 * kRecordSize + kStaminaOffset] = (bytes[5 * kRecordSize + kStaminaOffset] + 1) % 256;
  fs.writeFileSync(other.path, bytes);
  const otherPath = path.join(other.folder, 'other.dat');
  fs.renameSync(other.path, otherPath);
  try {
    await WithPage(async ({ roster, page }) => {
      const stamina = roster.ByteAt(6, kStaminaOffset);
      await page.locator('#compare-open').click();
      assert.equal(await page.locator('#compare-file-option').textContent(), 'other.dat');
      await page.locator('#compare-with').selectOption('file');
      await page.locator('#compare-run').click();
      await WaitUntil(page, () => document.querySelectorAll('#compare-list li').length === 1);
      assert.equal(await page.locator('#compare-title').textContent(), 'Compared with other.dat: 1 change');
      assert.match(await page.locator('#compare-list li .jump').textContent(),
                   new RegExp(`^record 6 .*, stamina: ${bytes[5 * kRecordSize + kStaminaOffset]} -> ${stamina}$`));
    }, { options: ['--compare', otherPath] });
  } finally {
    other.Remove();
  }
});

test('read-only: set works beside serve, and the page follows the file', async () => {
  await WithPage(async ({ roster, page }) => {
    await ShowOnlyGroups(page, ['physical']);
    assert.equal(await page.locator('#change-open').isDisabled(), true);
    execFileSync(Program('HQ_ROSTER_PROGRAM'), ['set', '-f', roster.path, '3', 'weightPounds=233']);
    assert.equal(roster.ByteAt(3, kWeightOffset), 133);
    await WaitForCellText(page, 3, 'weightPounds', '233');
    // A change of many records, written as a new file in the old one's place.
    execFileSync(Program('HQ_ROSTER_PROGRAM'), ['set', '-f', roster.path, '--where', 'position=C',
                                                'weightPounds=244']);
    const centers = JSON.parse(roster.Export('json')).filter((p) => p.position === 0);
    await WaitForCellText(page, centers[0].record, 'weightPounds', '244');
  }, { options: ['--read-only'] });
});

test('the view and the token survive a reload; a stopped serve is told at once', async () => {
  const roster = new TempRoster(30);
  const serve = await StartServe(roster);
  let page;
  try {
    page = await OpenPage(browser, serve);
    await ShowOnlyGroups(page, ['physical']);
    await page.locator('.ag-header-cell[col-id="weightPounds"] .ag-header-cell-label').click();
    await page.locator('#search').fill('a');
    const exported = JSON.parse(roster.Export('json'));
    const wanted = exported.filter((p) => [p.firstName, p.lastName, p.nickname].some(
      (name) => name.toLowerCase().includes('a')))
      .sort((a, b) => a.weightPounds - b.weightPounds || a.record - b.record).map((p) => p.record);
    await WaitForShownRecords(page, wanted);
    await page.reload();
    await WaitForShownRecords(page, wanted);
    assert.equal(await page.locator('#search').inputValue(), 'a');
    assert.equal(await page.locator('[role="columnheader"][col-id="stamina"]').count(), 0);
    assert.equal(await page.locator('#records').textContent(), `${wanted.length} of 30 records`);
    // The token came through the reload: an edit is taken.
    await TypeInCell(page, wanted[0], 'weightPounds', '150');
    await WaitForCellText(page, wanted[0], 'weightPounds', '150');
    assert.equal(roster.ByteAt(wanted[0], kWeightOffset), 50);
    const stopped = Date.now();
    await serve.Stop();
    await page.locator('#gone').waitFor({ state: 'visible', timeout: 3000 });
    assert.ok(Date.now() - stopped < 2500, `${Date.now() - stopped} ms`);
    assert.match(await page.locator('#gone').textContent(), /^serve has stopped/);
  } finally {
    await page?.context().close();
    await serve.Stop();
    roster.Remove();
  }
});

test('the page on the demo roster, as the README shows it', async () => {
  await WithPage(async ({ roster, page }) => {
    assert.equal(await page.locator('#file').textContent(), 'rosters.dat');
    assert.equal(await page.locator('#records').textContent(), '20 records');
    // One change saved and listed, then a selection being changed.
    await ShowOnlyGroups(page, ['physical', 'ratings', 'derived']);
    await TypeInCell(page, 3, 'weightPounds', '220');
    await WaitForCellText(page, 3, 'weightPounds', '220');
    await page.locator('#changes-toggle').click();
    await WaitUntil(page, () => document.querySelectorAll('#changes-list li').length === 1);
    assert.equal(roster.ByteAt(3, kWeightOffset), 120);
    await ShowOnlyGroups(page, ['ratings', 'derived']);
    await Drag(page, [5, 'stamina'], [12, 'threePointShooting']);
    await page.locator('#change-open').click();
    await page.locator('#change-op').selectOption('add');
    await page.locator('#change-value').fill('5');
    await page.locator('#change-clamp').check();
    await page.locator('#change-preview').click();
    await WaitUntil(page, () => document.querySelector('#change-said').textContent.startsWith('would'));
    if (process.env.HQ_SCREENSHOT) {
      await page.screenshot({ path: process.env.HQ_SCREENSHOT });
    }
  }, { viewport: { width: 1280, height: 560 } });
});
