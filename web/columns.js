// The grid's columns, made from what /api/meta says of the items: one
// column per item named as the item table names it, the sheet's label as its
// tooltip, codes shown and chosen as the sheet's words. A row is the server's
// array: the record number, the 47 items in item order, the 9 derived
// statistics. serve sorts and filters, so a column only says which filter
// the grid offers; a row not fetched yet has no data.

// Shown and hidden together; the record number and the two names stay.
export const kGroups = [
  { id: 'names', title: 'names' },
  { id: 'statistics', title: 'statistics' },
  { id: 'physical', title: 'physical' },
  { id: 'ratings', title: 'ratings' },
  { id: 'derived', title: 'derived (read-only)' },
];

const kPinnedItems = ['firstName', 'lastName'];

const kNumberFilter = {
  filter: 'agNumberColumnFilter',
  filterParams: {
    filterOptions: ['inRange', 'equals', 'lessThanOrEqual', 'greaterThanOrEqual', 'notEqual'],
    inRangeInclusive: true,
    maxNumConditions: 1,
    debounceMs: 100,
  },
};
// serve filters a million rows in well under the half second a person waits
// for, so the filter asks soon after the typing stops.
const kTextFilter = { filter: 'agTextColumnFilter', filterParams: { maxNumConditions: 1, debounceMs: 100 } };

// The word the sheet shows for a code, or the number when it names none.
export function CodeWord(item, code) {
  return Number.isInteger(code) && code >= 0 && code < item.words.length ? item.words[code] : code;
}

// A long name breaks where a word of it starts ("fieldGoal Shooting"), so
// that the header wraps instead of cutting it.
function HeaderName(name) {
  return name.replace(/(?<=[a-z])(?=[A-Z])/g, '\u200b');
}

// The editor of a code: a text box that takes the word typed, offering the
// words as a list to choose from.
class WordEditor {
  init(params) {
    this.box = document.createElement('input');
    this.box.className = 'ag-input-field-input word-editor';
    this.box.setAttribute('aria-label', params.column.getColId());
    const list = document.createElement('datalist');
    list.id = `words-${params.column.getColId()}`;
    list.append(...params.words.map((word) => Object.assign(document.createElement('option'),
                                                            { value: word })));
    this.box.setAttribute('list', list.id);
    this.gui = document.createElement('div');
    this.gui.append(this.box, list);
    const typed = params.eventKey?.length === 1 ? params.eventKey : null;
    this.box.value = typed ?? params.value ?? '';
  }

  getGui() {
    return this.gui;
  }

  afterGuiAttached() {
    this.box.focus();
    if (this.box.value.length > 1) {
      this.box.select();
    }
  }

  getValue() {
    return this.box.value.trim();
  }
}

// What a column shows of a row the server sent (context is the column's).
export function ShownText(context, row) {
  const value = row[context.index];
  return String(context.item?.kind === 'code' ? CodeWord(context.item, value) : value);
}

function NumberColumn(index) {
  return {
    ...kNumberFilter,
    valueGetter: (p) => p.data?.[index],
    cellClass: 'number',
    cellEditor: 'agTextCellEditor',
  };
}

function ItemColumn(item, index, editable) {
  const column = {
    colId: item.name,
    headerName: HeaderName(item.name),
    // The sheet's label, then what the item takes, where the server says.
    headerTooltip: item.rule ? `${item.number}) ${item.label}: ${item.rule}` : `${item.number}) ${item.label}`,
    editable,
    context: { item, index },
  };
  if (item.kind === 'text') {
    return {
      ...column,
      ...kTextFilter,
      valueGetter: (p) => p.data?.[index],
      cellEditor: 'agTextCellEditor',
    };
  }
  if (item.kind === 'code') {
    // Shown, filtered and typed as the word ("PG"), or chosen from the words.
    return {
      ...column,
      ...kTextFilter,
      valueGetter: (p) => (p.data ? String(CodeWord(item, p.data[index])) : undefined),
      cellEditor: WordEditor,
      cellEditorParams: { words: item.words },
    };
  }
  return { ...column, ...NumberColumn(index), width: 110 };
}

// The column definitions for the grid, and the column ids of each group.
export function MakeColumns(roster) {
  const editable = !roster.readOnly;
  const pinned = [
    {
      colId: 'record',
      headerName: 'record',
      headerTooltip: 'record number in the file',
      pinned: 'left',
      width: 96,
      editable: false,
      ...NumberColumn(0),
      context: { index: 0 },
    },
  ];
  const children = new Map(kGroups.map((group) => [group.id, []]));
  roster.items.forEach((item, i) => {
    const column = ItemColumn(item, i + 1, editable);
    if (kPinnedItems.includes(item.name)) {
      pinned.push({ ...column, pinned: 'left', width: 140 });
    } else {
      children.get(item.group).push(column);
    }
  });
  const firstDerived = roster.items.length + 1;
  roster.derived.forEach((derived, i) => {
    children.get('derived').push({
      ...NumberColumn(firstDerived + i),
      colId: derived.name,
      headerName: HeaderName(derived.name),
      headerTooltip: derived.label,
      editable: false,
      context: { index: firstDerived + i },
      cellClass: 'number derived',
      width: 110,
    });
  });
  const groupColumns = new Map();
  const definitions = [...pinned];
  for (const group of kGroups) {
    const columns = children.get(group.id);
    groupColumns.set(group.id, columns.map((column) => column.colId));
    definitions.push({ groupId: group.id, headerName: group.title, children: columns });
  }
  return { definitions, groupColumns };
}
