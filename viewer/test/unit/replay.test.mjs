// Replay parsing: the recorded fixture, gzip and plain, and crafted replays
// that are malformed, truncated or hostile.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { gunzipSync, gzipSync } from 'node:zlib';
import { parseReplayBytes, parseReplayText } from '../../src/replay.js';

const gz = readFileSync(new URL('../fixtures/match8.json.gz', import.meta.url));
const text = gunzipSync(gz).toString('utf8');
const enc = (s) => new TextEncoder().encode(s);

test('the recorded fixture reads the same from gzip and from plain JSON', async () => {
  const a = await parseReplayBytes(gz);
  const b = await parseReplayBytes(enc(text));
  assert.equal(a.nSeats, 8);
  assert.equal(a.nFrames, 121);
  assert.equal(a.settings.DELAY, 3);
  assert.ok(a.io && a.io.frames.length === 121);
  assert.deepEqual(a.arrays.fighters, b.arrays.fighters);
  assert.deepEqual(a.arrays.events, b.arrays.events);
  // Names stay the text they were, markup included.
  assert.equal(a.seats[1].name, 'b</script><!--');
  assert.equal(a.truncated, false);
});

// Each crafted replay must fail with a message naming what is wrong.
function edit(fn) {
  const doc = JSON.parse(text);
  fn(doc);
  return JSON.stringify(doc);
}
const bad = [
  ['empty file', '', /empty/],
  ['not JSON', 'hello', /malformed/],
  ['a JSON array', '[1,2]', /not a JSON object/],
  ['another format', '{"format":"other"}', /format/],
  ['a newer version', edit((d) => { d.version = 9; }), /newer/],
  ['no frames', edit((d) => { d.frames = []; }), /no frames/],
  ['ticks out of order', edit((d) => { d.frames[5].tick = 7; }), /frame 5: its tick is 7/],
  ['a short fighter row', edit((d) => { d.frames[3].fighters[2].pop(); }), /frame 3: fighter 2/],
  ['a string in a fighter row', edit((d) => { d.frames[3].fighters[2][1] = '<img src=x onerror=alert(1)>'; }), /frame 3: fighter 2/],
  ['a bad map row', edit((d) => { d.map.tiles[2] = 'x'.repeat(d.map.width); }), /map row 2/],
  ['too many seats', edit((d) => { d.seats = new Array(9).fill(d.seats[0]); }), /1 to 8 seats/],
  ['events not a list', edit((d) => { d.frames[1].events = 'boom'; }), /frame 1: events/],
];
for (const [name, input, message] of bad)
  test(`a replay with ${name} is refused with a clear message`, async () => {
    await assert.rejects(parseReplayBytes(enc(input)), (e) => {
      assert.match(e.message, message);
      return true;
    });
  });

test('damaged gzip data is refused', async () => {
  const cut = gz.subarray(0, Math.floor(gz.length / 2));
  await assert.rejects(parseReplayBytes(cut), /gzip data is damaged or truncated/);
  const flipped = Buffer.from(gzipSync(enc(text)));
  flipped[flipped.length - 6] ^= 0xff; // the checksum
  await assert.rejects(parseReplayBytes(flipped), /gzip/);
});

test('a truncated replay shows its complete frames and says so', () => {
  const lines = text.split('\n');
  // Header, 50 complete frames, then half of the next line.
  const cut = lines.slice(0, 51).join('\n') + '\n' + lines[51].slice(0, 40);
  const m = parseReplayText(cut);
  assert.equal(m.truncated, true);
  assert.equal(m.nFrames, 50);
  assert.equal(m.result, null);
  // Cut inside the header: nothing to show.
  assert.throws(() => parseReplayText(text.slice(0, 200)), /malformed/);
});

test('a replay read as a stream in small pieces equals the whole file read at once', async () => {
  const { parseReplayStream } = await import('../../src/replay.js');
  for (const bytes of [gz, enc(text)]) {
    const stream = new ReadableStream({
      start(c) {
        for (let i = 0; i < bytes.length; i += 777) c.enqueue(bytes.subarray(i, i + 777));
        c.close();
      },
    });
    const a = await parseReplayStream(stream);
    const b = await parseReplayBytes(bytes);
    assert.equal(a.nFrames, b.nFrames);
    assert.deepEqual(a.arrays.fighters, b.arrays.fighters);
    assert.deepEqual(a.arrays.knives, b.arrays.knives);
    assert.deepEqual(a.io.frames[60], b.io.frames[60]);
  }
});

