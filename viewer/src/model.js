// Questions about a loaded replay: a fighter's record at a tick, what a seat
// was shown (point of view), the event index, kills, and the observation a
// seat received, rebuilt from the recorded I/O.
import { EV, F, FIGHTER_FIELDS, K, KNIFE_FIELDS } from './replay.js';

export const PHASES = ['idle', 'throw wind-up', 'throw recovery', 'kick wind-up', 'kick recovery', 'dash', 'knocked back', 'rewinding', 'dead'];
export const KNIFE_STATES = ['in hand', 'flying', 'on the ground', 'returning', 'absent'];
export const KILL_TYPES = ['knife', 'recall', 'sweep', 'pit', 'kick + knife', 'kick + return'];
export const EVENT_NAMES = Object.keys(EV);

export function fighter(model, t, s, field) {
  return model.arrays.fighters[(t * model.nSeats + s) * FIGHTER_FIELDS + field];
}

export function fighterRow(model, t, s) {
  const o = (t * model.nSeats + s) * FIGHTER_FIELDS;
  return model.arrays.fighters.subarray(o, o + FIGHTER_FIELDS);
}

export function knifeRow(model, t, s, k) {
  const o = ((t * model.nSeats + s) * model.nKnives + k) * KNIFE_FIELDS;
  return model.arrays.knives.subarray(o, o + KNIFE_FIELDS);
}

export function clampTick(model, t) {
  return Math.max(0, Math.min(model.nFrames - 1, Math.round(Number.isFinite(t) ? t : 0)));
}

// Tick whose state the other seats are shown from (the host's delay).
export function seenTick(model, t) {
  const delay = Math.max(0, model.settings.DELAY ?? 0);
  return Math.max(0, t - delay);
}

// What to draw at tick t for every seat: the frame its record comes from and
// whether it is shown. pov null: everything as it is. pov s: seat s as it
// is, the others as seat s received them (delayed, hidden when unseen).
export function viewAt(model, t, pov) {
  const out = [];
  const past = seenTick(model, t);
  for (let s = 0; s < model.nSeats; s++) {
    if (pov === null || pov === undefined || s === pov) {
      out.push({ seat: s, frame: t, visible: true });
    } else {
      const seen = ((fighter(model, past, s, F.seen_by) >> pov) & 1) !== 0;
      out.push({ seat: s, frame: past, visible: seen });
    }
  }
  return out;
}

// Knives shown at tick t: a seat's own knives as they are, the others' from
// the delayed frame; a hidden fighter's knives in hand are not shown (they
// would give it away), its knives away from the hand are.
export function knivesAt(model, t, pov) {
  const view = viewAt(model, t, pov);
  const out = [];
  for (const v of view)
    for (let k = 0; k < model.nKnives; k++) {
      const row = knifeRow(model, v.frame, v.seat, k);
      if (!v.visible && row[K.state] === 0) continue;
      out.push({ seat: v.seat, knife: k, frame: v.frame, row });
    }
  return out;
}

export function eventsOf(model, t) {
  const { events, evStart } = model.arrays;
  const list = [];
  for (let i = evStart[t]; i < evStart[t + 1]; i++) {
    const o = i * 6;
    list.push({ tick: events[o], kind: events[o + 1], a: events[o + 2], b: events[o + 3], c: events[o + 4], d: events[o + 5] });
  }
  return list;
}

// Kinds worth jumping to: hits, kills, clashes, broken walls, falls, the
// amp and the collapse.
const NOTABLE = new Set([EV.knife_hit, EV.kick_hit, EV.death, EV.clash, EV.wall_broken, EV.over_pit, EV.amp_taken, EV.collapse, EV.dazed]);

export function buildIndex(model) {
  const ticks = [];
  const kills = [];
  for (let t = 0; t < model.nFrames; t++) {
    const evs = eventsOf(model, t);
    if (evs.some((e) => NOTABLE.has(e.kind))) ticks.push(t);
    for (const e of evs)
      if (e.kind === EV.death) {
        const score = evs.find((x) => x.kind === EV.score && x.d === e.a);
        kills.push({
          tick: t,
          victim: e.a,
          cause: e.b === 2 ? 'pit' : 'knife',
          killer: e.c,
          type: score ? KILL_TYPES[score.c] ?? `type ${score.c}` : e.b === 2 ? 'pit' : 'knife',
        });
      }
  }
  return { ticks: Int32Array.from(ticks), kills };
}

// First notable tick after t (dir +1) or before it (dir -1); t when none.
export function jumpEvent(index, t, dir) {
  const a = index.ticks;
  let lo = 0, hi = a.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (a[mid] <= t) lo = mid + 1;
    else hi = mid;
  }
  // lo: first index with a[lo] > t
  if (dir > 0) return lo < a.length ? a[lo] : t;
  let i = lo - 1;
  while (i >= 0 && a[i] >= t) i--;
  return i >= 0 ? a[i] : t;
}

// The integers of the observation seat s received at tick t, rebuilt from
// the last whole one and the changes since; null when none was sent.
export function observationInts(model, t, s) {
  const io = model.io;
  if (!io) return null;
  let k = t;
  while (k >= 0) {
    const row = io.frames[k];
    const e = row && row[s];
    if (!e) return null;
    if (e.obs) break;
    if (!e.delta) return null;
    k--;
  }
  if (k < 0) return null;
  const ints = io.frames[k][s].obs.slice();
  for (let u = k + 1; u <= t; u++) {
    const d = io.frames[u][s].delta;
    for (let i = 0; i + 1 < d.length; i += 2) if (d[i] >= 0 && d[i] < ints.length) ints[d[i]] = d[i + 1];
  }
  return ints;
}

// The observation's text exactly as it was sent: the integers laid out in
// lines as the writer recorded them.
export function observationText(model, ints) {
  if (!ints) return null;
  const lines = model.io.obsLines;
  let at = 0;
  let text = '';
  for (const n of lines) {
    text += ints.slice(at, at + n).join(' ') + '\n';
    at += n;
  }
  if (at < ints.length) text += ints.slice(at).join(' ') + '\n';
  return text;
}

export function ioAt(model, t, s) {
  const row = model.io && model.io.frames[t];
  return row ? row[s] : null;
}

// Collapse state of wave w at tick t: 0 standing, 1 warned, 2 fallen.
export function waveState(model, w, t) {
  if (w < 0) return 0;
  const st = model.settings;
  const at = (st.COL_START ?? 400) + w * (st.COL_EVERY ?? 40);
  if (at < 0) return 0;
  if (t >= at) return 2;
  if (t >= at - (st.COL_WARN ?? 30)) return 1;
  return 0;
}

export function aliveCount(model, t) {
  let n = 0;
  for (let s = 0; s < model.nSeats; s++) if (fighter(model, t, s, F.alive)) n++;
  return n;
}
