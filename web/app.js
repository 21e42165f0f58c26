// The page of halvorsquint-roster serve: the whole roster as a grid. It
// fetches the roster, sends every edit, paste, undo and redo to the server,
// which checks it with the editors' rules and writes it, and shows the rows
// as the server answers them; it polls for changes another program made.
// The run's token comes after the "#" of the address serve printed (which
// the browser never sends); the page keeps it in memory only and sends it
// in a header, so that no cookie, which every port of 127.0.0.1 would get,
// and no address in the history holds it.
import {
  ClientSideRowModelModule,
  ColumnApiModule,
  ColumnAutoSizeModule,
  CellStyleModule,
  HighlightChangesModule,
  ModuleRegistry,
  NumberFilterModule,
  RowApiModule,
  SelectEditorModule,
  TextEditorModule,
  TextFilterModule,
  TooltipModule,
  createGrid,
  themeQuartz,
} from 'ag-grid-community';

import './app.css';
import { BlockChanges, ParseBlock } from './block.js';
import { CodeWord, MakeColumns, kGroups } from './columns.js';

ModuleRegistry.registerModules([
  CellStyleModule,
  ClientSideRowModelModule,
  ColumnApiModule,
  ColumnAutoSizeModule,
  HighlightChangesModule,
  NumberFilterModule,
  RowApiModule,
  SelectEditorModule,
  TextEditorModule,
  TextFilterModule,
  TooltipModule,
]);

const kPollMilliseconds = 1000;

const page = {
  grid: null,
  roster: null,
  version: 0,
  editing: null,  // the cell whose editor is open, and the value it showed
  undo: [],  // each entry: the changes of one edit, {record, item, before, after}
  redo: [],
};

// The token, taken out of the address bar as the page starts.
const kToken = (() => {
  const found = /^#token=([0-9a-f]{32})$/.exec(window.location.hash);
  window.history.replaceState(null, '', window.location.pathname);
  return found ? found[1] : '';
})();

function Element(id) {
  return document.getElementById(id);
}

// ---- talking to the server ------------------------------------------------

// {status, body}; a failure of the connection itself counts as status 0.
async function Call(path, body) {
  const headers = { 'X-Halvorsquint-Token': kToken };
  const options = body === undefined
    ? { headers }
    : { method: 'POST', headers: { ...headers, 'Content-Type': 'application/json' },
        body: JSON.stringify(body) };
  try {
    const answer = await fetch(path, options);
    // Every answer of the server is JSON; parsing the bytes directly spares
    // the roster of 100,000 records a copy as one long string.
    let json;
    try {
      json = await answer.json();
    } catch {
      json = { error: `the server answered ${answer.status} ${answer.statusText}` };
    }
    return { status: answer.status, body: json };
  } catch (error) {
    return { status: 0, body: { error: `the server does not answer (${error.message})` } };
  }
}

// ---- rows ----------------------------------------------------------------

// Shows rows as the server sent them. A row changed in place keeps its place:
// the grid sorts and filters again only when asked, so an edited row does not
// jump away under the cursor.
function ApplyRows(rows, flash) {
  const api = page.grid;
  for (const row of rows) {
    const node = api.getRowNode(String(row[0]));
    if (!node) {
      continue;
    }
    const changed = flash ? ChangedColumns(node.data, row) : [];
    node.setData(row);
    if (changed.length > 0) {
      api.flashCells({ rowNodes: [node], columns: changed });
    }
  }
}

function ChangedColumns(before, after) {
  const columns = [];
  page.roster.items.forEach((item, i) => {
    if (before[i + 1] !== after[i + 1]) {
      columns.push(item.name);
    }
  });
  return columns;
}

// Takes an answer's version, or tells that the answer is older than what is
// shown (a poll answered before an edit it crossed), which must not be shown.
function TakeVersion(version) {
  if (version < page.version) {
    return false;
  }
  page.version = version;
  return true;
}

function ItemIndex(name) {
  return page.roster.items.findIndex((item) => item.name === name) + 1;
}

// ---- edits, undo and redo --------------------------------------------------

// What to send for a value the page holds: codes as their word.
function Typed(item, value) {
  return item.kind === 'code' ? String(CodeWord(item, value)) : String(value);
}

