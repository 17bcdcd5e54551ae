// A bot's reasoning record, one `#trace {JSON}` standard-error line per seat
// and tick: read strictly (a field of the wrong type or size is left out with
// a note, the rest still shown), the colour of a rating, and the store that
// keeps the lines of a replay. No DOM here: the page and the tests share it.

export const TRACE_PREFIX = '#trace ';
// Bounds that keep a hostile line cheap: a real record is 5 to 20 KiB with
// at most 64 candidates of 15 path points and 8 seats.
export const TRACE_LIMITS = { line: 2 ** 20, cands: 256, terms: 64, pathNumbers: 512, seats: 64, text: 200, notes: 12 };
const COORD_MAX = 1e9;

const isInt = (v) => typeof v === 'number' && Number.isInteger(v);
const isNum = (v) => typeof v === 'number' && Number.isFinite(v);
const isCoord = (v) => isNum(v) && Math.abs(v) <= COORD_MAX;
const isFlag = (v) => v === 0 || v === 1 || v === true || v === false;
const flag = (v) => v === 1 || v === true;
const ints = (v, n) => Array.isArray(v) && v.length === n && v.every(isInt);
const short = (s) => (s.length > TRACE_LIMITS.text ? s.slice(0, TRACE_LIMITS.text) + '…' : s);

