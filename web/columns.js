// The grid's columns, made from what /api/roster says of the items: one
// column per item named as the item table names it, the sheet's label as its
// tooltip, codes shown and chosen as the sheet's words. A row is the server's
// array: the record number, the 47 items in item order, the 9 derived
// statistics.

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
  },
};
const kTextFilter = { filter: 'agTextColumnFilter', filterParams: { maxNumConditions: 1 } };

// The word the sheet shows for a code, or the number when it names none.
export function CodeWord(item, code) {
  return Number.isInteger(code) && code >= 0 && code < item.words.length ? item.words[code] : code;
}

function NumberColumn(index) {
  return {
    ...kNumberFilter,
    valueGetter: (p) => p.data[index],
    cellClass: 'number',
    cellEditor: 'agTextCellEditor',
  };
}

function ItemColumn(item, index, editable) {
  const column = {
    colId: item.name,
    headerName: item.name,
    // The sheet's label, then what the item takes, where the server says.
    headerTooltip: item.rule ? `${item.number}) ${item.label}: ${item.rule}` : `${item.number}) ${item.label}`,
    editable,
    context: { item, index },
  };
  if (item.kind === 'text') {
    return {
      ...column,
      ...kTextFilter,
      valueGetter: (p) => p.data[index],
      cellEditor: 'agTextCellEditor',
    };
  }
  if (item.kind === 'code') {
    // Filtered by the word, sorted by the code, chosen from the words.
    return {
      ...column,
      ...kTextFilter,
      valueGetter: (p) => p.data[index],
      valueFormatter: (p) => String(CodeWord(item, p.value)),
      filterValueGetter: (p) => String(CodeWord(item, p.data[index])),
      cellEditor: 'agSelectCellEditor',
      cellEditorParams: { values: item.words.map((_, code) => code) },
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
      headerName: derived.name,
      headerTooltip: derived.label,
      editable: false,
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
