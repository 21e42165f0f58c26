// The toolbar's work on many cells at once, each one request to serve, which
// applies it by the batch rule, all or nothing, as one step of its undo
// history: Change… (set, add, take off), find and replace, the column
// statistics of the status bar, the comparison with the backup or another
// roster, and the download of what is shown.
import { Call, Download } from './server.js';

function Element(id) {
  return document.getElementById(id);
}

function Plural(count, one, many) {
  return `${count.toLocaleString('en-US')} ${count === 1 ? one : many}`;
}

// page gives what the page knows: its meta, grid and view, the selection
// (or null), and how it shows messages and follows a change.
export function MakeTools(page) {
  // What a tool works on: the selection, or every shown row of the focused
  // cell's column (of every column, for find and replace).
  function Scope(allColumns) {
    const selection = page.Selection();
    if (selection) {
      const columns = Plural(selection.items.length, 'column', 'columns');
      if (!selection.rows) {
        return { selection, text: `the ${columns} selected, of every shown row` };
      }
      const rows = selection.rows.end - selection.rows.start;
      const cells = Plural(rows * selection.items.length, 'cell', 'cells');
      return { selection, text: `the ${cells} selected (${Plural(rows, 'row', 'rows')} of ${columns})` };
    }
    if (allColumns) {
      return { selection: { view: page.view() }, text: 'every shown row' };
    }
    const focused = page.FocusedPlace();
    const item = focused && page.ItemNamed(focused.column);
    return item
      ? { selection: { view: page.view(), items: [item.name] }, text: `${item.name} of every shown row` }
      : null;
  }

  // A bulk request (or a replace); its summary goes to the status line, a
  // refusal to the message line. Returns the answer's body, or null.
  async function Send(path, request) {
    const { status, body } = await Call(path, request);
    if (status !== 200) {
      page.Refused(body, status);
      return null;
    }
    if (!request.preview) {
      page.HideMessage();
      page.SetStatus(body.summary);
      await page.AfterChange();
    }
    return body;
  }

  const Bulk = (request) => Send('/api/bulk', request);

  // ---- Change… --------------------------------------------------------------

  function ChangeRequest(preview) {
    const scope = Scope(false);
    return scope && { ...scope.selection, op: Element('change-op').value,
                      value: Element('change-value').value.trim(),
                      clamp: Element('change-clamp').checked, preview };
  }

  async function RunChange(preview) {
    const request = ChangeRequest(preview);
    if (!request) {
      Element('change-said').textContent = 'select cells, or click a cell of the column to change';
      return;
    }
    const body = await Bulk(request);
    if (body) {
      Element('change-said').textContent = body.summary;
      if (!preview) {
        Element('change-dialog').close();
      }
    } else {
      Element('change-said').textContent = Element('message-text').textContent;
    }
  }

  function OpenChange() {
    const scope = Scope(false);
    Element('change-scope').textContent = scope ? `Applies to ${scope.text}.` : 'Nothing to change: select cells first.';
    Element('change-said').textContent = '';
    Element('change-dialog').showModal();
  }

  // ---- find and replace -----------------------------------------------------

  async function RunReplace(preview) {
    const request = { ...Scope(true).selection, find: Element('replace-find').value,
                      replace: Element('replace-with').value,
                      whole: Element('replace-whole').checked,
                      matchCase: Element('replace-case').checked, preview };
    const body = await Send('/api/replace', request);
    Element('replace-said').textContent = body ? body.summary : Element('message-text').textContent;
    if (body && !preview) {
      Element('replace-dialog').close();
    }
  }

  function OpenReplace() {
    Element('replace-scope').textContent = `Over the names and other texts of ${Scope(true).text}.`;
    Element('replace-said').textContent = '';
    Element('replace-dialog').showModal();
  }

  // ---- statistics -----------------------------------------------------------

  function StatText(stat) {
    const parts = [`${stat.item}: ${Plural(stat.count, 'value', 'values')}`];
    if (stat.words) {
      parts.push(Object.entries(stat.words).map(([word, count]) => `${word} ${count}`).join(' '));
    } else if (stat.min !== undefined && stat.count > 0) {
      parts.push(`min ${stat.min}`, `max ${stat.max}`,
                 `mean ${Number(stat.mean).toFixed(Number.isInteger(stat.mean) ? 0 : 2)}`);
    }
    return parts.join(', ');
  }

  let statsTimer;
  let statsAsked = 0;

  // The statistics of the selection, or of the focused cell's column over the
  // shown rows, a moment after either changes; an answer overtaken by a newer
  // question is dropped.
  function RefreshStats() {
    clearTimeout(statsTimer);
    statsTimer = setTimeout(async () => {
      const scope = Scope(false);
      if (!scope || scope.selection.items?.length === 0) {
        Element('stats').textContent = '';
        return;
      }
      const asked = ++statsAsked;
      const { status, body } = await Call('/api/stats', scope.selection);
      if (asked !== statsAsked) {
        return;
      }
      Element('stats').textContent = status === 200
        ? `${Plural(body.rows, 'row', 'rows')}: ${body.stats.slice(0, 4).map(StatText).join('; ')}` +
          (body.stats.length > 4 ? `; and ${body.stats.length - 4} more columns` : '')
        : '';
    }, 150);
  }

  // ---- compare --------------------------------------------------------------

  let compareWith = null;

  function ChangeLine(change) {
    const line = document.createElement('li');
    const jump = document.createElement('button');
    jump.type = 'button';
    jump.className = 'jump';
    jump.textContent = `record ${change.record} ${change.player}, ${change.item}: ` +
                       `${change.before} -> ${change.now}`;
    jump.addEventListener('click', () => page.JumpTo(change.record, change.item));
    line.append(jump);
    if (!page.meta().readOnly) {
      const revert = document.createElement('button');
      revert.type = 'button';
      revert.className = 'revert';
      revert.textContent = 'revert';
      revert.title = `Set ${change.item} of record ${change.record} back to ${change.before}`;
      revert.addEventListener('click', async () => {
        // The page's edit makes the comparison again once it is saved. A
        // code is expected as its number, as the page's rows hold it.
        const item = page.ItemNamed(change.item);
        const code = item?.kind === 'code' ? item.words.indexOf(change.now) : -1;
        await page.Edit([{ record: change.record, item: change.item,
                           expected: code >= 0 ? code : change.now, value: String(change.before) }]);
      });
      line.append(' ', revert);
    }
    return line;
  }

  // The changes from the backup ("backup") or the roster given to serve
  // --compare ("file"), listed in the panel and marked in the grid.
  async function Compare(against) {
    compareWith = against;
    const { status, body } = await Call('/api/compare', { with: against });
    if (status !== 200) {
      page.ShowMessage(body.error);
      return;
    }
    page.Compared(new Set(body.changes.map((change) => `${change.record}:${change.item}`)));
    Element('compare-title').textContent = body.total === body.changes.length
      ? `Compared with ${body.name}: ${Plural(body.total, 'change', 'changes')}`
      : `Compared with ${body.name}: ${Plural(body.total, 'change', 'changes')}, the first ${body.changes.length} listed`;
    Element('compare-list').replaceChildren(...body.changes.map(ChangeLine));
    Element('compare').hidden = false;
    Element('changes').hidden = false;
  }

  function EndCompare() {
    compareWith = null;
    page.Compared(new Set());
    Element('compare').hidden = true;
  }

  // ---- downloads of what is shown -------------------------------------------

  async function DownloadShown(format) {
    const shown = page.ShownColumnIds().filter((id) => page.ItemNamed(id));
    const error = await Download('/api/download', {
      format, bom: Element('bom').checked, shown: true, words: true, view: page.view(), items: shown,
    });
    if (error) {
      page.ShowMessage(error);
    }
  }

  // ---- the toolbar ----------------------------------------------------------

  Element('change-open').addEventListener('click', OpenChange);
  Element('change-preview').addEventListener('click', () => RunChange(true));
  Element('change-apply').addEventListener('click', () => RunChange(false));
  Element('replace-open').addEventListener('click', OpenReplace);
  Element('replace-preview').addEventListener('click', () => RunReplace(true));
  Element('replace-apply').addEventListener('click', () => RunReplace(false));
  for (const id of ['change', 'replace']) {
    Element(`${id}-cancel`).addEventListener('click', () => Element(`${id}-dialog`).close());
  }
  Element('compare-open').addEventListener('click', () => Element('compare-dialog').showModal());
  Element('compare-run').addEventListener('click', () => {
    Element('compare-dialog').close();
    Compare(Element('compare-with').value);
  });
  Element('compare-cancel').addEventListener('click', () => Element('compare-dialog').close());
  Element('compare-end').addEventListener('click', EndCompare);
  // serve names the backup it compares with; the other roster, when serve
  // has one, names itself in the answer.
  const backup = page.meta().compare;
  if (backup?.name) {
    Element('compare-backup-option').textContent = `the backup (${backup.name})`;
  }
  if (backup?.file) {
    Element('compare-file-option').textContent = backup.file;
  } else {
    Element('compare-file-option').remove();
  }
  Element('download-shown').addEventListener('click', (event) => {
    event.preventDefault();
    DownloadShown('csv');
  });
  if (page.meta().readOnly) {
    for (const id of ['change-open', 'replace-open']) {
      Element(id).disabled = true;
    }
  }

  return {
    Bulk,
    SelectionChanged: RefreshStats,
    ViewChanged: RefreshStats,
    // The comparison shown is made again after any change.
    Changed: () => (compareWith ? Compare(compareWith) : undefined),
  };
}
