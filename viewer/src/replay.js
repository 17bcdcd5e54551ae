// Replay parsing: bytes (JSON, or gzip-compressed JSON) to a compact model of
// typed arrays that a worker can hand over without copying. A replay is
// someone else's file, so every part is checked and every failure names what
// is wrong; strings stay strings (the page shows them as text only).

export const FIGHTER_FIELDS = 27; // public slots, score and the seen-by mask
export const KNIFE_FIELDS = 8;
export const F = {
  alive: 0, x: 1, y: 2, vx: 3, vy: 4, facing: 5, phase: 6, phase_timer: 7, dir_x: 8, dir_y: 9,
  dash_cd: 10, throw_cd: 11, recall_cd: 12, rewind_cd: 13, knives_in_hand: 14, mark_set: 15,
  mark_x: 16, mark_y: 17, mark_timer: 18, safe: 19, exposed: 20, kills: 21, message: 22, amp: 23,
  amp_hold: 24, score: 25, seen_by: 26,
};
export const K = { state: 0, x: 1, y: 2, dir_x: 3, dir_y: 4, range_left: 5, recall_delay: 6, age: 7 };
export const EV = {
  throw: 0, release: 1, drop: 2, wall_stop: 3, clash: 4, recall: 5, return: 6, catch: 7, knife_lost: 8,
  kick: 9, kick_done: 10, dash: 11, dash_end: 12, knife_hit: 13, kick_hit: 14, over_pit: 15, death: 16,
  collapse_warning: 17, collapse: 18, match_over: 19, rewind_cast: 20, rewind_start: 21, rewind_end: 22,
  kick_escape: 23, wall_damage: 24, wall_broken: 25, amp_spawn: 26, amp_taken: 27, dazed: 28, score: 29,
};

import { makeTraceStore } from './trace.js';

export class ReplayError extends Error {}

const fail = (msg) => { throw new ReplayError(msg); };

export function isGzip(bytes) {
  return bytes.length >= 2 && bytes[0] === 0x1f && bytes[1] === 0x8b;
}

export async function gunzip(bytes) {
  try {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  } catch (e) {
    fail('the gzip data is damaged or truncated');
  }
}

// Bounds that keep a hostile file from taking the tab: the longest line the
// line reader keeps (an arena frame line is some kilobytes), the largest
// document read whole, the most events in one frame (a real tick has a few
// dozen) and the memory the frames may take.
export const LIMITS = { line: 64 * 2 ** 20, whole: 256 * 2 ** 20, events: 4096, frameBytes: 768 * 2 ** 20 };

// opts: onProgress({ bytes, text, frames }) now and then while reading;
// signal: an AbortSignal that stops the reading.
export async function parseReplayBytes(input, opts = {}) {
  const bytes = input instanceof Uint8Array ? input : new Uint8Array(input);
  if (bytes.length === 0) fail('the file is empty');
  // In pieces, so that progress, cancelling and the line bound apply.
  let at = 0;
  const stream = new ReadableStream({
    pull(c) {
      if (at >= bytes.length) c.close();
      else c.enqueue(bytes.subarray(at, (at += 2 ** 20)));
    },
  });
  return parseReplayStream(stream, opts);
}

export function parseReplayText(text) {
  const r = makeReader();
  let at = 0;
  while (at <= text.length) {
    let end = text.indexOf('\n', at);
    if (end < 0) end = text.length;
    if (r.push(text.slice(at, end)) === 'full') break;
    at = end + 1;
  }
  return r.end();
}

