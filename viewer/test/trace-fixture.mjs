// A traced replay for the tests: the recorded eight-seat fixture with #trace
// records (and a #draw line) in its frames' "draw" lists, made the way a
// tracing player writes them. Each record's candidates run straight from the
// fighter at eight headings 45 degrees apart, so that their paths never
// cross away from the fighter; the ratings per heading are fixed.
import { readFileSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';

export const FIXTURE_TEXT = gunzipSync(readFileSync(new URL('./fixtures/match8.json.gz', import.meta.url))).toString('utf8');

export const TERMS = ['safety', 'threat', 'knives', 'position', 'amp'];
// Rating of the candidate heading k * 45 degrees; heading 7 dies.
export const RATINGS = [120, -400, 35, 260, -90, 510, 0, -1500];
export const CHOSEN = 5, RUNNER_UP = 3, STEPS = 12, STEP = 140;
export const CUT_EVERY = 7; // ticks divisible by it cut three candidates

const FIGHTER = { alive: 0, x: 1, y: 2, seen_by: 26 };

// The terms of heading k: fixed shares, the rest in "safety".
export function termsOf(k) {
  const rest = [-30 + 11 * k, (k % 3) * 17, 40 - 9 * k, k === 5 ? 25 : 0];
  return [RATINGS[k] - rest.reduce((a, b) => a + b, 0), ...rest];
}

export function moveOf(k) {
  const a = (k * Math.PI) / 4;
  return [Math.round(Math.cos(a) * 1000), Math.round(Math.sin(a) * 1000), 0, 0, 0, 0, 0, 0];
}

// The record of seat s at tick t of frames (the replay's parsed frames).
export function traceRecord(frames, t, s, delay) {
  const me = frames[t].fighters[s];
  const cands = RATINGS.map((r, k) => {
    const path = [];
    const a = (k * Math.PI) / 4;
    for (let i = 0; i <= STEPS; i++) path.push(Math.round(me[FIGHTER.x] + Math.cos(a) * STEP * i), Math.round(me[FIGHTER.y] + Math.sin(a) * STEP * i));
    return { src: 'move', a: moveOf(k), st: 'rated', r, t: termsOf(k), died: k === 7, path };
  });
  const cut = t % CUT_EVERY === 0 ? 3 : 0;
  for (let i = 0; i < cut; i++) cands.push({ src: 'dodge', a: [0, 0, 3, 1000, 0, 0, 0, 0], st: 'cut' });
  const others = frames[t].fighters.map((f, seat) => [seat, f]).filter(([seat]) => seat !== s);
  const past = frames[Math.max(0, t - delay)].fighters;
  return {
    v: 1, tick: t, seat: s, us: 1200 + t,
    answer: moveOf(CHOSEN),
    believed: others.map(([seat, f]) => [seat, f[FIGHTER.x] + 150, f[FIGHTER.y] - 100, f[FIGHTER.alive]]),
    observed: others.map(([seat]) => [seat, past[seat][FIGHTER.x], past[seat][FIGHTER.y], (past[seat][FIGHTER.seen_by] >> s) & 1, past[seat][FIGHTER.alive]]),
    terms: TERMS, cands, chosen: CHOSEN, runner_up: RUNNER_UP, cut,
  };
}

// The fixture's text with records for the given seats from tick `from`
// while they are alive; extra(t, draw) may add lines to a frame's list.
export function tracedText({ seats = [0, 1, 6, 7], from = 5, extra = null } = {}) {
  const lines = FIXTURE_TEXT.split('\n');
  const marker = ',"frames":[';
  const header = JSON.parse(lines[0].slice(0, -marker.length) + '}');
  const delay = header.settings.DELAY;
  header.draw = { kept: true };
  lines[0] = JSON.stringify(header).slice(0, -1) + marker;
  const frames = [];
  const at = [];
  for (let i = 1; i < lines.length && !lines[i].startsWith(']'); i++) {
    if (!lines[i].trim()) continue;
    const comma = lines[i].endsWith(',');
    frames.push(JSON.parse(comma ? lines[i].slice(0, -1) : lines[i]));
    at.push([i, comma]);
  }
  frames.forEach((f, t) => {
    const draw = [];
    if (t >= from)
      for (const s of seats) if (f.fighters[s][FIGHTER.alive]) draw[s] = ['#draw color cyan', '#draw text 0 0 thinking', `#trace ${JSON.stringify(traceRecord(frames, t, s, delay))}`];
    if (extra) extra(t, draw);
    if (draw.length) f.draw = Array.from(draw, (d) => d ?? null);
    const [i, comma] = at[t];
    lines[i] = JSON.stringify(f) + (comma ? ',' : '');
  });
  return lines.join('\n');
}