// Sends changes whole. On success the rows show what the file now holds and
// the undo list gets what changed; else the message shows beside the cell
// and the grid keeps the values it had. Returns whether the server took them.
async function SendChanges(changes, anchor, history) {
  HideMessage();
  const started = performance.now();
  const { status, body } = await Call('/api/edit', { changes });
  if (status !== 200) {
    if (body.records) {
      ApplyRows(body.records, true);
    }
    ShowMessage(body.error || `the server answered ${status}`, anchor);
    return false;
  }
  const rows = new Map(body.records.map((row) => [row[0], row]));
  const done = changes
    .map((change) => {
      const index = ItemIndex(change.item);
      return { record: change.record, item: page.roster.items[index - 1], before: change.expected,
               after: rows.get(change.record)[index] };
    })
    .filter((change) => change.before !== change.after);
  if (TakeVersion(body.version)) {
    ApplyRows(body.records, false);
  }
  if (done.length > 0) {
    history(done);
  }
  const elapsed = Math.round(performance.now() - started);
  SetStatus(`saved ${changes.length === 1 ? '1 change' : `${changes.length} changes`} in ${elapsed} ms`);
  RefreshChanges();
  return true;
}

function Edit(changes, anchor) {
  return SendChanges(changes, anchor, (done) => {
    page.undo.push(done);
    page.redo = [];
    ShowHistory();
  });
}

// Undo sends the old values back, redo the new ones, each expecting what the
// page shows now, so that a value changed on disk meanwhile is not overwritten.
async function Step(from, to, back) {
  const entry = from.at(-1);
  if (!entry || page.roster.readOnly) {
    return;
  }
  const changes = entry.map((change) => ({
    record: change.record,
    item: change.item.name,
    value: Typed(change.item, back ? change.before : change.after),
    expected: back ? change.after : change.before,
  }));
  const first = entry[0];
  await SendChanges(changes, { record: first.record, column: first.item.name }, () => {
    from.pop();
    to.push(entry);
  });
  ShowHistory();
}

const Undo = () => Step(page.undo, page.redo, true);
const Redo = () => Step(page.redo, page.undo, false);

function ShowHistory() {
  Element('undo').disabled = page.undo.length === 0 || page.roster.readOnly;
  Element('redo').disabled = page.redo.length === 0 || page.roster.readOnly;
}

// The value a cell showed when its editor opened: what the edit expects the
// file to hold still, even when a poll changed the row while the person typed.
function OnCellEditingStarted(event) {
  HideMessage();
  page.editing = { record: event.data[0], column: event.column.getColId(), value: event.value };
}

function OnCellEditRequest(event) {
  const { item } = event.colDef.context;
  const value = item.kind === 'code' ? Typed(item, event.newValue) : String(event.newValue ?? '');
  const record = event.data[0];
  const opened = page.editing;
  const expected = opened && opened.record === record && opened.column === item.name
    ? opened.value : event.oldValue;
  page.editing = null;
  Edit([{ record, item: item.name, value, expected }], { record, column: item.name });
}

// A block from the clipboard goes onto the focused cell and those right of
// and below it, as the grid shows them now.
function OnPaste(event) {
  const api = page.grid;
  const focused = api.getFocusedCell();
  if (page.roster.readOnly || !focused || api.getEditingCells().length > 0 || IsTyping(event)) {
    return;
  }
  event.preventDefault();
  const columns = api.getAllDisplayedColumns();
  const block = ParseBlock(event.clipboardData.getData('text/plain'));
  const anchor = { record: api.getDisplayedRowAtIndex(focused.rowIndex).data[0],
                   column: focused.column.getColId() };
  const { changes, error } = BlockChanges(block, api.getDisplayedRowCount(), columns,
    focused.rowIndex, columns.indexOf(focused.column), (rowIndex, column, text) => {
      const { data } = api.getDisplayedRowAtIndex(rowIndex);
      const { item, index } = column.getColDef().context;
      return { record: data[0], item: item.name, value: text.trim(), expected: data[index] };
    });
  if (error) {
    ShowMessage(`paste refused: ${error}`, anchor);
    return;
  }
  Edit(changes, anchor);
}

function IsTyping(event) {
  return event.target.closest('input, select, textarea') !== null;
}

function OnKeyDown(event) {
  if (!(event.ctrlKey || event.metaKey) || IsTyping(event) ||
      page.grid.getEditingCells().length > 0) {
    return;
  }
  const key = event.key.toLowerCase();
  if (key === 'z' && !event.shiftKey) {
    event.preventDefault();
    Undo();
  } else if (key === 'y' || (key === 'z' && event.shiftKey)) {
    event.preventDefault();
    Redo();
  }
}

