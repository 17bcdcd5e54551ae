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

export async function parseReplayBytes(input) {
  let bytes = input instanceof Uint8Array ? input : new Uint8Array(input);
  if (bytes.length === 0) fail('the file is empty');
  if (isGzip(bytes)) bytes = await gunzip(bytes);
  let text;
  try {
    text = new TextDecoder('utf-8', { fatal: false }).decode(bytes);
  } catch (e) {
    fail('the file is not text');
  }
  return parseReplayText(text);
}

// Whole JSON first; a replay cut short (a match host that was killed, a
// download that stopped) still has its header and complete frames, one per
// line, and is shown up to its last complete frame with a warning.
export function parseReplayText(text) {
  let doc;
  try {
    doc = JSON.parse(text);
  } catch (e) {
    doc = recoverTruncated(text);
    if (!doc) fail(`not a replay: the JSON is malformed (${e.message})`);
  }
  return buildModel(doc);
}

function recoverTruncated(text) {
  const lines = text.split('\n');
  const head = lines[0];
  const marker = ',"frames":[';
  if (!head.endsWith(marker)) return null;
  let doc;
  try {
    doc = JSON.parse(head.slice(0, -marker.length) + '}');
  } catch (e) {
    return null;
  }
  const frames = [];
  for (let i = 1; i < lines.length; i++) {
    let line = lines[i];
    if (line.endsWith(',')) line = line.slice(0, -1);
    try {
      frames.push(JSON.parse(line));
    } catch (e) {
      break;
    }
  }
  if (frames.length === 0) return null;
  doc.frames = frames;
  doc.truncated = true;
  return doc;
}

const isInt = (v) => typeof v === 'number' && Number.isFinite(v) && Math.floor(v) === v;

function intArray(v, n, what) {
  if (!Array.isArray(v) || v.length !== n) fail(`${what} must be a list of ${n} integers`);
  for (let i = 0; i < n; i++) if (!isInt(v[i])) fail(`${what} must be a list of ${n} integers`);
  return v;
}

function str(v) {
  return typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v);
}

export function buildModel(doc) {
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

  const frames = doc.frames;
  if (!Array.isArray(frames) || frames.length === 0) fail('the replay has no frames');
  const T = frames.length;
  const nWalls = Array.isArray(frames[0].walls) ? frames[0].walls.length : 0;
  const fighters = new Float64Array(T * N * FIGHTER_FIELDS);
  const knives = new Float64Array(T * N * KN * KNIFE_FIELDS);
  const amp = new Float64Array(T * 2);
  const walls = new Float64Array(T * nWalls);
  const actions = new Float64Array(T * N * 8);
  const evStart = new Int32Array(T + 1);
  const evList = [];
  const io = doc.io && typeof doc.io === 'object' ? [] : null;
  for (let t = 0; t < T; t++) {
    const f = frames[t];
    const where = `frame ${t}`;
    if (!f || typeof f !== 'object') fail(`${where} is not an object`);
    if (f.tick !== t) fail(`${where}: its tick is ${str(f.tick)}, frames must count up from 0`);
    if (!Array.isArray(f.fighters) || f.fighters.length !== N) fail(`${where}: fighters must have one row per seat`);
    for (let s = 0; s < N; s++) {
      const row = intArray(f.fighters[s], FIGHTER_FIELDS, `${where}: fighter ${s}`);
      fighters.set(row, (t * N + s) * FIGHTER_FIELDS);
    }
    if (!Array.isArray(f.knives) || f.knives.length !== N) fail(`${where}: knives must have one list per seat`);
    for (let s = 0; s < N; s++) {
      if (!Array.isArray(f.knives[s]) || f.knives[s].length !== KN) fail(`${where}: seat ${s} must have ${KN} knives`);
      for (let k = 0; k < KN; k++)
        knives.set(intArray(f.knives[s][k], KNIFE_FIELDS, `${where}: knife ${s}.${k}`), ((t * N + s) * KN + k) * KNIFE_FIELDS);
    }
    amp.set(intArray(f.amp, 2, `${where}: amp`), t * 2);
    walls.set(intArray(f.walls, nWalls, `${where}: walls`), t * nWalls);
    if (Array.isArray(f.actions) && f.actions.length === N)
      for (let s = 0; s < N; s++) actions.set(intArray(f.actions[s], 8, `${where}: action ${s}`), (t * N + s) * 8);
    evStart[t] = evList.length / 6;
    if (f.events !== undefined) {
      if (!Array.isArray(f.events)) fail(`${where}: events must be a list`);
      for (const e of f.events) {
        intArray(e, 5, `${where}: an event`);
        evList.push(t, e[0], e[1], e[2], e[3], e[4]);
      }
    }
    if (io) io.push(Array.isArray(f.io) ? f.io : null);
  }
  evStart[T] = evList.length / 6;

  let ioInfo = null;
  if (io) {
    const lines = Array.isArray(doc.io.obs_lines) ? doc.io.obs_lines.filter(isInt) : [];
    ioInfo = {
      keyEvery: isInt(doc.io.key_every) && doc.io.key_every > 0 ? doc.io.key_every : 100,
      obsLines: lines,
      statusNames: Array.isArray(doc.io.status) ? doc.io.status.map(str) : ['answered', 'malformed', 'no answer in time', 'not playing'],
      frames: io.map((row) => normaliseIo(row, N)),
    };
  }
  // Response times per seat and tick, for the chart; NaN without an answer.
  const resp = new Float64Array(T * N).fill(NaN);
  if (ioInfo)
    for (let t = 0; t < T; t++) {
      const row = ioInfo.frames[t];
      if (row) for (let s = 0; s < N; s++) if (row[s] && row[s].us >= 0) resp[t * N + s] = row[s].us / 1000;
    }

  return {
    settings: set,
    map: { width: W, height: H, cell: isInt(m.cell) ? m.cell : 500, tiles, waves, objects, objCount, spawns },
    seats,
    nSeats: N,
    nKnives: KN,
    nFrames: T,
    nWalls,
    truncated: !!doc.truncated,
    result: doc.result && typeof doc.result === 'object' ? doc.result : null,
    io: ioInfo,
    arrays: { fighters, knives, amp, walls, actions, events: new Float64Array(evList), evStart, resp },
  };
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