// Reads a replay from a stream of bytes (a fetch body, a file) while it
// arrives, so that parsing overlaps the transfer; gzip is recognised by its
// first bytes.
export async function parseReplayStream(stream, opts = {}) {
  const { onProgress, signal } = opts;
  const reader = stream.getReader();
  const first = await reader.read();
  if (first.done || first.value.length === 0) fail('the file is empty');
  let bytes = first.value.length;
  let body = new ReadableStream({
    start(c) {
      c.enqueue(first.value);
    },
    async pull(c) {
      const { done, value } = await reader.read();
      if (done) c.close();
      else {
        bytes += value.length;
        c.enqueue(value);
      }
    },
    cancel: (why) => reader.cancel(why),
  });
  const gz = isGzip(first.value);
  if (gz) body = body.pipeThrough(new DecompressionStream('gzip'));
  const text = body.pipeThrough(new TextDecoderStream('utf-8')).getReader();
  const r = makeReader();
  // Pieces of a line not yet ended: joined once its end arrives, so that a
  // long line costs its length, not its length squared.
  let rest = [], restLen = 0, chars = 0, lastReport = 0;
  const stop = (why) => text.cancel(why).catch(() => {});
  try {
    for (;;) {
      if (signal && signal.aborted) fail('cancelled');
      let chunk;
      try {
        chunk = await text.read();
      } catch (e) {
        if (gz) fail('the gzip data is damaged or truncated');
        throw e;
      }
      if (chunk.done) break;
      const piece = chunk.value;
      chars += piece.length;
      let at = 0, full = false;
      for (;;) {
        const nl = piece.indexOf('\n', at);
        if (nl < 0) break;
        const tail = piece.slice(at, nl);
        const line = restLen ? rest.join('') + tail : tail;
        rest = [];
        restLen = 0;
        at = nl + 1;
        if (r.push(line) === 'full') {
          full = true;
          break;
        }
      }
      if (full) {
        stop('enough frames');
        return r.end();
      }
      if (at < piece.length) {
        rest.push(piece.slice(at));
        restLen += piece.length - at;
        const limit = r.lineLimit();
        if (restLen > limit) fail(`a line longer than ${limit / 2 ** 20} MB: not a replay this viewer reads`);
      }
      if (onProgress && (chars - lastReport > 4 * 2 ** 20)) {
        lastReport = chars;
        onProgress({ bytes, text: chars, frames: r.frames() });
      }
    }
  } catch (e) {
    stop('failed');
    throw e;
  }
  r.push(rest.join(''));
  return r.end();
}

// The arena writes a header line, one frame per line and a closing line
// with the result; such a replay is read line by line straight into the
// model (several times faster than parsing the whole document), and one cut
// short (a host that was killed, a download that stopped) shows up to its
// last complete frame, with a warning. Any other layout of the same JSON is
// collected and parsed whole at the end.
function makeReader() {
  const marker = ',"frames":[';
  let mode = null; // 'lines' or 'whole'
  let whole = [], wholeLen = 0;
  let b = null, t = 0, result = null, closed = false, bad = null;
  function push(line) {
    if (mode === null) {
      if (line.endsWith(marker)) {
        try {
          b = startModel(JSON.parse(line.slice(0, -marker.length) + '}'), 0);
          mode = 'lines';
          return;
        } catch (e) {
          if (e instanceof ReplayError) throw e;
        }
      }
      mode = 'whole';
    }
    if (mode === 'whole') {
      wholeLen += line.length + 1;
      if (wholeLen > LIMITS.whole) fail(`not a replay this viewer reads: more than ${LIMITS.whole / 2 ** 20} MB that is not in the arena's line layout`);
      whole.push(line);
      return;
    }
    if (closed) return;
    if (bad) {
      // Only the last line may be cut short; anything after it is damage.
      if (line.trim() !== '') fail(`frame ${t}: malformed JSON (${bad})`);
      return;
    }
    if (line.startsWith(']')) {
      closed = true;
      try {
        result = JSON.parse('{' + line.slice(2)).result ?? null;
      } catch (e) {
        closed = false; // the closing line itself was cut
        bad = e.message;
      }
      return;
    }
    if (line.trim() === '') return;
    let f;
    try {
      f = JSON.parse(line.endsWith(',') ? line.slice(0, -1) : line);
    } catch (e) {
      bad = e.message;
      return;
    }
    if (!b.add(t, f)) return 'full';
    t++;
  }
  function end() {
    if (mode === 'lines') {
      if (t === 0) fail(closed ? 'the replay has no frames' : 'not a replay: the file ends before its first frame');
      return b.finish(result, !closed);
    }
    let doc;
    try {
      doc = JSON.parse(whole.join('\n'));
    } catch (e) {
      fail(`not a replay: the JSON is malformed (${e.message})`);
    }
    whole = null;
    const m = startModel(doc, doc && Array.isArray(doc.frames) ? doc.frames.length : 0);
    if (!Array.isArray(doc.frames)) fail('the replay has no frames');
    for (let i = 0; i < doc.frames.length; i++) if (!m.add(i, doc.frames[i])) break;
    return m.finish(doc.result, false);
  }
  // The longest line to wait for: the arena's frames are short; a document
  // in another layout may be one line as long as the whole.
  const lineLimit = () => (mode === 'lines' ? LIMITS.line : LIMITS.whole);
  return { push, end, lineLimit, frames: () => t };
}

