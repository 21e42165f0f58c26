// The page's ranges of cells: what they cover, how Shift and an arrow move
// their far corner, and the text Ctrl+C makes of them.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { BlockText, ExtendRange, RangeBounds, RangeHolds } from '../../web/selection.js';

const kColumns = ['record', 'firstName', 'stamina', 'dunking', 'speed'];
const At = (row, column) => ({ row, column });

test('a range covers the rows and shown columns between its corners, either way round', () => {
  const cases = [
    ['down and right', At(2, 'firstName'), At(4, 'dunking'), 2, 5, ['firstName', 'stamina', 'dunking']],
    ['up and left', At(4, 'dunking'), At(2, 'firstName'), 2, 5, ['firstName', 'stamina', 'dunking']],
    ['one cell', At(7, 'speed'), At(7, 'speed'), 7, 8, ['speed']],
    ['a corner no longer shown', At(1, 'height'), At(3, 'speed'), 1, 4, []],
  ];
  for (const [name, anchor, focus, start, end, columns] of cases) {
    assert.deepEqual(RangeBounds({ anchor, focus }, kColumns), { start, end, columns }, name);
  }
  const bounds = RangeBounds({ anchor: At(2, 'stamina'), focus: At(3, 'dunking') }, kColumns);
  assert.equal(RangeHolds(bounds, 3, 'dunking'), true);
  assert.equal(RangeHolds(bounds, 4, 'dunking'), false);
  assert.equal(RangeHolds(bounds, 2, 'speed'), false);
});

test('Shift and an arrow move the far corner one cell, never past the rows or columns', () => {
  const range = { anchor: At(0, 'stamina'), focus: At(0, 'stamina') };
  const cases = [
    ['down', range, 'ArrowDown', At(1, 'stamina')],
    ['up from the first row stays', range, 'ArrowUp', At(0, 'stamina')],
    ['right', range, 'ArrowRight', At(0, 'dunking')],
    ['right from the last column stays', { anchor: range.anchor, focus: At(0, 'speed') }, 'ArrowRight', At(0, 'speed')],
    ['down from the last row stays', { anchor: range.anchor, focus: At(9, 'record') }, 'ArrowDown', At(9, 'record')],
    ['left from the first column stays', { anchor: range.anchor, focus: At(5, 'record') }, 'ArrowLeft', At(5, 'record')],
  ];
  for (const [name, from, key, focus] of cases) {
    assert.deepEqual(ExtendRange(from, key, 10, kColumns), { anchor: range.anchor, focus }, name);
  }
  assert.equal(ExtendRange(range, 'Home', 10, kColumns), null);
});

test('a copied range is tab-separated lines, each ending with a line end, no header', () => {
  const rows = [[1, 'Ann', 50], [2, 'Bo Dee', 7]];
  assert.equal(BlockText(rows, [1, 2], (row, column) => String(row[column])), 'Ann\t50\nBo Dee\t7\n');
  assert.equal(BlockText([], [1], () => 'x'), '');
});
