// The frame model against what the seats were really sent: the fixture
// carries every observation (arena --replay-io), so the point of view, the
// delay and the hiding rules are checked against the host's own output.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { parseReplayBytes } from '../../src/replay.js';
import { buildIndex, eventsOf, fighter, jumpEvent, knivesAt, observationInts, observationText, seenTick, viewAt } from '../../src/model.js';

const model = await parseReplayBytes(readFileSync(new URL('../fixtures/match8.json.gz', import.meta.url)));
const N = model.nSeats, KN = model.nKnives;
const WIRE = 26, KNIFE = 8;

test('each point of view shows exactly what that seat was sent', () => {
  let hidden = 0, delayedMoves = 0;
  for (let t = 0; t < model.nFrames - 1; t++)
    for (let pov = 0; pov < N; pov++) {
      const obs = observationInts(model, t, pov);
      assert.ok(obs, `observation of seat ${pov} at tick ${t}`);
      assert.equal(obs[0], t);
      const view = viewAt(model, t, pov);
      for (let s = 0; s < N; s++) {
        const row = obs.slice(1 + s * WIRE, 1 + (s + 1) * WIRE);
        const v = view[s];
        assert.equal(v.visible, row[1] === 1, `tick ${t} pov ${pov} seat ${s} visible`);
        if (!v.visible) {
          hidden++;
          continue;
        }
        // The replay's record is the wire record without its visible slot.
        for (let i = 0; i < WIRE; i++)
          if (i !== 1) assert.equal(fighter(model, v.frame, s, i ? i - 1 : 0), row[i], `tick ${t} pov ${pov} seat ${s} slot ${i}`);
        if (s !== pov && fighter(model, t, s, 1) !== row[2]) delayedMoves++;
      }
      // Knives: the shown ones are those sent with a state other than "in hand"
      // or owned by a visible fighter.
      const shown = knivesAt(model, t, pov);
      const base = 1 + N * WIRE;
      for (const k of shown) {
        const o = base + (k.seat * KN + k.knife) * KNIFE;
        assert.deepEqual(Array.from(k.row), obs.slice(o, o + KNIFE), `tick ${t} pov ${pov} knife ${k.seat}.${k.knife}`);
      }
      for (let s = 0; s < N; s++)
        for (let k = 0; k < KN; k++) {
          const o = base + (s * KN + k) * KNIFE;
          const sentHidden = obs.slice(o, o + KNIFE).every((x) => x === 0);
          const isShown = shown.some((x) => x.seat === s && x.knife === k);
          if (!isShown) assert.ok(sentHidden, `tick ${t} pov ${pov} knife ${s}.${k} was sent but not shown`);
        }
    }
  // The fixture must exercise both rules for the test to mean anything.
  assert.ok(hidden > 0, 'some fighters were hidden');
  assert.ok(delayedMoves > 0, 'some fighters were shown at delayed positions');
});

test('the all-seeing view shows every fighter as it is', () => {
  for (const t of [0, 40, model.nFrames - 1]) {
    const view = viewAt(model, t, null);
    assert.ok(view.every((v) => v.visible && v.frame === t));
  }
  assert.equal(seenTick(model, 1), 0);
  assert.equal(seenTick(model, 10), 10 - model.settings.DELAY);
});

test('observation text is rebuilt line by line as it was sent', () => {
  const text = observationText(model, observationInts(model, 57, 2));
  const lines = text.split('\n');
  assert.equal(lines[0], '57');
  assert.equal(lines.length, 1 + N + N * KN + 2 + 1); // the last split piece is empty
  for (let s = 1; s <= N; s++) assert.equal(lines[s].split(' ').length, WIRE);
  assert.equal(lines[1 + N].split(' ').length, KNIFE);
  assert.equal(lines[1 + N + N * KN].split(' ').length, 2);
});

test('the event index holds the kills of the replay and jumps between events', () => {
  const index = buildIndex(model);
  const deaths = [];
  for (let t = 0; t < model.nFrames; t++) for (const e of eventsOf(model, t)) if (e.kind === 16) deaths.push([t, e.a, e.c]);
  assert.ok(deaths.length > 0);
  assert.deepEqual(index.kills.map((k) => [k.step, k.victim, k.killer]), deaths);
  // A kill is found at the first frame that shows the victim dead.
  for (const k of index.kills) {
    assert.equal(k.tick, k.step + 1);
    assert.equal(fighter(model, k.tick - 1, k.victim, 0), 1);
    assert.equal(fighter(model, k.tick, k.victim, 0), 0);
  }
  const recall = index.kills.find((k) => k.type === 'recall');
  assert.ok(recall, 'the fixture has a recall kill');
  const ticks = Array.from(index.ticks);
  const first = ticks[0], last = ticks[ticks.length - 1];
  const cases = [
    [0, +1, first], [first, +1, ticks[1]], [first, -1, first], [last, +1, last],
    [model.nFrames - 1, -1, last], [ticks[1], -1, first], [first + 0.5, -1, first],
  ];
  for (const [from, dir, want] of cases) assert.equal(jumpEvent(index, from, dir), want, `from ${from} dir ${dir}`);
});