const isInt = (v) => typeof v === 'number' && Number.isInteger(v);

function str(v) {
  return typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v);
}

// Checks the header and returns a builder that takes the frames one by one
// (add) and then makes the model (finish).
export function startModel(doc, maxFrames) {
  if (!doc || typeof doc !== 'object' || Array.isArray(doc)) fail('not a replay: the file is not a JSON object');
  if (doc.format !== 'kavro-replay') fail('not a replay: "format" is not "kavro-replay"');
  if (!isInt(doc.version) || doc.version > 1) fail(`replay version ${str(doc.version)} is newer than this viewer`);
  const settings = doc.settings;
  if (!settings || typeof settings !== 'object') fail('the replay has no settings');
  const set = {};
  for (const [k, v] of Object.entries(settings)) if (isInt(v)) set[k] = v;

  const m = doc.map;
  if (!m || typeof m !== 'object') fail('the replay has no map');
  const W = m.width, H = m.height;
  if (!isInt(W) || !isInt(H) || W < 2 || H < 2 || W > 200 || H > 200) fail('the map size is missing or out of range');
  const cell = m.cell === undefined ? 500 : m.cell;
  if (!isInt(cell) || cell < 1 || cell > 100000) fail(`the map's cell size ${str(cell).slice(0, 40)} is not a whole number from 1 to 100000`);
  const tiles = new Uint8Array(W * H), waves = new Int8Array(W * H), objects = new Int16Array(W * H).fill(-1);
  if (!Array.isArray(m.tiles) || m.tiles.length !== H || !Array.isArray(m.waves) || m.waves.length !== H)
    fail('the map rows do not match its size');
  for (let r = 0; r < H; r++) {
    const t = m.tiles[r], w = m.waves[r];
    if (typeof t !== 'string' || t.length !== W || typeof w !== 'string' || w.length !== W) fail(`map row ${r} is malformed`);
    for (let c = 0; c < W; c++) {
      const code = t.charCodeAt(c) - 48;
      if (code < 0 || code > 3) fail(`map row ${r} has a tile code other than 0 to 3`);
      tiles[r * W + c] = code;
      const ch = w[c];
      waves[r * W + c] = ch >= '0' && ch <= '9' ? ch.charCodeAt(0) - 48 : ch >= 'a' && ch <= 'z' ? ch.charCodeAt(0) - 87 : -1;
    }
    if (Array.isArray(m.objects) && Array.isArray(m.objects[r]))
      for (let c = 0; c < W; c++) {
        const o = m.objects[r][c];
        objects[r * W + c] = isInt(o) && o >= 0 && o < 64 ? o : -1;
      }
  }
  let objCount = 0;
  for (let i = 0; i < W * H; i++) objCount = Math.max(objCount, objects[i] + 1);

  if (!Array.isArray(doc.seats) || doc.seats.length < 1 || doc.seats.length > 8) fail('the replay must have 1 to 8 seats');
  const N = doc.seats.length;
  const seats = doc.seats.map((s, i) => ({
    seat: i,
    team: s && isInt(s.team) ? s.team : i,
    name: str(s && s.name) || `seat ${i}`,
    command: Array.isArray(s && s.command) ? s.command.map(str).join(' ') : '',
  }));
  const spawns = Array.isArray(m.spawns) ? m.spawns.filter((p) => Array.isArray(p) && isInt(p[0]) && isInt(p[1])) : [];
  const KN = isInt(doc.knives_per_seat) ? Math.max(1, Math.min(5, doc.knives_per_seat)) : 3;
  // Room for the frames: as many as announced, or the match length up to a
  // few thousand, grown by doubling as frames arrive, so that memory follows
  // the frames present, not a setting; at most what LIMITS.frameBytes holds.
  const perFrame = 8 * (N * FIGHTER_FIELDS + N * KN * KNIFE_FIELDS + 2 + N * 8 + 64 + N) + 4;
  const cap = Math.max(1, Math.floor(LIMITS.frameBytes / perFrame));
  const steps = isInt(set.STEPS) && set.STEPS > 0 ? set.STEPS + 1 : 2048;
  let T = Math.min(cap, Math.max(1, maxFrames || Math.min(steps, 4096)));
  let limited = false;
  let fighters = new Float64Array(T * N * FIGHTER_FIELDS);
  let knives = new Float64Array(T * N * KN * KNIFE_FIELDS);
  let amp = new Float64Array(T * 2);
  let actions = new Float64Array(T * N * 8);
  let evStart = new Int32Array(T + 1);
  const evList = [];
  const io = doc.io && typeof doc.io === 'object' ? [] : null;
  // Drawing and trace lines per frame and seat; null where a frame has none.
  const draws = [];
  let anyDraw = false;
  let nWalls = -1, walls = null, count = 0;
  const traces = makeTraceStore(N);
  const grow = (a, per, to) => {
    const g = new a.constructor(to * per + (a === evStart ? 1 : 0));
    g.set(a);
    return g;
  };

  // A list of n integers into a typed array at an offset.
  function ints(v, n, out, at, what) {
    if (!Array.isArray(v) || v.length !== n) fail(`${what} must be a list of ${n} integers`);
    for (let i = 0; i < n; i++) {
      const x = v[i];
      if (!isInt(x)) fail(`${what} must be a list of ${n} integers`);
      out[at + i] = x;
    }
  }

  // Takes frame t; false (and the frame left out) once the frames fill
  // what this viewer keeps.
  function add(t, f) {
    const where = `frame ${t}`;
    if (t >= cap) {
      limited = true;
      return false;
    }
    if (t >= T) {
      const to = Math.min(cap, 2 * T);
      fighters = grow(fighters, N * FIGHTER_FIELDS, to);
      knives = grow(knives, N * KN * KNIFE_FIELDS, to);
      amp = grow(amp, 2, to);
      actions = grow(actions, N * 8, to);
      evStart = grow(evStart, 1, to);
      if (walls) walls = grow(walls, nWalls, to);
      T = to;
    }
    if (!f || typeof f !== 'object') fail(`${where} is not an object`);
    if (f.tick !== t) fail(`${where}: its tick is ${str(f.tick)}, frames must count up from 0`);
    if (!Array.isArray(f.fighters) || f.fighters.length !== N) fail(`${where}: fighters must have one row per seat`);
    for (let s = 0; s < N; s++) ints(f.fighters[s], FIGHTER_FIELDS, fighters, (t * N + s) * FIGHTER_FIELDS, `${where}: fighter ${s}`);
    if (!Array.isArray(f.knives) || f.knives.length !== N) fail(`${where}: knives must have one list per seat`);
    for (let s = 0; s < N; s++) {
      if (!Array.isArray(f.knives[s]) || f.knives[s].length !== KN) fail(`${where}: seat ${s} must have ${KN} knives`);
      for (let k = 0; k < KN; k++) ints(f.knives[s][k], KNIFE_FIELDS, knives, ((t * N + s) * KN + k) * KNIFE_FIELDS, `${where}: knife ${s}.${k}`);
    }
    ints(f.amp, 2, amp, t * 2, `${where}: amp`);
    if (nWalls < 0) {
      nWalls = Array.isArray(f.walls) ? Math.min(64, f.walls.length) : 0;
      walls = new Float64Array(T * nWalls);
    }
    ints(f.walls, nWalls, walls, t * nWalls, `${where}: walls`);
    if (Array.isArray(f.actions) && f.actions.length === N)
      for (let s = 0; s < N; s++) ints(f.actions[s], 8, actions, (t * N + s) * 8, `${where}: action ${s}`);
    evStart[t] = evList.length / 6;
    if (f.events !== undefined) {
      if (!Array.isArray(f.events)) fail(`${where}: events must be a list`);
      if (f.events.length > LIMITS.events) fail(`${where}: ${f.events.length} events, more than a tick can have (at most ${LIMITS.events})`);
      for (const e of f.events) {
        if (!Array.isArray(e) || e.length !== 5 || !e.every(isInt)) fail(`${where}: an event must be a list of 5 integers`);
        evList.push(t, e[0], e[1], e[2], e[3], e[4]);
      }
    }
    if (io) io.push(normaliseIo(f.io, N));
    traces.take(t, f.draw);
    const d = normaliseDraw(f.draw, f.draw_dropped, N);
    anyDraw = anyDraw || d !== null;
    draws.push(d);
    count = t + 1;
    return true;
  }

  function finish(result, truncated) {
    const n = count;
    if (n === 0) fail('the replay has no frames');
    evStart[n] = evList.length / 6;
    // Copies at the exact size: the buffers handed over hold only the frames.
    const cut = (a, per) => (a.length === n * per ? a : a.slice(0, n * per));
    let ioInfo = null;
    if (io) {
      ioInfo = {
        keyEvery: isInt(doc.io.key_every) && doc.io.key_every > 0 ? doc.io.key_every : 100,
        obsLines: Array.isArray(doc.io.obs_lines) ? doc.io.obs_lines.filter(isInt) : [],
        stderrKept: doc.io.stderr_kept === true,
        statusNames: Array.isArray(doc.io.status) ? doc.io.status.map(str) : ['answered', 'malformed', 'no answer in time', 'not playing'],
        frames: io,
      };
    }
    // Response times per seat and tick, for the chart; NaN without an
    // answer. The I/O status per seat and tick (IO_NONE where not recorded).
    const resp = new Float64Array(n * N).fill(NaN);
    const status = new Uint8Array(n * N).fill(IO_NONE);
    if (ioInfo)
      for (let t = 0; t < n; t++) {
        const row = ioInfo.frames[t];
        if (row)
          for (let s = 0; s < N; s++) {
            if (row[s].us >= 0) resp[t * N + s] = row[s].us / 1000;
            const st = row[s].status;
            status[t * N + s] = st >= 0 && st < IO_NONE ? st : IO_NONE;
          }
      }
    const trace = traces.finish(n);
    return {
      settings: set,
      map: { width: W, height: H, cell, tiles, waves, objects, objCount, spawns },
      seats,
      nSeats: N,
      nKnives: KN,
      nFrames: n,
      nWalls,
      truncated: truncated || limited,
      limited,
      result: result && typeof result === 'object' ? result : null,
      outcome: outcomeOf(result, seats, set),
      limits: limitsOf(doc.limits),
      io: ioInfo,
      traces: { lines: trace.lines, extra: trace.extra },
      draw: anyDraw || (doc.draw && typeof doc.draw === 'object' && doc.draw.kept === true)
        ? { frames: draws.map((d) => (d ? d.lines : null)), dropped: draws.map((d) => (d ? d.dropped : 0)) } : null,
      arrays: {
        fighters: cut(fighters, N * FIGHTER_FIELDS),
        knives: cut(knives, N * KN * KNIFE_FIELDS),
        amp: cut(amp, 2),
        walls: cut(walls, nWalls),
        actions: cut(actions, N * 8),
        events: new Float64Array(evList),
        evStart: evStart.slice(0, n + 1),
        resp,
        status,
        traceCut: trace.cut,
      },
    };
  }
  return { add, finish };
}

