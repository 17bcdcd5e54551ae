// The #trace record reader on good, malformed and hostile lines, the rating
// colours, the store filled from a replay's frames, and which seat's record
// a point of view may show.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseReplayText } from '../../src/replay.js';
import { parseTrace, ratingColour, ratingRange, RATING_STOPS, TRACE_LIMITS } from '../../src/trace.js';
import { makeTraceView, traceShown, truthTick } from '../../src/trace-panel.js';
import { CHOSEN, CUT_EVERY, FIXTURE_TEXT, RATINGS, RUNNER_UP, TERMS, termsOf, traceRecord, tracedText } from '../trace-fixture.mjs';

const frames = [];
for (const line of FIXTURE_TEXT.split('\n').slice(1)) {
  if (line.startsWith(']')) break;
  if (line.trim()) frames.push(JSON.parse(line.endsWith(',') ? line.slice(0, -1) : line));
}
const good = () => traceRecord(frames, 14, 0, 3);
const line = (doc) => `#trace ${typeof doc === 'string' ? doc : JSON.stringify(doc)}`;
const edited = (fn) => {
  const d = good();
  fn(d);
  return line(d);
};

test('a well-formed record reads whole, without notes', () => {
  const { rec, notes } = parseTrace(line(good()));
  assert.deepEqual(notes, []);
  assert.equal(rec.tick, 14);
  assert.equal(rec.seat, 0);
  assert.equal(rec.us, 1214);
  assert.deepEqual(rec.terms, TERMS);
  assert.equal(rec.cands.length, RATINGS.length + 3);
  assert.equal(rec.chosen, CHOSEN);
  assert.equal(rec.runnerUp, RUNNER_UP);
  assert.equal(rec.cut, 3);
  assert.deepEqual(rec.cands[CHOSEN].t, termsOf(CHOSEN));
  assert.equal(rec.cands[CHOSEN].path.length, 26);
  assert.equal(rec.cands[7].died, true);
  assert.equal(rec.cands[8].rated, false);
  assert.equal(rec.believed.length, 7);
  assert.equal(rec.observed.length, 7);
  // The scale spans the survivors: heading 7's death does not squeeze it.
  assert.deepEqual(ratingRange(rec), [-400, 510]);
  rec.cands.forEach((c) => { if (c) c.died = true; });
  assert.deepEqual(ratingRange(rec), [-1500, 510]);
  assert.equal(ratingRange({ cands: [null, rec.cands[9]] }), null);
});

