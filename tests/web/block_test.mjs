// The page's reading of a pasted block and where its cells go.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { BlockChanges, ParseBlock } from '../../web/block.js';

test('a block is read by lines and tabs, whatever the line ends', () => {
  const cases = [
    ['one cell', '220', [['220']]],
    ['a spreadsheet row ends with a line end', '220\t7\n', [['220', '7']]],
    ['CR LF between rows', '1\t2\r\n3\t4\r\n', [['1', '2'], ['3', '4']]],
    ['old Mac line ends', '1\r2', [['1'], ['2']]],
    ['empty cells stay cells', '\t5\t\n', [['', '5', '']]],
    ['only the last line end is dropped', '1\n\n', [['1'], ['']]],
    ['text with spaces and letters beyond ASCII', 'José Núñez\tDr. Dunk', [['José Núñez', 'Dr. Dunk']]],
  ];
  for (const [name, text, cells] of cases) {
    assert.deepEqual(ParseBlock(text), cells, name);
  }
});

// Columns as the grid hands them out: an id and whether the column takes entries.
const Column = (id, editable) => ({ getColId: () => id, getColDef: () => ({ editable }) });
const columns = [Column('record', false), Column('a', true), Column('b', true), Column('c', true),
                 Column('derived', false)];
const Change = (row, column, text) => `r${row}.${column.getColId()}=${text}`;

test('a block fills the cells right of and below the focused one, row by row', () => {
  const { changes, error } = BlockChanges([['1', '2'], ['3']], 3, columns, 1, 2, Change);
  assert.equal(error, undefined);
  assert.deepEqual(changes, ['r1.b=1', 'r1.c=2', 'r2.b=3']);
});

test('a block that does not fit whole is refused whole', () => {
  const cases = [
    ['below the last row', [['1'], ['2']], 2, 1, /2 rows, but only 1 are below/],
    ['past the last column', [['1', '2', '3', '4', '5']], 0, 1, /5 columns, but only 4 are to the right/],
    ['onto a column that takes no entry', [['1', '2', '3', '4']], 0, 0, /record takes no entry/],
    ['a longer second row reaching a read-only column', [['1'], ['2', '3', '4']], 0, 2,
     /derived takes no entry/],
  ];
  for (const [name, block, row, column, message] of cases) {
    const { changes, error } = BlockChanges(block, 3, columns, row, column, Change);
    assert.equal(changes, undefined, name);
    assert.match(error, message, name);
  }
});
