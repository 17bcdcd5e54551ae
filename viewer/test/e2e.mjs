// End-to-end: a real arena match, its replay opened in headless Chromium the
// way a person uses the viewer (keys, clicks, the address), checked by the
// panel's text and canvas pixels; then the one-file page opened from disk,
// and crafted replays. Screenshots go to the output directory.
//   node test/e2e.mjs --arena PATH --bot PATH --bundle DIR --out DIR
// Exit 77 (skipped) only when playwright-core or chromium is not installed.
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { gunzipSync } from 'node:zlib';
import { chromiumMissing, launch, serve } from './browser.mjs';
import { parseReplayBytes, F } from '../src/replay.js';
import { buildIndex, fighter, jumpEvent, observationInts, observationText, viewAt } from '../src/model.js';

const here = dirname(fileURLToPath(import.meta.url));
const arg = (name) => {
  const i = process.argv.indexOf(name);
  if (i < 0 || i + 1 >= process.argv.length) throw new Error(`missing ${name}`);
  return resolve(process.argv[i + 1]);
};

if (!existsSync(join(here, '..', 'node_modules', 'playwright-core'))) {
  console.log('SKIP: viewer/node_modules is missing (run npm ci in viewer/)');
  process.exit(77);
}
if (chromiumMissing()) {
  console.log(`SKIP: ${chromiumMissing()}`);
  process.exit(77);
}

const ARENA = arg('--arena'), BOT = arg('--bot'), BUNDLE = arg('--bundle'), OUT = arg('--out');
rmSync(OUT, { recursive: true, force: true });
mkdirSync(OUT, { recursive: true });

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
}

// --- The match: eight heuristic bots with a delay of three ticks.
const replayPath = join(OUT, 'match.json.gz');
const htmlPath = join(OUT, 'match.html');
const names = ['alpha', 'bravo', 'charlie', 'delta', 'echo', 'foxtrot', 'golf', 'hotel'].flatMap((n) => ['--name', n]);
execFileSync(ARENA, ['--replay-io', '--replay', replayPath, '--html', htmlPath, '--record', join(OUT, 'rec'), '--log-dir', join(OUT, 'logs'),
  '-s', 'DELAY=3', '--ticks', '500', '--timeout', '2000', ...names, ...new Array(8).fill(BOT)], { stdio: ['ignore', 'inherit', 'inherit'] });

// A short hostile match for the one-file page: seat names and standard
// error that try to end the script element or become markup.
const EVIL_NAME = '<img src=x onerror="window.__pwned=1">';
const EVIL_TITLE = '</title><script>window.__pwned=3</script>';
const EVIL_ERR = '</script><!--<script>window.__pwned=2</script>';
const wrapper = join(OUT, 'noisy-bot.sh');
writeFileSync(wrapper, `#!/bin/sh\nprintf '%s\\n' '${EVIL_ERR}' >&2\nexec '${BOT}'\n`);
chmodSync(wrapper, 0o755);
const evilHtml = join(OUT, 'hostile.html');
execFileSync(ARENA, ['--replay-io', '--html', evilHtml, '--log-dir', join(OUT, 'hostile-logs'), '--ticks', '30', '--timeout', '2000',
  '--name', EVIL_NAME, '--name', EVIL_TITLE, wrapper, BOT], { stdio: ['ignore', 'ignore', 'inherit'] });

const model = await parseReplayBytes(readFileSync(replayPath));
const index = buildIndex(model);
check(index.kills.length > 0, `the match has kills (${index.kills.length})`);

// --- The I/O the replay carries is the bytes that went over the pipes.
const perObs = model.io.obsLines.length;
const sentObs = [], answers = [];
for (let s = 0; s < model.nSeats; s++) {
  const lines = readFileSync(join(OUT, 'rec', `seat${s}.in`), 'utf8').split('\n');
  let at = lines.findIndex((l) => l.startsWith('SPAWN')) + 1;
  const list = [];
  while (at + perObs <= lines.length && lines[at] !== '') {
    list.push(lines.slice(at, at + perObs).join('\n') + '\n');
    at += perObs;
  }
  sentObs.push(list);
  answers.push(readFileSync(join(OUT, 'rec', `seat${s}.out`), 'utf8').split('\n'));
}
let same = 0, differ = 0;
for (let s = 0; s < model.nSeats; s++)
  for (let t = 0; t < model.nFrames - 1; t++) {
    if (observationText(model, observationInts(model, t, s)) === sentObs[s][t]) same++;
    else differ++;
  }
check(differ === 0 && same === model.nSeats * (model.nFrames - 1), `every observation rebuilt from the replay equals the bytes sent (${same} of ${same + differ})`);