// [what, line, record kept?, note matching, check of the record]
const cases = [
  ['not a trace line', '#draw point 1 2', false, /not a #trace line/],
  ['not JSON', '#trace {"v":1,', false, /not JSON/],
  ['a JSON list', '#trace [1,2,3]', false, /not a JSON object/],
  ['a string', '#trace "hello"', false, /not a JSON object/],
  ['another version', edited((d) => { d.v = 2; }), false, /version 2/],
  ['no version', edited((d) => { delete d.v; }), false, /version none/],
  ['a tick as text', edited((d) => { d.tick = '14'; }), false, /no tick/],
  ['a seat out of range', edited((d) => { d.seat = 9; }), false, /no seat/],
  ['nesting deeper than the parser goes', '#trace ' + '['.repeat(200000), false, /not JSON|not a JSON object/],
  ['candidates as markup', edited((d) => { d.cands = '<img src=x onerror="globalThis.__pwned=1">'; d.chosen = -1; d.runner_up = -1; }), true, /"cands" is not a list/, (r) => assert.equal(r.cands.length, 0)],
  ['too many candidates', edited((d) => { d.cands = new Array(TRACE_LIMITS.cands + 1).fill(d.cands[0]); }), true, /more than 256: left out/, (r) => assert.equal(r.cands.length, 0)],
  ['a path too long', edited((d) => { d.cands[2].path = new Array(TRACE_LIMITS.pathNumbers + 2).fill(5); }), true, /candidate 2 \("path"/, (r) => { assert.equal(r.cands[2], null); assert.ok(r.cands[3]); }],
  ['a path of odd length', edited((d) => { d.cands[2].path.pop(); }), true, /candidate 2 \("path"/],
  ['a coordinate out of range', edited((d) => { d.cands[1].path[3] = 1e12; }), true, /candidate 1 \("path"/],
  ['a state neither rated nor cut', edited((d) => { d.cands[0].st = 'maybe'; }), true, /candidate 0 \("st"/],
  ['rated without a rating', edited((d) => { d.cands[0].r = '120'; }), true, /candidate 0 \(rated without a rating\)/],
  ['no source', edited((d) => { delete d.cands[4].src; }), true, /candidate 4 \(no "src"/],
  ['an action of 7 numbers', edited((d) => { d.cands[4].a.pop(); }), true, /candidate 4 \("a" is not 8/],
  ['"died" as a number', edited((d) => { d.cands[4].died = 1; }), true, /candidate 4 \("died"/],
  ['a candidate that is null', edited((d) => { d.cands[6] = null; }), true, /candidate 6 \(not an object\)/],
  ['the chosen one malformed', edited((d) => { d.cands[CHOSEN].a = 'x'; }), true, /"chosen" names candidate 5, which is malformed/, (r) => assert.equal(r.chosen, -1)],
  ['chosen out of range', edited((d) => { d.chosen = 99; }), true, /"chosen" is not -1 or the index/, (r) => assert.equal(r.chosen, -1)],
  ['runner-up not rated', edited((d) => { d.runner_up = 9; }), true, /"runner_up" names candidate 9, which was not rated/, (r) => assert.equal(r.runnerUp, -1)],
  ['terms that are not names', edited((d) => { d.terms = [1, 2, 3, 4, 5]; }), true, /"terms" is not a list/, (r) => { assert.deepEqual(r.terms, []); assert.equal(r.cands[0].t, null); }],
  ['terms of the wrong count', edited((d) => { d.cands[3].t.pop(); }), true, /1 candidate' terms do not match/, (r) => assert.equal(r.cands[3].t, null)],
  ['terms that do not add up', edited((d) => { d.cands[3].t[0] += 1; }), true, /1 candidate' terms do not add up/, (r) => assert.equal(r.cands[3].t[0], termsOf(3)[0] + 1)],
  ['a negative cut', edited((d) => { d.cut = -5; }), true, /"cut" is not/, (r) => assert.equal(r.cut, null)],
  ['the chosen action not the answer', edited((d) => { d.answer[0] = 7; }), true, /is not the answer 7 -707 0/],
  ['an answer of text', edited((d) => { d.answer = 'go'; }), true, /"answer" is not/, (r) => assert.equal(r.answer, null)],
  ['microseconds negative', edited((d) => { d.us = -1; }), true, /"us" is not/],
  ['some rows malformed', edited((d) => { d.believed[0] = [0, 'x', 1, 1]; d.believed[1] = [1, 2, 3]; d.observed[2] = { seat: 1 }; }), true, /"believed": 2 malformed rows/, (r) => { assert.equal(r.believed.length, 5); assert.equal(r.observed.length, 6); }],
  ['too many rows', edited((d) => { d.observed = new Array(1000).fill([1, 0, 0, 1, 1]); }), true, /"observed" has 1000 rows/, (r) => assert.equal(r.observed.length, 0)],
  ['a prototype key', edited((d) => { d.__proto__ = { polluted: 1 }; }).replace('"v":1', '"__proto__":{"polluted":1},"v":1'), true, null, () => assert.equal({}.polluted, undefined)],
];

test('malformed and hostile records: left out with a note, never a throw', () => {
  for (const [what, text, kept, note, check] of cases) {
    const { rec, notes } = parseTrace(text);
    assert.equal(rec !== null, kept, what);
    if (note) assert.ok(notes.some((n) => note.test(n)), `${what}: ${JSON.stringify(notes)}`);
    else assert.deepEqual(notes, [], what);
    if (check) check(rec);
  }
  assert.equal(globalThis.__pwned, undefined);
});

test('a line over the bound is not parsed, and the notes are bounded', () => {
  const long = '#trace {"v":1,"pad":"' + 'x'.repeat(TRACE_LIMITS.line) + '"}';
  assert.match(parseTrace(long).notes[0], /characters long/);
  assert.match(parseTrace(long.length).notes[0], /characters long/);
  const d = good();
  d.cands = d.cands.map((c) => ({ ...c, a: 'x' }));
  d.believed = 5;
  d.observed = 5;
  d.terms = 5;
  d.us = 'x';
  d.answer = 'x';
  d.cut = 'x';
  d.runner_up = 'x';
  d.chosen = 'x';
  d.tick = 14;
  for (const k of ['a', 'b', 'c', 'd', 'e', 'f']) d[k] = 1;
  const { notes } = parseTrace(line(d));
  assert.ok(notes.length <= TRACE_LIMITS.notes + 1);
});

test('rating colours run from the worst stop through the middle to the best', () => {
  assert.equal(ratingColour(-10, -10, 30), RATING_STOPS[0]);
  assert.equal(ratingColour(10, -10, 30), RATING_STOPS[1]);
  assert.equal(ratingColour(30, -10, 30), RATING_STOPS[2]);
  // Out of the range: clamped; a range of one value: the best colour.
  assert.equal(ratingColour(-1e9, -10, 30), RATING_STOPS[0]);
  assert.equal(ratingColour(1e9, -10, 30), RATING_STOPS[2]);
  assert.equal(ratingColour(5, 5, 5), RATING_STOPS[2]);
  // A quarter of the way: halfway between the first two stops.
  const rgb = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
  const q = rgb(ratingColour(0, -10, 30)), a = rgb(RATING_STOPS[0]), b = rgb(RATING_STOPS[1]);
  q.forEach((v, i) => assert.ok(Math.abs(v - (a[i] + b[i]) / 2) <= 1, `channel ${i}: ${v}`));
});

test('the store keeps each seat\'s first #trace line per tick and its cut', () => {
  const model = parseReplayText(tracedText({
    extra: (t, draw) => {
      if (t === 20) draw[0] = [...(draw[0] ?? []), '#trace {"v":1,"tick":20,"seat":0,"cut":40}'];
      if (t === 21) draw[1] = ['#trace {broken'];
      if (t === 22) draw[2] = [17, null, { x: 1 }, '#trace {"v":1,"tick":22,"seat":2,"cands":[],"cut":0}'];
      if (t === 23) draw[9] = ['#trace {"v":1,"tick":23,"seat":9,"cut":1}'];
    },
  }));
  const N = model.nSeats, cut = model.arrays.traceCut;
  assert.equal(cut.length, model.nFrames * N);
  assert.equal(cut[4 * N + 0], -1, 'before the first record');
  assert.equal(cut[14 * N + 0], 3);
  assert.equal(cut[15 * N + 0], 0);
  assert.equal(cut[20 * N + 0], 0, 'the first line of the tick wins');
  assert.deepEqual([...model.traces.extra], [[20 * N, 1]]);
  assert.match(makeTraceView({}, model, () => {}).recordAt(20, 0).notes.join(), /1 further #trace line of this tick ignored/);
  assert.equal(cut[21 * N + 1], -1, 'an unreadable record has no cut');
  assert.ok(model.traces.lines.has(21 * N + 1), 'but is kept for its note');
  assert.equal(cut[22 * N + 2], 0);
  assert.equal(cut[14 * N + 2], -1, 'seat 2 is dead by then and writes nothing');
  // Frames whose "draw" is not a list of lists are read as before.
  const odd = parseReplayText(tracedText({ seats: [], extra: (t, draw) => { if (t === 3) draw[0] = 'x'; } }).replace('"tick":4,', '"draw":"no","tick":4,'));
  assert.equal(odd.traces.lines.size, 0);
  assert.ok(odd.arrays.traceCut.every((c) => c === -1));
});

test('a seat\'s record shows in the all-seeing view and its own point of view only', () => {
  const model = parseReplayText(tracedText());
  const section = { hidden: true };
  const view = makeTraceView(section, model, () => {});
  assert.equal(section.hidden, false);
  for (const [sel, pov, shown] of [[0, null, true], [0, 0, true], [0, 1, false], [6, 0, false], [6, 6, true]]) {
    assert.equal(traceShown(sel, pov), shown);
    assert.equal(view.overlay(14, sel, pov) !== null, shown, `seat ${sel} in ${pov}`);
    assert.equal(view.marks(sel, pov) !== null, shown);
  }
  const ticks = view.marks(0, null).ticks;
  assert.ok(ticks.length > 5 && ticks.every((t) => t % CUT_EVERY === 0));
  assert.equal(view.overlay(2, 0, null), null, 'no record before tick 5');
  view.toggle();
  assert.equal(view.overlay(14, 0, null), null);
  assert.equal(view.marks(0, null), null);
  // A record finished late is filed under the next tick: noted, and held
  // against the positions of its own tick.
  const late = parseReplayText(tracedText({ seats: [], extra: (t, draw) => { if (t === 31) draw[0] = [`#trace ${JSON.stringify(traceRecord(frames, 30, 0, 3))}`]; } }));
  const got = makeTraceView({}, late, () => {}).recordAt(31, 0);
  assert.match(got.notes.join(), /says tick 30, seat 0; it is filed under tick 31, seat 0 \(true positions from tick 30\)/);
  assert.equal(truthTick(late, got.rec, 31), 30);
  assert.equal(truthTick(late, { ...got.rec, tick: 7 }, 31), 31, 'a tick far off is not trusted');
  // A replay without records: no section at all.
  const plain = { hidden: false };
  makeTraceView(plain, parseReplayText(FIXTURE_TEXT), () => {});
  assert.equal(plain.hidden, true);
});
