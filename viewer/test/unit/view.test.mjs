// What the page derives from a replay: the result and faults, what a point
// of view was told (seat table and markers), and where [ and ] stop.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';
import { parseReplayBytes, parseReplayText, EV, F } from '../../src/replay.js';
import { buildIndex, eventsOf, faultsUpTo, fighter, jumpEvent, markersAt, observationInts, toldAt } from '../../src/model.js';
import { faultText, observationRows, outcomeText } from '../../src/panel.js';

const gz = readFileSync(new URL('../fixtures/match8.json.gz', import.meta.url));
const text = gunzipSync(gz).toString('utf8');
const model = await parseReplayBytes(gz);
const N = model.nSeats, DELAY = model.settings.DELAY;

// The fixture's text with its header, frames and result edited; the line
// layout is kept so that it reads the way the arena writes it.
function edited({ header, frame, result }) {
  const lines = text.split('\n');
  const marker = ',"frames":[';
  if (header) {
    const doc = JSON.parse(lines[0].slice(0, -marker.length) + '}');
    header(doc);
    lines[0] = JSON.stringify(doc).slice(0, -1) + marker;
  }
  for (let i = 1; i < lines.length; i++) {
    if (lines[i].startsWith(']')) {
      if (result) {
        const doc = JSON.parse('{' + lines[i].slice(2));
        result(doc.result);
        lines[i] = '],' + JSON.stringify(doc).slice(1);
      }
      break;
    }
    if (frame && lines[i].trim()) {
      const comma = lines[i].endsWith(',');
      const f = JSON.parse(comma ? lines[i].slice(0, -1) : lines[i]);
      frame(f);
      lines[i] = JSON.stringify(f) + (comma ? ',' : '');
    }
  }
  return parseReplayText(lines.join('\n'));
}

test('the result and every seat\'s faults are told', () => {
  const cases = [
    [(r) => { r.winner = 3; }, /^seat 3 \S+ wins after \d+ ticks$/],
    [(r) => { r.winner = -1; }, /^draw after/],
    [(r) => { r.winner = -2; }, /^not decided after/],
    [(r) => { r.winner = 1; r.team_mode = true; }, /^team 1 wins \(seats 1, 3, 5, 7\)/],
    [(r) => { r.interrupted = true; }, /^interrupted/],
  ];
  for (const [fn, want] of cases) {
    const m = edited({ result: fn, header: (h) => { if (fn.toString().includes('team')) h.seats.forEach((s, i) => { s.team = i % 2; }); } });
    assert.match(outcomeText(m), want);
  }
  const faulty = edited({ result: (r) => Object.assign(r.seats[2], { timeouts: 15, malformed: 8, crashed: true, crash_reason: 'killed by signal 11', crash_tick: 40 }) });
  assert.equal(faultText(faulty, 2), '15 timeouts, 8 malformed, crashed at tick 40 (killed by signal 11)');
  assert.equal(faultText(faulty, 1), '');
  assert.equal(faultsUpTo(faulty, 39, 2).crashed, null);
  assert.ok(faultsUpTo(faulty, 40, 2).crashed);
  // Without a result (a replay cut short) the page says so.
  const cut = parseReplayText(text.split('\n').slice(0, 30).join('\n'));
  assert.match(outcomeText(cut), /no result/);
});

test('faults per tick come from the I/O record and are jump stops', () => {
  // Seat 1 answers late at ticks 10 and 20 and malformed at 30; seat 4 crashes at 50.
  const m = edited({
    frame: (f) => {
      if (f.io && [10, 20].includes(f.tick)) f.io[1] = [2, -1];
      if (f.io && f.tick === 30) f.io[1] = [1, 300, 'junk'];
    },
    result: (r) => Object.assign(r.seats[4], { crashed: true, crash_reason: 'exited with status 3', crash_tick: 50 }),
  });
  const index = buildIndex(m);
  assert.deepEqual(Array.from(index.faults[1]), [10, 20, 30]);
  assert.deepEqual(Array.from(index.faults[4]), [50]);
  assert.deepEqual(faultsUpTo(m, 25, 1), { malformed: 0, late: 2, crashed: null, totals: m.outcome.seats[1] });
  assert.equal(jumpEvent(index.faults[1], 10, +1), 20);
  assert.equal(jumpEvent(index.faults[1], 30, +1), 30);
});

test('a kill stop shows the victim dead; the kill filter reaches the first kill at once', () => {
  const index = buildIndex(model);
  const first = index.kills[0];
  assert.equal(jumpEvent(index.killTicks, 0, +1), first.tick);
  assert.equal(fighter(model, first.tick, first.victim, F.alive), 0);
  // Every notable stop is a frame that shows its event's outcome.
  for (const t of index.ticks) assert.ok(eventsOf(model, t - 1).length > 0, `stop ${t} follows a tick with events`);
  // A seat's own events include its kills and its death.
  for (const k of index.kills) {
    assert.ok(index.seatEvents[k.victim].includes(k.tick));
    if (k.killer >= 0) assert.ok(index.seatEvents[k.killer].includes(k.tick));
  }
});

test('a point of view shows only what its seat had been told', () => {
  let deathsChecked = 0, hiddenChecked = 0;
  for (let t = 0; t < model.nFrames - 1; t++)
    for (let p = 0; p < N; p++) {
      const obs = observationInts(model, t, p);
      const told = toldAt(model, t, p);
      for (let s = 0; s < N; s++) {
        // The seat table: alive as sent, the rest only while seen.
        const row = obs.slice(1 + s * 26, 1 + (s + 1) * 26);
        assert.equal(told[s].alive, row[0] === 1, `tick ${t} pov ${p} seat ${s} alive`);
        assert.equal(told[s].known, row[1] === 1);
        if (!told[s].known) hiddenChecked++;
      }
      // A death marker only once the seat was told of the death.
      for (const { e, from } of markersAt(model, t, p, 24)) {
        assert.ok(from <= t);
        if (e.kind === EV.death) {
          assert.equal(told[e.a].alive, false, `tick ${t} pov ${p}: a death marker for ${e.a}, which it was told is alive`);
          deathsChecked++;
        }
        const subject = e.kind === EV.knife_hit || e.kind === EV.kick_hit ? e.b : e.a;
        if (subject !== p && e.kind !== EV.wall_broken) assert.ok(from >= e.tick + 1 + DELAY, `tick ${t} pov ${p}: event of tick ${e.tick} shown early`);
      }
    }
  assert.ok(deathsChecked > 0 && hiddenChecked > 0);
  // The all-seeing view marks an event from the next frame.
  const k = buildIndex(model).kills[0];
  assert.ok(markersAt(model, k.tick, null, 24).some(({ e }) => e.kind === EV.death && e.a === k.victim));
  const other = (k.victim + 1) % N;
  if (DELAY > 0) assert.ok(!markersAt(model, k.tick, other, 24).some(({ e }) => e.kind === EV.death && e.a === k.victim));
});

test('the observation reads by field name, with the changes since the previous tick', () => {
  const now = observationInts(model, 57, 2), prev = observationInts(model, 56, 2);
  const rows = observationRows(model, now, prev);
  assert.equal(rows.length, 1 + N + N * model.nKnives + 2);
  const [label, names, vals, was] = rows[1 + 2];
  assert.equal(label, 'fighter 2');
  assert.equal(names[2], 'x');
  assert.equal(vals[2], fighter(model, 57, 2, F.x));
  assert.equal(was[2], fighter(model, 56, 2, F.x));
  assert.equal(rows[0][2][0], 57);
  assert.equal(rows.flatMap((r) => r[2]).length, now.length);
});
