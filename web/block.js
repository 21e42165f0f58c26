// A block pasted from a spreadsheet: tab-separated cells, one line per row,
// laid onto the grid from the focused cell to the right and downwards.

// The cells of a tab-separated text; the line end after the last row, which
// spreadsheets add, makes no empty row.
export function ParseBlock(text) {
  const lines = text.replace(/\r\n?/g, '\n').split('\n');
  if (lines.length > 1 && lines[lines.length - 1] === '') {
    lines.pop();
  }
  return lines.map((line) => line.split('\t'));
}

// The changes a block makes from a starting row and column of what the grid
// shows, or {error} when any cell of it falls outside the rows or on a column
// that takes no entry: a block is taken whole or not at all. The grid shows
// rowCount rows and columns in order; Change(rowIndex, column, text) makes one
// change.
export function BlockChanges(block, rowCount, columns, startRow, startColumn, Change) {
  const width = Math.max(...block.map((cells) => cells.length));
  if (startRow + block.length > rowCount) {
    return { error: `the block has ${block.length} rows, but only ${rowCount - startRow} are below` };
  }
  if (startColumn + width > columns.length) {
    return { error: `the block has ${width} columns, but only ${columns.length - startColumn} are to the right` };
  }
  for (let c = startColumn; c < startColumn + width; c++) {
    if (!columns[c].getColDef().editable) {
      return { error: `${columns[c].getColId()} takes no entry` };
    }
  }
  const changes = [];
  block.forEach((cells, r) => {
    cells.forEach((text, c) => {
      changes.push(Change(startRow + r, columns[startColumn + c], text));
    });
  });
  return { changes };
}