// ---- what the page says -----------------------------------------------------

// Beside the cell it is about, or under the bar when that cell is not on screen.
function ShowMessage(text, anchor) {
  const message = Element('message');
  message.textContent = text;
  message.hidden = false;
  const cell = anchor && document.querySelector(
    `.ag-row[row-id="${anchor.record}"] .ag-cell[col-id="${CSS.escape(anchor.column)}"]`);
  const box = cell ? cell.getBoundingClientRect() : Element('grid').getBoundingClientRect();
  const left = Math.min(box.right + 4, window.innerWidth - message.offsetWidth - 4);
  message.style.left = `${Math.max(left, 4)}px`;
  message.style.top = `${box.top}px`;
  if (cell) {
    cell.classList.add('refused');
    setTimeout(() => cell.classList.remove('refused'), 1500);
  }
}

function HideMessage() {
  Element('message').hidden = true;
}

function SetStatus(text) {
  Element('status').textContent = text;
}

async function RefreshChanges() {
  const { status, body } = await Call('/api/changes');
  if (status !== 200) {
    return;
  }
  Element('changes-count').textContent = String(body.lines.length);
  const list = Element('changes-list');
  list.replaceChildren(...body.lines.map((line) => {
    const entry = document.createElement('li');
    entry.textContent = line;
    return entry;
  }));
  Element('changes-none').hidden = body.lines.length > 0;
}

// ---- the page ----------------------------------------------------------------

