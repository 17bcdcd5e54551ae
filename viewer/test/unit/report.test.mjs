// The tournament report's formatting: no "-0.0", links that cannot run
// script, the match list in id order, y axes wide enough for their labels.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { axisSize, byId, fmt, pct, safeHref, signed } from '../../src/report-format.js';

test('numbers that round to zero carry no sign', () => {
  const cases = [[-0.04, '0.0', '0.0'], [-0, '0.0', '0.0'], [0.04, '0.0', '0.0'], [-0.06, '-0.1', '-0.1'], [12.34, '12.3', '+12.3'], [null, 'n/a', 'n/a'], [NaN, 'n/a', 'n/a']];
  for (const [v, f, s] of cases) {
    assert.equal(fmt(v), f, `fmt(${v})`);
    assert.equal(signed(v), s, `signed(${v})`);
  }
  assert.equal(pct(-0.0001), '0.0%');
  assert.equal(fmt(-0.001, 2), '0.00');
});

test('links are relative paths only, each part escaped', () => {
  assert.equal(safeHref('r.replays/match-3.html'), 'r.replays/match-3.html');
  assert.equal(safeHref('../a b/#1.json'), '../a%20b/%231.json');
  for (const bad of ['javascript:alert(1)', 'data:text/html,x', 'JavaScript:x', '', null]) assert.equal(safeHref(bad), null);
});

test('matches are listed in id order', () => {
  assert.deepEqual(byId([{ id: 2 }, { id: 0 }, { id: 10 }, { id: 1 }]).map((m) => m.id), [0, 1, 2, 10]);
});

test('a y axis is as wide as its longest label needs', () => {
  // "-1,000" at 12 px is about 40 px, with the tick marks and a gap.
  assert.ok(axisSize(['-1,000', '-500', '0']) >= 60);
  assert.ok(axisSize(['0', '5']) < axisSize(['-1,000']));
});
