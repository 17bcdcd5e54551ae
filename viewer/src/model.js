// Questions about a loaded replay: a fighter's record at a tick, what a seat
// was shown (point of view), the event index, kills, and the observation a
// seat received, rebuilt from the recorded I/O.
import { EV, F, FIGHTER_FIELDS, IO, K, KNIFE_FIELDS } from './replay.js';

export const PHASE = { idle: 0, throw_windup: 1, throw_recovery: 2, kick_windup: 3, kick_recovery: 4, dash: 5, knocked_back: 6, rewinding: 7, dead: 8 };
export const KNIFE_STATE = { hand: 0, flying: 1, ground: 2, returning: 3, absent: 4 };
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
// A seat's own doings and what happened to it.
const ACTS = new Set([EV.throw, EV.clash, EV.recall, EV.kick, EV.dash, EV.over_pit, EV.rewind_cast, EV.kick_escape, EV.amp_taken, EV.dazed]);

// The seats an event concerns.
export function seatsOf(e) {
  switch (e.kind) {
    case EV.knife_hit:
    case EV.kick_hit: return [e.a, e.b];
    case EV.death: return e.c >= 0 ? [e.a, e.c] : [e.a];
    case EV.wall_broken: return [e.b];
    case EV.score: return [e.a, e.d];
    default: return ACTS.has(e.kind) ? [e.a] : [];
  }
}

// Ticks to jump to, each sorted and each the frame where the event shows
// (the events of tick u happen in its step and are drawn from frame u + 1):
// ticks, every notable event; kill ticks; per seat its faults (malformed or
// missing answers, the crash) and its events. Kills carry step, the tick
// whose step killed, and tick, the first frame with the victim dead.
export function buildIndex(model) {
  const N = model.nSeats, last = model.nFrames - 1;
  const shown = (u) => Math.min(u + 1, last);
  const ticks = [], killTicks = [], kills = [];
  const seatEvents = Array.from({ length: N }, () => []);
  const faults = Array.from({ length: N }, () => []);
  const push = (list, t) => {
    if (list[list.length - 1] !== t) list.push(t);
  };
  for (let u = 0; u < model.nFrames; u++) {
    const evs = eventsOf(model, u);
    if (evs.some((e) => NOTABLE.has(e.kind))) push(ticks, shown(u));
    for (const e of evs) {
      for (const s of seatsOf(e)) if (s >= 0 && s < N && e.kind !== EV.score) push(seatEvents[s], shown(u));
      if (e.kind === EV.death) {
        const score = evs.find((x) => x.kind === EV.score && x.d === e.a);
        push(killTicks, shown(u));
        kills.push({
          step: u,
          tick: shown(u),
          victim: e.a,
          cause: e.b === 2 ? 'pit' : 'knife',
          killer: e.c,
          type: score ? KILL_TYPES[score.c] ?? `type ${score.c}` : e.b === 2 ? 'pit' : 'knife',
        });
      }
    }
  }
  const st = model.arrays.status;
  const out = model.outcome;
  for (let s = 0; s < N; s++) {
    const crash = out && out.seats[s].crashed ? out.seats[s].crashTick : -1;
    for (let t = 0; t < model.nFrames; t++) {
      const v = st ? st[t * N + s] : 4;
      if (v === IO.malformed || v === IO.late || t === crash) push(faults[s], t);
    }
  }
  const arr = (l) => Int32Array.from(l);
  return { ticks: arr(ticks), killTicks: arr(killTicks), kills, seatEvents: seatEvents.map(arr), faults: faults.map(arr) };
}

// First tick of a sorted list after t (dir +1) or before it (dir -1); t
// when none. The list may be an index (its notable ticks are used).
export function jumpEvent(list, t, dir) {
  const a = list.ticks ?? list;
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

// A seat's faults up to tick t: malformed lines, missing answers, and the
// crash once it happened (from the result; the counts need the I/O record).
const faultCounts = new WeakMap();
export function faultsUpTo(model, t, s) {
  const out = model.outcome && model.outcome.seats[s];
  const crashed = out && out.crashed && out.crashTick <= t ? out : null;
  if (!model.io) return { malformed: null, late: null, crashed, totals: out };
  // Running counts per seat and tick, made once per model.
  let c = faultCounts.get(model);
  if (!c) {
    const N = model.nSeats, st = model.arrays.status;
    c = { malformed: new Int32Array(model.nFrames * N), late: new Int32Array(model.nFrames * N) };
    for (let u = 0; u < model.nFrames; u++)
      for (let q = 0; q < N; q++) {
        const i = u * N + q, v = st[i];
        c.malformed[i] = (u ? c.malformed[i - N] : 0) + (v === IO.malformed ? 1 : 0);
        c.late[i] = (u ? c.late[i - N] : 0) + (v === IO.late ? 1 : 0);
      }
    faultCounts.set(model, c);
  }
  const i = t * model.nSeats + s;
  return { malformed: c.malformed[i], late: c.late[i], crashed, totals: out };
}

// Whether seat p saw seat s in frame u.
export function seenIn(model, u, s, p) {
  return s === p || ((fighter(model, u, s, F.seen_by) >> p) & 1) !== 0;
}

// The events to mark on the map at tick t, with the frame from which each
// shows. All-seeing: the events of tick u from frame u + 1. In seat p's
// point of view, what p had been told: events about itself and broken walls
// (wall hit points are sent as they are) from u + 1; events about another
// fighter from u + 1 + DELAY, and only when p saw that fighter just before
// or after; knife clashes delayed likewise (knives away from a hand are
// always sent).
export function markersAt(model, t, pov, span) {
  const delay = Math.max(0, model.settings.DELAY ?? 0);
  const all = pov === null || pov === undefined;
  const out = [];
  for (let u = Math.max(0, t - span - (all ? 0 : delay)); u < t; u++)
    for (const e of eventsOf(model, u)) {
      let from = u + 1;
      if (!all && e.kind !== EV.wall_broken) {
        const subject = e.kind === EV.knife_hit || e.kind === EV.kick_hit ? e.b : e.a;
        if (subject !== pov) {
          from += delay;
          if (e.kind !== EV.clash && !(subject >= 0 && subject < model.nSeats && (seenIn(model, u, subject, pov) || seenIn(model, Math.min(u + 1, model.nFrames - 1), subject, pov))))
            continue;
        }
      }
      if (from <= t && t - from < span) out.push({ e, u, from, evs: null });
    }
  return out;
}

// What seat p had been told at tick t of each fighter: its own record as it
// is, the others' from the delayed frame; alive is always sent, the rest
// only while p saw it (known false: shown as unknown). pov null: all known.
export function toldAt(model, t, pov) {
  return viewAt(model, t, pov).map((v) => ({ ...v, alive: fighter(model, v.frame, v.seat, F.alive) !== 0, known: v.visible }));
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