function MakeGroupSwitches(groupColumns) {
  const switches = Element('groups');
  for (const group of kGroups) {
    const label = document.createElement('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = true;
    box.dataset.group = group.id;
    box.addEventListener('change', () => {
      page.grid.setColumnsVisible(groupColumns.get(group.id), box.checked);
    });
    label.append(box, ` ${group.title}`);
    switches.append(label);
  }
}

// ---- the row menu: whole records ---------------------------------------------

// The record the row menu was opened on.
let menuRecord = 0;

function OnCellContextMenu(event) {
  if (page.roster.readOnly || !event.data) {
    return;
  }
  menuRecord = event.data[0];
  const menu = Element('row-menu');
  menu.style.left = `${event.event.clientX}px`;
  menu.style.top = `${event.event.clientY}px`;
  menu.hidden = false;
}

// A copy at the end, a removal or a move is a new version of the file: the
// grid is loaded again, renumbered, and the edits of before no longer name
// the same records, so undo forgets them.
async function ChangeRecords(request) {
  Element('row-menu').hidden = true;
  const { status, body } = await Call('/api/records', request);
  if (status !== 200) {
    ShowMessage(body.error);
    return;
  }
  page.undo = [];
  page.redo = [];
  ShowHistory();
  await Reload();
}

// The body of a request is bounded; a larger file is added with the tool.
const kMostBody = 1 << 20;

function Hex(bytes) {
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

// A roster file's records, or CSV or JSON rows of new players, appended
// as one new version.
async function AddPlayersFrom(file) {
  const isRoster = !/\.(csv|json)$/i.test(file.name);
  const request = isRoster
    ? { name: file.name, hex: Hex(new Uint8Array(await file.arrayBuffer())) }
    : { name: file.name, text: await file.text() };
  if (JSON.stringify(request).length > kMostBody) {
    ShowMessage(`${file.name}: larger than 1 MiB in a request; add it with halvorsquint-roster add`);
    return;
  }
  const { status, body } = await Call('/api/add', request);
  if (status !== 200) {
    ShowMessage((body.errors && body.errors.length > 0 ? body.errors : [body.error]).join('\n'));
    return;
  }
  page.undo = [];
  page.redo = [];
  ShowHistory();
  await Reload();
  if (body.added) {
    const [first, last] = body.added;
    SetStatus(first === last ? `added record ${first}` : `added records ${first}-${last}`);
  }
}

function MakeRowMenu() {
  Element('row-copy').addEventListener('click', () => ChangeRecords({ op: 'copy', record: menuRecord }));
  Element('row-remove').addEventListener('click', () => ChangeRecords({ op: 'remove', record: menuRecord }));
  Element('row-move').addEventListener('click', () => {
    Element('row-menu').hidden = true;
    const answer = window.prompt(`Move record ${menuRecord} to number:`);
    const to = Number(answer);
    if (answer !== null && Number.isInteger(to) && to > 0) {
      ChangeRecords({ op: 'move', record: menuRecord, to });
    }
  });
  Element('add-players').addEventListener('click', () => Element('add-file').click());
  Element('add-file').addEventListener('change', () => {
    const input = Element('add-file');
    if (input.files.length > 0) {
      AddPlayersFrom(input.files[0]);
    }
    input.value = '';
  });
  document.addEventListener('click', (event) => {
    if (!event.target.closest('#row-menu')) {
      Element('row-menu').hidden = true;
    }
  });
}

async function Reload() {
  const { status, body } = await Call('/api/roster');
  if (status !== 200) {
    SetStatus(body.error);
    return;
  }
  page.roster.items = body.items;
  page.version = body.version;
  page.grid.setGridOption('rowData', body.records);
  SetStatus(`the file now holds ${body.records.length} records`);
  RefreshChanges();
}

async function Poll() {
  const { status, body } = await Call(`/api/poll?version=${page.version}`);
  if (status === 200) {
    if (body.reload) {
      await Reload();
    } else if (body.version !== page.version && TakeVersion(body.version)) {
      ApplyRows(body.records, true);
      RefreshChanges();
    }
  }
  setTimeout(Poll, kPollMilliseconds);
}

// A download with the token: the export's bytes fetched, then saved from
// the page's memory under the link's name.
async function Download(event) {
  event.preventDefault();
  const link = event.currentTarget;
  try {
    const answer = await fetch(link.dataset.export, { headers: { 'X-Halvorsquint-Token': kToken } });
    if (answer.status !== 200) {
      const body = await answer.json();
      SetStatus(body.error);
      return;
    }
    const address = URL.createObjectURL(await answer.blob());
    const save = document.createElement('a');
    save.href = address;
    save.download = link.getAttribute('download');
    save.click();
    setTimeout(() => URL.revokeObjectURL(address), 60000);
  } catch (error) {
    SetStatus(`the server does not answer (${error.message})`);
  }
}

async function Start() {
  const { status, body } = await Call('/api/roster');
  if (status !== 200) {
    SetStatus(body.error);
    return;
  }
  // The marks let a benchmark tell the parts of opening apart.
  performance.mark('roster-parsed');
  page.roster = body;
  page.version = body.version;
  document.title = `${body.file} - Halvorsquint`;
  Element('file').textContent = body.file;
  Element('records').textContent = `${body.records.length} records`;
  document.body.classList.toggle('read-only', body.readOnly);
  Element('read-only').hidden = !body.readOnly;

  const { definitions, groupColumns } = MakeColumns(body);
  page.grid = createGrid(Element('grid'), {
    theme: themeQuartz.withParams({ spacing: 4, fontSize: 13, headerFontSize: 12,
                                    wrapperBorderRadius: 0 }),
    columnDefs: definitions,
    defaultColDef: { sortable: true, floatingFilter: true, resizable: true, width: 120,
                     suppressHeaderMenuButton: true },
    rowData: body.records,
    getRowId: (p) => String(p.data[0]),
    readOnlyEdit: true,
    onCellEditRequest: OnCellEditRequest,
    onCellEditingStarted: OnCellEditingStarted,
    onCellContextMenu: OnCellContextMenu,
    preventDefaultOnContextMenu: true,
    singleClickEdit: false,
    stopEditingWhenCellsLoseFocus: true,
    tooltipShowDelay: 300,
    animateRows: false,
    onFirstDataRendered: () => requestAnimationFrame(() => performance.mark('rows-shown')),
  });
  performance.mark('grid-created');
  MakeGroupSwitches(groupColumns);
  Element('download-csv').addEventListener('click', Download);
  Element('download-json').addEventListener('click', Download);
  MakeRowMenu();
  Element('undo').addEventListener('click', Undo);
  Element('redo').addEventListener('click', Redo);
  Element('changes-toggle').addEventListener('click', () => {
    Element('changes').hidden = !Element('changes').hidden;
  });
  document.addEventListener('keydown', OnKeyDown);
  document.addEventListener('paste', OnPaste);
  document.addEventListener('click', (event) => {
    if (!event.target.closest('#message')) {
      HideMessage();
    }
  });
  ShowHistory();
  RefreshChanges();
  setTimeout(Poll, kPollMilliseconds);
}

Start();
