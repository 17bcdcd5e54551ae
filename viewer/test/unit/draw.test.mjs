// The drawing-line parser: exactly the shapes of the convention, everything
// else malformed (hostile text included); the caps a hostile replay meets;
// which seats' drawings each point of view shows; and the model keeping
// the lines per seat and tick.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { COLOUR_NAMES, DRAW_LIMITS, drawLinesAt, parseDrawLine, parseSeatLines, seatsShown, shapesAt } from '../../src/draw.js';
import { parseReplayText } from '../../src/replay.js';

const path = (n) => '#draw path ' + Array.from({ length: 2 * n }, (_, i) => String(i)).join(' ');

test('drawing lines parse to exactly their shape, or are malformed', () => {
  const cases = [
    ['#draw point 10 -20', { kind: 'point', x: 10, y: -20 }],
    ['#draw point 1.5 0.25', { kind: 'point', x: 1.5, y: 0.25 }],
    ['#draw   line  1 2   3 4', { kind: 'line', pts: [1, 2, 3, 4] }],
    ['#draw line 1 2 3 4 ', { kind: 'line', pts: [1, 2, 3, 4] }],
    ['#draw circle 0 0 250', { kind: 'circle', x: 0, y: 0, r: 250 }],
    ['#draw text 5 6 hello  <b>world</b>', { kind: 'text', x: 5, y: 6, text: 'hello  <b>world</b>' }],
    ['#draw text 5 6 <script>alert(1)</script>', { kind: 'text', x: 5, y: 6, text: '<script>alert(1)</script>' }],
    ['#draw color red', { kind: 'color', colour: COLOUR_NAMES.red }],
    ['#draw color #ABC', { kind: 'color', colour: '#aabbcc' }],
    ['#draw color #00ff7f', { kind: 'color', colour: '#00ff7f' }],
    ['#draw point 1000000000 -1000000000', { kind: 'point', x: 1e9, y: -1e9 }],
    [path(2), { kind: 'path', pts: [0, 1, 2, 3] }],
    [path(64), { kind: 'path', pts: Array.from({ length: 128 }, (_, i) => i) }],
    // Malformed: unknown shapes, wrong counts, numbers and colours beyond
    // the convention, hostile text where a number or colour belongs.
    ['#draw', null], ['#draw ', null], ['#draw square 1 2', null], ['#draw <script>alert(1)</script>', null],
    ['#draw point 1', null], ['#draw point 1 2 3', null], ['#draw line 1 2 3', null], ['#draw circle 1 2', null],
    ['#draw circle 1 2 -3', null], ['#draw text 1 2', null], ['#draw text 1 2   ', null], ['#draw text a 2 hi', null],
    ['#draw point NaN 0', null], ['#draw point Infinity 0', null], ['#draw point 1e309 0', null], ['#draw point 1e3 0', null],
    ['#draw point 1000000001 0', null], ['#draw point 99999999999999999999999 0', null], ['#draw point 0x10 0', null],
    ['#draw point 1. 0', null], ['#draw point .5 0', null], ['#draw point +1 0', null], ['#draw point 1,5 0', null],
    ['#draw path 1 2', null], ['#draw path 1 2 3', null], [path(65), null],
    ['#draw color url(javascript:alert(1))', null], ['#draw color url(x)', null], ['#draw color #12', null],
    ['#draw color #1234', null], ['#draw color #gggggg', null], ['#draw color Red', null], ['#draw color rgb(1,2,3)', null],
    ['#draw color constructor', null], ['#draw color __proto__', null], ['#draw color red blue', null],
    ['#drawpoint 1 2', null], ['#draw\tpoint 1 2', null], ['#draw point\t1 2', null], ['#trace {}', null], ['point 1 2', null],
    ['#draw text 1 2 two\nlines', null],
  ];
  for (const [line, want] of cases) assert.deepEqual(parseDrawLine(line), want, line.slice(0, 60));
});