// One seat's I/O entry: [status, us, answer, obs, delta, stderr], trailing
// nulls left out by the writer.
function normaliseIo(row, N) {
  if (!Array.isArray(row)) return null;
  const out = [];
  for (let s = 0; s < N; s++) {
    const e = Array.isArray(row[s]) ? row[s] : [];
    out.push({
      status: isInt(e[0]) ? e[0] : 3,
      us: isInt(e[1]) ? e[1] : -1,
      answer: typeof e[2] === 'string' ? e[2] : null,
      obs: Array.isArray(e[3]) ? e[3].filter(isInt) : null,
      delta: Array.isArray(e[4]) ? e[4].filter(isInt) : null,
      stderr: Array.isArray(e[5]) ? e[5].map(str) : null,
    });
  }
  return out;
}

// One frame's drawing and trace lines: per seat null or a list of lines (at
// most DRAW_LINES kept; a replay may hold anything), and the count the
// arena dropped over its caps. Null when the frame has none.
const DRAW_LINES = 512;
function normaliseDraw(row, dropped, N) {
  const lost = Array.isArray(dropped) ? dropped.slice(0, N).reduce((a, n) => a + (isInt(n) && n > 0 ? n : 0), 0) : 0;
  if (!Array.isArray(row) && !lost) return null;
  const lines = [];
  for (let s = 0; s < N; s++) {
    const e = Array.isArray(row) ? row[s] : null;
    lines.push(Array.isArray(e) ? e.slice(0, DRAW_LINES).map(str) : null);
  }
  return { lines, dropped: lost };
}

