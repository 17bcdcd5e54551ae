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
