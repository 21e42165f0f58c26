// The page of halvorsquint-roster serve: the roster as a grid. serve sorts,
// filters and searches; the grid fetches the rows of the view in blocks as
// they scroll into sight, so that a roster of a million records opens as
// fast as one of twenty. Every edit, paste, bulk change, undo and redo goes
// to the server, which checks it with the batch rule and writes it; the page
// shows the rows as the server answers them and polls for changes another
// program made.
import {
  CellStyleModule,
  ColumnApiModule,
  CustomEditorModule,
  HighlightChangesModule,
  InfiniteRowModelModule,
  ModuleRegistry,
  NumberFilterModule,
  RenderApiModule,
  RowApiModule,
  ScrollApiModule,
  TextEditorModule,
  TextFilterModule,
  TooltipModule,
  createGrid,
  themeQuartz,
} from 'ag-grid-community';

import './app.css';
import { BlockChanges, ParseBlock } from './block.js';
import { MakeColumns, ShownText, kGroups } from './columns.js';
import { BlockText, ExtendRange, RangeBounds, RangeHolds } from './selection.js';
import { Call, Download, FetchRows } from './server.js';
import { MakeTools } from './tools.js';

ModuleRegistry.registerModules([
  CellStyleModule,
  ColumnApiModule,
  CustomEditorModule,
  HighlightChangesModule,
  InfiniteRowModelModule,
  NumberFilterModule,
  RenderApiModule,
  RowApiModule,
  ScrollApiModule,
  TextEditorModule,
  TextFilterModule,
  TooltipModule,
]);

// A poll a second; a server that has not answered one within 1.5 s counts
// as gone, so the page says so within 2 s of serve stopping.
const kPollMilliseconds = 1000;
const kPollTimeout = 1500;
const kBlockRows = 200;

const page = {
  grid: null,
  meta: null,
  version: 0,
  view: {},       // what serve is asked to show: sort, filter, search
  total: 0,       // rows in the view
  range: null,    // the selected cells {anchor, focus, all}, or null
  dragging: false,
  editing: null,  // the cell whose editor is open, and the value it showed
  jump: null,     // the cell to focus once the view in the file's order has come
  refused: new Set(),   // "record:item" of the cells the last refusal named
  compared: new Set(),  // "record:item" of the cells a comparison found changed
  tools: null,
};

function Element(id) {
  return document.getElementById(id);
}

const Key = (record, item) => `${record}:${item}`;

// ---- rows ----------------------------------------------------------------