// I/O status codes as the arena writes them; IO_NONE: nothing recorded.
export const IO = { answered: 0, malformed: 1, late: 2, gone: 3 };
export const IO_NONE = 4;

// The answer time limits, when the replay records them (ms).
function limitsOf(v) {
  if (!v || typeof v !== 'object') return null;
  const ms = (x) => (typeof x === 'number' && Number.isFinite(x) && x > 0 ? x : null);
  const answer = ms(v.answer_ms), first = ms(v.first_answer_ms);
  return answer || first ? { answer, first } : null;
}

// The match's result, checked: who won and each seat's faults. Null when the
// replay has none (a match cut short).
export function outcomeOf(result, seats, settings) {
  if (!result || typeof result !== 'object') return null;
  const num = (v, d) => (isInt(v) ? v : d);
  const team = result.team_mode === true || settings.MODE === 2;
  const rows = Array.isArray(result.seats) ? result.seats : [];
  return {
    winner: num(result.winner, -2),
    teamMode: team,
    over: result.over === true,
    interrupted: result.interrupted === true,
    ticks: num(result.ticks, -1),
    seats: seats.map((s, i) => {
      const r = rows[i] && typeof rows[i] === 'object' ? rows[i] : {};
      return {
        timeouts: Math.max(0, num(r.timeouts, 0)),
        malformed: Math.max(0, num(r.malformed, 0)),
        crashed: r.crashed === true,
        crashReason: str(r.crash_reason),
        crashTick: num(r.crash_tick, -1),
        exit: str(r.exit),
      };
    }),
  };
}