// One line to { rec, notes }: rec is null when the line is not a usable
// record (not a trace line, not JSON, no version 1, no tick or seat);
// notes say in words what was left out.
export function parseTrace(line) {
  const notes = [];
  const note = (n) => {
    if (notes.length < TRACE_LIMITS.notes) notes.push(n);
    else if (notes.length === TRACE_LIMITS.notes) notes.push('further problems not listed');
  };
  const none = (n) => {
    note(n);
    return { rec: null, notes };
  };
  if (typeof line === 'number') return none(`the #trace line is ${line} characters long, more than the ${TRACE_LIMITS.line} this viewer reads`);
  if (typeof line !== 'string' || !line.startsWith(TRACE_PREFIX)) return none('not a #trace line');
  if (line.length > TRACE_LIMITS.line) return none(`the #trace line is ${line.length} characters long, more than the ${TRACE_LIMITS.line} this viewer reads`);
  let doc;
  try {
    doc = JSON.parse(line.slice(TRACE_PREFIX.length));
  } catch (e) {
    return none(`the #trace record is not JSON (${short(String(e && e.message))})`);
  }
  if (!doc || typeof doc !== 'object' || Array.isArray(doc)) return none('the #trace record is not a JSON object');
  if (doc.v !== 1) return none(`the #trace record has version ${short(JSON.stringify(doc.v) ?? 'none')}, this viewer reads version 1`);
  if (!isInt(doc.tick) || doc.tick < 0) return none('the #trace record has no tick (a whole number from 0)');
  if (!isInt(doc.seat) || doc.seat < 0 || doc.seat > 7) return none('the #trace record has no seat (0 to 7)');

  const rec = { tick: doc.tick, seat: doc.seat, us: null, answer: null, believed: [], observed: [], terms: [], cands: [], chosen: -1, runnerUp: -1, cut: null, why: null };
  if (doc.us !== undefined) {
    if (isInt(doc.us) && doc.us >= 0) rec.us = doc.us;
    else note('"us" is not a whole number of microseconds: left out');
  }
  if (doc.answer !== undefined) {
    if (ints(doc.answer, 8)) rec.answer = doc.answer.slice();
    else note('"answer" is not a list of 8 whole numbers: left out');
  }
  // Positions of the other seats: [seat, x, y, (visible,) alive].
  const seatRows = (key, flags) => {
    const v = doc[key];
    if (v === undefined) return [];
    if (!Array.isArray(v)) {
      note(`"${key}" is not a list: left out`);
      return [];
    }
    if (v.length > TRACE_LIMITS.seats) {
      note(`"${key}" has ${v.length} rows, more than ${TRACE_LIMITS.seats}: left out`);
      return [];
    }
    const out = [];
    let bad = 0;
    for (const row of v) {
      if (!Array.isArray(row) || row.length !== 3 + flags.length || !isInt(row[0]) || row[0] < 0 || row[0] > 7 || !isCoord(row[1]) || !isCoord(row[2]) || !row.slice(3).every(isFlag)) {
        bad++;
        continue;
      }
      const r = { seat: row[0], x: row[1], y: row[2] };
      flags.forEach((f, i) => { r[f] = flag(row[3 + i]); });
      out.push(r);
    }
    if (bad) note(`"${key}": ${bad} malformed row${bad === 1 ? '' : 's'} left out`);
    return out;
  };
  rec.believed = seatRows('believed', ['alive']);
  rec.observed = seatRows('observed', ['visible', 'alive']);

  let termsOk = false;
  if (doc.terms !== undefined) {
    const v = doc.terms;
    if (!Array.isArray(v) || v.length > TRACE_LIMITS.terms || !v.every((n) => typeof n === 'string')) note(`"terms" is not a list of at most ${TRACE_LIMITS.terms} names: left out`);
    else {
      rec.terms = v.map(short);
      termsOk = true;
    }
  }

  const cands = doc.cands;
  if (!Array.isArray(cands)) note('"cands" is not a list: no candidates');
  else if (cands.length > TRACE_LIMITS.cands) note(`"cands" has ${cands.length} candidates, more than ${TRACE_LIMITS.cands}: left out`);
  else {
    const badAt = [];
    let sumOff = 0, termsLeft = 0;
    rec.cands = cands.map((c, i) => {
      const why = candidateProblem(c);
      if (why) {
        badAt.push(`${i} (${why})`);
        return null;
      }
      const rated = c.st === 'rated';
      const out = { i, src: c.src, a: c.a.slice(), rated, r: rated ? c.r : null, t: null, died: c.died === true, path: c.path ? c.path.slice() : [] };
      if (rated && c.t !== undefined) {
        if (termsOk && Array.isArray(c.t) && c.t.length === rec.terms.length && c.t.every(isNum)) {
          out.t = c.t.slice();
          const sum = out.t.reduce((a, b) => a + b, 0);
          if (Math.abs(sum - out.r) > 1e-6 * Math.max(1, Math.abs(out.r))) sumOff++;
        } else termsLeft++;
      }
      return out;
    });
    if (badAt.length) note(`candidate${badAt.length === 1 ? '' : 's'} ${badAt.slice(0, 4).join(', ')}${badAt.length > 4 ? ` and ${badAt.length - 4} more` : ''} malformed: left out`);
    if (termsLeft) note(`${termsLeft} candidate${termsLeft === 1 ? '' : 's'}' terms do not match "terms": left out`);
    if (sumOff) note(`${sumOff} candidate${sumOff === 1 ? '' : 's'}' terms do not add up to the rating`);
  }

  const index = (key) => {
    const v = doc[key];
    if (v === undefined || v === -1) return -1;
    if (!isInt(v) || v < -1 || v >= rec.cands.length) {
      note(`"${key}" is not -1 or the index of a candidate: left out`);
      return -1;
    }
    if (!rec.cands[v]) {
      note(`"${key}" names candidate ${v}, which is malformed`);
      return -1;
    }
    return v;
  };
  rec.chosen = index('chosen');
  rec.runnerUp = index('runner_up');
  if (rec.runnerUp >= 0 && !rec.cands[rec.runnerUp].rated) {
    note(`"runner_up" names candidate ${rec.runnerUp}, which was not rated`);
    rec.runnerUp = -1;
  }
  if (typeof doc.why === 'string') rec.why = short(doc.why);
  if (isInt(doc.cut) && doc.cut >= 0) rec.cut = doc.cut;
  else note('"cut" is not a whole number from 0: left out');
  const ch = rec.chosen >= 0 ? rec.cands[rec.chosen] : null;
  if (ch && rec.answer && ch.a.some((x, i) => x !== rec.answer[i])) note(`the chosen candidate's action ${ch.a.join(' ')} is not the answer ${rec.answer.join(' ')}`);
  return { rec, notes };
}