test('a replay in another JSON layout (one line, any key order) reads the same', async () => {
  const doc = JSON.parse(text);
  const reordered = { frames: doc.frames, result: doc.result, ...doc };
  const a = await parseReplayBytes(enc(JSON.stringify(reordered)));
  const b = await parseReplayBytes(gz);
  assert.deepEqual(a.arrays.fighters, b.arrays.fighters);
  assert.deepEqual(a.arrays.events, b.arrays.events);
  assert.equal(a.truncated, false);
});

// A header edited in the fixture's line layout.
function withHeader(fn, frames = null) {
  const lines = text.split('\n');
  const marker = ',"frames":[';
  const doc = JSON.parse(lines[0].slice(0, -marker.length) + '}');
  fn(doc);
  lines[0] = JSON.stringify(doc).slice(0, -1) + marker;
  if (frames) frames(lines);
  return lines.join('\n');
}
const bufferBytes = (m) => [...new Set(Object.values(m.arrays).map((a) => a.buffer))].reduce((n, b) => n + b.byteLength, 0);

test('memory follows the frames present, not the match length setting', async () => {
  // A 121-frame replay of a match set to last 999,999 ticks.
  const m = await parseReplayBytes(enc(withHeader((d) => { d.settings.STEPS = 999999; })));
  assert.equal(m.nFrames, 121);
  const plain = await parseReplayBytes(gz);
  assert.ok(bufferBytes(m) <= bufferBytes(plain), `${bufferBytes(m)} bytes against ${bufferBytes(plain)}`);
  assert.ok(bufferBytes(m) < 2e6, `${bufferBytes(m)} bytes for 121 frames`);
});

test('hostile files get one clear message each, in bounded time', { timeout: 60000 }, async () => {
  const cases = [
    ['a map cell of 0', withHeader((d) => { d.map.cell = 0; }), /cell size 0 /],
    ['a negative map cell', withHeader((d) => { d.map.cell = -500; }), /cell size -500 /],
    ['a map cell of 1e308', withHeader((d) => { d.map.cell = 1e308; }), /cell size 1e\+308 /],
    ['a frame with 2 million events', withHeader(() => {}, (lines) => {
      const f = JSON.parse(lines[3].slice(0, -1));
      f.events = new Array(2e6).fill([0, 0, 0, 0, 0]);
      lines[3] = JSON.stringify(f) + ',';
    }), /frame 2: 2000000 events, more than a tick can have/],
  ];
  for (const [name, input, want] of cases) {
    const t0 = Date.now();
    await assert.rejects(parseReplayBytes(enc(input)), want, name);
    assert.ok(Date.now() - t0 < 10000, `${name}: ${Date.now() - t0} ms`);
  }
  // A small gzip that unpacks to a line longer than any replay has.
  const bomb = gzipSync(Buffer.concat([Buffer.from(text.split('\n')[0] + '\n'), Buffer.alloc(80 * 2 ** 20, 0x20)]), { level: 9 });
  assert.ok(bomb.length < 200000);
  const t0 = Date.now();
  await assert.rejects(parseReplayBytes(bomb), /a line longer than 64 MB/);
  assert.ok(Date.now() - t0 < 20000, `the bomb took ${Date.now() - t0} ms`);
});

// The fixture's frames repeated, ticks counted on, to n frames.
function longReplay(n) {
  const lines = text.split('\n');
  const frames = lines.slice(1, 121).map((l) => JSON.parse(l.slice(0, -1)));
  const out = [lines[0]];
  for (let t = 0; t < n; t++) out.push(JSON.stringify({ ...frames[t % frames.length], tick: t }) + ',');
  out.push(lines.find((l) => l.startsWith(']')));
  return out.join('\n');
}

test('reading reports progress and stops when cancelled', async () => {
  const big = enc(longReplay(3000));
  assert.ok(big.length > 12 * 2 ** 20);
  const ok = [];
  const m = await parseReplayBytes(big, { onProgress: (p) => ok.push(p) });
  assert.equal(m.nFrames, 3000);
  assert.ok(ok.length >= 2 && ok.every((p, i) => p.text > 0 && p.frames >= (i ? ok[i - 1].frames : 0)));
  const ctl = new AbortController();
  await assert.rejects(parseReplayBytes(big, { signal: ctl.signal, onProgress: () => ctl.abort() }), /cancelled/);
});

test('a replay with more frames than the viewer keeps shows the first ones and says so', async () => {
  const { LIMITS } = await import('../../src/replay.js');
  const keep = LIMITS.frameBytes;
  try {
    LIMITS.frameBytes = 60 * 8 * (8 * 27 + 8 * 3 * 8 + 2 + 8 * 8 + 64 + 8) + 60 * 4;
    const m = await parseReplayBytes(gz);
    assert.equal(m.nFrames, 60);
    assert.equal(m.limited, true);
    assert.equal(m.truncated, true);
  } finally {
    LIMITS.frameBytes = keep;
  }
});