// Shows rows as the server sent them, where the grid holds them. A row
// changed in place keeps its place: the view is asked again only on a sort,
// filter or search, so an edited row does not jump away under the cursor.
function ApplyRows(rows, flash) {
  const api = page.grid;
  for (const row of rows) {
    const node = api.getRowNode(String(row[0]));
    if (!node || !node.data) {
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
  page.meta.items.forEach((item, i) => {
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

function ItemNamed(name) {
  return page.meta.items.find((item) => item.name === name);
}

// The view as serve takes it, from the grid's sort and filter models.
function MakeView(sortModel, filterModel) {
  const view = {};
  if (sortModel.length > 0) {
    view.sort = sortModel.map((sort) => ({ item: sort.colId, dir: sort.sort }));
  }
  if (Object.keys(filterModel ?? {}).length > 0) {
    view.filter = filterModel;
  }
  const search = Element('search').value.trim();
  if (search !== '') {
    view.search = search;
  }
  return view;
}

const kDatasource = {
  async getRows(params) {
    const view = MakeView(params.sortModel, params.filterModel);
    if (JSON.stringify(view) !== JSON.stringify(page.view)) {
      page.view = view;
      ClearRange();
    }
    const { status, body } = await Call('/api/rows',
      { view, start: params.startRow, end: params.endRow });
    if (status !== 200) {
      params.failCallback();
      ShowMessage(body.error ?? `the server answered ${status}`);
      return;
    }
    params.successCallback(body.rows, body.total);
    if (JSON.stringify(view) !== JSON.stringify(page.view)) {
      return;  // a block of a view left meanwhile, which the grid drops
    }
    page.total = body.total;
    page.meta.count = body.count;
    ShowCount();
    if (params.startRow === 0) {
      page.tools.ViewChanged();
      if (page.jump && !view.sort && !view.filter && !view.search) {
        const { row, column } = page.jump;
        page.jump = null;
        requestAnimationFrame(() => FocusCell(row, column));
      }
    }
  },
};

function ShowCount() {
  const count = page.meta.count.toLocaleString('en-US');
  Element('records').textContent = page.total === page.meta.count && !page.view.filter &&
    !page.view.search ? `${count} records` : `${page.total.toLocaleString('en-US')} of ${count} records`;
}

// The file changed in a way that moves rows (records added or removed, a
// new file, many rows): the view is asked again; the rows on screen stay
// until their new values arrive.
async function Reload() {
  const { status, body } = await Call('/api/meta');
  if (status !== 200) {
    SetStatus(body.error);
    return;
  }
  page.meta = { ...page.meta, ...body };
  page.version = body.version;
  page.grid.refreshInfiniteCache();
  RefreshChanges();
  RefreshHistory();
}

// Brings what changed since the page's version: the changed rows, or the
// whole view when serve says to reload. The answer whether serve is there.
async function Follow() {
  const { status, body } = await Call(`/api/poll?version=${page.version}`, undefined,
                                      kPollTimeout);
  ShowServeGone(status === 0 ? body.error : null);
  if (status !== 200) {
    return;
  }
  if (body.reload) {
    await Reload();
  } else if (body.version !== page.version && TakeVersion(body.version)) {
    ApplyRows(body.records, true);
    RefreshChanges();
    RefreshHistory();
  }
}

async function Poll() {
  await Follow();
  setTimeout(Poll, kPollMilliseconds);
}

function ShowServeGone(error) {
  const gone = error !== null;
  document.body.classList.toggle('gone', gone);
  Element('gone').hidden = !gone;
  if (gone) {
    Element('gone').textContent = `serve has stopped: nothing can be saved (${error})`;
  }
}

// ---- edits, undo and redo --------------------------------------------------

// The refusal's lines name their cells ("record 3, weightPounds: ..."); those
// cells are marked until the next save.
function MarkRefused(lines) {
  page.refused.clear();
  for (const line of lines) {
    const found = /^record (\d+), (\w+):/.exec(line);
    if (found) {
      page.refused.add(Key(Number(found[1]), found[2]));
    }
  }
  RefreshMarks();
}

// What a refusal says: every line of it (a paste with three bad values names
// all three), at most ten shown.
function Refused(body, status) {
  const lines = body.errors?.length > 0 ? body.errors : [body.error ?? `the server answered ${status}`];
  MarkRefused(lines);
  const shown = lines.slice(0, 10);
  const more = (body.refused ?? lines.length) - shown.length;
  ShowMessage([...shown, ...(more > 0 ? [`and ${more} more`] : [])].join('\n'));
  SetStatus(lines.length === 1 ? 'not saved' : `not saved: ${lines.length} values refused`);
}

// Sends changes whole. On success the rows show what the file now holds;
// else the message says why and the grid keeps the values it had. Returns
// whether the server took them.
async function Edit(changes) {
  const started = performance.now();
  const { status, body } = await Call('/api/edit', { changes });
  if (status !== 200) {
    if (body.records) {
      ApplyRows(body.records, true);
    }
    Refused(body, status);
    return false;
  }
  HideMessage();
  page.refused.clear();
  if (TakeVersion(body.version)) {
    ApplyRows(body.records, false);
  }
  if (body.reload) {
    await Follow();  // an edit of many records gives no rows: the poll brings them
  }
  const elapsed = Math.round(performance.now() - started);
  SetStatus(`saved ${changes.length === 1 ? '1 change' : `${changes.length} changes`} in ${elapsed} ms`);
  RefreshMarks();
  RefreshChanges();
  RefreshHistory();
  page.tools.Changed();
  return true;
}

// Undo and redo are serve's: its history holds every step of this run, so a
// reload keeps it, and it refuses a step over a value changed meanwhile.
async function Step(path) {
  if (page.meta.readOnly) {
    return;
  }
  const { status, body } = await Call(path, {});
  if (status !== 200) {
    Refused(body, status);
    return;
  }
  HideMessage();
  SetStatus(body.summary);
  await AfterChange();
}

const Undo = () => Step('/api/undo');
const Redo = () => Step('/api/redo');

async function RefreshHistory() {
  const { status, body } = await Call('/api/history');
  if (status !== 200) {
    return;
  }
  const readOnly = page.meta.readOnly;
  Element('undo').disabled = body.undo.length === 0 || readOnly;
  Element('redo').disabled = body.redo.length === 0 || readOnly;
  Element('undo').title = `Undo (Ctrl+Z)${body.undo.length > 0 ? `: ${body.undo.at(-1)}` : ''}`;
  Element('redo').title = `Redo (Ctrl+Y)${body.redo.length > 0 ? `: ${body.redo.at(-1)}` : ''}`;
}

// After a change made by a request of many rows: what changed shows.
async function AfterChange() {
  await Follow();
  RefreshChanges();
  RefreshHistory();
  page.tools.Changed();
}

// The value a cell showed when its editor opened: what the edit expects the
// file to hold still, even when a poll changed the row while the person typed.
function OnCellEditingStarted(event) {
  const { index } = event.colDef.context;
  page.editing = { record: event.data[0], column: event.column.getColId(), value: event.data[index] };
}

// A cell emptied (Delete, or an editor left empty): a name may be empty, a
// number or a code may not.
function EmptyRefusal(record, item) {
  if (item.kind === 'code') {
    return `record ${record}, ${item.name}: cannot be empty; choose one of ${item.words.join(', ')}`;
  }
  return `record ${record}, ${item.name}: cannot be empty; type a number`;
}

function OnCellEditRequest(event) {
  const { item, index } = event.colDef.context;
  const record = event.data[0];
  const opened = page.editing;
  const expected = opened && opened.record === record && opened.column === item.name
    ? opened.value : event.data[index];
  page.editing = null;
  const value = event.newValue === null || event.newValue === undefined ? '' : String(event.newValue);
  if (value.trim() === '' && item.kind !== 'text') {
    const line = EmptyRefusal(record, item);
    MarkRefused([line]);
    ShowMessage(line);
    SetStatus('not saved');
    return;
  }
  Edit([{ record, item: item.name, value, expected }]);
}

// A block from the clipboard goes onto the focused cell and those right of
// and below it, as the view shows them now; the rows below are fetched from
// serve, however many there are.
async function OnPaste(event) {
  const api = page.grid;
  const focused = api.getFocusedCell();
  if (page.meta.readOnly || !focused || api.getEditingCells().length > 0 || IsTyping(event)) {
    return;
  }
  event.preventDefault();
  const columns = api.getAllDisplayedColumns();
  const block = ParseBlock(event.clipboardData.getData('text/plain'));
  const fetched = focused.rowIndex + block.length <= page.total
    ? await FetchRows(page.view, focused.rowIndex, focused.rowIndex + block.length) : { rows: [] };
  if (fetched.error) {
    ShowMessage(fetched.error);
    return;
  }
  const { changes, error } = BlockChanges(block, page.total, columns, focused.rowIndex,
    columns.indexOf(focused.column), (rowIndex, column, text) => {
      const row = fetched.rows[rowIndex - focused.rowIndex];
      const { item, index } = column.getColDef().context;
      return { record: row[0], item: item.name, value: text.trim(), expected: row[index] };
    });
  if (error) {
    ShowMessage(`paste refused: ${error}`);
    return;
  }
  Edit(changes);
}

function IsTyping(event) {
  return event.target.closest('input, select, textarea, dialog') !== null;
}

// ---- the selection -----------------------------------------------------------

function ShownColumnIds() {
  return page.grid.getAllDisplayedColumns().map((column) => column.getColId());
}

function Bounds() {
  return page.range && RangeBounds(page.range, ShownColumnIds());
}

// The selection as serve takes it: rows of the view and items; null when
// nothing is selected.
function Selection() {
  const bounds = Bounds();
  if (!bounds || (!page.range.all && SelectionSize() < 2)) {
    return null;
  }
  const items = bounds.columns.filter((column) => ItemNamed(column));
  return page.range.all ? { view: page.view, items }
    : { view: page.view, rows: { start: bounds.start, end: bounds.end }, items };
}

function SelectionSize() {
  const bounds = Bounds();
  return bounds ? (bounds.end - bounds.start) * bounds.columns.length : 0;
}

let marksPending = false;

// The grid marks the selected, refused and compared cells by its class rules;
// asked once a frame at most.
function RefreshMarks() {
  if (marksPending) {
    return;
  }
  marksPending = true;
  requestAnimationFrame(() => {
    marksPending = false;
    page.grid.refreshCells({ force: true });
  });
}

function SetRange(range) {
  page.range = range;
  RefreshMarks();
  const size = SelectionSize();
  Element('selected').textContent = size > 1 ? `${size.toLocaleString('en-US')} cells selected` : '';
  page.tools.SelectionChanged();
}

function ClearRange() {
  if (page.range) {
    SetRange(null);
  }
}

const kCellClassRules = {
  selected: (p) => {
    const bounds = page.range && Bounds();
    return Boolean(bounds) && (bounds.end - bounds.start > 1 || bounds.columns.length > 1) &&
      RangeHolds(bounds, p.node.rowIndex, p.column.getColId());
  },
  refused: (p) => Boolean(p.data) && page.refused.has(Key(p.data[0], p.column.getColId())),
  compared: (p) => Boolean(p.data) && page.compared.has(Key(p.data[0], p.column.getColId())),
};

function Place(event) {
  return { row: event.node.rowIndex, column: event.column.getColId() };
}

// A press starts a range (Shift extends the one there is); moving with the
// button held grows it.
function OnCellMouseDown(event) {
  if (event.event.button !== 0) {
    return;
  }
  const place = Place(event);
  if (event.event.shiftKey) {
    const anchor = page.range?.anchor ?? FocusedPlace() ?? place;
    SetRange({ anchor, focus: place });
  } else {
    page.dragging = true;
    SetRange({ anchor: place, focus: place });
  }
}

function OnCellMouseOver(event) {
  if (!page.dragging || (event.event.buttons & 1) === 0) {
    page.dragging = false;
    return;
  }
  SetRange({ anchor: page.range.anchor, focus: Place(event) });
}

function FocusedPlace() {
  const focused = page.grid.getFocusedCell();
  return focused ? { row: focused.rowIndex, column: focused.column.getColId() } : null;
}

// Shift and an arrow grow the range from the focused cell; Ctrl+A takes the
// view's rows and the shown columns; a move without Shift, or Escape, ends it.
function SelectionKey(event) {
  const api = page.grid;
  if (event.key === 'a' && (event.ctrlKey || event.metaKey)) {
    const columns = ShownColumnIds();
    if (page.total === 0 || columns.length === 0) {
      return true;
    }
    SetRange({ anchor: { row: 0, column: columns[0] },
               focus: { row: page.total - 1, column: columns.at(-1) }, all: true });
    return true;
  }
  if (event.shiftKey && event.key.startsWith('Arrow')) {
    const from = page.range ?? (FocusedPlace() && { anchor: FocusedPlace(), focus: FocusedPlace() });
    const range = from && ExtendRange(from, event.key, page.total, ShownColumnIds());
    if (range) {
      SetRange(range);
      api.ensureIndexVisible(range.focus.row);
      api.ensureColumnVisible(range.focus.column);
      api.setFocusedCell(range.focus.row, range.focus.column);
    }
    return true;
  }
  if (['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Tab', 'PageUp', 'PageDown', 'Home',
       'End', 'Escape'].includes(event.key)) {
    ClearRange();
  }
  return false;
}

// Ctrl+C: the selected cells as tab-separated text, without a header, as a
// spreadsheet takes it; the rows are fetched from serve.
async function CopySelection() {
  const bounds = Bounds() ?? (FocusedPlace() &&
    RangeBounds({ anchor: FocusedPlace(), focus: FocusedPlace() }, ShownColumnIds()));
  if (!bounds) {
    return;
  }
  const fetched = await FetchRows(page.view, bounds.start, bounds.end);
  if (fetched.error) {
    ShowMessage(fetched.error);
    return;
  }
  const contexts = bounds.columns.map((id) => page.grid.getColumn(id).getColDef().context);
  const text = BlockText(fetched.rows, contexts, (row, context) => ShownText(context, row));
  try {
    await navigator.clipboard.writeText(text);
    SetStatus(`copied ${(fetched.rows.length * contexts.length).toLocaleString('en-US')} cells`);
  } catch (error) {
    ShowMessage(`the clipboard refused the copy (${error.message})`);
  }
}

// Ctrl+Enter in a cell's editor puts its value into every selected cell.
function FillSelection() {
  const api = page.grid;
  const [editor] = api.getCellEditorInstances();
  const selection = Selection();
  if (!editor || !selection) {
    api.stopEditing(false);
    return;
  }
  const value = editor.getValue();
  api.stopEditing(true);
  page.editing = null;
  page.tools.Bulk({ ...selection, op: 'set', value: String(value ?? ''), clamp: false });
}

function OnKeyDown(event) {
  const api = page.grid;
  const editing = api.getEditingCells().length > 0;
  if (event.key === 'Enter' && (event.ctrlKey || event.metaKey) && editing) {
    event.preventDefault();
    event.stopPropagation();
    FillSelection();
    return;
  }
  if (event.key === 'Escape' && !Element('message').hidden && !editing) {
    HideMessage();
  }
  if (IsTyping(event) || editing) {
    return;
  }
  const inGrid = event.target.closest('#grid') !== null;
  if (inGrid && SelectionKey(event)) {
    event.preventDefault();
    event.stopPropagation();
    return;
  }
  if (!(event.ctrlKey || event.metaKey)) {
    return;
  }
  const key = event.key.toLowerCase();
  if (key === 'c' && inGrid) {
    event.preventDefault();
    CopySelection();
  } else if (key === 'z' && !event.shiftKey) {
    event.preventDefault();
    Undo();
  } else if (key === 'y' || (key === 'z' && event.shiftKey)) {
    event.preventDefault();
    Redo();
  }
}

// Brings a cell of a record into sight and focus: where the grid holds the
// record's row, else in the file's order, which the view then shows.
async function JumpTo(record, column) {
  const api = page.grid;
  if (!api.getColumn(column).isVisible()) {
    const box = Element('groups').querySelector(
      `input[data-group="${CSS.escape(ItemNamed(column)?.group ?? '')}"]`);
    if (box) {
      box.checked = true;
      box.dispatchEvent(new Event('change'));
    }
  }
  const node = api.getRowNode(String(record));
  if (node && node.rowIndex !== null) {
    FocusCell(node.rowIndex, column);
    return;
  }
  if (page.view.sort || page.view.filter || page.view.search) {
    // The file's order is asked again; the jump ends when its rows are there.
    page.jump = { row: record - 1, column };
    Element('search').value = '';
    api.setFilterModel(null);
    api.applyColumnState({ defaultState: { sort: null } });
    return;
  }
  FocusCell(record - 1, column);
}

function FocusCell(row, column) {
  const api = page.grid;
  api.ensureIndexVisible(row, 'middle');
  api.ensureColumnVisible(column);
  api.setFocusedCell(row, column);
}

// ---- what the page says -----------------------------------------------------

// A refusal shows in the line under the bar, where it covers no cell and
// takes no focus; it stays until closed (its button or Escape) or until the
// next change is saved. The cells it names are marked.
function ShowMessage(text) {
  Element('message-text').textContent = text;
  Element('message').hidden = false;
}

function HideMessage() {
  Element('message').hidden = true;
  if (page.refused.size > 0) {
    page.refused.clear();
    RefreshMarks();
  }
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

// ---- the view, kept for the file ---------------------------------------------

// Column groups, widths, order, sort, filters and the search, kept in the
// browser's storage under the file's name, so that a reload shows the same.
function ViewKey() {
  return `halvorsquint.view:${page.meta.file}`;
}

function SaveView() {
  const api = page.grid;
  localStorage.setItem(ViewKey(), JSON.stringify({
    columns: api.getColumnState(),
    filter: api.getFilterModel(),
    search: Element('search').value,
  }));
}

function RestoreView(groupColumns) {
  let kept;
  try {
    kept = JSON.parse(localStorage.getItem(ViewKey()) ?? 'null');
  } catch {
    kept = null;
  }
  if (!kept) {
    return;
  }
  const api = page.grid;
  api.applyColumnState({ state: kept.columns ?? [], applyOrder: true });
  api.setFilterModel(kept.filter ?? null);
  Element('search').value = kept.search ?? '';
  for (const box of Element('groups').querySelectorAll('input')) {
    box.checked = groupColumns.get(box.dataset.group).some((id) => api.getColumn(id)?.isVisible());
  }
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

function MakeSearch() {
  let timer;
  Element('search').addEventListener('input', () => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      SaveView();
      page.grid.purgeInfiniteCache();
    }, 200);
  });
}

// ---- the row menu: whole records ---------------------------------------------

// The record the row menu was opened on.
let menuRecord = 0;

function OnCellContextMenu(event) {
  if (page.meta.readOnly || !event.data) {
    return;
  }
  menuRecord = event.data[0];
  const menu = Element('row-menu');
  menu.style.left = `${event.event.clientX}px`;
  menu.style.top = `${event.event.clientY}px`;
  menu.hidden = false;
}

// A copy at the end, a removal or a move is a new version of the file: the
// view is fetched again, renumbered.
async function ChangeRecords(request) {
  Element('row-menu').hidden = true;
  const { status, body } = await Call('/api/records', request);
  if (status !== 200) {
    ShowMessage(body.error);
    return;
  }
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

// Whole downloads: the export's bytes, named after the roster.
function MakeDownloads() {
  for (const format of ['csv', 'json']) {
    Element(`download-${format}`).addEventListener('click', async (event) => {
      event.preventDefault();
      const error = await Download('/api/download', { format, bom: Element('bom').checked });
      if (error) {
        ShowMessage(error);
      }
    });
  }
}

function MakeGrid(definitions) {
  return createGrid(Element('grid'), {
    theme: themeQuartz.withParams({ spacing: 4, fontSize: 13, headerFontSize: 12,
                                    wrapperBorderRadius: 0 }),
    columnDefs: definitions,
    defaultColDef: { sortable: true, floatingFilter: true, resizable: true, width: 120,
                     suppressHeaderMenuButton: true, wrapHeaderText: true, autoHeaderHeight: true,
                     cellClassRules: kCellClassRules },
    rowModelType: 'infinite',
    cacheBlockSize: kBlockRows,
    maxBlocksInCache: 40,
    infiniteInitialRowCount: 1,
    getRowId: (p) => String(p.data[0]),
    readOnlyEdit: true,
    onCellEditRequest: OnCellEditRequest,
    onCellEditingStarted: OnCellEditingStarted,
    onCellContextMenu: OnCellContextMenu,
    onCellMouseDown: OnCellMouseDown,
    onCellMouseOver: OnCellMouseOver,
    onCellFocused: () => page.tools.SelectionChanged(),
    onSortChanged: SaveView,
    onFilterChanged: SaveView,
    onColumnVisible: SaveView,
    onColumnMoved: SaveView,
    onColumnResized: (event) => event.finished && SaveView(),
    preventDefaultOnContextMenu: true,
    singleClickEdit: false,
    stopEditingWhenCellsLoseFocus: true,
    tooltipShowDelay: 300,
    animateRows: false,
    onFirstDataRendered: () => requestAnimationFrame(() => performance.mark('rows-shown')),
  });
}

async function Start() {
  const { status, body } = await Call('/api/meta');
  if (status !== 200) {
    SetStatus(body.error);
    return;
  }
  // The marks let a benchmark tell the parts of opening apart.
  performance.mark('meta-parsed');
  page.meta = body;
  page.version = body.version;
  page.total = body.count;
  document.title = `${body.file} - Halvorsquint`;
  Element('file').textContent = body.file;
  ShowCount();
  document.body.classList.toggle('read-only', body.readOnly);
  Element('read-only').hidden = !body.readOnly;

  const { definitions, groupColumns } = MakeColumns(body);
  page.grid = MakeGrid(definitions);
  page.tools = MakeTools({
    meta: () => page.meta, grid: () => page.grid, view: () => page.view, Selection,
    ShowMessage, HideMessage, SetStatus, AfterChange, Edit, Refused, JumpTo, ItemNamed,
    FocusedPlace, ShownColumnIds, Compared: (keys) => { page.compared = keys; RefreshMarks(); },
  });
  MakeGroupSwitches(groupColumns);
  RestoreView(groupColumns);
  page.grid.setGridOption('datasource', kDatasource);
  performance.mark('grid-created');
  MakeSearch();
  MakeDownloads();
  MakeRowMenu();
  Element('undo').addEventListener('click', Undo);
  Element('redo').addEventListener('click', Redo);
  Element('message-close').addEventListener('click', HideMessage);
  Element('changes-toggle').addEventListener('click', () => {
    Element('changes').hidden = !Element('changes').hidden;
  });
  document.addEventListener('keydown', OnKeyDown, { capture: true });
  document.addEventListener('mouseup', () => { page.dragging = false; });
  document.addEventListener('paste', OnPaste);
  RefreshHistory();
  RefreshChanges();
  setTimeout(Poll, kPollMilliseconds);
}

Start();