const srv = await serve([BUNDLE, OUT]);
const browser = await launch({ width: 1500, height: 900 });
const errors = [];
async function open(query, hash = '') {
  const page = await browser.newPage();
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${srv.url}/index.html${query}${hash}`);
  return page;
}
const ready = (page) => page.waitForSelector('body[data-ready=true]', { timeout: 30000 });
// After an input, the next drawn frame.
const settle = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
async function key(page, k) {
  await page.keyboard.press(k);
  await settle(page);
}
const aliveCell = (page, s) => page.textContent(`#seats tr[data-seat="${s}"] td:nth-child(4)`);
const tickOf = async (page) => Number((await page.textContent('#tick')).match(/tick (\d+)/)[1]);
async function pixel(page, x, y) {
  return page.evaluate(([x, y]) => Array.from(document.getElementById('view').getContext('2d').getImageData(Math.round(x), Math.round(y), 1, 1).data), [x, y]);
}
const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
const near = (a, b) => a.slice(0, 3).every((v, i) => Math.abs(v - b[i]) <= 16);
const COLOURS = ['#E69F00', '#56B4E9', '#009E73', '#F0E442', '#0072B2', '#D55E00', '#CC79A7', '#E8E8E8'];
async function screenOf(page, wx, wy) {
  return page.evaluate(([x, y]) => window.__viewer.renderer.toScreen(x, y), [wx, wy]);
}
// Whether the fighter of seat s is drawn in its colour at world (x, y):
// most of five points around the centre must have that colour.
async function colourAt(page, s, wx, wy) {
  const [x, y] = await screenOf(page, wx, wy);
  let hits = 0;
  for (const [dx, dy] of [[0, 0], [2, 0], [-2, 0], [0, 2], [0, -2]]) if (near(await pixel(page, x + dx, y + dy), hex(COLOURS[s]))) hits++;
  return hits >= 3;
}
const bodyR = model.settings.BODY_R;
function alone(t, s, frameOf = () => t) {
  for (let o = 0; o < model.nSeats; o++) {
    if (o === s || !fighter(model, frameOf(o), o, F.alive)) continue;
    const d = Math.hypot(fighter(model, frameOf(o), o, F.x) - fighter(model, frameOf(s), s, F.x), fighter(model, frameOf(o), o, F.y) - fighter(model, frameOf(s), s, F.y));
    if (d < bodyR * 3.5) return false;
  }
  return true;
}

try {
  // --- Served page, ?replay=URL.
  const page = await open('?replay=match.json.gz');
  await ready(page);
  check((await page.textContent('header .title')).includes('alpha vs bravo'), 'the title names the seats');

  // Step to the first kill with the next-event key, as a user would.
  const kill = index.kills[0];
  let guard = 0;
  while ((await tickOf(page)) < kill.tick && guard++ < 200) await key(page, ']');
  check((await tickOf(page)) === kill.tick, `] steps event by event to the first kill at tick ${kill.tick}`);
  check((await aliveCell(page, kill.victim)) === 'yes', `at the kill's tick seat ${kill.victim} is still alive`);
  await key(page, 'ArrowRight');
  check((await tickOf(page)) === kill.tick + 1, '→ steps one tick forward');
  check((await aliveCell(page, kill.victim)) === 'no', `the panel shows seat ${kill.victim} dead after the kill`);
  check((await page.textContent(`#seats tr[data-seat="${kill.killer}"] td:nth-child(3)`)) === String(fighter(model, kill.tick + 1, kill.killer, F.kills)), `and seat ${kill.killer}'s kills counted`);
  await key(page, 'ArrowLeft');
  check((await aliveCell(page, kill.victim)) === 'yes', '← steps back to the victim alive');

  // Fighter colours on the canvas where the fighters stand.
  let coloured = 0, checked = 0;
  for (let s = 0; s < model.nSeats; s++) {
    if (!fighter(model, kill.tick, s, F.alive) || !alone(kill.tick, s)) continue;
    checked++;
    if (await colourAt(page, s, fighter(model, kill.tick, s, F.x), fighter(model, kill.tick, s, F.y))) coloured++;
  }
  check(checked > 0 && coloured === checked, `fighters are drawn in their seat colours at their positions (${coloured} of ${checked})`);

  // Hotkeys.
  await page.keyboard.press('?');
  check(await page.isVisible('#help'), '? shows the hotkey help');
  await page.screenshot({ path: join(OUT, 'viewer-help.png') });
  await page.keyboard.press('Escape');
  check(!(await page.isVisible('#help')), 'Esc closes it');
  await page.keyboard.press('+');
  check((await page.inputValue('#speed')) === '2', '+ doubles the speed');
  await page.keyboard.press('-');
  await page.keyboard.press('-');
  check((await page.inputValue('#speed')) === '0.5', '- halves it');
  await page.keyboard.press('=');
  await page.keyboard.press('+');
  await page.keyboard.press('+');
  await page.keyboard.press('+');
  const before = await tickOf(page);
  await page.keyboard.press(' ');
  await page.waitForTimeout(600);
  await page.keyboard.press(' ');
  const after = await tickOf(page);
  check(after > before, `space plays and pauses (tick ${before} to ${after})`);
  await page.waitForTimeout(200);
  check((await tickOf(page)) === after, 'paused stays paused');
  await page.click('#step-forward');
  await settle(page);
  check((await tickOf(page)) === after + 1 && (await page.evaluate(() => document.activeElement.tagName)) !== 'BUTTON',
    'the step button steps and gives the keys back');
  await key(page, 'ArrowLeft');
  await key(page, '[');
  check((await tickOf(page)) === jumpEvent(index, after, -1), '[ jumps to the previous event');

  // Point of view: a fighter that seat p could not see disappears in p's view.
  let pov = null;
  for (let t = 60; t < model.nFrames - 1 && !pov; t++)
    for (let p = 0; p < model.nSeats && !pov; p++) {
      const v = viewAt(model, t, p);
      for (let s = 0; s < model.nSeats && !pov; s++)
        if (!v[s].visible && fighter(model, t, s, F.alive) && fighter(model, t, p, F.alive) && alone(t, s)) pov = { t, p, s };
    }
  check(pov !== null, 'the match has a moment where a seat cannot see a fighter');
  if (pov) {
    await page.evaluate((t) => window.__viewer.seek(t), pov.t);
    await key(page, 'a');
    const [wx, wy] = [fighter(model, pov.t, pov.s, F.x), fighter(model, pov.t, pov.s, F.y)];
    check(await colourAt(page, pov.s, wx, wy), `all-seeing: seat ${pov.s} is drawn at tick ${pov.t}`);
    await page.click(`#pov button[data-pov="${pov.p}"]`);
    await settle(page);
    check(!(await colourAt(page, pov.s, wx, wy)), `seat ${pov.p}'s view: seat ${pov.s}, which it could not see, is not drawn`);
    check((await page.getAttribute(`#pov button[data-pov="${pov.p}"]`, 'class')) === 'on', 'the view button shows the seat chosen');
    check(page.url().includes(`pov=${pov.p}`), 'the address keeps the point of view');
    await page.screenshot({ path: join(OUT, 'viewer-pov.png') });
    await page.click('#pov button[data-pov="all"]');
  }
  // Delayed positions: a fighter seen by p is drawn where p was told it was.
  let late = null;
  for (let t = 60; t < model.nFrames - 1 && !late; t++)
    for (let p = 0; p < model.nSeats && !late; p++) {
      const v = viewAt(model, t, p);
      for (let s = 0; s < model.nSeats && !late; s++) {
        if (s === p || !v[s].visible || !fighter(model, v[s].frame, s, F.alive)) continue;
        const moved = Math.hypot(fighter(model, t, s, F.x) - fighter(model, v[s].frame, s, F.x), fighter(model, t, s, F.y) - fighter(model, v[s].frame, s, F.y));
        if (moved > 400 && alone(t, s, (o) => v[o].frame) && alone(t, s)) late = { t, p, s, frame: v[s].frame };
      }
    }
  if (late) {
    await page.evaluate((t) => window.__viewer.seek(t), late.t);
    await page.click(`#pov button[data-pov="${late.p}"]`);
    await settle(page);
    check(await colourAt(page, late.s, fighter(model, late.frame, late.s, F.x), fighter(model, late.frame, late.s, F.y)),
      `seat ${late.p}'s view at tick ${late.t}: seat ${late.s} is drawn at its position of tick ${late.frame}`);
    await page.click('#pov button[data-pov="all"]');
  } else {
    check(false, 'the match has a fighter that moved within the delay');
  }

  // I/O inspector: the selected seat's exchange at the tick, as sent.
  const ioTick = Math.min(kill.tick, model.nFrames - 2);
  const ioSeat = 2;
  await key(page, String(ioSeat + 1));
  await page.evaluate((t) => window.__viewer.seek(t), ioTick);
  await settle(page);
  check((await page.textContent('#io pre.obs')) === sentObs[ioSeat][ioTick], `the I/O inspector shows seat ${ioSeat}'s observation of tick ${ioTick} exactly`);
  check((await page.textContent('#io pre.answer')) === answers[ioSeat][ioTick], `and its answer line "${answers[ioSeat][ioTick]}"`);
  check((await page.textContent('#io')).includes(' ms'), 'and its response time');
  check((await page.textContent('#record')).length > 0 && (await page.textContent('aside')).includes(`Fighter ${ioSeat}`), 'the record shows the selected fighter');

  // The moment for the README: a few ticks after a kill in the middle of
  // the match, the killer selected.
  const mid = index.kills[Math.floor(index.kills.length / 2)];
  await key(page, String(mid.killer + 1));
  await page.evaluate((t) => window.__viewer.seek(t), Math.min(mid.tick + 3, model.nFrames - 1));
  await page.waitForTimeout(300);
  await page.screenshot({ path: join(OUT, 'viewer-mid-match.png') });
  await page.close();

  // --- Deep link restores the moment.
  const deep = await open('?replay=match.json.gz', '#t=123&follow=4&pov=4');
  await ready(deep);
  check((await tickOf(deep)) === 123, 'a deep link restores the tick');
  check((await deep.inputValue('#follow')) === '4', 'and the followed fighter');
  check((await deep.getAttribute('#pov button[data-pov="4"]', 'class')) === 'on', 'and the point of view');
  await deep.close();

  // --- The one-file page from disk: no server, no network.
  const disk = await browser.newPage();
  disk.on('pageerror', (e) => errors.push(e.message));
  const requests = [];
  disk.on('request', (r) => { if (!/^(file|blob|data):/.test(r.url())) requests.push(r.url()); });
  await disk.goto(pathToFileURL(htmlPath).href);
  await ready(disk);
  check((await disk.textContent('#seats')).includes('hotel'), 'the page from disk shows the replay');
  check((await disk.textContent('#io pre.obs')) === sentObs[0][0], 'with its I/O');
  await disk.evaluate((t) => window.__viewer.seek(t), Math.min(kill.tick + 4, model.nFrames - 1));
  await disk.waitForTimeout(150);
  await disk.screenshot({ path: join(OUT, 'viewer-html-file.png') });
  check(requests.length === 0, `the page from disk made no network requests (${requests.join(' ')})`);
  await disk.close();

  // --- Hostile names and standard error stay text, in the page and its title.
  const html = readFileSync(evilHtml, 'utf8');
  check((html.match(/<\/script/gi) || []).length === 2, 'the hostile HTML file has exactly its two script elements');
  check((html.match(/<\/title/gi) || []).length === 1, 'and one title element');
  const evil = await browser.newPage();
  evil.on('pageerror', (e) => errors.push(e.message));
  await evil.goto(pathToFileURL(evilHtml).href);
  await ready(evil);
  const seatsText = await evil.textContent('#seats');
  check(seatsText.includes(EVIL_NAME) && seatsText.includes(EVIL_TITLE), 'hostile seat names are shown as text');
  check((await evil.title()).includes(EVIL_TITLE), 'and in the title');
  await key(evil, '1');
  await evil.evaluate(() => window.__viewer.seek(0));
  await settle(evil);
  check(((await evil.textContent('#io pre.stderr')) || '').includes(EVIL_ERR), 'a bot\'s hostile standard error is shown as text');
  check(await evil.evaluate(() => window.__pwned === undefined && !document.querySelector('#seats img, aside script')), 'and nothing in them ran or became markup');
  await evil.close();

  // --- Crafted replays: a clear message, never a blank page.
  const text = gunzipSync(readFileSync(replayPath)).toString('utf8');
  writeFileSync(join(OUT, 'broken.json'), text.slice(0, 300));
  const lines = text.split('\n');
  writeFileSync(join(OUT, 'cut.json'), lines.slice(0, 101).join('\n') + '\n' + lines[101].slice(0, 50));
  writeFileSync(join(OUT, 'notreplay.json'), '{"format":"something else"}');
  for (const [file, want] of [['broken.json', /malformed/], ['notreplay.json', /not a replay/], ['missing.json', /HTTP 404/]]) {
    const p = await open(`?replay=${file}`);
    await p.waitForSelector('#message:not([hidden])', { timeout: 15000 });
    check(want.test(await p.textContent('#message')), `${file}: the page says why (${(await p.textContent('#message pre')).slice(0, 80)})`);
    if (file === 'broken.json') await p.screenshot({ path: join(OUT, 'viewer-error.png') });
    await p.close();
  }
  const cut = await open('?replay=cut.json');
  await ready(cut);
  check((await cut.textContent('header .warn')).includes('Truncated'), 'a truncated replay plays up to its last frame with a warning');
  check((await cut.textContent('#tick')).includes('/ 99'), 'and has the frames that were complete');
  await cut.close();

  check(errors.length === 0, `no script errors in the pages (${errors.join('; ')})`);
} finally {
  await browser.close();
  await srv.close();
}
console.log(`screenshots in ${OUT}`);
if (failures) {
  console.log(`${failures} check(s) failed`);
  process.exit(1);
}
console.log('all checks passed');
