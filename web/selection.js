// A range of cells as the page selects it: from an anchor cell to a focus
// cell, each a row's place in the view and a column's id. The grid's free
// edition selects no ranges, so the page keeps this itself and the grid
// only marks the cells it says.

// The rows [start, end) and the columns, in the order the grid shows them,
// that a range covers. Columns no longer shown drop out of it.
export function RangeBounds(range, shownColumns) {
  const from = shownColumns.indexOf(range.anchor.column);
  const to = shownColumns.indexOf(range.focus.column);
  const columns = from < 0 || to < 0 ? []
    : shownColumns.slice(Math.min(from, to), Math.max(from, to) + 1);
  return {
    start: Math.min(range.anchor.row, range.focus.row),
    end: Math.max(range.anchor.row, range.focus.row) + 1,
    columns,
  };
}

export function RangeHolds(bounds, row, column) {
  return row >= bounds.start && row < bounds.end && bounds.columns.includes(column);
}

const kSteps = {
  ArrowUp: [-1, 0],
  ArrowDown: [1, 0],
  ArrowLeft: [0, -1],
  ArrowRight: [0, 1],
};

// The range grown or shrunk by Shift and an arrow key: the anchor stays, the
// focus moves one cell, never past the view's rows or the shown columns.
// Null for a key that is no arrow.
export function ExtendRange(range, key, rowCount, shownColumns) {
  const step = kSteps[key];
  if (!step) {
    return null;
  }
  const column = shownColumns.indexOf(range.focus.column) + step[1];
  return {
    anchor: range.anchor,
    focus: {
      row: Math.min(Math.max(range.focus.row + step[0], 0), rowCount - 1),
      column: shownColumns[Math.min(Math.max(column, 0), shownColumns.length - 1)],
    },
  };
}

// The cells of rows as tab-separated text, one line per row, each ending
// with a line end as spreadsheets copy it; Shown(row, column) is the text.
export function BlockText(rows, columns, Shown) {
  return rows.map((row) => `${columns.map((column) => Shown(row, column)).join('\t')}\n`).join('');
}