test("a seat's lines: colour carries to the following shapes, traces apart, malformed kept as text", () => {
  const lines = ['#draw point 1 2', '#draw color blue', '#draw line 0 0 1 1', '#trace {"v":1}', '#draw color url(x)',
    '#draw circle 1 1 1', '#draw <img src=x onerror=alert(1)>', 7];
  const p = parseSeatLines(lines, '#E69F00');
  assert.deepEqual(p.shapes.map((s) => [s.kind, s.colour]), [['point', '#E69F00'], ['line', COLOUR_NAMES.blue], ['circle', COLOUR_NAMES.blue]]);
  assert.equal(p.traces, 1);
  assert.deepEqual(p.malformed, ['#draw color url(x)', '#draw <img src=x onerror=alert(1)>', '7']);
  assert.deepEqual(parseSeatLines(null, '#fff'), { shapes: [], malformed: [], traces: 0, cut: 0 });
});

test('a hostile replay meets the caps: lines per seat, shapes and points per tick', () => {
  const many = new Array(DRAW_LIMITS.linesPerSeat + 100).fill('#draw point 1 1');
  assert.equal(parseSeatLines(many, '#fff').shapes.length, DRAW_LIMITS.linesPerSeat);
  assert.equal(parseSeatLines(many, '#fff').cut, 100);
  const N = 8, paths = new Array(DRAW_LIMITS.linesPerSeat).fill(path(64));
  const model = { nSeats: N, draw: { frames: [new Array(N).fill(paths)], dropped: [0] } };
  const { shapes, dropped } = shapesAt(model, 0, [...Array(N).keys()], new Array(N).fill('#fff'));
  const points = shapes.reduce((a, s) => a + s.pts.length / 2, 0);
  assert.ok(points <= DRAW_LIMITS.points, `${points} points`);
  assert.equal(shapes.length + dropped, N * DRAW_LIMITS.linesPerSeat);
  const dots = { nSeats: N, draw: { frames: [new Array(N).fill(new Array(512).fill('#draw point 0 0'))], dropped: [0] } };
  assert.equal(shapesAt(dots, 0, [...Array(N).keys()], new Array(N).fill('#fff')).shapes.length, DRAW_LIMITS.shapes);
});

test("a seat's point of view shows only its own drawings; the all-seeing view those toggled on", () => {
  const on = [true, false, true];
  const cases = [[null, [0, 2]], [0, [0]], [1, []], [2, [2]]];
  for (const [pov, want] of cases) assert.deepEqual(seatsShown(3, pov, on), want, `pov ${pov}`);
});

test('the model keeps the lines per seat and tick, whatever the replay holds', () => {
  const frame = (t, extra) => ({ tick: t, fighters: [new Array(27).fill(0), new Array(27).fill(0)], knives: [[], []], amp: [0, 0], walls: [], ...extra });
  const doc = {
    format: 'kavro-replay', version: 1, settings: {}, knives_per_seat: 1,
    map: { width: 2, height: 2, tiles: ['00', '00'], waves: ['..', '..'] }, seats: [{}, {}], draw: { kept: true },
  };
  const knives = (f) => ({ ...f, knives: [[new Array(8).fill(0)], [new Array(8).fill(0)]] });
  const frames = [
    knives(frame(0, { draw: [['#draw point 1 2', '#trace {}']] })),
    knives(frame(1, { draw: [null, ['#draw line 0 0 1 1', 5, { a: 1 }]], draw_dropped: [0, 3] })),
    knives(frame(2, { draw: 'nonsense' })),
    knives(frame(3, {})),
  ];
  const model = parseReplayText(JSON.stringify({ ...doc, frames }));
  assert.deepEqual(drawLinesAt(model, 0, 0), ['#draw point 1 2', '#trace {}']);
  assert.deepEqual(drawLinesAt(model, 0, 1), []);
  assert.deepEqual(drawLinesAt(model, 1, 1), ['#draw line 0 0 1 1', '5', '[object Object]']);
  assert.equal(model.draw.dropped[1], 3);
  assert.deepEqual(drawLinesAt(model, 2, 0), []);
  assert.deepEqual(drawLinesAt(model, 3, 1), []);
  const plain = parseReplayText(JSON.stringify({ ...doc, draw: undefined, frames: [knives(frame(0, {}))] }));
  assert.equal(plain.draw, null);
  assert.deepEqual(drawLinesAt(plain, 0, 0), []);
});