// Why a candidate cannot be shown, or '' when it can.
function candidateProblem(c) {
  if (!c || typeof c !== 'object' || Array.isArray(c)) return 'not an object';
  if (typeof c.src !== 'string' || c.src.length === 0 || c.src.length > 40) return 'no "src" name of 1 to 40 characters';
  if (!ints(c.a, 8)) return '"a" is not 8 whole numbers';
  if (c.st !== 'rated' && c.st !== 'cut') return '"st" is neither "rated" nor "cut"';
  if (c.st === 'rated' && !isNum(c.r)) return 'rated without a rating';
  if (c.died !== undefined && typeof c.died !== 'boolean') return '"died" is not true or false';
  if (c.path !== undefined) {
    const p = c.path;
    if (!Array.isArray(p) || p.length % 2 !== 0 || p.length > TRACE_LIMITS.pathNumbers || !p.every(isCoord))
      return `"path" is not a list of at most ${TRACE_LIMITS.pathNumbers / 2} x, y pairs`;
  }
  return '';
}

// Rating colours, worst to best: red, pale yellow, blue (apart under the
// common colour-vision deficiencies, and all light enough for the floor).
export const RATING_STOPS = ['#d7301f', '#fee08b', '#4aa3df'];

// The colour of rating r on the scale from lo (worst) to hi (best); a scale
// with one value gives the best colour.
export function ratingColour(r, lo, hi) {
  let f = hi > lo && isNum(r) ? (r - lo) / (hi - lo) : 1;
  f = Math.max(0, Math.min(1, f));
  const seg = f < 0.5 ? 0 : 1;
  return mix(RATING_STOPS[seg], RATING_STOPS[seg + 1], f < 0.5 ? f * 2 : (f - 0.5) * 2);
}

function mix(a, b, f) {
  const pa = parseInt(a.slice(1), 16), pb = parseInt(b.slice(1), 16);
  let out = '#';
  for (const sh of [16, 8, 0]) {
    const x = (pa >> sh) & 255, y = (pb >> sh) & 255;
    out += Math.round(x + (y - x) * f).toString(16).padStart(2, '0');
  }
  return out;
}

// The scale of a record's colours: the lowest and highest rating of its
// rated candidates that survive their play-out (a death's penalty would
// squeeze the others into one colour; those that died take the worst),
// or of all rated ones when none survives; null without any.
export function ratingRange(rec) {
  let lo = Infinity, hi = -Infinity;
  const rated = rec.cands.filter((c) => c && c.rated);
  const alive = rated.filter((c) => !c.died);
  for (const c of alive.length ? alive : rated) {
    lo = Math.min(lo, c.r);
    hi = Math.max(hi, c.r);
  }
  return lo <= hi ? [lo, hi] : null;
}

// A record's "cut" for the timeline, -1 without a usable record. A record
// that ends with its "cut" (as the player writes it) is read from its last
// characters: parsing every record of a long traced match would take seconds
// at load. In valid JSON those characters can only be the top-level member;
// a record broken elsewhere says so when its tick is shown.
const CUT_TAIL = /"cut"\s*:\s*(\d{1,9})\s*\}\s*$/;
export function cutOf(line) {
  if (typeof line !== 'string') return -1;
  const m = CUT_TAIL.exec(line.slice(-48));
  if (m) return Number(m[1]);
  const { rec } = parseTrace(line);
  return rec ? rec.cut ?? 0 : -1;
}

// Collects the #trace lines of a replay's frames ("draw": one list of lines
// per seat) while it is read: the first per seat and tick is kept (a line
// over the bound only as its length), and each record's "cut" for the
// timeline (-1: no usable record).
export function makeTraceStore(nSeats) {
  const lines = new Map();
  // Further #trace lines per seat and tick, ignored but counted.
  const extra = new Map();
  function take(t, draw) {
    if (!Array.isArray(draw)) return;
    for (let s = 0; s < Math.min(nSeats, draw.length); s++) {
      const list = draw[s];
      if (!Array.isArray(list)) continue;
      for (const line of list) {
        if (typeof line !== 'string' || !line.startsWith(TRACE_PREFIX)) continue;
        const k = t * nSeats + s;
        if (lines.has(k)) {
          extra.set(k, (extra.get(k) ?? 0) + 1);
          continue;
        }
        lines.set(k, line.length > TRACE_LIMITS.line ? line.length : line);
      }
    }
  }
  function finish(nFrames) {
    const cut = new Int32Array(nFrames * nSeats).fill(-1);
    for (const [k, line] of lines) {
      if (k >= cut.length) {
        lines.delete(k);
        continue;
      }
      cut[k] = cutOf(line);
    }
    return { lines, cut, extra };
  }
  return { take, finish };
}
